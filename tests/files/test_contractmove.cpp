#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QMutex>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <atomic>
#include <csignal>
#include <memory>
#include <sqlite3.h>

#include "core/contracts/contractmove.h"
#include "core/contracts/contractops.h"
#include "core/db/database.h"
#include "core/db/upgrade.h"
#include "core/files/objectfiles.h"
#include "core/filestore/firebird.h"
#include "core/session.h"
#include "filestorefixture.h"
#include "testregistry.h"

using namespace kv::contracts;
using namespace kv::files;
using kvtest::FilesFixture;
using kvtest::Store;

namespace movetest {

// A second database file of the main schema (an archive) with a session over it; its own rows
// come first, so no key of the moved contract is free there.
struct Archive {
  QTemporaryDir dir;
  kv::db::Database db;
  kv::Session session;
  explicit Archive(const kv::Session& main) : session(main) {
    const QString path = dir.filePath("Старые.ARH");
    kv::db::createDatabaseFile(path);
    db.open(path);
    session.db = &db;
    session.install.fileStoreEnabled = false;
    for (int i = 0; i < 40; ++i)
      for (const char* table : {"Dogovor", "Spisok_agent", "Files", "Grafic_Plat", "Plateg", "Soglas_tab", "ACT",
                                "FILES_OTHE", "TASKS"})
        db.insert(QString::fromLatin1(table));
    db.exec("DELETE FROM Dogovor");  // keys used, none left to clash by number
  }
};

struct Moved {
  qint64 contract = 0, file = 0, act = 0, actFile = 0;
};

// A contract with parties, a stage, a payment and an approval of that stage, a snapshot copy, an
// act with an attached file, an invoice, a goods schedule with goods, a parameter value, a task, and
// a file of the approval; both files with bodies in the fixture's store.
Moved addContract(FilesFixture& fx, const QByteArray& body) {
  const kv::db::Database& db = fx.main.db;
  Moved m;
  for (int i = 0; i < 7; ++i) db.insert("Dogovor", {{"Noner_doc", QStringLiteral("Чужой-%1").arg(i)}});
  m.contract = db.insert("Dogovor", {{"Noner_doc", "А-77"}, {"Predmet", "Поставка <труб>"}});
  const qint64 copy = db.insert("Dogovor", {{"Noner_doc", "А-77"}, {"ORIGIN_ID", m.contract}});
  db.insert("Spisok_agent", {{"DOG_ID", m.contract}, {"Name_ag", "ООО Ромашка"}});
  db.insert("Spisok_agent", {{"DOG_ID", copy}, {"Name_ag", "ООО Ромашка (копия)"}});
  const qint64 stage = db.insert("Plateg", {{"DOG_ID", m.contract}, {"Dop2", "Этап 1"}});
  db.insert("Grafic_Plat", {{"DOG_ID", m.contract}, {"nom_plat", "1"}, {"Dop_p5", QString::number(stage)}});
  const qint64 approval = db.insert("Soglas_tab", {{"DOG_ID", m.contract}, {"name_sog", "Петров"}, {"Dop6", QString::number(stage)}});
  db.insert("TASKS", {{"USE_TASK", "Договор"}, {"ID_DOC_TASK", m.contract}, {"NOMER_TASK", "Подписать"}});
  // A task of another kind whose owner key is the contract's: not the contract's.
  db.insert("TASKS", {{"USE_TASK", "Контрагент"}, {"ID_DOC_TASK", m.contract}});
  m.act = db.insert("ACT", {{"DOC_ID", m.contract}, {"TYPE_ACT", 0}, {"SUMM_ACT", 100.5}});
  db.insert("ACT_JOB", {{"ACT_ID", m.act}});
  db.insert("SHET", {{"DOC_ID", m.contract}});
  const qint64 schedule = db.insert("DOC_SPECIF", {{"DOG_ID", m.contract}});
  db.insert("SPECIF_GOODS", {{"DOC_ID", schedule}});
  db.insert("DopParamVal", {{"DOG_ID", m.contract}});
  // A row of an older file tied by the number alone.
  db.insert("Prochee", {{"Dop_kod_d", "А-77"}, {"Dop_name", "Склад"}});

  m.file = addContractFile(fx.session, m.contract, fx.writeFile("договор.pdf", body), "Договор",
                           {QString::number(approval), {}, {}, {}});
  m.actFile = addObjectFile(fx.session, {"30", QString::number(m.act), {}}, fx.writeFile("акт.pdf", body + "!"), "Акт");
  return m;
}

// The contract's rows without their keys: what must come back from a round trip.
QStringList content(const kv::db::Database& db, qint64 contract) {
  const ContractRows rows = collectContractRows(db, contract);
  QStringList out;
  for (auto it = rows.keys.begin(); it != rows.keys.end(); ++it)
    if (!it.value().isEmpty()) out << QStringLiteral("%1:%2").arg(it.key()).arg(it.value().size());
  QSqlQuery q = db.exec("SELECT Noner_doc, Predmet FROM Dogovor WHERE \"Код\" = ?", {contract});
  if (q.next()) out << q.value(0).toString() + q.value(1).toString();
  out.sort();
  return out;
}

int storeRows(const char* table) {
  QSqlDatabase fb = QSqlDatabase::database(kv::filestore::fileStoreConnectionName, false);
  if (!fb.isValid() || !fb.isOpen()) return 0;
  QSqlQuery q(fb);
  q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
  return q.next() ? q.value(0).toInt() : -1;
}

// Every row of every table but the journal, as text.
QStringList dump(const kv::db::Database& db) {
  QStringList out;
  for (const QString& table : db.tables()) {
    // The journal and the files' move bookkeeping (identities, the archives known) are not content.
    if (table == QLatin1String("Jurnal") || table == QLatin1String("CONTRACT_MOVES") ||
        table.startsWith(QLatin1String("sqlite_")))
      continue;
    QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM %1").arg(kv::db::quoteName(table)));
    while (q.next()) {
      QStringList values;
      for (int i = 0; i < q.record().count(); ++i) values << q.value(i).toString();
      out << table + QLatin1Char(':') + values.join(QLatin1Char('|'));
    }
  }
  out.sort();
  return out;
}

void moveStores() {
  QTest::addColumn<Store>("store");
  QTest::newRow("blob") << Store::Blob;
  QTest::newRow("firebird embedded") << Store::Embedded;
  QTest::newRow("firebird server") << Store::Server;
}

// The current contracts numbered А-77 in a file.
int copiesOf(const kv::db::Database& db) {
  return db.scalar("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc = 'А-77' AND COALESCE(ORIGIN_ID, 0) = 0").toInt();
}

kv::Session adminOn(kv::db::Database& db) {
  kv::Session s;
  s.db = &db;
  s.userName = QStringLiteral("Иванов");
  s.rights = kv::UserRights::administrator();
  s.active = true;
  return s;
}

const char* const kChildVariable = "KV_MOVE_CHILD";

}  // namespace movetest

