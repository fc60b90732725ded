/*
 * Runs the mail connection test on a worker thread while a modal wait window keeps events flowing,
 * then shows the outcome. The caller's thread stays in the window's own event loop until the
 * watcher's finished signal closes it. The result is read only after that, so its messages appear
 * once the wait window is gone.
 */
#include "core/ui/shell/smtptestui.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QLabel>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/dialogs.h"

namespace kv::shell {

namespace {

// Stays until the test ends: Esc or the title bar must not leave the test running unseen.
class WaitDialog : public QDialog {
 public:
  explicit WaitDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("smtpTestWait"));
    setWindowTitle(QStringLiteral("Проверка подключения"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Идёт подключение к почтовому серверу..."), this));
  }
  void finish() {
    finished_ = true;
    accept();
  }
  void reject() override {
    if (finished_) QDialog::reject();
  }

 private:
  bool finished_ = false;
};

}  // namespace

void runSmtpTest(const SmtpTestSettings& s, QWidget* parent) {
  if (s.server.trimmed().isEmpty()) {
    ui::ShowInfo(smtpNoSettingsMessage());
    return;
  }
  WaitDialog wait(parent);
  QFutureWatcher<SmtpTestResult> watcher;
  bool done = false;
  QObject::connect(&watcher, &QFutureWatcher<SmtpTestResult>::finished, &wait, [&] {
    done = true;
    wait.finish();
  });
  watcher.setFuture(QtConcurrent::run(testSmtpConnection, s));
  // Opened after the finish was already handled, the window would have nothing left to close it,
  // hence the flag set in the handler.
  if (!done) wait.exec();
  watcher.waitForFinished();
  const SmtpTestResult r = watcher.result();
  if (s.debug && !r.debugLines.isEmpty()) ui::ShowInfo(r.debugLines.join(QLatin1Char('\n')));
  ui::ShowInfo(r.message);
}

}  // namespace kv::shell
