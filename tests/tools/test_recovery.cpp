/*
 * Repairs real SQLite files in temporary folders: sparse, damaged, in use, cut off by a crash, or
 * not databases at all. A repair first puts a safety copy at the given path, then rewrites the
 * database in place, by compaction or, when pages are damaged, through the sqlite3 program. File
 * hashes are compared where bytes must stay the same, content digests where the rows must survive,
 * and folder listings show leftovers. RepairOptions swaps the copier, the program and the time
 * limit to bring about failures. The last test takes the same repair through its window.
 */
#include <signal.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/util/shellcopy.h"
#include "recovery/logic/repair.h"
#include "recovery/ui/recoverywindow.h"
#include "testregistry.h"
#include "toolfixtures.h"

using namespace kv::recovery;

namespace {

// Sorted, so that lists compare reliably. SQLite's side files such as -wal and -journal would show
// up here, so a list with just the database and its copy also proves that none was left behind.
QStringList folderFiles(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

// A database with deleted rows: a compaction makes it smaller.
void makeSparseDatabase(const QString& path, const char* journal) {
  // The DELETE keeps the ids divisible by 3, so 500 of 1500 rows remain. SQLite keeps the freed
  // pages inside the file, which gives a compaction something to remove.
  kvtest::makeDatabase(path, 1500, 1500, journal);
  sqlite3* db = kvtest::openDb(path);
  kvtest::exec(db, "DELETE FROM t WHERE id % 3 <> 0");
  sqlite3_close(db);
}

// Garbage over a run of pages in the middle of the table: the file needs the sqlite3 program.
void makeDamagedDatabase(const QString& path, int rows, int blobBytes) {
  kvtest::makeDatabase(path, rows, blobBytes);
  QFile f(path);
  // ReadWrite, because WriteOnly would empty the file before it could be damaged.
  if (!f.open(QIODevice::ReadWrite)) qFatal("cannot damage %s", qPrintable(path));
  // The integer division rounds the middle down to a 4096-byte page boundary: for 700000 bytes,
  // 350000 / 4096 is 85, and the offset is 348160.
  f.seek(f.size() / 2 / 4096 * 4096);
  // Overwrites three whole pages, 12288 bytes. The start of the file keeps its header, so it still
  // looks like a database.
  f.write(kvtest::randomBytes(3 * 4096));
}

// A shell script standing in for the sqlite3 program.
QString writeScript(const QString& path, const QByteArray& body) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  f.write("#!/bin/sh\n" + body);
  // Closed before it is run: the script must be fully on disk, and the system refuses to execute a
  // file that is still open for writing.
  f.close();
  f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
  return path;
}

// A second program holding the database open (and idle) until stopped.
struct OtherProgram {
  // Runs the real sqlite3 program. The destructor ends it, so in a test this object has to be
  // declared after the temporary folder, to be gone before the folder is removed.
  QProcess p;
  bool start(const QString& db) {
    p.start(QStringLiteral("sqlite3"), {db});
    if (!p.waitForStarted()) return false;
    // SQLite opens a file only when a statement needs it, so a query is sent and its answer
    // awaited. After that the program holds the file open but runs no statement.
    p.write("SELECT 'ready', count(*) FROM t;\n");
    return p.waitForReadyRead(10000);
  }
  ~OtherProgram() {
    // The end of its input makes sqlite3 quit by itself; kill() is for one that has not done so
    // within five seconds.
    p.closeWriteChannel();
    if (!p.waitForFinished(5000)) p.kill();
  }
};

// Looks the program up on PATH. Tests that depend on it skip themselves when it is missing, so a
// run on such a machine covers less.
bool haveSqliteProgram() { return !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(); }

}  // namespace

// Slots with the suffix _data supply the rows for the test of the same name. Each test works in
// its own temporary folder, so the order of tests carries no state over.
class RecoveryTest : public QObject {
  Q_OBJECT
 private slots:
  void pathRules_data();
  void pathRules();
  void shellCopy();
  void compactsInPlace_data();
  void compactsInPlace();
  void damagedFileIsRecovered();
  void damagedFileWithoutProgram();
  void recoveryProgramTrouble_data();
  void recoveryProgramTrouble();
  void journalLeftByACrash();
  void changedDuringCopyIsRefused();
  void fileInUseIsRefused_data();
  void fileInUseIsRefused();
  void badFilesChangeNothing_data();
  void badFilesChangeNothing();
  void staleSafetyCopyIsNotTrusted_data();
  void staleSafetyCopyIsNotTrusted();
  void windowFlow();
};

