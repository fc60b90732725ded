#pragma once
// Programs timed to their window on a real X server: an Xvfb of the benchmark's own, and the
// moment a window is mapped on it. Qt only, so the bare reference program can use it too.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

namespace kvbench {

// Returns once the window is mapped (exposed) on its screen, after 10 s at the latest; at once
// on the offscreen platform, which maps nothing.
inline void waitForMap(QWidget& w) {
  QCoreApplication::processEvents();
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  QElapsedTimer t;
  t.start();
  while (!(w.windowHandle() && w.windowHandle()->isExposed()) && t.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// An Xvfb on a free display, for as long as this lives.
class XServer {
 public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
  }

  // False when Xvfb is not installed or did not come up.
  bool start() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) return false;
    // It writes the display it took on its standard output.
    process_.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains('\n') && t.elapsed() < 10000 && process_.waitForReadyRead(1000)) out += process_.readAll();
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok) return false;
    display_ = QStringLiteral(":%1").arg(number);
    return true;
  }
  bool running() const { return !display_.isEmpty(); }
  QString display() const { return display_; }

 private:
  QProcess process_;
  QString display_;
};

}  // namespace kvbench
