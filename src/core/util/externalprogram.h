#pragma once
// Starting outside programs: always a program and its argument list, never a shell command line,
// so spaces and quotes in names reach the program unchanged.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <optional>

class QProcess;

namespace kv {

struct ProgramRun {
  enum class Status {
    Finished,       // ended on its own; exitCode is its exit code
    Missing,        // no such file, or not found on PATH
    NotExecutable,  // a folder or a file without the execute permission
    FailedToStart,
    TimedOut,       // stopped after the time limit
    Crashed,
  };
  Status status = Status::FailedToStart;
  int exitCode = -1;
  QString message;  // Russian, for the user; empty when Finished

  bool finished() const { return status == Status::Finished; }
};

// The program as it will be started: a name with a slash is a path (made absolute), a bare name is
// looked up on PATH. A Missing or NotExecutable result when it cannot be started.
struct ResolvedProgram {
  QString path;
  std::optional<ProgramRun> failure;
};
ResolvedProgram resolveProgram(const QString& program);

// Starts program with args and waits for it: waitMs milliseconds, or without limit when negative.
// A program still running at the limit is killed. The caller's thread is blocked meanwhile.
ProgramRun runAndWait(const QString& program, const QStringList& args, int waitMs = -1);

// The same, keeping what the program writes: for programs whose answer is their output. When
// `cancel` turns true the program is killed at once and `cancelled` is set (`run` then tells only
// that it did not finish).
struct CapturedRun {
  ProgramRun run;
  bool cancelled = false;
  QByteArray output;  // standard output
  QByteArray errors;  // standard error
};
CapturedRun runAndCapture(const QString& program, const QStringList& args, int waitMs = -1,
                          const std::atomic<bool>* cancel = nullptr);

// The Russian message of a failed run of program (its file name is shown).
QString programRunMessage(ProgramRun::Status status, const QString& program);
// The result of a process that has ended (timedOut: it was killed at the time limit).
ProgramRun programRunResult(const QProcess& process, const QString& program, bool timedOut);

// An address the program may hand to the desktop: http, https (with a host) or mailto. A bare
// "www.example.ru" is taken as http. nullopt for anything else (file, javascript, ...).
std::optional<QUrl> webAddressUrl(const QString& address);
bool isWebAddress(const QUrl& url);

}  // namespace kv