void RecoveryTest::pathRules_data() {
  QTest::addColumn<QString>("database");
  QTest::addColumn<QString>("copy");
  QTest::addColumn<QString>("message");
  QTest::newRow("no database") << "" << "/tmp/x.RBC" << "Не выбран файл базы данных!";
  QTest::newRow("database missing") << "/нет/такого/файла.BKV" << "/tmp/x.RBC" << "Выбранный файл БД не существует!";
  // "EXISTING" is a marker that the test replaces with a real database, since the temporary path
  // is not known when the table is filled.
  QTest::newRow("no copy") << "EXISTING" << "" << "Не выбран файл для резервной копии!";
  QTest::newRow("all given") << "EXISTING" << "/tmp/x.RBC" << "";
}

void RecoveryTest::pathRules() {
  QFETCH(QString, database);
  QFETCH(QString, copy);
  QFETCH(QString, message);
  QTemporaryDir dir;
  if (database == u"EXISTING") {
    database = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
    QVERIFY(kvtest::makeDatabase(database, 1, 10));
  }
  // checkRepairInput() returns nothing when the input is good. value_or() turns that into an empty
  // string, which equals the "" in the last row.
  QCOMPARE(checkRepairInput(database, copy).value_or(QString()), message);
  // The suffix is appended even when the name already ends with it.
  QCOMPARE(safetyCopyPath(QStringLiteral("/b/copy.RBC")), QStringLiteral("/b/copy.RBC.RBC"));
  QCOMPARE(safetyCopyPath(QStringLiteral("/b/copy")), QStringLiteral("/b/copy.RBC"));
}

// Covers the copy function that the repair tests rely on: missing folders, overwriting, a missing
// source, copying a file onto itself and a destination that cannot be written.
void RecoveryTest::shellCopy() {
  QTemporaryDir dir;
  const QString src = dir.filePath(QStringLiteral("a.bin"));
  // 3145733 bytes, five more than 3 MiB, so a copy made in blocks ends with a partial one.
  const QByteArray bytes = kvtest::randomBytes(3 * 1024 * 1024 + 5);
  {
    QFile f(src);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  const QString into = dir.filePath(QStringLiteral("новая/папка/b.bin"));
  QVERIFY(kv::ShellCopyFile(src, into));  // the missing folder is made
  QCOMPARE(kvtest::fileHash(into), kvtest::fileHash(src));
  {
    QFile f(into);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Three bytes in place of three megabytes: the hash below fails if any of the old content or
    // length remains.
    f.write("old");
  }
  QVERIFY(kv::ShellCopyFile(src, into));  // an existing file is overwritten
  QCOMPARE(kvtest::fileHash(into), kvtest::fileHash(src));
  QVERIFY(!kv::ShellCopyFile(dir.filePath(QStringLiteral("нет.bin")), dir.filePath(QStringLiteral("c.bin"))));
  // A failed copy must not leave an empty destination behind.
  QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("c.bin"))));
  // Opening the destination for writing would empty the source, so this has to be refused
  // beforehand.
  QVERIFY(!kv::ShellCopyFile(src, src));
  // Compared with the bytes in memory, because the file on disk is the very thing that may have
  // been ruined.
  QCOMPARE(kvtest::fileHash(src), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  // A destination that cannot be written leaves no half file behind.
  QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("d.bin"))));
  // The destination name is taken by a folder, so it cannot be opened as a file.
  QVERIFY(!kv::ShellCopyFile(src, dir.filePath(QStringLiteral("d.bin"))));
  QCOMPARE(folderFiles(dir.path()), QStringList{QStringLiteral("a.bin")});
}

void RecoveryTest::compactsInPlace_data() {
  QTest::addColumn<QString>("journal");
  QTest::addColumn<bool>("walLeftOver");
  QTest::newRow("rollback journal") << "delete" << false;
  QTest::newRow("wal") << "wal" << false;
  QTest::newRow("wal with frames not yet in the file") << "wal" << true;
}

