#include <QApplication>
#include <QScreen>

#include "recovery/ui/recoverywindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("revenor"));
  kv::recovery::TForm1 window;
  window.adjustSize();
  if (const QScreen* screen = window.screen())
    window.move(screen->availableGeometry().center() - window.rect().center());
  window.show();
  return app.exec();
}
