/*
 * Checks that synchronising two databases carries file bodies along with their rows, whichever
 * store holds them. A fixture supplies the working database with its blob or Firebird store, and
 * OtherFile supplies a second database that keeps bodies in its rows. Bodies are staged on the
 * master side, the synchronisation runs, and the result is read from the receiving side's store. A
 * second test makes the run fail midway and checks that neither rows nor bodies remain.
 */
#include <QTest>

#include "core/db/database.h"
#include "core/files/bodystore.h"
#include "core/maintenance/sync.h"
#include "core/refusal.h"
#include "core/session.h"
#include "filestorefixture.h"
#include "testregistry.h"

using namespace kv;
using kvtest::FilesFixture;
using kvtest::Store;

namespace {

// Another database file of the main schema, bodies in its rows; its own rows come first.
struct OtherFile {
  QTemporaryDir dir;
  db::Database db;
  OtherFile() {
    db.open(kvtest::makeMainDatabase(dir, "Ноутбук.BKV"));
    // Three rows in each table push the next keys on, so a body stored under the master's key
    // instead of the receiver's own would not go unnoticed.
    for (int i = 0; i < 3; ++i)
      for (const char* t : {"Dogovor", "Files", "FILES_OTHE", "Letters"}) db.insert(QString::fromLatin1(t));
  }
};

// A contract with a file and a letter with a file in `d`; the bodies go through `store`.
void addFiles(FilesFixture& fx, const db::Database& d, files::BodyStore& store) {
  // The two files hang on their owners differently: the contract's file by the contract's key in
  // DOG_ID, the letter's file by the letter's number in KOD_OBJ.
  const qint64 c = d.insert("Dogovor", {{"Noner_doc", "Д-9"}});
  const qint64 file = d.insert("Files", {{"DOG_ID", c}, {"file", "договор.pdf"}});
  d.insert("Letters", {{"NOMER", "П-9"}});
  const qint64 letterFile = d.insert("FILES_OTHE", {{"IS_FILES", "2"}, {"KOD_OBJ", "П-9"}, {"NAME_FILES", "письмо.pdf"}});
  files::StagedBodies staged;
  staged.store = &store;
  staged.staged.push_back(store.stage(files::FileTable::Contract, file, fx.writeFile("a.pdf", "тело договора"), true));
  staged.staged.push_back(store.stage(files::FileTable::Object, letterFile, fx.writeFile("b.pdf", "тело письма"), true));
  // Set only after both bodies are staged; an exception from either call leaves the flag
  // untouched.
  staged.committed = true;
}

// A missing body becomes the word "нет", so the comparison fails with a readable difference
// instead of reading an empty optional.
QByteArray body(files::BodyStore& store, files::FileTable t, qint64 key) { return store.read(t, key).value_or("нет"); }

}  // namespace

class SyncBodiesTest : public QObject {
  Q_OBJECT
 private slots:
  // Bodies follow their rows out of the working database's file store and into it.
  void bodiesBetweenStores_data() {
    QTest::addColumn<Store>("store");
    QTest::addColumn<bool>("intoWorking");  // the loading: the other file is the master
    QTest::newRow("blob, loading") << Store::Blob << true;
    QTest::newRow("firebird, loading") << Store::Embedded << true;
    QTest::newRow("firebird, out of the working file") << Store::Embedded << false;
    QTest::newRow("firebird server, loading") << Store::Server << true;
  }
  void bodiesBetweenStores() {
    QFETCH(Store, store);
    QFETCH(bool, intoWorking);
    FilesFixture fx(store);
    if (!fx.ready()) QSKIP(qPrintable(fx.error));
    OtherFile other;
    const db::Database& working = fx.main.db;
    // The direction decides the roles: when loading, the other file is the master and the working
    // database receives; otherwise they swap. The stores below must be chosen by the same flag, or
    // rows and bodies would come from different sides.
    const db::Database& master = intoWorking ? other.db : working;
    const db::Database& sub = intoWorking ? working : other.db;
    files::RowBodyStore otherStore(other.db);
    const std::unique_ptr<files::BodyStore> workingStore = files::bodyStoreFor(fx.session);
    files::BodyStore& masterStore = intoWorking ? otherStore : *workingStore;
    files::BodyStore& subStore = intoWorking ? *workingStore : otherStore;
    addFiles(fx, master, masterStore);

    // The second run meets rows that are already there and must leave the same bodies.
    for (int run = 0; run < 2; ++run) {
      maintenance::synchronise(fx.session, master, sub, {},
                               intoWorking ? maintenance::SyncKind::LoadLocal : maintenance::SyncKind::Synchronise);
      // The key is looked up by file name on the receiving side, since the copied row may have
      // another key than on the master.
      const qint64 file = sub.scalar("SELECT \"Код\" FROM Files WHERE file = 'договор.pdf'").toLongLong();
      const qint64 letterFile = sub.scalar("SELECT KOD FROM FILES_OTHE WHERE KOD_OBJ = 'П-9'").toLongLong();
      QCOMPARE(body(subStore, files::FileTable::Contract, file), QByteArray("тело договора"));
      QCOMPARE(body(subStore, files::FileTable::Object, letterFile), QByteArray("тело письма"));
      // With a store outside the rows, the file must have exactly one body there and the body
      // column of its row must stay null.
      if (!subStore.inRow()) {
        QCOMPARE(fx.storeBodies(file, true), 1);  // a second run replaces, never adds
        QVERIFY(sub.scalar("SELECT Dopf2 FROM Files WHERE \"Код\" = ?", {file}).isNull());
      }
    }
  }

  // A run that fails after a body went into the file store takes it out again.
  void failedRunDropsStagedBodies() {
    FilesFixture fx(Store::Embedded);
    if (!fx.ready()) QSKIP(qPrintable(fx.error));
    OtherFile other;
    files::RowBodyStore otherStore(other.db);
    addFiles(fx, other.db, otherStore);
    // The trigger refuses any new letter, so the run breaks off at the letter that addFiles put
    // into the master.
    fx.main.db.exec("CREATE TRIGGER stop BEFORE INSERT ON Letters BEGIN SELECT RAISE(ABORT, 'нет места'); END");
    // The key the contract's file would get is worked out before the run, because no row is left
    // afterwards to read it from. An empty table gives 0 + 1 = 1.
    const qint64 next = fx.main.db.scalar("SELECT COALESCE(MAX(\"Код\"), 0) + 1 FROM Files").toLongLong();
    QString cause;
    try {
      maintenance::synchronise(fx.session, other.db, fx.main.db, {}, maintenance::SyncKind::LoadLocal);
    } catch (const Refusal& e) {
      cause = e.fullText();
    }
    // If no refusal is thrown, the cause stays empty and this check fails.
    QVERIFY2(cause.contains("нет места"), qPrintable(cause));
    QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM Files").toInt(), 0);
    // The rolled-back rows say nothing about the separate store, so it is asked on its own.
    QCOMPARE(fx.storeBodies(next, true), 0);
  }
};

KV_TEST(SyncBodiesTest)
#include "test_syncbodies.moc"