// The normal path: the database shrinks, while its rows and its journal mode stay the same and the
// safety copy holds the same rows. The third row of the table adds committed data that so far
// exists only in the -wal file.
void RecoveryTest::compactsInPlace() {
  QFETCH(QString, journal);
  QFETCH(bool, walLeftOver);
  QTemporaryDir dir, side;
  const QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  if (walLeftOver) {
    // The state a program leaves when it ends without closing: committed rows still in the -wal.
    const QString live = side.filePath(QStringLiteral("live.db"));
    // Built in the side folder, so that the live connection's own files do not appear in the
    // folder listing checked later.
    makeSparseDatabase(live, "wal");
    sqlite3* w = kvtest::openDb(live);
    // Stops SQLite from moving the new rows from the -wal into the main file on its own.
    kvtest::exec(w, "PRAGMA wal_autocheckpoint=0");
    kvtest::fillRows(w, 50, 500, 900000);
    // Both files are copied while the connection is still open. Closing the last connection would
    // write the -wal into the database and delete it, and the state wanted here would be gone.
    QVERIFY(QFile::copy(live, db));
    QVERIFY(QFile::copy(live + QStringLiteral("-wal"), db + QStringLiteral("-wal")));
    sqlite3_close(w);
    QVERIFY(QFileInfo(db + QStringLiteral("-wal")).size() > 0);
  } else {
    makeSparseDatabase(db, journal.toLatin1().constData());
  }
  const QByteArray content = kvtest::contentDigest(db);
  // The digest ends with the row count: 500 rows after the DELETE, plus the 50 added through the
  // -wal where there is one.
  QVERIFY(content.endsWith(walLeftOver ? ":550" : ":500"));
  const qint64 sizeBefore = QFileInfo(db).size();
  const QString copy = dir.filePath(QStringLiteral("copy.RBC"));

  const RepairResult r = repairDatabase(db, copy);
  QCOMPARE(int(r.outcome), int(RepairOutcome::Done));
  QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
  // The file is whole, so compaction was enough and the rows did not have to be read out by the
  // sqlite3 program.
  QVERIFY(!r.recovered);
  // Nothing else is left: no temporary file, no log.
  QCOMPARE(folderFiles(dir.path()), (QStringList{QStringLiteral("BaseDocKV.BKV"), QStringLiteral("copy.RBC")}));
  // The space of the 1000 deleted rows has been given back.
  QVERIFY(QFileInfo(db).size() < sizeBefore);
  QCOMPARE(kvtest::contentDigest(db), content);
  QCOMPARE(kvtest::contentDigest(copy), content);  // the safety copy alone holds everything
  QCOMPARE(kvtest::integrity(db), QStringLiteral("ok"));
  sqlite3* check = kvtest::openDb(db, SQLITE_OPEN_READONLY);
  // WAL mode is stored in the file itself, so a new connection sees what the repair left there.
  QCOMPARE(kvtest::scalar(check, "PRAGMA journal_mode"), journal);  // the journal mode stays
  sqlite3_close(check);
}

void RecoveryTest::damagedFileIsRecovered() {
  if (!haveSqliteProgram()) QSKIP("the sqlite3 program is not installed");
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  makeDamagedDatabase(db, 2000, 300);
  const QByteArray damaged = kvtest::fileHash(db);
  const QString copy = dir.filePath(QStringLiteral("copy.RBC"));
  const RepairResult r = repairDatabase(db, copy);
  QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
  QCOMPARE(int(r.outcome), int(RepairOutcome::Done));
  QVERIFY(r.recovered);
  QCOMPARE(kvtest::integrity(db), QStringLiteral("ok"));
  const qint64 rows = kvtest::contentDigest(db).split(':').last().toLongLong();
  // Both limits are strict: 2000 would mean that the garbage hit no rows, while 1000 or fewer
  // would mean that half of them or more were lost.
  QVERIFY2(rows > 1000 && rows < 2000, qPrintable(QString::number(rows)));
  QCOMPARE(kvtest::fileHash(copy), damaged);  // the safety copy is the damaged file as it was
  QCOMPARE(folderFiles(dir.path()), (QStringList{QStringLiteral("BaseDocKV.BKV"), QStringLiteral("copy.RBC")}));
}

