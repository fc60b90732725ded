/*
 * Shows the recovery window centred on its screen and runs the event loop until it closes.
 */
#include <QApplication>
#include <QScreen>

#include "recovery/ui/recoverywindow.h"
#include "core/util/qttranslation.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kv::installQtTranslation();
  kv::setRussianLocale();
  QApplication::setApplicationName(QStringLiteral("revenor"));
  kv::recovery::TForm1 window;
  // The final size must be known here, because centring uses window.rect().
  window.adjustSize();
  if (const QScreen* screen = window.screen())
    window.move(screen->availableGeometry().center() - window.rect().center());
  window.show();
  return app.exec();
}
