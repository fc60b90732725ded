// The reference of the start-up figure: a bare Qt Widgets program that shows one window and says
// so on stdout, as the program's own start-up does when its login window is up.
#include <QApplication>
#include <QLabel>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel w(QStringLiteral("Вход"));
  w.resize(400, 200);
  w.show();
  QCoreApplication::processEvents();
  std::fputs("login\n", stdout);
  std::fflush(stdout);
  return 0;
}