using namespace movetest;

class ContractMoveTest : public QObject {
  Q_OBJECT
 private slots:
  void killedMoveEndsInOneFile_data();
  void killedMoveEndsInOneFile();
  void oppositeMovesAndPaymentsNeverFail();
  // Run only as the child process of killedMoveEndsInOneFile.
  void moveChild();
  void roundTripKeepsEverything_data() { moveStores(); }
  void roundTripKeepsEverything();
  void failureHalfWayLeavesBothFiles_data();
  void failureHalfWayLeavesBothFiles();
  void writerMeanwhileLosesNothing();
};

void ContractMoveTest::roundTripKeepsEverything() {
  QFETCH(Store, store);
  FilesFixture fx(store);
  if (!fx.ready()) QSKIP(qPrintable(fx.error));
  const QByteArray body(200 * 1024, 'x');
  const Moved m = addContract(fx, body);
  const QStringList before = content(fx.main.db, m.contract);
  Archive arh(fx.session);

  const ContractMove out = moveContract(fx.session, arh.session, m.contract, true, MoveWay::IntoArchive);
  QVERIFY(out.sourceDeleted);
  QCOMPARE(out.bodies, 2);
  QVERIFY(!ContractExists(fx.main.db, m.contract));
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM ACT").toInt(), 0);
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM FILES_OTHE").toInt(), 0);
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM TASKS").toInt(), 1);  // the counterparty's
  if (store != Store::Blob) {
    QCOMPARE(storeRows("FILE_TAB"), 0);
    QCOMPARE(storeRows("FILE_TAB_OTHE"), 0);
  }

  // In the archive every link inside the contract points to the archive's own rows.
  const kv::db::Database& a = arh.db;
  const qint64 id = out.targetId;
  QCOMPARE(content(a, id), before);
  const QString stage = a.scalar("SELECT \"Код\" FROM Plateg WHERE DOG_ID = ?", {id}).toString();
  QCOMPARE(a.scalar("SELECT Dop_p5 FROM Grafic_Plat WHERE DOG_ID = ?", {id}).toString(), stage);
  QCOMPARE(a.scalar("SELECT Dop6 FROM Soglas_tab WHERE DOG_ID = ?", {id}).toString(), stage);
  const QString approval = a.scalar("SELECT \"Код\" FROM Soglas_tab WHERE DOG_ID = ?", {id}).toString();
  const qint64 file = a.scalar("SELECT \"Код\" FROM Files WHERE DOG_ID = ?", {id}).toLongLong();
  QCOMPARE(a.scalar("SELECT is_sog FROM Files WHERE \"Код\" = ?", {file}).toString(), approval);
  QCOMPARE(a.scalar("SELECT ORIGIN_ID FROM Dogovor WHERE \"Код\" <> ?", {id}).toLongLong(), id);
  const qint64 act = a.scalar("SELECT ID FROM ACT WHERE DOC_ID = ?", {id}).toLongLong();
  QCOMPARE(a.scalar("SELECT COUNT(*) FROM ACT_JOB WHERE ACT_ID = ?", {act}).toInt(), 1);
  const qint64 actFile = a.scalar("SELECT KOD FROM FILES_OTHE WHERE IS_FILES = '30' AND KOD_OBJ = ?",
                                  {QString::number(act)}).toLongLong();
  QVERIFY(actFile > 0);
  QCOMPARE(a.scalar("SELECT DOG_ID FROM Prochee WHERE Dop_name = 'Склад'").toLongLong(), id);
  QCOMPARE(readFileBody(arh.session, FileTable::Contract, file).value_or(QByteArray()), body);
  QCOMPARE(readFileBody(arh.session, FileTable::Object, actFile).value_or(QByteArray()), body + "!");

  // And back: the bodies return into the working database's store.
  const ContractMove back = moveContract(arh.session, fx.session, id, true, MoveWay::FromArchive);
  QVERIFY(!ContractExists(a, id));
  QCOMPARE(a.scalar("SELECT COUNT(*) FROM Files WHERE DOG_ID = ?", {id}).toInt(), 0);
  QStringList again = content(fx.main.db, back.targetId);
  QStringList expected = before;
  // The row tied by number only is now tied by key as well; the number text is unchanged.
  QCOMPARE(again, expected);
  const qint64 mainFile = fx.main.db.scalar("SELECT \"Код\" FROM Files WHERE DOG_ID = ?", {back.targetId}).toLongLong();
  QCOMPARE(readFileBody(fx.session, FileTable::Contract, mainFile).value_or(QByteArray()), body);
  if (store != Store::Blob) {
    QCOMPARE(fx.storeBodies(mainFile, true), 1);
    QVERIFY(fx.main.db.scalar("SELECT Dopf2 IS NULL FROM Files WHERE \"Код\" = ?", {mainFile}).toBool());
  }
}

