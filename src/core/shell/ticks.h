#pragma once
// One timer's work on the window's thread. A tick that comes while the previous one is still
// running (a message box of it is open, or a modal loop delivers the timer) is skipped. A failure
// is reported once; the same tick keeps quiet until it has worked again.
#include <QString>
#include <functional>

namespace kv::shell {

class TickRunner {
 public:
  explicit TickRunner(QString what) : what_(std::move(what)) {}

  // Runs work unless a run is under way. Returns false when it failed or was skipped.
  bool run(const std::function<void()>& work);

  bool busy() const { return busy_; }
  bool failing() const { return failing_; }

 private:
  QString what_;  // "Обновление счётчика задач", shown before the reason
  bool busy_ = false;
  bool failing_ = false;
};

}  // namespace kv::shell
