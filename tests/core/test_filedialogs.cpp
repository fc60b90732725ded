#include <QFileInfo>
#include <QFileSystemModel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/db/database.h"
#include "core/ui/filedialogs.h"
#include "testdb.h"
#include "testregistry.h"

using namespace kv;

// The program's file chooser over the database's own folder.
class FileDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  // Listing the open database file must not read it: closing a descriptor of it would drop this
  // process's locks, and another program closing its connection would then remove the WAL we write to.
  void listingKeepsTheDatabaseLocks() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
    kvtest::execRaw(path, {"CREATE TABLE t(x)"});
    db::Database a;
    a.open(path);
    a.configureJournal();
    a.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
    QFileDialog* d = ui::makeFileDialog(nullptr, QStringLiteral("Файл"), dir.path(), {});
    auto* model = d->findChild<QFileSystemModel*>();
    QVERIFY(model);
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    d->show();
    QVERIFY(loaded.wait(10000) || loaded.count() > 0);
    QTest::qWait(300);  // the model's worker asks each file's icon and type
    delete d;
    QProcess other;
    other.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT count(*) FROM t;")});
    QVERIFY(other.waitForFinished(10000));
    QCOMPARE(other.exitCode(), 0);
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
    a.exec(QStringLiteral("INSERT INTO t VALUES (2)"));
    db::Database fresh;
    fresh.open(path);
    QCOMPARE(fresh.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
  }
};

KV_TEST(FileDialogsTest)
#include "test_filedialogs.moc"