// Without the program a damaged file cannot be repaired. The run must then fail, name the program
// and leave the database byte for byte as it was; the safety copy has already been made by that
// time and stays.
void RecoveryTest::damagedFileWithoutProgram() {
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  makeDamagedDatabase(db, 2000, 300);
  const QByteArray damaged = kvtest::fileHash(db);
  RepairOptions options;
  // A path that does not exist, so the test behaves the same whether or not sqlite3 is installed.
  options.sqliteProgram = dir.filePath(QStringLiteral("нет/sqlite3"));
  const QString copy = dir.filePath(QStringLiteral("copy.RBC"));
  const RepairResult r = repairDatabase(db, copy, options);
  QCOMPARE(int(r.outcome), int(RepairOutcome::Failed));
  QVERIFY2(r.error.contains(QStringLiteral("sqlite3")), qPrintable(r.error));
  QCOMPARE(kvtest::fileHash(db), damaged);
  QCOMPARE(kvtest::fileHash(copy), damaged);
  QCOMPARE(folderFiles(dir.path()), (QStringList{QStringLiteral("BaseDocKV.BKV"), QStringLiteral("copy.RBC")}));
  // The compaction alone, with no safety copy to read from, refuses the damaged file and leaves no
  // temporary file beside it.
  QString error;
  QVERIFY(!CompactDatabaseFile(db, options, &error));
  QVERIFY2(error.contains(QStringLiteral("повреждён")), qPrintable(error));
  QCOMPARE(kvtest::fileHash(db), damaged);
  QCOMPARE(folderFiles(dir.path()), (QStringList{QStringLiteral("BaseDocKV.BKV"), QStringLiteral("copy.RBC")}));
}

void RecoveryTest::recoveryProgramTrouble_data() {
  QTest::addColumn<QString>("trouble");
  QTest::addColumn<QString>("reason");
  QTest::newRow("the program stops reading") << "stuck" << "не завершилось за отведённое время";
  QTest::newRow("the database is opened meanwhile") << "opened" << "используется другой программой";
}

// Puts a script in the program's place to upset the recovery half way. In both cases the database
// must keep its bytes, the safety copy must match it and no temporary file may stay.
void RecoveryTest::recoveryProgramTrouble() {
  QFETCH(QString, trouble);
  QFETCH(QString, reason);
  if (!haveSqliteProgram()) QSKIP("the sqlite3 program is not installed");
  // The script and its helper files live in bin, so they do not disturb the listing of dir at the
  // end.
  QTemporaryDir dir, bin;
  const QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  // Large enough that the recovered SQL overfills what is kept for a program that does not read.
  makeDamagedDatabase(db, 5000, 1000);
  const QByteArray damaged = kvtest::fileHash(db);
  // In the "opened" case mkdir succeeds for one call only, so a single holder is started. The
  // background sleep inherits descriptor 3 and thereby keeps the database open. Its other streams
  // go to /dev/null, so it does not hold the pipes of the repair. Its process number is stored
  // here, and the script goes on as the real sqlite3.
  const QString pidFile = bin.filePath(QStringLiteral("holder.pid"));
  RepairOptions options;
  // Only the stuck program needs the short limit; a loaded machine reads slower than that.
  options.recoverTimeoutMs = trouble == u"stuck" ? 2000 : 60000;
  // The script tells the two passes apart by the first argument: with -readonly it dumps the
  // database, otherwise it sleeps for 120 seconds without touching its input. The writer of the
  // SQL gets stuck on a full pipe, and the 2000 ms limit has to end the wait.
  if (trouble == u"stuck") {
    // The reading pass is the real program (its plain dump, which every build has); the writing
    // one never reads its input.
    options.sqliteProgram = writeScript(bin.filePath(QStringLiteral("sqlite3")),
                                        "if [ \"$1\" = \"-readonly\" ]; then exec sqlite3 -readonly \"$2\" .dump; fi\n"
                                        "exec sleep 120\n");
  } else {
    // While the data are read, another program opens the database and keeps it open.
    options.sqliteProgram = writeScript(
        bin.filePath(QStringLiteral("sqlite3")),
        "if mkdir '" + QFile::encodeName(pidFile) + ".once' 2>/dev/null; then\n"
        "  exec 3<'" + QFile::encodeName(db) + "'\n"
        "  sleep 120 </dev/null >/dev/null 2>&1 &\n"
        "  echo $! >'" + QFile::encodeName(pidFile) + "'\n"
        "  exec 3<&-\n"
        "fi\n"
        "exec sqlite3 \"$@\"\n");
  }
  const QString copy = dir.filePath(QStringLiteral("copy.RBC"));
  QElapsedTimer clock;
  clock.start();
  const RepairResult r = repairDatabase(db, copy, options);
  const qint64 took = clock.elapsed();
  QFile holder(pidFile);
  // Ends the background sleep before any check, because a failing check leaves the test at once
  // and the process would linger. In the "stuck" case there is no such file and nothing to stop.
  if (holder.open(QIODevice::ReadOnly)) ::kill(pid_t(holder.readAll().trimmed().toLongLong()), SIGTERM);
  QCOMPARE(int(r.outcome), int(RepairOutcome::Failed));
  QVERIFY2(r.error.contains(reason), qPrintable(r.error));
  // The limit ends the run long before the stuck program would.
  if (trouble == u"stuck") QVERIFY2(took < 60000, qPrintable(QString::number(took)));
  QCOMPARE(kvtest::fileHash(db), damaged);
  QCOMPARE(kvtest::fileHash(copy), damaged);
  QCOMPARE(folderFiles(dir.path()), (QStringList{QStringLiteral("BaseDocKV.BKV"), QStringLiteral("copy.RBC")}));
}

