// Times of the maintenance tools on a generated database, against the standard programs:
// the backup run against `zip -6` of the same file, the compaction against `sqlite3 FILE VACUUM`.
// Usage: bench_tools [size in MB, default 1024] [work folder, default a temporary one]
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "backup/logic/backuprun.h"
#include "core/util/shellcopy.h"
#include "recovery/logic/repair.h"

namespace {

bool exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
  sqlite3_free(err);
  return false;
}

// Contract-like rows (text with numbers and hex blobs, about 2:1 compressible) up to the size,
// then a third of them deleted, so the compaction has free pages to drop.
bool generate(const QString& path, qint64 bytes) {
  QFile::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return false;
  exec(db, "PRAGMA journal_mode=OFF");
  exec(db, "PRAGMA synchronous=OFF");
  exec(db, "CREATE TABLE Dogovor(id INTEGER PRIMARY KEY, NOMER_DOC TEXT, PREDMET TEXT, SUMMA TEXT, BODY BLOB)");
  exec(db, "CREATE INDEX Dogovor_nomer ON Dogovor(NOMER_DOC)");
  const char* batch =
      "INSERT INTO Dogovor(NOMER_DOC, PREDMET, SUMMA, BODY) "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "SELECT printf('Д-%d/%d', abs(random()) % 1000000, i), "
      "'Поставка товаров и оказание услуг по договору, этап ' || (i % 17) || ', объект ' || hex(randomblob(8)), "
      "printf('%d,%02d', abs(random()) % 10000000, i % 100), "
      "hex(randomblob(400)) FROM n";
  for (;;) {
    if (!exec(db, batch)) return false;
    if (QFileInfo(path).size() >= bytes) break;
  }
  exec(db, "DELETE FROM Dogovor WHERE id % 3 = 0");
  sqlite3_close(db);
  return true;
}

double runProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start(program, args);
  if (!p.waitForFinished(-1) || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed\n", qPrintable(program));
    return -1;
  }
  return t.elapsed() / 1000.0;
}

void line(const char* what, double ours, double theirs, const char* against) {
  std::printf("%-28s %8.2f s   %-22s %8.2f s   ratio %.2f (target <= 1.20)\n", what, ours, against, theirs,
              theirs > 0 ? ours / theirs : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
  if (megabytes <= 0) {
    std::fprintf(stderr, "usage: bench_tools [size in MB] [work folder]\n");
    return 2;
  }
  QTemporaryDir temp;
  const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
  QDir().mkpath(work);
  const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
  const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (zip.isEmpty() || sqlite.isEmpty()) {
    std::fprintf(stderr, "needs the zip and sqlite3 programs\n");
    return 2;
  }
  const QString db = QDir(work).filePath(QStringLiteral("BaseDocKV.BKV"));
  QElapsedTimer t;
  t.start();
  if (!generate(db, megabytes * 1024 * 1024)) return 1;
  const qint64 size = QFileInfo(db).size();
  std::printf("database: %.1f MB, generated in %.1f s\n", size / 1048576.0, t.elapsed() / 1000.0);

  // Backup: the whole run (consistent copy, archive, clean-up) against zip of the same file.
  const QString outDir = QDir(work).filePath(QStringLiteral("out"));
  QDir().mkpath(outDir);
  const double zipTime = runProgram(zip, {QStringLiteral("-6"), QStringLiteral("-q"), QStringLiteral("-j"),
                                          QDir(outDir).filePath(QStringLiteral("zip6.zip")), db});
  kv::backup::RunParams params{db, {}, outDir, QStringLiteral("15122026_90507"), false};
  t.restart();
  const kv::backup::RunResult r = kv::backup::runBackup(params, {});
  const double ours = t.elapsed() / 1000.0;
  if (r.outcome != kv::backup::RunOutcome::Done) {
    std::fprintf(stderr, "backup failed: %s\n", qPrintable(r.error));
    return 1;
  }
  std::printf("archive: %.1f MB (zip -6: %.1f MB)\n", QFileInfo(r.archivePath).size() / 1048576.0,
              QFileInfo(QDir(outDir).filePath(QStringLiteral("zip6.zip"))).size() / 1048576.0);
  line("backup run", ours, zipTime, "zip -6");
  QFile::remove(r.archivePath);
  QFile::remove(QDir(outDir).filePath(QStringLiteral("zip6.zip")));

  // Compaction of two equal copies: ours in place, and sqlite3's VACUUM.
  const QString a = QDir(work).filePath(QStringLiteral("a.BKV"));
  const QString b = QDir(work).filePath(QStringLiteral("b.BKV"));
  if (!kv::ShellCopyFile(db, a) || !kv::ShellCopyFile(db, b)) return 1;
  const double vacuum = runProgram(sqlite, {b, QStringLiteral("VACUUM")});
  QString error;
  t.restart();
  if (!kv::recovery::CompactDatabaseFile(a, {}, &error)) {
    std::fprintf(stderr, "compaction failed: %s\n", qPrintable(error));
    return 1;
  }
  const double compact = t.elapsed() / 1000.0;
  std::printf("compacted: %.1f MB -> %.1f MB (VACUUM: %.1f MB)\n", size / 1048576.0, QFileInfo(a).size() / 1048576.0,
              QFileInfo(b).size() / 1048576.0);
  line("compaction", compact, vacuum, "sqlite3 VACUUM");

  // The whole repair as the tool runs it: safety copy, checks (the copy's beside the VACUUM), compaction.
  QFile::remove(a);
  if (!kv::ShellCopyFile(db, a)) return 1;
  t.restart();
  const kv::recovery::RepairResult rr = kv::recovery::repairDatabase(a, a + QStringLiteral(".RBC"));
  if (rr.outcome != kv::recovery::RepairOutcome::Done) {
    std::fprintf(stderr, "repair failed: %s\n", qPrintable(rr.error));
    return 1;
  }
  line("repair with safety copy", t.elapsed() / 1000.0, vacuum, "sqlite3 VACUUM");
  return 0;
}