void ContractMoveTest::failureHalfWayLeavesBothFiles_data() {
  QTest::addColumn<Store>("store");
  QTest::addColumn<bool>("intoArchive");  // else back into the working database
  QTest::addColumn<bool>("atDeletion");   // the source refuses to let it go, after the copy
  QTest::newRow("copy into archive, blob") << Store::Blob << true << false;
  QTest::newRow("copy into archive, firebird") << Store::Embedded << true << false;
  QTest::newRow("copy back, firebird") << Store::Embedded << false << false;
  QTest::newRow("deletion from source, firebird") << Store::Embedded << true << true;
}

void ContractMoveTest::failureHalfWayLeavesBothFiles() {
  QFETCH(Store, store);
  QFETCH(bool, intoArchive);
  QFETCH(bool, atDeletion);
  FilesFixture fx(store);
  if (!fx.ready()) QSKIP(qPrintable(fx.error));
  const Moved m = addContract(fx, QByteArray(5000, 'b'));
  Archive arh(fx.session);
  qint64 id = m.contract;
  if (!intoArchive) id = moveContract(fx.session, arh.session, m.contract, true, MoveWay::IntoArchive).targetId;
  const kv::Session& from = intoArchive ? fx.session : arh.session;
  const kv::Session& to = intoArchive ? arh.session : fx.session;
  // The act's lines come after the contract's files and bodies: the copy fails half-way.
  if (atDeletion)
    from.database().exec("CREATE TRIGGER stop BEFORE DELETE ON Dogovor BEGIN SELECT RAISE(ABORT, 'занято'); END");
  else
    to.database().exec("CREATE TRIGGER stop BEFORE INSERT ON ACT_JOB BEGIN SELECT RAISE(ABORT, 'сбой'); END");
  const QStringList fromBefore = dump(from.database()), toBefore = dump(to.database());
  const int storeFiles = storeRows("FILE_TAB"), storeObjects = storeRows("FILE_TAB_OTHE");

  QVERIFY_THROWS_EXCEPTION(kv::Refusal, moveContract(from, to, id, true, intoArchive ? MoveWay::IntoArchive : MoveWay::FromArchive));
  QCOMPARE(dump(from.database()), fromBefore);
  QCOMPARE(dump(to.database()), toBefore);
  QCOMPARE(storeRows("FILE_TAB"), storeFiles);
  QCOMPARE(storeRows("FILE_TAB_OTHE"), storeObjects);
}

