#include "core/shell/ticks.h"

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/refusal.h"

namespace kv::shell {

bool TickRunner::run(const std::function<void()>& work) {
  if (busy_) return false;
  busy_ = true;
  QString error, detail;
  try {
    work();
  } catch (const Refusal& e) {
    error = e.message();
    detail = e.detail();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  const bool ok = error.isEmpty();
  if (ok) {
    failing_ = false;
  } else if (!failing_) {
    failing_ = true;
    // Still marked busy while the message is up, so the timer cannot pile further ticks behind it.
    ui::ShowInfo(what_ + QStringLiteral(": ") + error, detail);
  }
  busy_ = false;
  return ok;
}

}  // namespace kv::shell
