// The reference of the start-up figure: a bare Qt Widgets program that shows one window and says
// so on stdout once the window is mapped, as the program's own start-up does with its login window.
#include <QApplication>
#include <QLabel>
#include <cstdio>

#include "xwait.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel w(QStringLiteral("Вход"));
  w.resize(400, 200);
  w.show();
  kvbench::waitForMap(w);
  std::fputs("login\n", stdout);
  std::fflush(stdout);
  return 0;
}