void RecoveryTest::fileInUseIsRefused_data() {
  QTest::addColumn<QString>("journal");
  QTest::newRow("rollback journal, idle program") << "delete";
  QTest::newRow("wal, idle program") << "wal";
}

// An idle program is enough for a refusal, even though it has no statement running. The refusal
// must come before anything is written, the safety copy included.
void RecoveryTest::fileInUseIsRefused() {
  QFETCH(QString, journal);
  if (!haveSqliteProgram()) QSKIP("the sqlite3 program is not installed");
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  makeSparseDatabase(db, journal.toLatin1().constData());
  OtherProgram other;
  QVERIFY(other.start(db));
  // Taken after the other program has opened the database, so the hash covers the repair alone.
  const QByteArray before = kvtest::fileHash(db);
  const QString copy = dir.filePath(QStringLiteral("copy.RBC"));
  const RepairResult r = repairDatabase(db, copy);
  QCOMPARE(int(r.outcome), int(RepairOutcome::Failed));
  QVERIFY2(r.error.contains(QStringLiteral("используется другой программой")), qPrintable(r.error));
  QCOMPARE(kvtest::fileHash(db), before);
  QVERIFY(!QFileInfo::exists(copy));
  // A null error pointer is accepted; the refusal still shows in the return value.
  QVERIFY(!CompactDatabaseFile(db, {}, nullptr));
  QCOMPARE(kvtest::fileHash(db), before);
}

// Kills a real sqlite3 in the middle of a transaction. The repair has to let SQLite roll the
// change back before it makes the safety copy, otherwise the copy would hold half-changed pages
// without the journal that undoes them.
void RecoveryTest::journalLeftByACrash() {
  if (!haveSqliteProgram()) QSKIP("the sqlite3 program is not installed");
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  makeSparseDatabase(db, "delete");
  const QByteArray committed = kvtest::contentDigest(db);
  const QByteArray bytesBefore = kvtest::fileHash(db);
  {
    // A program killed half way through a large change: pages already in the file, the journal
    // that undoes them left beside it.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db});
    QVERIFY(p.waitForStarted());
    // With room for just five pages in the cache, SQLite must write changed pages into the file
    // before the commit. The word "spilled" is printed once the UPDATE is through, while the
    // transaction is still open.
    p.write("PRAGMA cache_size=5; BEGIN; UPDATE t SET body = zeroblob(1500), name = 'x'; SELECT 'spilled';\n");
    QByteArray out;
    QVERIFY(QTest::qWaitFor([&] {
      p.waitForReadyRead(100);
      // Output may arrive in pieces, so it is collected and searched as a whole.
      out += p.readAllStandardOutput();
      return out.contains("spilled");
    }, 20000));
    // Killed rather than closed: a normal exit would roll the change back and remove the journal.
    p.kill();
    QVERIFY(p.waitForFinished());
  }
  // These two checks confirm the starting state. If the file were unchanged or the journal empty,
  // the repair would have nothing to undo and the test would prove nothing.
  QVERIFY(kvtest::fileHash(db) != bytesBefore);
  QVERIFY(QFileInfo(db + QStringLiteral("-journal")).size() > 0);
  const QString copy = dir.filePath(QStringLiteral("copy.RBC"));
  const RepairResult r = repairDatabase(db, copy);
  QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
  QCOMPARE(int(r.outcome), int(RepairOutcome::Done));
  // The cut-off change is undone; the safety copy is the database as last committed.
  QCOMPARE(kvtest::contentDigest(db), committed);
  QCOMPARE(kvtest::contentDigest(copy), committed);
  QCOMPARE(folderFiles(dir.path()), (QStringList{QStringLiteral("BaseDocKV.BKV"), QStringLiteral("copy.RBC")}));
}

