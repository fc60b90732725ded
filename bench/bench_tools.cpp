// Times of the maintenance tools on a generated database, against the standard programs:
// the backup run against `zip -6` of the same file, the compaction against `sqlite3 FILE VACUUM`.
// Then a backup while three writers commit, under WAL and under the rollback journal: the longest
// a commit waited, the writers' errors and the integrity check of the archived copy.
// Usage: bench_tools [size in MB, default 1024] [work folder, default a temporary one]
//                    [size in MB of the writers' database, default 64; 4096 for the full case]
// A size of 0 runs only the writers' case.
#include <sqlite3.h>
#include <zip.h>

#include <QThread>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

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

// Prints the timings from files kept in one work folder. The main database is generated once; the
// backup reads it, while the compaction, the VACUUM and the repair each change a fresh copy, so
// every step starts from the same data. The writers' section generates its own database and copies
// it for each journal mode, so rows added under one mode never reach the other. Timers are read
// before results are checked or files removed, and the program's exit code ends up being that of
// the writers' section.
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
  // A database left in a given work folder would keep its old rows and size, and the loop below
  // could then stop after one batch.
  QFile::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return false;
  // Without a journal and without syncs the inserts go much faster. A crash would ruin the file,
  // but it is only ever generated again, and both settings end with this connection.
  exec(db, "PRAGMA journal_mode=OFF");
  exec(db, "PRAGMA synchronous=OFF");
  exec(db, "CREATE TABLE Dogovor(id INTEGER PRIMARY KEY, NOMER_DOC TEXT, PREDMET TEXT, SUMMA TEXT, BODY BLOB)");
  exec(db, "CREATE INDEX Dogovor_nomer ON Dogovor(NOMER_DOC)");
  // Each execution adds 20,000 rows. The body is 400 random bytes as 800 hex digits; a digit
  // carries 4 bits in an 8-bit character, which gives the 2:1 compression.
  const char* batch =
      "INSERT INTO Dogovor(NOMER_DOC, PREDMET, SUMMA, BODY) "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "SELECT printf('Д-%d/%d', abs(random()) % 1000000, i), "
      "'Поставка товаров и оказание услуг по договору, этап ' || (i % 17) || ', объект ' || hex(randomblob(8)), "
      "printf('%d,%02d', abs(random()) % 10000000, i % 100), "
      "hex(randomblob(400)) FROM n";
  // The size is looked at only after a whole batch, which has been committed by then. At least one
  // batch is therefore written, and the file can pass the asked size by a batch, whose bodies
  // alone take 16 MB.
  for (;;) {
    if (!exec(db, batch)) return false;
    if (QFileInfo(path).size() >= bytes) break;
  }
  // Every third id goes, so the freed room is spread through the whole table and does not lie in
  // one block at its end.
  exec(db, "DELETE FROM Dogovor WHERE id % 3 = 0");
  sqlite3_close(db);
  return true;
}

// One entry of an archive written out to a file.
bool unpackEntry(const QString& archive, const char* name, const QString& to) {
  int err = 0;
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
  if (!za) return false;
  zip_file_t* zf = zip_fopen(za, name, 0);
  QFile out(to);
  // A missing entry leaves zf null and ok false: the loop is skipped, but the archive is still
  // closed below.
  bool ok = zf && out.open(QIODevice::WriteOnly);
  QByteArray buf(1 << 20, Qt::Uninitialized);
  zip_int64_t n = 0;
  while (ok && (n = zip_fread(zf, buf.data(), zip_uint64_t(buf.size()))) > 0) ok = out.write(buf.constData(), n) == n;
  // zip_fread gives 0 at the end of the entry and -1 on an error. Both end the loop, so only the
  // sign of n tells a complete copy from a broken one.
  if (n < 0) ok = false;
  if (zf) zip_fclose(zf);
  zip_close(za);
  return ok;
}

// Returns the first row of the check: "ok" for a sound database, otherwise the first problem
// found. The initial text stays if no row could be read at all.
QString integrityOf(const QString& path) {
  sqlite3* db = nullptr;
  QString r = QStringLiteral("cannot open");
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      r = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // The statement has to go before the connection, because sqlite3_close refuses to close while
    // one is open. Finalizing a null statement does nothing.
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return r;
}

