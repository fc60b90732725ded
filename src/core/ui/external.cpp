/*
 * Runs an outside program behind a modal window that blocks the caller's input, and opens web
 * addresses. runWithWaitWindow resolves and starts the program, then lets the window's event loop
 * run until the process reports its end; runExternalProgramModal adds a message and -1 for a
 * failed run. The window and the process meet in finish(): until it sets finished_, reject and
 * closeEvent keep the window open.
 */
#include "core/ui/external.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/ui/dialogwindows.h"

namespace kv::ui {

TFormExternalProgram::TFormExternalProgram(const QString& program, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("TFormExternalProgram"));
  setWindowTitle(QStringLiteral("Kalvero"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowModality(Qt::ApplicationModal);
  auto* text = new QLabel(QStringLiteral("Выполняется внешняя программа…"), this);
  text->setObjectName(QStringLiteral("Label1"));
  auto* name = new QLabel(QFileInfo(program).fileName(), this);
  name->setObjectName(QStringLiteral("Label2"));
  name->setTextFormat(Qt::PlainText);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text);
  v->addWidget(name);
  v->setSizeConstraint(QLayout::SetFixedSize);
  applyUiFont(this);
}

void TFormExternalProgram::finish() {
  finished_ = true;
  accept();
}

// Escape comes here without a close event, so it needs its own guard beside closeEvent.
void TFormExternalProgram::reject() {
  if (finished_) QDialog::reject();
}

void TFormExternalProgram::closeEvent(QCloseEvent* e) {
  if (finished_)
    QDialog::closeEvent(e);
  else
    e->ignore();
}

ProgramRun runWithWaitWindow(const QString& program, const QStringList& args, QWidget* parent,
                             int waitMs) {
  const ResolvedProgram resolved = resolveProgram(program);
  if (resolved.failure) return *resolved.failure;

  QProcess proc;
  proc.setProcessChannelMode(QProcess::ForwardedChannels);
  // A program that reads its standard input gets end of file at once instead of waiting for ever.
  proc.setStandardInputFile(QProcess::nullDevice());
  TFormExternalProgram window(program, parent ? parent->window() : nullptr);
  QObject::connect(&proc, &QProcess::finished, &window, &TFormExternalProgram::finish);
  bool timedOut = false;
  QTimer limit;
  limit.setSingleShot(true);
  // The kill also ends in QProcess::finished, which closes the window; timedOut tells
  // programRunResult that the time limit caused it.
  QObject::connect(&limit, &QTimer::timeout, &proc, [&] {
    timedOut = true;
    proc.kill();
  });

  proc.start(resolved.path, args);
  if (!proc.waitForStarted(-1)) {
    ProgramRun r;
    r.status = ProgramRun::Status::FailedToStart;
    r.message = programRunMessage(r.status, program);
    return r;
  }
  // The limit counts from a successful start, not from the call. Zero fires as soon as the event
  // loop runs.
  if (waitMs >= 0) limit.start(waitMs);
  // The end is only ever seen by the event loop, which exec runs: it cannot be missed.
  if (proc.state() != QProcess::NotRunning) {
    window.adjustSize();
    centreOnMainWindow(&window);
    window.exec();
  }
  limit.stop();
  // exec can also return because the application is quitting; the result is read only once the
  // process has ended.
  if (proc.state() != QProcess::NotRunning) proc.waitForFinished(-1);
  return programRunResult(proc, program, timedOut);
}

int runExternalProgramModal(const QString& program, const QStringList& args, QWidget* parent,
                            int waitMs) {
  const ProgramRun r = runWithWaitWindow(program, args, parent, waitMs);
  if (!r.finished()) {
    ShowInfo(r.message);
    return -1;
  }
  return r.exitCode;
}

QString importExportModulePath(const QString& programFolder) {
  return QDir(programFolder).filePath(QStringLiteral("KVImportExcel/KVImportExport"));
}

void runImportExportModule(const QString& programFolder, QWidget* parent) {
  runExternalProgramModal(importExportModulePath(programFolder), {}, parent);
}

bool openWebAddress(const QString& url) {
  const std::optional<QUrl> u = webAddressUrl(url);
  if (!u) return false;
  return QDesktopServices::openUrl(*u);
}

}  // namespace kv::ui