void RecoveryTest::changedDuringCopyIsRefused() {
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  makeSparseDatabase(db, "wal");
  const QString copy = dir.filePath(QStringLiteral("copy.RBC"));
  RepairOptions options;
  // Someone writes to the database while the safety copy is being made.
  options.copyFile = [&](const QString& source, const QString& destination) {
    // The copy itself is complete and reported as such; the row inserted afterwards makes it out
    // of date. Going on would leave a safety copy without that row, so the repair must stop.
    const bool ok = kv::ShellCopyFile(source, destination);
    sqlite3* w = kvtest::openDb(db);
    kvtest::exec(w, "INSERT INTO t(id, name) VALUES(777777, 'новая строка')");
    sqlite3_close(w);
    return ok;
  };
  const RepairResult r = repairDatabase(db, copy, options);
  QCOMPARE(int(r.outcome), int(RepairOutcome::Failed));
  QVERIFY2(r.error.contains(QStringLiteral("изменился")), qPrintable(r.error));
  // The 500 rows and the one just inserted: the other writer's change is kept.
  QVERIFY(kvtest::contentDigest(db).endsWith(":501"));
  QCOMPARE(kvtest::integrity(db), QStringLiteral("ok"));
  // The database is left in the journal mode it had.
  sqlite3* check = kvtest::openDb(db, SQLITE_OPEN_READONLY);
  QCOMPARE(kvtest::scalar(check, "PRAGMA journal_mode"), QStringLiteral("wal"));
  sqlite3_close(check);
}

void RecoveryTest::badFilesChangeNothing_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("reason");
  QTest::newRow("text file") << QByteArray("Это текстовый файл, а не база данных.\n") << "не является базой данных";
  // SQLite itself accepts a file of zero bytes as a new, empty database, so the repair has to turn
  // this one down on its own account.
  QTest::newRow("empty file") << QByteArray("") << "не является базой данных";
}

void RecoveryTest::badFilesChangeNothing() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, reason);
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  {
    QFile f(db);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  const RepairResult r = repairDatabase(db, dir.filePath(QStringLiteral("copy.RBC")));
  QCOMPARE(int(r.outcome), int(RepairOutcome::Failed));
  QVERIFY2(r.error.contains(reason), qPrintable(r.error));
  // No safety copy either: the file is rejected before copying starts.
  QCOMPARE(folderFiles(dir.path()), QStringList{QStringLiteral("BaseDocKV.BKV")});
  QFile f(db);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), bytes);
}

void RecoveryTest::staleSafetyCopyIsNotTrusted_data() {
  QTest::addColumn<bool>("copierSaysOk");
  QTest::newRow("copy failed") << false;
  QTest::newRow("copy reported done but not made") << true;
}

// An old file at the copy's path must not pass for the new safety copy, whatever the copier
// reports. The repair has to stop before it changes the database.
void RecoveryTest::staleSafetyCopyIsNotTrusted() {
  QFETCH(bool, copierSaysOk);
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  makeSparseDatabase(db, "delete");
  const QByteArray before = kvtest::fileHash(db);
  // A copy from an earlier run, even of the same size.
  const QString copy = dir.filePath(QStringLiteral("copy.RBC"));
  {
    QFile f(copy);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The same size as the database, so comparing sizes would not reveal the old file.
    f.write(QByteArray(QFileInfo(db).size(), 'x'));
  }
  const QByteArray oldCopy = kvtest::fileHash(copy);
  RepairOptions options;
  // Does nothing at all and returns the row's value, so the file found afterwards is still the old
  // one.
  options.copyFile = [copierSaysOk](const QString&, const QString&) { return copierSaysOk; };
  const RepairResult r = repairDatabase(db, copy, options);
  QCOMPARE(int(r.outcome), int(RepairOutcome::CopyMissing));
  QCOMPARE(r.error, QStringLiteral("По указанному пути не найдена резервная копия БД!"));
  QCOMPARE(kvtest::fileHash(db), before);
  // The earlier copy also stays untouched, though it could not be used for this run.
  QCOMPARE(kvtest::fileHash(copy), oldCopy);
}

