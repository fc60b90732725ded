#include "core/shell/shellservices.h"

#include <QHash>

namespace kv::shell {

namespace {

QHash<int, ShellAction>& actions() {
  static QHash<int, ShellAction> a;
  return a;
}

}  // namespace

void registerShellCommand(ShellCommand command, ShellAction action) {
  if (action)
    actions().insert(int(command), std::move(action));
  else
    actions().remove(int(command));
}

bool isShellCommandRegistered(ShellCommand command) { return actions().contains(int(command)); }

bool runShellCommand(ShellCommand command, Session& session, QWidget* parent) {
  const ShellAction a = actions().value(int(command));
  if (!a) return false;
  a(session, parent);
  return true;
}

ShellHooks& shellHooks() {
  static ShellHooks h;
  return h;
}

}  // namespace kv::shell
