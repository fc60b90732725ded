#pragma once
// Keeps the logged-in user's session mark fresh while the program runs and empties it at the end.
#include <QObject>

class QTimer;

namespace kv {

namespace db {
class Database;
}

class SessionKeeper : public QObject {
  Q_OBJECT
 public:
  SessionKeeper(db::Database& db, int userId, QObject* parent = nullptr);
  ~SessionKeeper() override;

  void start();  // renews the mark every 15 s
  void stop();
  bool running() const;
  // Stops and empties the mark; failures are not reported (the mark then goes stale in 30 s).
  void endSession();

  // One renewal now; false when it failed (the next tick tries again).
  bool tick();

 private:
  db::Database& db_;
  int userId_;
  QTimer* timer_;
  bool ended_ = false;
};

}  // namespace kv