// A backup run while three writers commit small changes (busy timeout 10 s, as the program's).
bool backupWhileWritten(const QString& db, const QString& mode, const QString& work) {
  {
    // The mode is set through a connection of its own, closed before the writers start, as a
    // switch to or from WAL needs the file to itself. WAL is recorded in the file, so the
    // connections opened later use it too.
    sqlite3* h = nullptr;
    sqlite3_open(QFile::encodeName(db).constData(), &h);
    const QByteArray pragma = "PRAGMA journal_mode=" + mode.toLatin1();
    exec(h, pragma.constData());
    sqlite3_close(h);
  }
  std::atomic_bool stop{false};
  std::atomic<qint64> longestUs{0};
  std::atomic_int errors{0}, commits{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w) {
    // w is copied because the loop changes it while the thread runs. Everything else is shared by
    // reference and outlives the threads, which are joined before any return.
    writers.emplace_back([&, w] {
      sqlite3* h = nullptr;
      sqlite3_open(QFile::encodeName(db).constData(), &h);
      sqlite3_busy_timeout(h, 10000);
      int i = 0;
      while (!stop) {
        ++i;
        // Each writer counts from 1, so all three go through the same ids: i = 1 gives 7920, i =
        // 13 gives 102947 % 100000 + 1 = 2948. An id that was deleted or never existed updates no
        // row, and the transaction still counts as a commit.
        const QByteArray sql = QStringLiteral("INSERT INTO Dogovor(NOMER_DOC, PREDMET, SUMMA, BODY) "
                                              "VALUES ('W-%1/%2', 'Изменение пользователя', '1 234,56', randomblob(400)); "
                                              "UPDATE Dogovor SET SUMMA = '%2,00' WHERE id = %3")
                                   .arg(w).arg(i).arg(1 + (i * 7919) % 100000)
                                   .toUtf8();
        QElapsedTimer t;
        t.start();
        char* err = nullptr;
        // BEGIN IMMEDIATE asks for the write lock at once, so waiting for the backup happens
        // inside the measured time, up to the busy timeout, and only then becomes an error.
        const int rc = sqlite3_exec(h, ("BEGIN IMMEDIATE; " + sql + "; COMMIT").constData(), nullptr, nullptr, &err);
        const qint64 us = t.nsecsElapsed() / 1000;
        if (rc != SQLITE_OK) {
          ++errors;
          // A failure after BEGIN can leave the transaction open, and the next BEGIN would then
          // fail as well. If BEGIN itself failed, this has nothing to undo and its error is
          // ignored.
          sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
          ++commits;
        }
        sqlite3_free(err);
        qint64 seen = longestUs;
        // Keeps the maximum without a lock. With us = 500 and seen = 300, if another writer stores
        // 700 first, the exchange fails and loads 700 into seen, and the loop ends with the larger
        // value kept.
        while (us > seen && !longestUs.compare_exchange_weak(seen, us)) {}
        QThread::msleep(20);
      }
      sqlite3_close(h);
    });
  }
  // Gives the writers time to open the database and be committing when the backup starts.
  QThread::msleep(500);
  const QString out = QDir(work).filePath(QStringLiteral("out-") + mode);
  QDir().mkpath(out);
  QElapsedTimer t;
  t.start();
  const kv::backup::RunResult r = kv::backup::runBackup({db, {}, out, QStringLiteral("15122026_90507"), false}, {});
  const double seconds = t.elapsed() / 1000.0;
  // The time is already taken, since a writer may still be waiting for a lock. The join must come
  // before the early return below: destroying a joinable thread ends the program.
  stop = true;
  for (std::thread& w : writers) w.join();
  if (r.outcome != kv::backup::RunOutcome::Done) {
    std::fprintf(stderr, "backup under %s failed: %s\n", qPrintable(mode), qPrintable(r.error));
    return false;
  }
  const QString copy = QDir(work).filePath(QStringLiteral("check.BKV"));
  const QString check = unpackEntry(r.archivePath, kv::backup::kMainEntry, copy) ? integrityOf(copy) : QStringLiteral("not unpacked");
  // Both modes unpack to the same name, and reading a WAL database can leave side files next to
  // it. Removing a file that does not exist merely returns false.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(copy + QLatin1String(suffix));
  QFile::remove(r.archivePath);
  // Microseconds to seconds: 1,500,000 becomes 1.5 s, printed as a ratio of 0.75. The wait is only
  // reported; the result rests on the errors and the integrity check.
  const double longest = longestUs / 1e6;
  std::printf("backup with 3 writers, %-6s %8.2f s   longest commit wait %6.3f s, %d commits, %d writer errors, "
              "archive integrity_check: %s   ratio %.2f (longest wait / 2 s target)\n",
              qPrintable(mode), seconds, longest, int(commits), int(errors), qPrintable(check), longest / 2.0);
  return errors == 0 && check == u"ok";
}

