/*
 * Checks the backup logic from the outside: stamps, settings, default paths and the schedule are
 * compared with fixed values, while the archive and run tests work on real files in temporary
 * folders. Test functions with a _data partner take one row of its table per call through QFETCH.
 * A run gets its RunParams and is steered through its callbacks, which record steps, request a
 * cancel or slow the copy down. Its result is then compared with what is left in the output folder
 * and with what the archive unpacks to. Checks return from the function when they fail, so cleanup
 * that must happen is placed before them.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QLocale>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "backup/logic/backuprun.h"
#include "backup/logic/backupsettings.h"
#include "core/util/plainini.h"
#include "backup/logic/schedule.h"
#include "testregistry.h"
#include "toolfixtures.h"

using namespace kv::backup;
using kv::PlainIni;

// Qt Test finds the private slots through the meta-object and calls them in the order declared
// here. A slot ending in _data is not a test itself: it fills the table for the slot of the same
// name without the suffix, so the two names must stay in step.
class BackupLogicTest : public QObject {
  Q_OBJECT
 private slots:
  void stamp_data();
  void stamp();
  void settingsFileKeepsUnknownLines();
  void settingsDefaults();
  void defaultDatabaseFolder();
  void schedule_data();
  void schedule();
  void runMakesStandardArchive();
  void archiveEntriesAreExact_data();
  void archiveEntriesAreExact();
  void cancelledRunLeavesNothing_data();
  void cancelledRunLeavesNothing();
  void failedRunLeavesNothing_data();
  void failedRunLeavesNothing();
  void secondRunOfTheSameStampIsRefused();
  void copyIsConsistentWhileWritten_data();
  void copyIsConsistentWhileWritten();
};

// The stamp is day, month and four-digit year, an underscore, then the time with an unpadded hour.
// 9:05:07 therefore gives five digits, 90507, 23:59:59 gives six, and midnight gives 00000: one
// digit for the hour and two each for minutes and seconds.
void BackupLogicTest::stamp_data() {
  QTest::addColumn<QDateTime>("at");
  QTest::addColumn<QString>("stamp");
  QTest::newRow("hour without zero") << QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7)) << "15122026_90507";
  QTest::newRow("two-digit hour") << QDateTime(QDate(2026, 1, 5), QTime(23, 59, 59)) << "05012026_235959";
  QTest::newRow("midnight") << QDateTime(QDate(2027, 3, 1), QTime(0, 0, 0)) << "01032027_00000";
}

void BackupLogicTest::stamp() {
  QFETCH(QDateTime, at);
  QFETCH(QString, stamp);
  // The machine's locale does not change the stamp.
  const QLocale saved;
  // The three locales write dates and times differently by default, so a stamp built with locale
  // formatting would differ in at least one pass.
  for (const QLocale& l : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German), QLocale(QLocale::Russian)}) {
    QLocale::setDefault(l);
    QCOMPARE(makeStamp(at), stamp);
  }
  // The default locale is shared by the whole process, so it is put back before later tests run.
  QLocale::setDefault(saved);
  // The two text helpers are held to a literal pattern, with dots in the date and an unpadded
  // hour. The last-copy record in the settings uses the same form, as in 01.01.2026 and 1:00:00.
  QCOMPARE(shortDateText(at.date()) + u' ' + longTimeText(at.time()),
           at.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")));
}

// Takes a settings file through load, change, save and reload. Lines the program does not know
// must survive with their text and position, and known keys must change in place.
void BackupLogicTest::settingsFileKeepsUnknownLines() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("roptions.ini"));
  // The order matters: the checks below address these lines by index, with the comment at 0, day
  // at 1, the unknown key at 2, the blank line at 3 and the last-copy record at 4.
  const QByteArray original =
      "; заметка администратора\r\n"
      "day=3\r\n"
      "other=keep me\r\n"
      "\r\n"
      "DATA_LAST_COPY=/backup/01012026_10000.ZIP;01.01.2026;1:00:00\r\n"
      "path_bd=/data/BaseDocKV.BKV\r\n";
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(original);
  }
  PlainIni ini;
  QVERIFY(ini.load(path));
  // The single DATA_LAST_COPY value is split at its semicolons into path, date and time.
  BackupSettings s = readSettings(ini, BackupSettings{});
  QCOMPARE(s.days, 3);
  QCOMPARE(s.mainBD, QStringLiteral("/data/BaseDocKV.BKV"));
  QCOMPARE(s.lastPath, QStringLiteral("/backup/01012026_10000.ZIP"));
  QCOMPARE(s.lastDate, QStringLiteral("01.01.2026"));
  QCOMPARE(s.lastTime, QStringLiteral("1:00:00"));

  s.days = 7;
  s.time = QTime(22, 30, 5);
  s.pathCopy = QStringLiteral("/архив");
  s.fileCopy = true;
  // This changes only the lines held in memory; the file gets them with save, and the second
  // PlainIni proves that they reached the disk.
  writeSettings(ini, s);
  QVERIFY(ini.save(path));

  PlainIni again;
  QVERIFY(again.load(path));
  const QStringList lines = again.lines();
  QCOMPARE(lines.at(0), QStringLiteral("; заметка администратора"));
  QCOMPARE(lines.at(1), QStringLiteral("day=7"));
  QCOMPARE(lines.at(2), QStringLiteral("other=keep me"));
  QCOMPARE(lines.at(3), QString());
  // The record of the last copy is written only by a run.
  QCOMPARE(lines.at(4), QStringLiteral("DATA_LAST_COPY=/backup/01012026_10000.ZIP;01.01.2026;1:00:00"));
  // These keys were not in the original file, so they are looked up by name and their position is
  // left open.
  QCOMPARE(again.value(QStringLiteral("time")), QStringLiteral("22:30:05"));
  QCOMPARE(again.value(QStringLiteral("path_arch")), QStringLiteral("/архив"));
  QCOMPARE(again.value(QStringLiteral("bdfile_copy")), QStringLiteral("1"));
  // A flag that is off is written out as 0, although the original file had no such line.
  QCOMPARE(again.value(QStringLiteral("avto_copy")), QStringLiteral("0"));
  const BackupSettings back = readSettings(again, BackupSettings{});
  QCOMPARE(back.days, 7);
  QCOMPARE(back.time, QTime(22, 30, 5));
  QVERIFY(back.fileCopy && !back.autoStart && !back.automaticOff);

  // Replaces the record on its own line. The line count is compared as well, so appending a second
  // record would fail even if the old line had been updated.
  writeLastCopy(again, QStringLiteral("/b/x.ZIP"), QStringLiteral("02.02.2026"), QStringLiteral("3:04:05"));
  QCOMPARE(again.lines().at(4), QStringLiteral("DATA_LAST_COPY=/b/x.ZIP;02.02.2026;3:04:05"));
  QCOMPARE(again.lines().size(), lines.size());
}

void BackupLogicTest::settingsDefaults() {
  // Empty values and anything but "1" keep the defaults; an old file in CP1251 still reads.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("roptions.ini"));
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QStringEncoder cp1251("windows-1251");
    // The trailing space after bdfile_copy=1 is deliberate: the value is then not exactly "1", so
    // the flag must stay off, just as it does for "yes".
    f.write(cp1251.encode(QStringLiteral("day=\ntime=\npath_bd=\npath_arch=/копии\nauto_start=yes\nbdfile_copy=1 \n")));
  }
  PlainIni ini;
  QVERIFY(ini.load(path));
  // Only mainBD is set to something recognisable. The expected one day and midnight are the values
  // a fresh BackupSettings carries, and they show through because day and time are empty in the
  // file.
  BackupSettings defaults;
  defaults.mainBD = QStringLiteral("/default/BaseDocKV.BKV");
  const BackupSettings s = readSettings(ini, defaults);
  QCOMPARE(s.days, 1);
  QCOMPARE(s.time, QTime(0, 0, 0));
  QCOMPARE(s.mainBD, defaults.mainBD);
  QCOMPARE(s.pathCopy, QStringLiteral("/копии"));
  QVERIFY(!s.autoStart);
  QVERIFY(!s.fileCopy);
  // With no DATA_LAST_COPY line, the three parts stay empty.
  QVERIFY(s.lastPath.isEmpty() && s.lastDate.isEmpty() && s.lastTime.isEmpty());
}

// Without BASE.pat both databases are expected in the folder passed in. With it, the first line
// names the main database and the second the folder of the file database, and the paths under /srv
// need not exist for the result to be free of a problem text.
void BackupLogicTest::defaultDatabaseFolder() {
  QTemporaryDir dir;
  DefaultPaths p = defaultPaths(dir.path());
  QCOMPARE(p.mainBD, dir.filePath(QStringLiteral("BaseDocKV.BKV")));
  QCOMPARE(p.fileBD, dir.filePath(QStringLiteral("BASEFILE.GDB")));
  QFile pat(dir.filePath(QStringLiteral("BASE.pat")));
  QVERIFY(pat.open(QIODevice::WriteOnly));
  pat.write("/srv/kalvero/BaseDocKV.BKV\r\n/srv/kalvero/\r\n");
  // Closing flushes the buffered text, so that defaultPaths, which opens the file by name, can
  // read it.
  pat.close();
  p = defaultPaths(dir.path());
  QCOMPARE(p.mainBD, QStringLiteral("/srv/kalvero/BaseDocKV.BKV"));
  QCOMPARE(p.fileBD, QStringLiteral("/srv/kalvero/BASEFILE.GDB"));
  QCOMPARE(p.backupFolder, QStringLiteral("/srv/kalvero/Backup"));
  QVERIFY(p.problem.isEmpty());
}

// A copy is due from the last date plus the number of days, once the set time of day is reached.
// From 10.12 with 3 days that is 13.12: 12.12 at 23:59:59 is too early, 13.12 at 0:00:00 is due
// with the time at midnight, and 13.12 at 11:59:59 is not when the time is 12:00.
void BackupLogicTest::schedule_data() {
  QTest::addColumn<bool>("off");
  QTest::addColumn<QString>("lastDate");
  QTest::addColumn<QString>("lastTime");
  QTest::addColumn<int>("days");
  QTest::addColumn<QTime>("at");
  QTest::addColumn<QDateTime>("now");
  QTest::addColumn<bool>("due");
  QTest::addColumn<bool>("badDate");
  const QString none = noCopyText();
  // Moments are in December 2026, so the rows give only day, hour, minute and second.
  auto dt = [](int d, int h, int m, int s) { return QDateTime(QDate(2026, 12, d), QTime(h, m, s)); };
  QTest::newRow("no copy, midnight") << false << none << none << 1 << QTime(0, 0) << dt(15, 0, 0, 1) << true << false;
  QTest::newRow("no copy, before the time") << false << none << none << 1 << QTime(10, 0) << dt(15, 9, 59, 59) << false << false;
  QTest::newRow("no copy, at the time") << false << none << none << 1 << QTime(10, 0) << dt(15, 10, 0, 0) << true << false;
  QTest::newRow("day before due") << false << "10.12.2026" << "9:00:00" << 3 << QTime(0, 0) << dt(12, 23, 59, 59) << false << false;
  QTest::newRow("due day") << false << "10.12.2026" << "9:00:00" << 3 << QTime(0, 0) << dt(13, 0, 0, 0) << true << false;
  QTest::newRow("due day, before time") << false << "10.12.2026" << "9:00:00" << 3 << QTime(12, 0) << dt(13, 11, 59, 59) << false << false;
  // Two days past the due day the copy is still due: a missed day is caught up and does not wait
  // for another interval.
  QTest::newRow("missed days") << false << "10.12.2026" << "9:00:00" << 3 << QTime(12, 0) << dt(15, 12, 0, 0) << true << false;
  // The last copy was on the 15th and the interval is one day, so the next is due on the 16th,
  // however late it is on the 15th.
  QTest::newRow("copied today") << false << "15.12.2026" << "0:00:01" << 1 << QTime(0, 0) << dt(15, 18, 0, 0) << false << false;
  QTest::newRow("automatic copies off") << true << none << none << 1 << QTime(0, 0) << dt(15, 12, 0, 0) << false << false;
  // A date in another format is reported through badDate and otherwise treated as if no copy
  // existed. Only the time of day then decides: due at 8:00:00 here, not yet due at 7:00:00 in the
  // next row.
  QTest::newRow("date does not parse") << false << "2026-12-10" << "9:00:00" << 3 << QTime(8, 0) << dt(11, 8, 0, 0) << true << true;
  QTest::newRow("bad date, before time") << false << "12/10/2026" << "9:00:00" << 3 << QTime(8, 0) << dt(11, 7, 0, 0) << false << true;
}

void BackupLogicTest::schedule() {
  QFETCH(bool, off);
  QFETCH(QString, lastDate);
  QFETCH(QString, lastTime);
  QFETCH(int, days);
  QFETCH(QTime, at);
  QFETCH(QDateTime, now);
  QFETCH(bool, due);
  QFETCH(bool, badDate);
  const ScheduleCheck c = scheduleTest(off, lastDate, lastTime, days, at, now);
  QCOMPARE(c.due, due);
  QCOMPARE(c.badDate, badDate);
}

// Follows a complete run with both databases, from the order of its steps to the bytes of the
// archive.
void BackupLogicTest::runMakesStandardArchive() {
  QTemporaryDir src, out, unpacked;
  // Sources named otherwise than the entries.
  const QString db = src.filePath(QStringLiteral("рабочая.sqlite"));
  const QString gdb = src.filePath(QStringLiteral("files.fdb"));
  QVERIFY(kvtest::makeDatabase(db, 300, 2000));
  // Random bytes hardly compress, and a size of 9 MB and 17 bytes is no multiple of the 4 MB
  // deflate piece, so the last piece is a short one.
  const QByteArray gdbBytes = kvtest::randomBytes(9 * 1024 * 1024 + 17);
  {
    QFile f(gdb);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(gdbBytes);
  }
  RunParams p{db, gdb, out.path(), QStringLiteral("15122026_90507"), true};
  QList<RunStep> steps;
  // The starting values cannot pass the later check: a run that never reports progress leaves the
  // total at 0.
  qint64 lastDone = -1, lastTotal = 0;
  RunCallbacks cb;
  cb.step = [&](RunStep s) { steps << s; };
  cb.progress = [&](qint64 done, qint64 total) { lastDone = done, lastTotal = total; };
  const RunResult r = runBackup(p, cb);
  QCOMPARE(int(r.outcome), int(RunOutcome::Done));
  QCOMPARE(r.archivePath, out.filePath(QStringLiteral("15122026_90507.ZIP")));
  QCOMPARE(steps, (QList<RunStep>{RunStep::MainCopy, RunStep::FileCopy, RunStep::Archive}));
  // The last report must reach the total, or a progress bar would stop short of its end.
  QVERIFY(lastTotal > 0 && lastDone == lastTotal);
  // Only the archive stays.
  QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("15122026_90507.ZIP")});

  QCOMPARE(kvtest::unzipEntries(r.archivePath, unpacked.path()),
           (QStringList{QStringLiteral("BaseDocKV.BKV"), QStringLiteral("BASEFILE.GDB")}));
  QCOMPARE(kvtest::fileHash(unpacked.filePath(QStringLiteral("BASEFILE.GDB"))),
           QCryptographicHash::hash(gdbBytes, QCryptographicHash::Sha256).toHex());
  const QString copy = unpacked.filePath(QStringLiteral("BaseDocKV.BKV"));
  // The copy must match the source in file size as well as in content, which a database rebuilt
  // row by row need not do.
  QCOMPARE(QFileInfo(copy).size(), QFileInfo(db).size());
  QCOMPARE(kvtest::contentDigest(copy), kvtest::contentDigest(db));
  QCOMPARE(kvtest::integrity(copy), QStringLiteral("ok"));

  // Deflated entries without data descriptors: bit 3 of the first local header's flags is clear.
  QFile zipFile(r.archivePath);
  QVERIFY(zipFile.open(QIODevice::ReadOnly));
  // A ZIP local file header has a fixed part of 30 bytes. The flags start at offset 6 and the
  // method at offset 8, both low byte first.
  const QByteArray head = zipFile.read(30);
  QVERIFY(head.startsWith("PK\x03\x04"));
  QCOMPARE(uchar(head.at(6)) & 0x08, 0);
  QCOMPARE(uchar(head.at(8)) | (uchar(head.at(9)) << 8), 8);  // deflate

  const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
  // QSKIP leaves the function here and marks the test as skipped, so the checks that need no
  // outside program come before it.
  if (unzip.isEmpty()) QSKIP("unzip not installed");
  QProcess test;
  // The -t option makes unzip read the entries and verify their checksums without writing files,
  // which gives a second reader's opinion besides the fixture's.
  test.start(unzip, {QStringLiteral("-tq"), r.archivePath});
  QVERIFY(test.waitForFinished(60000));
  QCOMPARE(test.exitCode(), 0);
}

void BackupLogicTest::archiveEntriesAreExact_data() {
  // Sizes around the pieces the deflate works in (4 MB), compressible and not.
  QTest::addColumn<qint64>("size");
  QTest::addColumn<bool>("compressible");
  // 4 << 20 is 4,194,304 bytes. The rows cover no data at all, less than one piece, a full piece
  // with nothing after it, nine pieces plus 5 bytes, and two pieces plus 33,000 random bytes.
  const qint64 piece = 4 << 20;
  QTest::newRow("empty") << qint64(0) << true;
  QTest::newRow("small") << qint64(100) << true;
  QTest::newRow("one piece exactly") << piece << true;
  QTest::newRow("several pieces, text") << 9 * piece + 5 << true;
  QTest::newRow("several pieces, random") << 2 * piece + 33000 << false;
}

// Packs one file under a different entry name and compares hashes after unpacking, so a byte lost
// or doubled where two pieces meet would show.
void BackupLogicTest::archiveEntriesAreExact() {
  QFETCH(qint64, size);
  QFETCH(bool, compressible);
  QTemporaryDir dir, unpacked;
  const QString file = dir.filePath(QStringLiteral("data.bin"));
  QByteArray bytes;
  if (compressible) {
    const QByteArray text = QStringLiteral("Договор поставки №%1, сумма 1 234,56 руб.; ").toUtf8();
    // The changing number keeps the text from being one plain repetition while it still compresses
    // well. For size 0 the loop does not run and the data stays empty.
    for (int i = 0; bytes.size() < size; ++i) bytes += text + QByteArray::number(i % 977);
    // The last append usually overshoots. The cut may fall inside a UTF-8 character, which does no
    // harm because only bytes are compared.
    bytes.truncate(size);
  } else {
    bytes = kvtest::randomBytes(int(size));
  }
  {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  const QString archive = dir.filePath(QStringLiteral("a.ZIP"));
  QString error;
  QCOMPARE(int(zipBackup({{file, QStringLiteral("BaseDocKV.BKV")}}, archive, {}, {}, &error)), int(CopyResult::Ok));
  QCOMPARE(kvtest::unzipEntries(archive, unpacked.path()), QStringList{QStringLiteral("BaseDocKV.BKV")});
  QCOMPARE(kvtest::fileHash(unpacked.filePath(QStringLiteral("BaseDocKV.BKV"))),
           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  // The small rows are left out because the ZIP headers alone take up a good part of such an
  // archive.
  if (compressible && size > 1000) QVERIFY(QFileInfo(archive).size() < size / 3);
  // The listing is sorted by name, and an exact match also proves that no temporary file stays
  // beside the archive.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("a.ZIP"), QStringLiteral("data.bin")}));
  const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
  if (unzip.isEmpty()) QSKIP("unzip not installed");
  QProcess test;
  test.start(unzip, {QStringLiteral("-tq"), archive});
  QVERIFY(test.waitForFinished(60000));
  QCOMPARE(test.exitCode(), 0);
}

void BackupLogicTest::cancelledRunLeavesNothing_data() {
  QTest::addColumn<int>("atStep");
  QTest::newRow("main copy") << int(RunStep::MainCopy);
  QTest::newRow("file copy") << int(RunStep::FileCopy);
  QTest::newRow("archive") << int(RunStep::Archive);
}

// Cancels in the middle of the chosen step and expects the output folder to look as it did before
// the run.
void BackupLogicTest::cancelledRunLeavesNothing() {
  QFETCH(int, atStep);
  QTemporaryDir src, out;
  const QString db = src.filePath(QStringLiteral("BaseDocKV.BKV"));
  const QString gdb = src.filePath(QStringLiteral("BASEFILE.GDB"));
  QVERIFY(kvtest::makeDatabase(db, 3000, 4000));  // about 12 MB: several backup steps
  {
    QFile f(gdb);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kvtest::randomBytes(4 * 1024 * 1024));
  }
  // An archive of the same stamp from an earlier run stays when the new one is cancelled.
  const QString older = out.filePath(QStringLiteral("01012026_10000.ZIP"));
  {
    QFile f(older);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("older");
  }
  // The stamp is the one in the older archive's name, so both claim the same path. The new archive
  // must not disturb that file before it is complete.
  RunParams p{db, gdb, out.path(), QStringLiteral("01012026_10000"), true};
  int step = -1;
  int calls = 0;
  std::atomic_bool cancel{false};
  RunCallbacks cb;
  // The count starts again with each step, so progress made in an earlier step does not bring the
  // cancel forward.
  cb.step = [&](RunStep s) { step = int(s); calls = 0; };
  cb.progress = [&](qint64 done, qint64) {
    // Waiting for the second report with bytes done makes sure that the step has really written
    // something and is still under way when the cancel is requested.
    if (step == atStep && done > 0 && ++calls >= 2) cancel = true;
  };
  cb.cancelled = [&] { return cancel.load(); };
  const RunResult r = runBackup(p, cb);
  QCOMPARE(int(r.outcome), int(RunOutcome::Cancelled));
  // The last step seen must be the one cancelled: a run that went on to the next step before
  // noticing would fail here.
  QCOMPARE(step, atStep);
  QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("01012026_10000.ZIP")});
  QFile kept(older);
  QVERIFY(kept.open(QIODevice::ReadOnly));
  QCOMPARE(kept.readAll(), QByteArray("older"));
}

// The reason is a fragment that the error text must contain, not the whole message. A missing
// backup folder counts as a failed main copy, since that is the first step to need the folder.
void BackupLogicTest::failedRunLeavesNothing_data() {
  QTest::addColumn<QString>("mainKind");
  QTest::addColumn<QString>("fileKind");
  QTest::addColumn<int>("outcome");
  QTest::addColumn<QString>("reason");
  QTest::newRow("main missing") << "missing" << "ok" << int(RunOutcome::MainCopyFailed) << "не найден";
  QTest::newRow("main not a database") << "text" << "ok" << int(RunOutcome::MainCopyFailed) << "не является базой данных";
  QTest::newRow("main locked") << "locked" << "ok" << int(RunOutcome::MainCopyFailed) << "занят другой программой";
  QTest::newRow("file database missing") << "ok" << "missing" << int(RunOutcome::FileCopyFailed) << "не найден";
  QTest::newRow("no backup folder") << "ok" << "nofolder" << int(RunOutcome::MainCopyFailed) << "Папка резервных копий";
}

void BackupLogicTest::failedRunLeavesNothing() {
  QFETCH(QString, mainKind);
  QFETCH(QString, fileKind);
  QFETCH(int, outcome);
  QFETCH(QString, reason);
  QTemporaryDir src, out;
  const QString db = src.filePath(QStringLiteral("BaseDocKV.BKV"));
  const QString gdb = src.filePath(QStringLiteral("BASEFILE.GDB"));
  if (mainKind == u"text") {
    QFile f(db);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("это не база данных, а просто текст, достаточно длинный для заголовка");
  } else if (mainKind != u"missing") {
    QVERIFY(kvtest::makeDatabase(db, 50, 100));
  }
  if (fileKind != u"missing") {
    QFile f(gdb);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kvtest::randomBytes(1000));
  }
  sqlite3* holder = nullptr;
  if (mainKind == u"locked") {
    // The exclusive transaction is left open on purpose: its lock lasts until the connection is
    // closed after the run.
    holder = kvtest::openDb(db);
    QVERIFY(kvtest::exec(holder, "BEGIN EXCLUSIVE"));
  }
  // For "nofolder" the file database has still been created above; only the target changes, to a
  // subfolder that does not exist.
  const QString folder = fileKind == u"nofolder" ? out.filePath(QStringLiteral("нет такой")) : out.path();
  RunParams p{db, gdb, folder, QStringLiteral("15122026_90507"), true};
  // Keeps the locked row short: the run gives up after about 200 ms of waiting for the database.
  p.busyTimeoutMs = 200;
  const RunResult r = runBackup(p, {});
  // Closed before the checks, because a failing check returns at once and would leave the
  // connection and its lock open. Closing also rolls the transaction back.
  if (holder) sqlite3_close(holder);
  QCOMPARE(int(r.outcome), outcome);
  QVERIFY2(r.error.contains(reason), qPrintable(r.error));
  QVERIFY(r.archivePath.isEmpty());
  QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{});
}

void BackupLogicTest::secondRunOfTheSameStampIsRefused() {
  // Two copies of the tool on one schedule start their runs in the same second: the second must
  // not clobber the first one's copies (its archive would hold a half-written database).
  QTemporaryDir src, out;
  const QString db = src.filePath(QStringLiteral("BaseDocKV.BKV"));
  QVERIFY(kvtest::makeDatabase(db, 50, 100));
  RunParams p{db, {}, out.path(), QStringLiteral("15122026_90507"), false};
  // The path comes from the same function the program offers for it, so the test does not repeat
  // how the folder is named.
  const QString work = kv::backup::workFolderPath(out.path(), p.stamp);
  {
    QVERIFY(QDir().mkpath(work));
    // Plays the other run by holding its lock. QLockFile refuses a second holder even within one
    // process, so no child process is needed.
    QLockFile running(QDir(work).filePath(QStringLiteral("run.lock")));
    QVERIFY(running.tryLock(0));
    const RunResult r = runBackup(p, {});
    QCOMPARE(int(r.outcome), int(RunOutcome::MainCopyFailed));
    QVERIFY2(r.error.contains(QStringLiteral("другая копия программы")), qPrintable(r.error));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{});
    // The other run's folder and lock are left alone.
    QCOMPARE(QDir(work).entryList(QDir::Files), QStringList{QStringLiteral("run.lock")});
  }
  // The lock was released at the end of the block, but the work folder is still there. A leftover
  // folder without a holder must not block the same stamp, and the finished run must remove it, as
  // the folder listing below shows.
  const RunResult r = runBackup(p, {});
  QCOMPARE(int(r.outcome), int(RunOutcome::Done));
  QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("15122026_90507.ZIP")});
  QCOMPARE(QDir(out.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
}

void BackupLogicTest::copyIsConsistentWhileWritten_data() {
  QTest::addColumn<QString>("journal");
  QTest::newRow("wal") << "wal";
  QTest::newRow("rollback journal") << "delete";
}

// Copies a database while another thread changes it, then checks both that the copy is sound and
// that the writer was not shut out for the whole copy.
void BackupLogicTest::copyIsConsistentWhileWritten() {
  QFETCH(QString, journal);
  QTemporaryDir src, out, unpacked;
  const QString db = src.filePath(QStringLiteral("BaseDocKV.BKV"));
  QVERIFY(kvtest::makeDatabase(db, 2000, 3000, journal.toLatin1().constData()));

  // Another connection keeps writing (inserts, updates and deletes) while the copy runs.
  std::atomic_bool stop{false};
  std::atomic_int commits{0};
  // The writer opens its connection inside its own thread. The flag and the counter are atomic
  // because both threads use them.
  std::thread writer([&] {
    sqlite3* w = kvtest::openDb(db);
    int next = 100000;
    while (!stop) {
      kvtest::fillRows(w, 20, 3000, next);
      // Moves on by the 20 rows just added, so the next round starts after them.
      next += 20;
      kvtest::exec(w, "UPDATE t SET body = randomblob(3000) WHERE id % 7 = 3");
      kvtest::exec(w, "DELETE FROM t WHERE id IN (SELECT id FROM t ORDER BY random() LIMIT 5)");
      // Counts rounds, not single transactions: the update and the delete are separate statements
      // that commit on their own.
      ++commits;
    }
    sqlite3_close(w);
  });
  while (commits < 3) QThread::msleep(5);
  RunParams p{db, {}, out.path(), QStringLiteral("15122026_90507"), false};
  // Under WAL the copy waits between its steps until the writer has committed twice (a copy that
  // held the writer out would wait in vain and fail below). Under a rollback journal the last pass
  // holds the writer out by design, so there the copy is only slowed down between its steps.
  const bool wal = journal == QLatin1String("wal");
  // atStart is taken at the first progress report and atEnd when the archive step begins, so the
  // difference covers only the copying of the database.
  int atStart = -1, atEnd = -1;
  // The 30 seconds are one allowance for the whole copy and not for each wait. Once it is used up,
  // the callback stops waiting, so a blocked writer leads to a failed check and not to a hang.
  QDeadlineTimer writes;  // how long the copy waits for them, from its first step
  RunStep step = RunStep::MainCopy;
  RunCallbacks cb;
  cb.step = [&](RunStep s) {
    step = s;
    if (s == RunStep::Archive) atEnd = commits;
  };
  cb.progress = [&](qint64, qint64) {
    // Progress is reported while archiving too, and waiting there would say nothing about the
    // copy.
    if (step != RunStep::MainCopy) return;
    if (atStart < 0) {
      atStart = commits;
      writes.setRemainingTime(30 * 1000);
    }
    if (!wal) {
      QThread::msleep(40);
      return;
    }
    while (commits < atStart + 2 && !writes.hasExpired()) QThread::msleep(2);
  };
  const RunResult r = runBackup(p, cb);
  QThread::msleep(50);
  stop = true;
  // Joined before the checks: leaving the function with the thread still joinable would end the
  // whole test program through std::terminate.
  writer.join();
  // Comes before the commit count, since a run that fails early never reaches the archive step and
  // leaves atEnd at -1.
  QCOMPARE(int(r.outcome), int(RunOutcome::Done));
  // The writer goes on during the copy under either journal.
  QVERIFY2(atEnd - atStart >= 2, qPrintable(QStringLiteral("%1 commits during the copy").arg(atEnd - atStart)));
  QCOMPARE(kvtest::unzipEntries(r.archivePath, unpacked.path()), QStringList{QStringLiteral("BaseDocKV.BKV")});
  QCOMPARE(kvtest::integrity(unpacked.filePath(QStringLiteral("BaseDocKV.BKV"))), QStringLiteral("ok"));
}

KV_TEST(BackupLogicTest)
#include "test_backup_logic.moc"
