#include "core/util/externalprogram.h"

#include <QFileInfo>
#include <QProcess>
#include <QDeadlineTimer>
#include <QStandardPaths>

namespace kv {

namespace {

ProgramRun failed(ProgramRun::Status status, const QString& program) {
  ProgramRun r;
  r.status = status;
  r.message = programRunMessage(status, program);
  return r;
}

}  // namespace

QString programRunMessage(ProgramRun::Status status, const QString& program) {
  const QString name = QFileInfo(program).fileName();
  switch (status) {
    case ProgramRun::Status::Finished:
      return {};
    case ProgramRun::Status::Missing:
      return QStringLiteral("Не найдена внешняя программа: %1").arg(program);
    case ProgramRun::Status::NotExecutable:
      return QStringLiteral("Файл не является исполняемой программой: %1").arg(program);
    case ProgramRun::Status::FailedToStart:
      return QStringLiteral("Не удалось запустить внешнюю программу: %1").arg(program);
    case ProgramRun::Status::TimedOut:
      return QStringLiteral("Внешняя программа %1 не завершилась за отведённое время и остановлена.")
          .arg(name);
    case ProgramRun::Status::Crashed:
      return QStringLiteral("Внешняя программа %1 завершилась аварийно.").arg(name);
  }
  return {};
}

ResolvedProgram resolveProgram(const QString& program) {
  ResolvedProgram r;
  if (program.trimmed().isEmpty()) {
    r.failure = failed(ProgramRun::Status::Missing, program);
    return r;
  }
  if (program.contains(u'/')) {
    const QFileInfo fi(program);
    r.path = fi.absoluteFilePath();
    if (!fi.exists())
      r.failure = failed(ProgramRun::Status::Missing, program);
    else if (fi.isDir() || !fi.isExecutable())
      r.failure = failed(ProgramRun::Status::NotExecutable, program);
    return r;
  }
  r.path = QStandardPaths::findExecutable(program);
  if (r.path.isEmpty()) r.failure = failed(ProgramRun::Status::Missing, program);
  return r;
}

ProgramRun programRunResult(const QProcess& process, const QString& program, bool timedOut) {
  if (timedOut) return failed(ProgramRun::Status::TimedOut, program);
  if (process.exitStatus() == QProcess::CrashExit)
    return failed(ProgramRun::Status::Crashed, program);
  ProgramRun r;
  r.status = ProgramRun::Status::Finished;
  r.exitCode = process.exitCode();
  return r;
}

ProgramRun runAndWait(const QString& program, const QStringList& args, int waitMs) {
  const ResolvedProgram resolved = resolveProgram(program);
  if (resolved.failure) return *resolved.failure;

  QProcess proc;
  // Nobody reads its output or writes its input: a program must neither block on a full pipe nor
  // wait for input that never comes.
  proc.setProcessChannelMode(QProcess::ForwardedChannels);
  proc.setStandardInputFile(QProcess::nullDevice());
  proc.start(resolved.path, args);
  if (!proc.waitForStarted(-1)) return failed(ProgramRun::Status::FailedToStart, program);

  bool timedOut = false;
  if (!proc.waitForFinished(waitMs < 0 ? -1 : waitMs) && proc.state() != QProcess::NotRunning) {
    timedOut = true;
    proc.kill();
    proc.waitForFinished(-1);
  }
  return programRunResult(proc, program, timedOut);
}

CapturedRun runAndCapture(const QString& program, const QStringList& args, int waitMs,
                          const std::atomic<bool>* cancel) {
  CapturedRun out;
  const ResolvedProgram resolved = resolveProgram(program);
  if (resolved.failure) {
    out.run = *resolved.failure;
    return out;
  }
  QProcess proc;
  proc.setStandardInputFile(QProcess::nullDevice());
  proc.start(resolved.path, args);
  if (!proc.waitForStarted(-1)) {
    out.run = failed(ProgramRun::Status::FailedToStart, program);
    return out;
  }
  // Waiting in short steps lets a cancel be seen; the waits also drain both pipes, so a program
  // writing much never blocks on a full one.
  const QDeadlineTimer deadline = waitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(waitMs);
  bool timedOut = false;
  while (proc.state() != QProcess::NotRunning) {
    if (cancel && cancel->load()) {
      out.cancelled = true;
      break;
    }
    if (deadline.hasExpired()) {
      timedOut = true;
      break;
    }
    const qint64 left = deadline.remainingTime();
    proc.waitForFinished(int(left < 0 ? 50 : qMin<qint64>(left, 50)));
    out.output += proc.readAllStandardOutput();
    out.errors += proc.readAllStandardError();
  }
  if (proc.state() != QProcess::NotRunning) {
    proc.kill();
    proc.waitForFinished(-1);
  }
  out.output += proc.readAllStandardOutput();
  out.errors += proc.readAllStandardError();
  out.run = programRunResult(proc, program, timedOut);
  return out;
}

bool isWebAddress(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return !url.host().isEmpty();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return false;
}

std::optional<QUrl> webAddressUrl(const QString& address) {
  const QString text = address.trimmed();
  if (text.isEmpty()) return std::nullopt;
  QUrl url(text, QUrl::StrictMode);
  if (url.isValid() && url.scheme().isEmpty() && !text.startsWith(u'/') && !text.startsWith(u'.') &&
      !text.startsWith(u'\\'))
    url = QUrl(QStringLiteral("http://") + text, QUrl::StrictMode);
  if (!isWebAddress(url)) return std::nullopt;
  return url;
}

}  // namespace kv
