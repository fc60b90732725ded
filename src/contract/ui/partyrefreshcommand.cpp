#include "contract/ui/partyrefreshcommand.h"

#include <QCoreApplication>

#include "contract/partyrefresh.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/shell/shellservices.h"
#include "core/ui/progresswindow.h"

namespace kv::contract {

PartyRefreshResult runPartyNameRefresh(Session& session, QWidget* parent) {
  PartyRefreshResult r;
  db::Database* db = nullptr;
  if (!ui::runAndReport([&] { db = &session.database(); })) return r;
  ui::TFrUpdate window(parent);
  window.setWindowTitle(QStringLiteral("Обновление записей"));
  window.start(0);
  r = refreshPartyNames(*db, [&](int done, int total) {
    if (window.maximum() != total) window.setMaximum(total);
    window.setPosition(done);
    QCoreApplication::processEvents();
    return !window.cancelRequested();
  });
  window.finish();
  if (!r.failure.isEmpty())
    ui::ShowInfo(QStringLiteral("Обновление записей прервано ошибкой. Обновлено договоров: %1 из %2.")
                     .arg(r.refreshed)
                     .arg(r.total),
                 r.failure);
  else if (r.cancelled)
    ui::ShowInfo(QStringLiteral("Обновление записей остановлено. Обновлено договоров: %1 из %2.").arg(r.refreshed).arg(r.total));
  else
    ui::ShowInfo(QStringLiteral("Записи обновлены"));
  return r;
}

void registerPartyNameRefresh() {
  shell::registerShellCommand(shell::ShellCommand::RefreshCounterparties,
                              [](Session& s, QWidget* parent) { runPartyNameRefresh(s, parent); });
}

}  // namespace kv::contract
