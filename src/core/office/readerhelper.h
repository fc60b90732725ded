#pragma once
// The reader helper: a small program of ours ("tessaly-reader", beside the running program) that
// reads the formats whose readers are outside code — .xls through a C library, PDF pages, .doc
// and recognised pictures through outside programs. Such code can crash or exhaust memory on a
// damaged file; in a process of its own, under a time and a memory limit, that costs only the
// file's text, never the program and its unsaved work.
//
// The helper answers on its standard output in a small format of tagged records (written and
// read here), so a broken answer is told from a good one.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

namespace kv::office {

struct Sheet;

// ---- starting the helper

QString readerHelperPath();  // the one set below, else "tessaly-reader" beside the program
void setReaderHelperPath(const QString& path);

struct HelperLimits {
  int quietMs = 60 * 1000;   // stopped when it has said nothing for this long
  qint64 memoryBytes = 0;    // its address space
};
// For the sheets of a workbook and for .doc files; for PDF files and pictures (recognition).
HelperLimits sheetHelperLimits();
HelperLimits textHelperLimits();

struct HelperRun {
  enum class Status { Answered, Failed, Cancelled };
  Status status = Status::Failed;
  QByteArray answer;  // the helper's standard output, when Answered
  QString failure;    // Russian, when Failed: crashed, a limit hit, not started
};
// Runs the helper with `args` (the program and arguments as a list, no shell). When `cancel`
// turns true it is killed with everything it started.
HelperRun runReaderHelper(const QStringList& args, const HelperLimits& limits,
                          const std::atomic<bool>* cancel = nullptr);

// The exit code with which the helper tells that it ran out of memory.
constexpr int kHelperOutOfMemory = 3;

// The sheets of an .xls workbook, read by the helper.
struct HelperSheets {
  HelperRun::Status status = HelperRun::Status::Failed;
  std::optional<QList<Sheet>> sheets;
  QString error;  // Russian, when no sheets
  QString cut;    // when the cell bound cut the workbook
  // The helper itself failed (crashed, hit a limit, gave a broken answer, could not start), so
  // the error is for the user rather than a plain damaged file.
  bool helperFailed = false;
};
HelperSheets readSheetsInHelper(const QString& path, const std::atomic<bool>* cancel = nullptr);

// ---- the answer format

// A failure the reader itself reported (a damaged file, a missing program): Russian.
QByteArray encodeFailure(const QString& message);

QByteArray encodeSheets(const QList<Sheet>& sheets, const QString& cut);
// nullopt when the answer is broken; `failure` is set when it reports one.
std::optional<QList<Sheet>> decodeSheets(const QByteArray& answer, QString* failure, QString* cut);

struct HelperText {
  bool textSet = false;
  QString text;
  QString warning;
  bool warnUser = false;
  bool cut = false;  // the text was longer than kMaxTextChars and is cut there (not sent)
};
QByteArray encodeText(const HelperText& text);
// A broken answer: the helper did not end its answer or wrote something else.
QString brokenAnswerMessage();
std::optional<HelperText> decodeText(const QByteArray& answer, QString* failure);

}  // namespace kv::office
