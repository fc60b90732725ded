#pragma once
// The program's way from start to the window message loop.
#include <QString>
#include <functional>
#include <memory>

class QMainWindow;

namespace kv {

namespace db {
class Database;
}
namespace ui {
class TForm7;
}

// Services of later parts of the program that start-up calls; each may be left empty.
struct StartupHooks {
  // The file-store connection dialog after a failed connection; false = the user chose "Выход".
  std::function<bool()> fileStoreDialog;
  std::function<void(QMainWindow*)> restoreGridLayouts;
  std::function<void()> chooseDepartment;
  // The login; false when the user left it. Without one the main window opens at once. When it
  // is called the main window's caption is the caption prefix.
  std::function<bool(db::Database&, QMainWindow*)> login;
  // After the message loop, with the database and the main window still there.
  std::function<void()> atExit;
  std::function<void(QMainWindow*)> applySkin;
  // Creates the main window; without one an empty window is made.
  std::function<QMainWindow*()> createMainWindow;
  // Shows the location dialog modally; tests answer it without a person.
  std::function<void(ui::TForm7&)> runLocationDialog;
};

struct StartupResult {
  bool proceed = false;  // false: the program ends without entering the message loop
  std::unique_ptr<db::Database> database;
  std::unique_ptr<QMainWindow> mainWindow;
  QString startFolder;
  QString captionPrefix;
  bool fileStoreConnected = false;
};

// Everything before the message loop. `programFolder` holds the ini files; the start folder is
// the current directory.
StartupResult startUp(const QString& programFolder, const StartupHooks& hooks = {});

// The entry: start-up, then the message loop; returns the exit code.
int ProgramMain(const StartupHooks& hooks = {});

}  // namespace kv