// Returns seconds, the start of the process included, or -1 on failure. The wait has no limit, as
// the default of 30 s would cut off a large database.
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
  // A reference time of -1, from a program that failed, prints as ratio 0.00.
  std::printf("%-28s %8.2f s   %-22s %8.2f s   ratio %.2f (target <= 1.20)\n", what, ours, against, theirs,
              theirs > 0 ? ours / theirs : 0.0);
}

// Writers during a backup, in both journal modes, on a database of its own size.
int writersSection(const QString& work, qint64 writersMb) {
  QElapsedTimer t;
  const QString wdb = QDir(work).filePath(QStringLiteral("writers.BKV"));
  t.start();
  if (!generate(wdb, writersMb * 1024 * 1024)) return 1;
  std::printf("writers' database: %.1f MB, generated in %.1f s\n", QFileInfo(wdb).size() / 1048576.0,
              t.elapsed() / 1000.0);
  bool ok = true;
  for (const char* mode : {"wal", "delete"}) {
    const QString copy = wdb + QStringLiteral(".") + QLatin1String(mode);
    if (!kv::ShellCopyFile(wdb, copy)) return 1;
    // The call stands left of && so that the second mode still runs after the first has failed.
    ok = backupWhileWritten(copy, QLatin1String(mode), work) && ok;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(copy + QLatin1String(suffix));
  }
  QFile::remove(wdb);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
  if (megabytes < 0) {
    std::fprintf(stderr, "usage: bench_tools [size in MB, 0: only the writers' case] [work folder] [writers' MB]\n");
    return 2;
  }
  // Lives until main returns and then deletes its folder with everything in it; a work folder
  // given by the user is not deleted.
  QTemporaryDir temp;
  const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
  QDir().mkpath(work);
  const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
  const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  // Checked before anything is generated, because generating a large database takes long.
  if (zip.isEmpty() || sqlite.isEmpty()) {
    std::fprintf(stderr, "needs the zip and sqlite3 programs\n");
    return 2;
  }
  if (megabytes == 0) return writersSection(work, argc > 3 ? QByteArray(argv[3]).toLongLong() : 64);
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
  // Each side gets its own copy, since both rewrite their file; db stays as generated for the
  // repair below.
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
  // The copy from before is already compacted and would leave the repair nothing to drop.
  if (!kv::ShellCopyFile(db, a)) return 1;
  t.restart();
  const kv::recovery::RepairResult rr = kv::recovery::repairDatabase(a, a + QStringLiteral(".RBC"));
  if (rr.outcome != kv::recovery::RepairOutcome::Done) {
    std::fprintf(stderr, "repair failed: %s\n", qPrintable(rr.error));
    return 1;
  }
  // Compared with the VACUUM time measured above, though the repair also makes a safety copy and
  // runs checks.
  line("repair with safety copy", t.elapsed() / 1000.0, vacuum, "sqlite3 VACUUM");
  QFile::remove(a);
  QFile::remove(a + QStringLiteral(".RBC"));
  QFile::remove(b);

  return writersSection(work, argc > 3 ? QByteArray(argv[3]).toLongLong() : 64);
}
