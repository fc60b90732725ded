/*
 * Turns the bytes of a .doc into .docx by running the office suite as a child process on a
 * temporary file. The program is looked up first, then the input is written into a fresh work
 * folder, the suite is started in a process group of its own, and a loop polls it until it ends,
 * is cancelled or runs out of time. The outcome holds exactly one of three things: the converted
 * bytes, the cancelled mark or an error text.
 */
#include "core/office/docconvert.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <unistd.h>

#include "core/files/tempcopies.h"
#include "core/office/docxwriter.h"
#include "core/util/externalprogram.h"

namespace kv::office {

namespace {

QString& programSetting() {
  static QString program;
  return program;
}

// Relies on the child having made itself a group leader at start: its pid is then also the group's
// number, and the negated pid addresses the whole group.
void stopGroup(QProcess& proc) {
  const qint64 pid = proc.processId();
  // The suite's starter runs the suite itself as a child: the whole group goes.
  if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
  proc.kill();
  // The wait collects the dead process, so the caller's QProcess is no longer running when it is
  // destroyed.
  proc.waitForFinished(-1);
}

}  // namespace

QString officeProgram() {
  return programSetting().isEmpty() ? QStringLiteral("soffice") : programSetting();
}

void setOfficeProgram(const QString& program) { programSetting() = program; }

bool officeSuiteInstalled() { return !resolveProgram(officeProgram()).failure; }

QString docNeedsOfficeMessage() {
  return QStringLiteral(
      "Документ в формате Word 97-2003 (.doc) не может быть прочитан: для его преобразования нужен "
      "LibreOffice, а он не установлен. Сохраните документ в формате .docx и повторите.");
}

DocConversion convertDocToDocx(const QByteArray& doc, const std::atomic<bool>* cancel) {
  DocConversion out;
  const ResolvedProgram program = resolveProgram(officeProgram());
  if (program.failure) {
    out.error = docNeedsOfficeMessage();
    return out;
  }
  QString why;
  const QString folder = files::tempCopyFolder(&why);
  if (folder.isEmpty()) {
    out.error = why;
    return out;
  }
  // Removed with its input and result on every return below, as the object goes out of scope.
  QTemporaryDir work(QDir(folder).filePath(QStringLiteral("convert-XXXXXX")));
  const QString input = QDir(work.path()).filePath(QStringLiteral("document.doc"));
  QFile in(input);
  // A short write, as on a full disk, is refused here, and the flush brings out errors still held
  // back by buffering.
  if (!work.isValid() || !in.open(QIODevice::WriteOnly) || in.write(doc) != doc.size() || !in.flush()) {
    out.error = QStringLiteral("Не удалось подготовить документ к преобразованию.");
    return out;
  }
  in.close();
  // A profile of the program's own: the user's running suite and its settings are left alone.
  const QString profile = QDir(folder).filePath(QStringLiteral("office-profile"));
  const QStringList args = {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                            QStringLiteral("--headless"),
                            QStringLiteral("--norestore"),
                            QStringLiteral("--convert-to"),
                            QStringLiteral("docx"),
                            QStringLiteral("--outdir"),
                            work.path(),
                            input};
  QProcess proc;
  proc.setStandardInputFile(QProcess::nullDevice());
  proc.setProcessChannelMode(QProcess::MergedChannels);
  // Runs in the child between fork and exec, so it may only make async-signal-safe calls, as
  // setpgid is.
  proc.setChildProcessModifier([] { setpgid(0, 0); });
  proc.start(program.path, args);
  if (!proc.waitForStarted(-1)) {
    out.error = programRunMessage(ProgramRun::Status::FailedToStart, officeProgram());
    return out;
  }
  const QDeadlineTimer deadline(kConvertTimeoutMs);
  // Cancelling is looked at before the deadline, so when both hold the outcome is cancelled,
  // without an error.
  while (proc.state() != QProcess::NotRunning) {
    if (cancel && cancel->load()) {
      stopGroup(proc);
      out.cancelled = true;
      return out;
    }
    if (deadline.hasExpired()) {
      stopGroup(proc);
      out.error = QStringLiteral("Преобразование документа не завершилось за %1 с и остановлено.")
                      .arg(kConvertTimeoutMs / 1000);
      return out;
    }
    // Waking at least every 50 ms bounds how late a cancel is noticed; the output read is dropped
    // so it does not pile up in memory.
    proc.waitForFinished(50);
    proc.readAll();
  }
  // The suite names its result after the input: document.doc gives document.docx in the --outdir
  // folder.
  QFile result(QDir(work.path()).filePath(QStringLiteral("document.docx")));
  QByteArray bytes;
  if (result.open(QIODevice::ReadOnly)) bytes = result.readAll();
  // The exit code is not consulted: a crash is refused even if a file was left, and after a normal
  // exit the file's content decides.
  if (proc.exitStatus() != QProcess::NormalExit || !isZipPackage(bytes)) {
    out.error = QStringLiteral("LibreOffice не смог преобразовать документ в формат .docx: возможно, файл "
                               "повреждён. Сохраните его в формате .docx и повторите.");
    return out;
  }
  out.docx = std::move(bytes);
  return out;
}

}  // namespace kv::office
