#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "core/db/database.h"
#include "core/filestore/fbconnectdialog.h"
#include "core/installsettings.h"
#include "core/journal/journalwindow.h"
#include "core/session.h"
#include "core/shell/departmentdialog.h"
#include "core/startup.h"
#include "core/ui/dialogs.h"
#include "core/ui/skins.h"
#include "core/users/loginwindow.h"
#include "core/users/sessionkeeper.h"
#include "core/users/userwindows.h"

namespace {

// The one session of this run, filled by the login.
kv::Session g_session;
QPointer<kv::SessionKeeper> g_keeper;
// The department chosen at start, before the session exists.
std::optional<kv::shell::DepartmentChoice> g_department;

bool login(kv::db::Database& db, QMainWindow* main) {
  kv::ui::TForm6 form(db, kv::programFolder(), main);
  if (form.exec() != QDialog::Accepted) return false;
  g_session = form.session();
  g_session.departmentFilter = g_department ? g_department->filter : QString();
  g_session.dbFolder = QFileInfo(db.path()).absolutePath() + QLatin1Char('/');
  g_session.skinName = kv::ui::readSkinName(g_session.programFolder);
  kv::ui::setUiFontSize(g_session.fontSize);
  // Start-up left the caption prefix as the caption.
  main->setWindowTitle(main->windowTitle() + QStringLiteral(" . Пользователь : ") + g_session.userName);
  g_keeper = new kv::SessionKeeper(db, g_session.userId, main);
  g_keeper->start();
  // Until the settings tab exists, its user and journal commands live in a menu.
  QMenu* settings = main->menuBar()->addMenu(QStringLiteral("Настройки"));
  QAction* users = settings->addAction(QStringLiteral("Редактировать данные пользователей"), main,
                                       [main] { kv::ui::openUsersWindow(g_session, main); });
  users->setEnabled(g_session.isAdmin());
  settings->addAction(QStringLiteral("Журнал изменений"), main, [main] { kv::openJournalWindow(g_session, main); });
  return true;
}

void atExit() {
  if (g_keeper) g_keeper->endSession();
  g_session.active = false;
  g_session.db = nullptr;  // the connection closes when start-up's result goes
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tessaly"));
  QApplication::setOrganizationName(QStringLiteral("Kalvero"));
  kv::StartupHooks hooks;
  hooks.fileStoreDialog = [] {
    const QString folder = kv::programFolder();
    return kv::filestore::runFileStoreDialog(folder, kv::InstallSettings::load(folder));
  };
  hooks.chooseDepartment = [] { g_department = kv::shell::runDepartmentDialog(); };
  hooks.login = login;
  hooks.atExit = atExit;
  return kv::ProgramMain(hooks);
}
