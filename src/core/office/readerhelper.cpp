#include "core/office/readerhelper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "core/office/readlimits.h"
#include "core/office/sheetreader.h"

namespace kv::office {

namespace {

QString& helperPathSetting() {
  static QString path;
  return path;
}

// More than any answer within the readers' bounds can be.
constexpr qsizetype kMaxAnswer = 512ll * 1024 * 1024;

QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// ---- records: a tag byte, a 32-bit length, the bytes

constexpr char kMagic[] = "KVR1";
enum Tag : char {
  kFailure = 'F',
  kSheet = 'S',
  kCell = 'C',
  kCut = 'X',
  kText = 'T',
  kWarning = 'W',
  kWarnUser = 'U',
  kEnd = 'Z',
};

void putU32(QByteArray& out, quint32 v) {
  for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

void putRecord(QByteArray& out, char tag, const QByteArray& payload) {
  out.append(tag);
  putU32(out, quint32(payload.size()));
  out.append(payload);
}

class RecordReader {
 public:
  explicit RecordReader(const QByteArray& data) : d_(data) {
    ok_ = d_.startsWith(kMagic);
    pos_ = ok_ ? 4 : 0;
  }
  bool ok() const { return ok_; }
  // The next record; false at the end or when the data is broken (ok() then false).
  bool next(char* tag, QByteArrayView* payload) {
    if (!ok_ || pos_ == d_.size()) return false;
    quint32 len = 0;
    if (d_.size() - pos_ < 5 || !u32At(pos_ + 1, &len) || qsizetype(len) > d_.size() - pos_ - 5) {
      ok_ = false;
      return false;
    }
    *tag = d_[pos_];
    *payload = QByteArrayView(d_).sliced(pos_ + 5, len);
    pos_ += 5 + qsizetype(len);
    return true;
  }
  bool u32At(qsizetype at, quint32* v) const {
    if (at < 0 || d_.size() - at < 4) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= quint32(uchar(d_[at + i])) << (8 * i);
    return true;
  }

 private:
  const QByteArray& d_;
  qsizetype pos_ = 0;
  bool ok_ = false;
};

quint32 u32Of(QByteArrayView b, qsizetype at) {
  quint32 v = 0;
  for (int i = 0; i < 4; ++i) v |= quint32(uchar(b[at + i])) << (8 * i);
  return v;
}

QString utf8(QByteArrayView b) { return QString::fromUtf8(b); }

QByteArray begin() { return QByteArray(kMagic, 4); }

QByteArray finish(QByteArray out) {
  putRecord(out, kEnd, {});
  return out;
}

// Reads every record into `take`; false when the data is broken, never ends, `take` refuses, or
// the answer reports a failure (then in `failure`).
template <typename Take>
bool readRecords(const QByteArray& answer, QString* failure, Take take) {
  RecordReader r(answer);
  char tag = 0;
  QByteArrayView payload;
  bool ended = false;
  QString reported;
  while (r.next(&tag, &payload)) {
    if (ended) return false;  // nothing may follow the end
    if (tag == kEnd) ended = true;
    else if (tag == kFailure) reported = utf8(payload);
    else if (!take(tag, payload)) return false;
  }
  if (!r.ok() || !ended) return false;
  if (reported.isEmpty()) return true;
  if (failure) *failure = reported;
  return false;
}

// ---- the process

struct ChildSetup {
  rlim_t memory;
  // Runs in the child between fork and exec: only calls that are safe there.
  void operator()() const {
    setpgid(0, 0);  // its own group, so a kill reaches what it starts
    if (memory > 0) {
      const rlimit as{memory, memory};
      setrlimit(RLIMIT_AS, &as);
    }
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
  }
};

void killGroup(QProcess& proc) {
  const qint64 pid = proc.processId();
  if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
  proc.kill();
  proc.waitForFinished(-1);
}

}  // namespace

QString readerHelperPath() {
  if (!helperPathSetting().isEmpty()) return helperPathSetting();
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tessaly-reader"));
}

void setReaderHelperPath(const QString& path) { helperPathSetting() = path; }

HelperLimits sheetHelperLimits() { return {60 * 1000, 1024ll * 1024 * 1024}; }
// Recognition of a page may take minutes, and the helper speaks after each page.
HelperLimits textHelperLimits() { return {200 * 1000, 2048ll * 1024 * 1024}; }

HelperRun runReaderHelper(const QStringList& args, const HelperLimits& limits, const std::atomic<bool>* cancel) {
  HelperRun out;
  const QString program = readerHelperPath();
  const QFileInfo fi(program);
  if (!fi.isFile() || !fi.isExecutable()) {
    out.failure = QStringLiteral("не найдена программа чтения файлов %1 (она ставится рядом с программой).")
                      .arg(QDir::toNativeSeparators(program));
    return out;
  }
  QProcess proc;
  proc.setStandardInputFile(QProcess::nullDevice());
  proc.setChildProcessModifier(ChildSetup{rlim_t(limits.memoryBytes)});
  proc.start(program, args);
  if (!proc.waitForStarted(-1)) {
    out.failure = QStringLiteral("не удалось запустить программу чтения файлов %1.").arg(QDir::toNativeSeparators(program));
    return out;
  }
  QDeadlineTimer quiet(limits.quietMs);
  bool timedOut = false, tooLong = false;
  while (proc.state() != QProcess::NotRunning) {
    if (cancel && cancel->load()) {
      killGroup(proc);
      out.status = HelperRun::Status::Cancelled;
      return out;
    }
    if (quiet.hasExpired()) {
      timedOut = true;
      break;
    }
    proc.waitForFinished(50);
    const QByteArray got = proc.readAllStandardOutput();
    // Anything on standard error is the helper saying it is still at work.
    if (!got.isEmpty() || !proc.readAllStandardError().isEmpty()) quiet.setRemainingTime(limits.quietMs);
    out.answer += got;
    if (out.answer.size() > kMaxAnswer) {
      tooLong = true;
      break;
    }
  }
  if (proc.state() != QProcess::NotRunning) killGroup(proc);
  out.answer += proc.readAllStandardOutput();
  if (timedOut) {
    out.failure = QStringLiteral("чтение файла не завершилось за %1 с и остановлено.").arg(limits.quietMs / 1000);
  } else if (tooLong) {
    out.failure = QStringLiteral("программа чтения файлов выдала больше %1 МБ и остановлена.").arg(megabytes(kMaxAnswer));
  } else if (proc.exitStatus() == QProcess::CrashExit) {
    out.failure = QStringLiteral("программа чтения файлов аварийно завершилась на этом файле (файл повреждён "
                                 "или составлен со злым умыслом).");
  } else if (proc.exitCode() == kHelperOutOfMemory) {
    out.failure = QStringLiteral("для чтения файла не хватило отведённой памяти (%1 МБ).").arg(megabytes(limits.memoryBytes));
  } else if (proc.exitCode() != 0) {
    out.failure = QStringLiteral("программа чтения файлов завершилась с кодом %1.").arg(proc.exitCode());
  } else {
    out.status = HelperRun::Status::Answered;
    return out;
  }
  out.answer.clear();
  return out;
}

HelperSheets readSheetsInHelper(const QString& path, const std::atomic<bool>* cancel) {
  HelperSheets out;
  const HelperRun run =
      runReaderHelper({QStringLiteral("sheets"), QFileInfo(path).absoluteFilePath()}, sheetHelperLimits(), cancel);
  out.status = run.status;
  if (run.status == HelperRun::Status::Cancelled) return out;
  if (run.status == HelperRun::Status::Failed) {
    out.error = run.failure;
    out.helperFailed = true;
    return out;
  }
  out.sheets = decodeSheets(run.answer, &out.error, &out.cut);
  if (!out.sheets && out.error.isEmpty()) {
    out.error = brokenAnswerMessage();
    out.helperFailed = true;
  }
  return out;
}

QString brokenAnswerMessage() { return QStringLiteral("программа чтения файлов дала неполный или неверный ответ."); }

// ---- answers

QByteArray encodeFailure(const QString& message) {
  QByteArray out = begin();
  putRecord(out, kFailure, message.toUtf8());
  return finish(out);
}

QByteArray encodeSheets(const QList<Sheet>& sheets, const QString& cut) {
  QByteArray out = begin();
  for (const Sheet& sheet : sheets) {
    putRecord(out, kSheet, sheet.name.toUtf8());
    for (const SheetRow& row : sheet.rows) {
      for (const SheetCell& cell : row.cells) {
        QByteArray b;
        putU32(b, quint32(row.row));
        putU32(b, quint32(cell.column));
        putRecord(out, kCell, b + cell.value.toUtf8());
      }
    }
  }
  if (!cut.isEmpty()) putRecord(out, kCut, cut.toUtf8());
  return finish(out);
}

std::optional<QList<Sheet>> decodeSheets(const QByteArray& answer, QString* failure, QString* cut) {
  QList<Sheet> sheets;
  qsizetype cells = 0;
  QString cutNote;
  const bool ok = readRecords(answer, failure, [&](char tag, QByteArrayView p) {
    if (tag == kSheet) {
      sheets << Sheet{utf8(p), {}};
      return true;
    }
    if (tag == kCut) {
      cutNote = utf8(p);
      return true;
    }
    if (tag != kCell || sheets.isEmpty() || p.size() < 8 || ++cells > kMaxWorkbookCells) return false;
    const quint32 row = u32Of(p, 0), column = u32Of(p, 4);
    if (row >= 1048576 || column >= 16384) return false;
    QList<SheetRow>& rows = sheets.last().rows;
    // Cells come in order, each once: anything else is no answer of the helper.
    if (!rows.isEmpty() && rows.last().row > int(row)) return false;
    if (rows.isEmpty() || rows.last().row < int(row)) rows << SheetRow{int(row), {}};
    QList<SheetCell>& rowCells = rows.last().cells;
    if (!rowCells.isEmpty() && rowCells.last().column >= int(column)) return false;
    const QString value = utf8(p.sliced(8));
    if (value.isEmpty()) return false;
    rowCells << SheetCell{int(column), value};
    return true;
  });
  if (!ok) return std::nullopt;
  if (cut) *cut = cutNote;
  return sheets;
}

QByteArray encodeText(const HelperText& t) {
  QByteArray out = begin();
  if (t.textSet) putRecord(out, kText, t.text.toUtf8());
  if (!t.warning.isEmpty()) putRecord(out, kWarning, t.warning.toUtf8());
  if (t.warnUser) putRecord(out, kWarnUser, {});
  return finish(out);
}

std::optional<HelperText> decodeText(const QByteArray& answer, QString* failure) {
  HelperText t;
  const bool ok = readRecords(answer, failure, [&](char tag, QByteArrayView p) {
    switch (tag) {
      case kText:
        t.textSet = true;
        t.text = utf8(p);
        t.cut = t.text.size() > kMaxTextChars;
        if (t.cut) t.text.truncate(kMaxTextChars);
        return true;
      case kWarning:
        t.warning = utf8(p);
        return true;
      case kWarnUser:
        t.warnUser = true;
        return true;
      default:
        return false;
    }
  });
  if (!ok) return std::nullopt;
  return t;
}

}  // namespace kv::office
