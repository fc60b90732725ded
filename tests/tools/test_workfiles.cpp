// The work files of the maintenance tools: owner-only, gone after a killed run once the next one
// has started, and archives that unpack with the permissions their files have.
#include <sys/stat.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "backup/logic/backuprun.h"
#include "recovery/logic/repair.h"
#include "testregistry.h"
#include "toolfixtures.h"

using namespace kv::backup;

namespace {

// Failure returns 0xFFFF, which no real result can equal because the mask keeps modes at 07777 or
// below. Its low bits are set, so a file that vanished also fails the owner-only check.
unsigned modeOf(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
}

// Every file and folder under `dir`, relative, sorted.
QStringList everything(const QString& dir) {
  QStringList all;
  // Hidden and System bring in dot files and special entries, so a leftover of that sort cannot
  // slip past the comparisons.
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) all << QDir(dir).relativeFilePath(it.next());
  // The iterator promises no order; without sorting, two listings of the same tree could compare
  // unequal.
  all.sort();
  return all;
}

// Permission bits of each entry as the archive stores them for unpacking.
QList<unsigned> entryModes(const QString& archive) {
  int err = 0;
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
  // An archive that cannot be opened gives an empty list, which never equals the expected pair of
  // modes.
  if (!za) return {};
  QList<unsigned> modes;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &system, &attributes);
    // Unix entries keep their st_mode in the upper 16 bits: 0x81800000 shifts to 0100600 and masks
    // to 0600. Entries of another system get a value no expected mode matches.
    modes << (system == ZIP_OPSYS_UNIX ? (attributes >> 16) & 07777 : 0xFFFFu);
  }
  zip_close(za);
  return modes;
}

}  // namespace

class WorkFilesTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs the _data slot first, then the slot of the same name once for each row.
  void killedRunLeavesNothing_data();
  void killedRunLeavesNothing();
  void archiveKeepsFileModes_data();
  void archiveKeepsFileModes();
};

void WorkFilesTest::killedRunLeavesNothing_data() {
  QTest::addColumn<QString>("tool");
  QTest::newRow("backup") << "backup";
  QTest::newRow("compaction") << "compact";
}

void WorkFilesTest::killedRunLeavesNothing() {
  QFETCH(QString, tool);
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  QVERIFY(kvtest::makeDatabase(db, 2000, 3000));
  const QString out = dir.filePath(QStringLiteral("копии"));
  QVERIFY(QDir().mkpath(out));
  const QString stamp = QStringLiteral("15122026_90507");
  // Taken after the output folder is made, so that folder belongs to the baseline and is not
  // counted as a work file.
  const QStringList before = everything(dir.path());

  QProcess child;
  child.start(QStringLiteral(KV_TOOL_CHILD), tool == u"backup" ? QStringList{tool, db, out, stamp} : QStringList{tool, db});
  QVERIFY(child.waitForStarted());
  // The child's line marks the moment to look: the listing below must happen while its work files
  // exist.
  QVERIFY(child.waitForReadyRead(30000));
  QCOMPARE(child.readLine().trimmed(), QByteArray("working"));

  // Half way: the work files are there, and no one but the owner may read them.
  const QStringList during = everything(dir.path());
  QStringList work;
  for (const QString& f : during)
    if (!before.contains(f)) work << f;
  // With an empty list the loop below would check nothing and pass.
  QVERIFY2(!work.isEmpty(), qPrintable(during.join(u' ')));
  for (const QString& f : work) {
    if (f.endsWith(QStringLiteral("run.lock"))) continue;
    const unsigned mode = modeOf(dir.filePath(f));
    // 0600 & 077 is 0 and passes; 0640 & 077 is 040 and fails, printed in octal.
    QVERIFY2((mode & 077) == 0, qPrintable(QStringLiteral("%1: %2").arg(f).arg(mode, 0, 8)));
  }

  // On Unix this is SIGKILL, so the child gets no chance to clean up. Waiting for its end keeps it
  // from overlapping the next run.
  child.kill();
  QVERIFY(child.waitForFinished(10000));
  QVERIFY(everything(dir.path()) != before);  // the killed run left its files

  // The next run removes them and leaves only its result.
  if (tool == u"backup") {
    // A stamp other than the killed run's shows that the archive found afterwards comes from this
    // run.
    const RunResult r = runBackup({db, {}, out, QStringLiteral("16122026_90507"), false}, {});
    QCOMPARE(int(r.outcome), int(RunOutcome::Done));
    QStringList expected = before;
    expected << QStringLiteral("копии/16122026_90507.ZIP");
    expected.sort();
    QCOMPARE(everything(dir.path()), expected);
  } else {
    QString error;
    QVERIFY2(kv::recovery::CompactDatabaseFile(db, {}, &error), qPrintable(error));
    // Only names are compared here; the integrity check then looks at the contents, and comes
    // second because it opens the database itself.
    QCOMPARE(everything(dir.path()), before);
    QCOMPARE(kvtest::integrity(db), QStringLiteral("ok"));
  }
}

void WorkFilesTest::archiveKeepsFileModes_data() {
  QTest::addColumn<unsigned>("dbMode");
  QTest::addColumn<unsigned>("fileDbMode");
  // The second row gives the two files different modes, so swapped or shared modes would show.
  QTest::newRow("owner only") << 0600u << 0600u;
  QTest::newRow("group may read") << 0640u << 0644u;
}

void WorkFilesTest::archiveKeepsFileModes() {
  QFETCH(unsigned, dbMode);
  QFETCH(unsigned, fileDbMode);
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  const QString gdb = dir.filePath(QStringLiteral("BASEFILE.GDB"));
  QVERIFY(kvtest::makeDatabase(db, 50, 100));
  {
    // The block closes the file, so its bytes are on disk before the backup reads it.
    QFile f(gdb);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kvtest::randomBytes(5000));
  }
  QCOMPARE(::chmod(QFile::encodeName(db).constData(), dbMode), 0);
  QCOMPARE(::chmod(QFile::encodeName(gdb).constData(), fileDbMode), 0);
  const RunResult r = runBackup({db, gdb, dir.path(), QStringLiteral("15122026_90507"), true}, {});
  QCOMPARE(int(r.outcome), int(RunOutcome::Done));
  // The archive itself stays owner-only even when its sources are readable by others.
  QCOMPARE(modeOf(r.archivePath), 0600u);
  QCOMPARE(entryModes(r.archivePath), (QList<unsigned>{dbMode, fileDbMode}));
}

KV_TEST(WorkFilesTest)
#include "test_workfiles.moc"
