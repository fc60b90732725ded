#include "core/users/sessionkeeper.h"

#include <QDateTime>
#include <QTimer>

#include "core/db/database.h"
#include "core/users/login.h"

namespace kv {

SessionKeeper::SessionKeeper(db::Database& db, int userId, QObject* parent)
    : QObject(parent), db_(db), userId_(userId), timer_(new QTimer(this)) {
  timer_->setInterval(kHeartbeatIntervalMs);
  connect(timer_, &QTimer::timeout, this, &SessionKeeper::tick);
}

SessionKeeper::~SessionKeeper() = default;

void SessionKeeper::start() {
  ended_ = false;
  timer_->start();
}

void SessionKeeper::stop() { timer_->stop(); }

bool SessionKeeper::running() const { return timer_->isActive(); }

bool SessionKeeper::tick() {
  if (ended_ || !db_.isOpen()) return false;
  try {
    heartbeat(db_, userId_, QDateTime::currentDateTimeUtc());
    return true;
  } catch (const std::exception&) {
    // A busy or briefly unreachable database: the next tick tries again, one missed renewal is
    // within the mark's lifetime.
    return false;
  }
}

void SessionKeeper::endSession() {
  stop();
  if (ended_) return;
  ended_ = true;
  if (!db_.isOpen()) return;
  try {
    kv::endSession(db_, userId_);
  } catch (const std::exception&) {
  }
}

}  // namespace kv