namespace {
// Another user's write to the moved contract, tried while the move commits its copy.
struct Meanwhile {
  QByteArray source;
  qint64 contract = 0;
  int rc = -1;
  static int hook(void* self) {
    auto* m = static_cast<Meanwhile*>(self);
    if (m->rc != -1) return 0;
    sqlite3* other = nullptr;
    sqlite3_open_v2(m->source.constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(other, 0);
    const QByteArray sql = "INSERT INTO Grafic_Plat (DOG_ID, nom_plat) VALUES (" + QByteArray::number(m->contract) + ", 'позже')";
    m->rc = sqlite3_exec(other, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(other);
    return 0;
  }
};
}  // namespace

// A payment another user adds while the contract moves is either refused (the source is locked
// for the move) or moved with it; it is never deleted without having been copied.
void ContractMoveTest::writerMeanwhileLosesNothing() {
  FilesFixture fx(Store::Blob);
  if (!fx.ready()) QSKIP(qPrintable(fx.error));
  const Moved m = addContract(fx, QByteArray(100, 'c'));
  Archive arh(fx.session);
  Meanwhile w{QFile::encodeName(fx.main.db.path()), m.contract};
  sqlite3_commit_hook(arh.db.handle(), &Meanwhile::hook, &w);
  const ContractMove out = moveContract(fx.session, arh.session, m.contract, true, MoveWay::IntoArchive);
  sqlite3_commit_hook(arh.db.handle(), nullptr, nullptr);
  QVERIFY(w.rc != -1);
  const int inArchive = arh.db.scalar("SELECT COUNT(*) FROM Grafic_Plat WHERE nom_plat = 'позже'").toInt();
  const int inSource = fx.main.db.scalar("SELECT COUNT(*) FROM Grafic_Plat WHERE nom_plat = 'позже'").toInt();
  QVERIFY2(w.rc != SQLITE_OK || inArchive + inSource == 1, "a payment written during the move was lost");
  QVERIFY(out.sourceDeleted);
}

// A move killed at each of its steps leaves the contract whole in exactly one file once either
// file is opened again: before the commits in the source; between them in the working database
// (a move into the archive undone, a move back finished); after them in the target.
void ContractMoveTest::killedMoveEndsInOneFile_data() {
  QTest::addColumn<bool>("intoArchive");
  QTest::addColumn<QString>("step");
  QTest::addColumn<bool>("openWorking");  // which file is opened first after the kill
  QTest::addColumn<bool>("endsInWorking");
  QTest::newRow("into, before the commits") << true << "copied" << true << true;
  QTest::newRow("into, between, working opened") << true << "between" << true << true;
  QTest::newRow("into, between, archive opened") << true << "between" << false << true;
  QTest::newRow("into, after both") << true << "committed" << false << false;
  QTest::newRow("back, before the commits") << false << "copied" << true << false;
  QTest::newRow("back, between, working opened") << false << "between" << true << true;
  QTest::newRow("back, between, archive opened") << false << "between" << false << true;
  QTest::newRow("back, after both") << false << "committed" << true << true;
}

void ContractMoveTest::killedMoveEndsInOneFile() {
  QFETCH(bool, intoArchive);
  QFETCH(QString, step);
  QFETCH(bool, openWorking);
  QFETCH(bool, endsInWorking);
  FilesFixture fx(Store::Blob);
  if (!fx.ready()) QSKIP(qPrintable(fx.error));
  const Moved m = addContract(fx, QByteArray(3000, 'k'));
  const QStringList whole = content(fx.main.db, m.contract);
  Archive arh(fx.session);
  fx.main.db.configureJournal();
  arh.db.configureJournal();
  qint64 id = m.contract;
  if (!intoArchive) id = moveContract(fx.session, arh.session, m.contract, true, MoveWay::IntoArchive).targetId;

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildVariable), QStringList{fx.main.db.path(), arh.db.path(), QString::number(id),
                                                             intoArchive ? "into" : "back", step}.join(QLatin1Char('|')));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"-class", "ContractMoveTest", "moveChild"});
  QVERIFY(child.waitForFinished(60000));
  QVERIFY2(child.exitStatus() == QProcess::CrashExit, child.readAll().right(2000).constData());

  if (openWorking) {
    // The working database's open looks into the archives it moved contracts with.
    kv::db::Database again;
    again.open(fx.main.db.path());
    recoverContractMovesAt(again);
  } else {
    kv::db::Database again;
    again.open(arh.db.path());
    recoverContractMoves(fx.session, adminOn(again));
  }
  QCOMPARE(copiesOf(fx.main.db) + copiesOf(arh.db), 1);
  QCOMPARE(copiesOf(fx.main.db), endsInWorking ? 1 : 0);
  const kv::db::Database& holder = endsInWorking ? fx.main.db : arh.db;
  const qint64 kept = holder.scalar("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = 'А-77' AND COALESCE(ORIGIN_ID, 0) = 0").toLongLong();
  QCOMPARE(content(holder, kept), whole);
  // Put right once: a later open finds nothing to do.
  QCOMPARE(recoverContractMovesAt(fx.main.db), 0);
}

