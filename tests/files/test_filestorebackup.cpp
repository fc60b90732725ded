#include <QFile>
#include <QTest>

#include <QSqlDatabase>

#include "core/files/objectfiles.h"
#include "core/filestore/firebird.h"
#include "core/maintenance/backuprestore.h"
#include "filestorefixture.h"
#include "testregistry.h"

using namespace kv;
using kvtest::FilesFixture;
using kvtest::Store;

class FileStoreBackupTest : public QObject {
  Q_OBJECT
 private slots:
  // The file database is copied by the Firebird backup program and comes back with the main one.
  void backupAndRestoreTakeTheFileDatabase() {
    FilesFixture fx(Store::Embedded);
    if (!fx.ready()) QSKIP(qPrintable(fx.error));
    const files::ObjectOwner owner{"30", "5", {}};
    const qint64 kept = files::addObjectFile(fx.session, owner, fx.writeFile("до.pdf", "before"), {});
    QTemporaryDir out;
    const maintenance::BackupSet set = maintenance::makeBackup(fx.session, out.filePath("копия"));
    QVERIFY(QFile::exists(set.mainCopy));
    QVERIFY(QFile::exists(set.fileCopy));
    const qint64 later = files::addObjectFile(fx.session, owner, fx.writeFile("после.pdf", "after"), {});
    QCOMPARE(fx.storeBodies(later), 1);

    const maintenance::RestoreResult r = maintenance::restoreBackup(fx.session, set.mainCopy);
    QVERIFY(r.fileStoreRestored);
    QVERIFY(r.missingFileCopy.isEmpty());
    QVERIFY(QFile::exists(r.safetyCopy + ".GDB"));
    QVERIFY(!fx.main.db.hasRows("SELECT 1 FROM FILES_OTHE WHERE KOD = ?", {later}));
    // The store's connection is open again and reads the old bodies only.
    QVERIFY(QSqlDatabase::database(filestore::fileStoreConnectionName, false).isOpen());
    QCOMPARE(fx.storeBodies(kept), 1);
    QCOMPARE(fx.storeBodies(later), 0);

    // A set made without the file store: the main database comes back, the missing copy is told.
    QFile::remove(set.fileCopy);
    const maintenance::RestoreResult again = maintenance::restoreBackup(fx.session, set.mainCopy);
    QCOMPARE(again.missingFileCopy, set.fileCopy);
    QVERIFY(!again.fileStoreRestored);
  }
};

KV_TEST(FileStoreBackupTest)
#include "test_filestorebackup.moc"
