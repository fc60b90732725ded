// Attaching and reading back a 50 MB file in each body store (blob column; Firebird file store
// through the embedded engine), next to copying the same file with cp. The targets are ratios
// against the copy followed by a sync: within 2 for the blob store, 3 for the file store with the
// database's own durability settings. A store commits to the disk and cp does not, so the plain
// copy is printed as well; the Firebird store is also timed with the database's forced writes
// off, which shows how much of its time is the database's own page syncing.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/files/objectfiles.h"
#include "core/filestore/firebird.h"
#include "filestorefixture.h"
#include "firebirdtest.h"

namespace {

constexpr int kSize = 50 * 1024 * 1024;
constexpr int kRounds = 5;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double copyMs(const QString& from, const QString& to, bool sync) {
  QFile::remove(to);
  QElapsedTimer t;
  t.start();
  QProcess::execute(QStringLiteral("cp"), {from, to});
  if (sync) QProcess::execute(QStringLiteral("sync"), {to});
  return t.nsecsElapsed() / 1e6;
}

void report(const char* store, double attach, double read, double cp, double cpSync) {
  std::printf("%-34s attach %8.1f ms (%6.2fx cp, %5.2fx cp+sync)   read back %8.1f ms (%6.2fx cp)   "
              "cp %6.1f ms   cp+sync %6.1f ms\n",
              store, attach, attach / cp, attach / cpSync, read, read / cp, cp, cpSync);
}

// The same body stored by the sqlite3 program into a table of the same layout (WAL, as ours):
// what SQLite itself costs for it, the floor of the blob store.
void runQuiet(const QString& program, const QStringList& args) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args);
  p.waitForFinished(-1);
}

double sqliteProgramMs(const QString& folder, const QString& file) {
  const QString db = QDir(folder).filePath(QStringLiteral("reference.db"));
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(db + QLatin1String(suffix));
  runQuiet(QStringLiteral("sqlite3"),
           {db, QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE f (KOD INTEGER PRIMARY KEY, NAME TEXT, "
                                        "COMMENT TEXT, FILE BLOB, IS_FILES TEXT, KOD_OBJ TEXT);")});
  QElapsedTimer t;
  t.start();
  runQuiet(QStringLiteral("sqlite3"),
           {db, QStringLiteral("PRAGMA synchronous=NORMAL; INSERT INTO f (NAME, COMMENT, FILE, IS_FILES, "
                                        "KOD_OBJ) VALUES ('a', 'a', readfile('%1'), '9', '___1');")
                             .arg(QString(file).replace(QLatin1Char('\''), QStringLiteral("''")))});
  return t.nsecsElapsed() / 1e6;
}

bool forcedWritesOff(const QString& gdb) {
  kvtest::closeFileStore();
  if (QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), gdb}) != 0)
    return false;
  kv::filestore::FirebirdTarget t;
  t.path = gdb;
  return kv::filestore::openFirebird(kv::filestore::fileStoreConnectionName, t, QStringLiteral("SYSDBA"), {}, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (int run = 0; run < 3; ++run) {
    const kvtest::Store store = run == 0 ? kvtest::Store::Blob : kvtest::Store::Embedded;
    kvtest::FilesFixture fx(store);
    const char* name = run == 0 ? "blob" : run == 1 ? "firebird embedded" : "firebird embedded, no forced writes";
    if (fx.ready() && run == 2 && !forcedWritesOff(fx.main.dir.filePath(QStringLiteral("BASEFILE.GDB"))))
      fx.error = QStringLiteral("gfix could not switch the forced writes off");
    if (!fx.ready()) {
      std::printf("%-34s skipped: %s\n", name, qPrintable(fx.error));
      continue;
    }
    QByteArray bytes(kSize, Qt::Uninitialized);
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), kSize / 4);
    const QString path = fx.writeFile(QStringLiteral("большой.bin"), bytes);
    const QString copy = fx.files.filePath(QStringLiteral("copy.bin"));
    std::vector<double> attach, read, cp, cpSync, reference;
    const kv::files::ObjectOwner owner{QStringLiteral("9"), QStringLiteral("___1"), {}};
    for (int i = 0; i < kRounds; ++i) {
      cp.push_back(copyMs(path, copy, false));
      cpSync.push_back(copyMs(path, copy, true));
      // The copies' pending writes would otherwise land on the store's first sync.
      QProcess::execute(QStringLiteral("sync"), {});
      if (run == 0) {
        reference.push_back(sqliteProgramMs(fx.files.path(), path));
        QProcess::execute(QStringLiteral("sync"), {});
      }
      QElapsedTimer t;
      t.start();
      const qint64 key = kv::files::addObjectFile(fx.session, owner, path, {});
      attach.push_back(t.nsecsElapsed() / 1e6);
      t.restart();
      const bool ok = kv::files::extractFileBody(fx.session, kv::files::FileTable::Object, key, copy);
      read.push_back(t.nsecsElapsed() / 1e6);
      if (!ok || QFileInfo(copy).size() != kSize) {
        std::printf("%-34s read back failed\n", name);
        return 1;
      }
    }
    report(name, median(attach), median(read), median(cp), median(cpSync));
    std::printf("ratio %s attach / cp+sync: %.2f (target <= %s)\n", name, median(attach) / median(cpSync),
                run == 0 ? "2.00" : "3.00");
    if (run == 0)
      std::printf("%-34s attach %8.1f ms by the sqlite3 program itself: the blob store takes %.2fx of it\n", "",
                  median(reference), median(attach) / median(reference));
  }
  return 0;
}