// One window goes through refused input, a successful repair and a failed one. The message count
// is checked along the way: two refusals, none added by success, one by failure.
void RecoveryTest::windowFlow() {
  QTemporaryDir dir;
  kv::recovery::TForm1 w;
  QCOMPARE(w.windowTitle(), QStringLiteral("Восстановление БД"));
  QStringList messages;
  w.messageHook = [&](const QString& t) { messages << t; };
  auto* eBD = w.findChild<QLineEdit*>(QStringLiteral("eBD"));
  auto* eCopy = w.findChild<QLineEdit*>(QStringLiteral("eCopy"));
  auto* ls = w.findChild<QLabel*>(QStringLiteral("ls"));
  auto* button = w.findChild<QPushButton*>(QStringLiteral("Button1"));
  // Checks the pointers once, before any of them is used below.
  QVERIFY(eBD && eCopy && ls && button && w.findChild<QPushButton*>(QStringLiteral("selectBD")) &&
          w.findChild<QPushButton*>(QStringLiteral("selectCopy")));
  QCOMPARE(ls->text(), QStringLiteral("Статус:"));
  QCOMPARE(button->text(), QStringLiteral("3. Восстановить БД"));

  QTest::mouseClick(button, Qt::LeftButton);
  // Choosing where to put the copy is refused too while no database is set, with the same message
  // as the repair.
  w.selectCopyClick();
  QCOMPARE(messages, (QStringList{QStringLiteral("Не выбран файл базы данных!"), QStringLiteral("Не выбран файл базы данных!")}));

  const QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  makeSparseDatabase(db, "delete");
  eBD->setText(db);
  w.saveDialogHook = [&] { return dir.filePath(QStringLiteral("copy.RBC")); };
  w.selectCopyClick();
  // The chosen name already ends in .RBC and still gets the suffix, just as safetyCopyPath() does
  // it.
  QCOMPARE(eCopy->text(), dir.filePath(QStringLiteral("copy.RBC.RBC")));

  QSignalSpy finished(&w, &kv::recovery::TForm1::repairFinished);
  QTest::mouseClick(button, Qt::LeftButton);
  QVERIFY(!button->isEnabled());
  QVERIFY(ls->text() == QStringLiteral("Статус: восстановление БД") || finished.size() == 1);
  // The size is tested first because wait() counts only new signals; if the repair had already
  // ended, waiting would run out the full 30 seconds and fail.
  QVERIFY(finished.size() == 1 || finished.wait(30000));
  QVERIFY2(ls->text().startsWith(QStringLiteral("Статус: восстановление БД завершено. Начато в ")), qPrintable(ls->text()));
  QCOMPARE(ls->property("statusColour").toString(), QStringLiteral("green"));
  QVERIFY(button->isEnabled());
  // Success is shown in the status line alone; the two messages are those from the start.
  QCOMPARE(messages.size(), 2);

  // A failure shows its cause in red.
  QFile::remove(eCopy->text());
  {
    // The path stays valid and the old copy is gone, so the input checks pass and the failure
    // comes from the repair.
    QFile f(db);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("теперь это не база данных, а просто текст");
  }
  QTest::mouseClick(button, Qt::LeftButton);
  QVERIFY(finished.wait(30000));
  QVERIFY2(ls->text().startsWith(QStringLiteral("Статус: ошибка при восстановлении БД. ")), qPrintable(ls->text()));
  QVERIFY(ls->text().contains(QStringLiteral(" текст ошибки : ")));
  QVERIFY(ls->text().contains(QStringLiteral("не является базой данных")));
  QCOMPARE(ls->property("statusColour").toString(), QStringLiteral("red"));
  QCOMPARE(messages.size(), 3);
}

// The .moc file below holds the meta-object code for the class defined above and must come after
// it.
KV_TEST(RecoveryTest)
#include "test_recovery.moc"