void ContractMoveTest::moveChild() {
  const QStringList a = qEnvironmentVariable(kChildVariable).split(QLatin1Char('|'));
  if (a.size() != 5) QSKIP("run by killedMoveEndsInOneFile");
  kv::db::Database working, archive;
  working.open(a[0]);
  archive.open(a[1]);
  const bool into = a[3] == QLatin1String("into");
  const QByteArray killAt = a[4].toLatin1();
  setContractMoveHook([killAt](const char* step) {
    if (killAt == step) ::raise(SIGKILL);
  });
  const kv::Session w = adminOn(working), arh = adminOn(archive);
  moveContract(into ? w : arh, into ? arh : w, a[2].toLongLong(), true, into ? MoveWay::IntoArchive : MoveWay::FromArchive);
  setContractMoveHook({});
  QFAIL("the move was not killed");
}

// Two movers the opposite way and two payers on the working database, each on connections of
// its own: every write goes through (no mover holds one file's lock while it waits for the other's
// that the opposite mover holds).
void ContractMoveTest::oppositeMovesAndPaymentsNeverFail() {
  FilesFixture fx(Store::Blob);
  if (!fx.ready()) QSKIP(qPrintable(fx.error));
  Archive arh(fx.session);
  fx.main.db.configureJournal();
  arh.db.configureJournal();
  constexpr int kMoves = 15, kPayments = 40;
  QList<qint64> inWorking, inArchive;
  for (int i = 0; i < kMoves; ++i) {
    inWorking << fx.main.db.insert("Dogovor", {{"Noner_doc", QStringLiteral("Р-%1").arg(i)}});
    fx.main.db.insert("Grafic_Plat", {{"DOG_ID", inWorking.last()}, {"Summa_graf", "100"}});
    inArchive << arh.db.insert("Dogovor", {{"Noner_doc", QStringLiteral("А-%1").arg(i)}});
    arh.db.insert("Grafic_Plat", {{"DOG_ID", inArchive.last()}, {"Summa_graf", "200"}});
  }
  const qint64 payee = fx.main.db.insert("Dogovor", {{"Noner_doc", "Платежи"}});
  const QString workingPath = fx.main.db.path(), archivePath = arh.db.path();
  std::atomic<int> failures{0}, done{0};
  QStringList errors;
  QMutex errorsLock;
  const auto failed = [&](const std::exception& e) {
    ++failures;
    QMutexLocker l(&errorsLock);
    errors << QString::fromUtf8(e.what());
  };
  const auto mover = [&](bool into, QList<qint64> keys) {
    return QThread::create([&, into, keys] {
      kv::db::Database w, a;
      w.open(workingPath);
      a.open(archivePath);
      const kv::Session sw = adminOn(w), sa = adminOn(a);
      for (qint64 k : keys) {
        try {
          moveContract(into ? sw : sa, into ? sa : sw, k, true, into ? MoveWay::IntoArchive : MoveWay::FromArchive);
          ++done;
        } catch (const std::exception& e) {
          failed(e);
        }
      }
    });
  };
  const auto payer = [&](int n) {
    return QThread::create([&, n] {
      kv::db::Database w;
      w.open(workingPath);
      for (int i = 0; i < kPayments; ++i) {
        try {
          kv::db::Transaction t(w);
          w.insert("Grafic_Plat", {{"DOG_ID", payee}, {"nom_plat", QStringLiteral("%1-%2").arg(n).arg(i)}, {"Summa_graf", "1"}});
          t.commit();
          ++done;
        } catch (const std::exception& e) {
          failed(e);
        }
        QThread::msleep(3);
      }
    });
  };
  std::vector<std::unique_ptr<QThread>> threads;
  threads.emplace_back(mover(true, inWorking));
  threads.emplace_back(mover(false, inArchive));
  threads.emplace_back(payer(1));
  threads.emplace_back(payer(2));
  for (auto& t : threads) t->start();
  for (auto& t : threads) QVERIFY(t->wait(120000));
  QVERIFY2(failures == 0, qPrintable(errors.join(QLatin1Char('\n'))));
  QCOMPARE(done.load(), 2 * kMoves + 2 * kPayments);
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc LIKE 'А-%'").toInt(), kMoves);
  QCOMPARE(arh.db.scalar("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc LIKE 'Р-%'").toInt(), kMoves);
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM Grafic_Plat WHERE DOG_ID = ?", {payee}).toInt(), 2 * kPayments);
}

KV_TEST(ContractMoveTest)
#include "test_contractmove.moc"
