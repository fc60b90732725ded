#include <QApplication>
#include <QDir>
#include <QScreen>

#include "backup/ui/backupwindow.h"
#include "core/util/qttranslation.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kv::installQtTranslation();
  kv::setRussianLocale();
  QApplication::setApplicationName(QStringLiteral("sheltrum"));
  // The window hides into the tray icon when minimised; only its confirmed close ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  // Started from the working folder, the tool finds the database where the main program does.
  kv::backup::TForm1 window(QCoreApplication::applicationDirPath(), QDir::currentPath());
  QObject::connect(&window, &kv::backup::TForm1::closed, &app, &QCoreApplication::quit);
  window.adjustSize();
  if (const QScreen* screen = window.screen())
    window.move(screen->availableGeometry().center() - window.rect().center());
  window.show();
  return app.exec();
}
