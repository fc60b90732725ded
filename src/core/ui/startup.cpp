#include "core/ui/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>

#include "core/appinfo.h"
#include "core/db/database.h"
#include "core/filestore/firebird.h"
#include "core/installsettings.h"
#include "core/location.h"
#include "core/dialogs.h"
#include "core/ui/locationdialog.h"
#include "core/ui/splash.h"
#include "core/users/loginmemory.h"

namespace kv {

StartupResult startUp(const QString& programFolder, const StartupHooks& hooks) {
  StartupResult r;
  const InstallSettings install = InstallSettings::load(programFolder);
  // A setting that cannot be read would switch the installation's mode on a guess.
  if (!install.error.isEmpty()) {
    ui::ShowInfo(install.error);
    return r;
  }

  auto splash = std::make_unique<ui::TSplashScreen>();
  splash->showCentred();
  splash->advance(15);

  QMainWindow* main = hooks.createMainWindow ? hooks.createMainWindow() : new QMainWindow;
  if (main->objectName().isEmpty()) main->setObjectName(QStringLiteral("TForm1"));
  r.mainWindow.reset(main);
  splash->advance(20);
  splash->advance(30);
  splash->advance(30);
  r.startFolder = QDir::currentPath();
  setWorkingFolder(r.startFolder);
  splash->setProgress(100);
  splash->hide();
  splash.reset();

  if (install.fileStoreEnabled) {
    QString error;
    r.fileStoreConnected = filestore::connectFileStoreAtStart(programFolder, filestore::fileStoreConnectionName,
                                                              install.firebirdUser, install.firebirdPassword, &error);
    if (!r.fileStoreConnected) {
      ui::ShowInfo(QStringLiteral("Не удалось подключится к базе данных"));
      if (hooks.fileStoreDialog && !hooks.fileStoreDialog()) return r;
    }
  }
  if (hooks.restoreGridLayouts) hooks.restoreGridLayouts(main);

  r.captionPrefix = captionPrefixFor(install.networkClientMode);
  if (install.departmentChoiceAtStart && hooks.chooseDepartment) hooks.chooseDepartment();

  // The database: connect at once when a location is known, else (or on failure) ask.
  r.database = std::make_unique<db::Database>(QStringLiteral("kv_main"));
  DatabaseLocation location(r.startFolder, install.networkClientMode);
  location.create();
  if (!location.folderProblem().isEmpty()) {
    ui::ShowInfo(location.folderProblem());
    r.database.reset();
    return r;
  }
  if (!location.basePatProblem().isEmpty()) ui::ShowInfo(location.basePatProblem());
  bool opened = false;
  bool exitNow = false;
  auto connect = [&](const QString& folder) {
    return connectMainDatabase(*r.database, folder, install.networkClientMode) == ConnectOutcome::Opened;
  };
  if (location.hasLocation()) {
    try {
      opened = connect(location.dbFolder());
      exitNow = !opened;
    } catch (const db::DatabaseDamaged& e) {
      // Nothing more is done with a damaged file: it is for the repair tool.
      ui::ShowRefusal(e);
      r.database.reset();
      return r;
    } catch (const db::DbError& e) {
      ui::ShowRefusal(e);
    }
  }
  if (!opened && !exitNow) {
    ui::TForm7 dialog(location, connect);
    if (hooks.runLocationDialog)
      hooks.runLocationDialog(dialog);
    else
      dialog.exec();
    opened = dialog.databaseOpened();
  }
  if (!opened) {
    r.database.reset();
    return r;
  }

  main->setWindowTitle(r.captionPrefix);
  if (hooks.login && !hooks.login(*r.database, main)) return r;

  ensureUsersetFile(programFolder);
  // Relative paths used later resolve under DOCSH; the file dialogs start in the working
  // folder's "Report" folder (reportFolder()), not here inside the program's folder.
  const QString docsh = QDir(programFolder).filePath(QStringLiteral("DOCSH"));
  QDir().mkpath(docsh);
  QDir::setCurrent(docsh);
  if (hooks.applySkin) hooks.applySkin(main);
  r.proceed = true;
  return r;
}

int ProgramMain(const StartupHooks& hooks) {
  StartupResult r = startUp(programFolder(), hooks);
  if (!r.proceed) return 0;
  r.mainWindow->showMaximized();
  const int rc = QApplication::exec();
  if (hooks.atExit) hooks.atExit();
  return rc;
}

}  // namespace kv
