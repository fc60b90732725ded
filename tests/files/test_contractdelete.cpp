#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "core/contracts/contractops.h"
#include "core/db/names.h"
#include "core/filestore/firebird.h"
#include "core/session.h"
#include "core/rights.h"
#include "filestorefixture.h"
#include "firebirdtest.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv::contracts;
using kv::db::quoteName;

namespace {

// Objects of other registers: they refer to a contract and outlive it.
const QStringList kReferringTables = {QStringLiteral("Letters"), QStringLiteral("sud_del"),
                                      QStringLiteral("DOVER"), QStringLiteral("SOTR_PROPUSK"),
                                      QStringLiteral("ESTIMATE")};

struct ContractDeleteFixture : kvtest::SessionDb {
  // Rows of other objects that point to the contract being deleted: table, key column, key,
  // link column, number column (empty when there is none).
  struct Ref {
    QString table, keyColumn;
    qint64 key;
    QString link, number;
  };
  QList<Ref> refs;

  ContractDeleteFixture() : SessionDb(2, QStringLiteral("Петрова")) { restrict({QStringLiteral("IS_DOG_FILE")}); }

  qint64 ins(const QString& table, const QVariantMap& values) { return db.insert(table, values); }
  void file(const char* kind, qint64 owner) {
    ins(QStringLiteral("FILES_OTHE"), {{"IS_FILES", QString::fromLatin1(kind)},
                                       {"KOD_OBJ", QString::number(owner)},
                                       {"NAME_FILES", QStringLiteral("скан.pdf")}});
  }
  void task(const QString& ownerKind, qint64 owner) {
    const qint64 t = ins(QStringLiteral("TASKS"), {{"USE_TASK", ownerKind}, {"ID_DOC_TASK", owner}});
    for (const char* table : {"TASKS_NAP", "TASKS_ACCESS", "TASKS_CONTACT_LIST"})
      ins(QString::fromLatin1(table), {{"TASK_ID", t}});
    file("45", t);
  }

  // A contract with a row in every table that belongs to it, and rows of older files that name it
  // only by its number.
  void addContract(qint64 id, const QString& number) {
    ins(QStringLiteral("Dogovor"), {{"Код", id}, {"Noner_doc", number}});
    const qint64 copy = ins(QStringLiteral("Dogovor"), {{"ORIGIN_ID", id}, {"Noner_doc", number}});
    ins(QStringLiteral("Spisok_agent"), {{"DOG_ID", copy}});
    ins(QStringLiteral("DopParamVal"), {{"DOG_ID", copy}});

    // Every table that names a contract by DOG_ID, whatever the schema holds.
    QHash<QString, qint64> byDogId;
    for (const QString& table : db.tables()) {
      if (table == QLatin1String("Dogovor") || table == QLatin1String("Jurnal") || kReferringTables.contains(table))
        continue;
      if (db.columns(table).contains(QStringLiteral("DOG_ID"))) byDogId[table] = ins(table, {{"DOG_ID", id}});
    }
    const struct {
      const char* table;
      const char* column;
    } byNumber[] = {{"Spisok_agent", "Kod_doc"}, {"Files", "Doc_n_f"},      {"Grafic_Plat", "Doc_p_nom"},
                    {"Postavshik", "Dop2"},      {"Potrebitel", "Dop1"},    {"Prochee", "Dop_kod_d"},
                    {"TRAT", "DOC_NOM"},         {"DopParamVal", "doc_id"}, {"Soglas_tab", "Doc_kod_s"},
                    {"tab_dop", "Pol2"},         {"Plateg", "Kod_doc_p"},   {"pretenz", "KOD_NOMER_DOC"},
                    {"DOC", "DOCNOMER"},         {"DOC_USER", "DOCNOMER"}};
    for (const auto& b : byNumber) ins(QString::fromLatin1(b.table), {{QString::fromLatin1(b.column), number}});

    ins(QStringLiteral("CHECK_DOC"), {{"ID_DOC", id}, {"ID_USER", 2}});
    ins(QStringLiteral("NEUST_HISTORY"), {{"DOC_ID", id}});
    ins(QStringLiteral("NEUST_HISTORY"), {{"PLAT_ID", byDogId.value(QStringLiteral("Grafic_Plat"))}});
    ins(QStringLiteral("MOVE_DOC"), {{"IS_DOC", 1}, {"ID_DOC", id}});
    task(QStringLiteral("Договор"), id);
    const qint64 agreement = byDogId.value(QStringLiteral("Postavshik"));
    task(QStringLiteral("Доп соглашение"), agreement);
    ins(QStringLiteral("TRAT"), {{"IDDOPSOG", agreement}});
    const qint64 stage = byDogId.value(QStringLiteral("Plateg"));
    task(QStringLiteral("Этап"), stage);
    ins(QStringLiteral("PARAM_ITAP_VAL"), {{"IDAGENT", stage}});
    ins(QStringLiteral("ITAP_ISPOL"), {{"ITAP_ID", stage}});
    file("35", stage);
    task(QStringLiteral("Претензия"), byDogId.value(QStringLiteral("pretenz")));

    // An act, a KS-2, a bill and a waybill, each with its lines and files.
    for (const auto& [type, kind] : {std::pair{0, "30"}, {1, "33"}, {2, "34"}, {13, "43"}}) {
      const qint64 act = ins(QStringLiteral("ACT"), {{"DOC_ID", id}, {"TYPE_ACT", type}});
      for (const char* table : {"ACT_JOB", "ACT_COMMENT", "ACT_SVEDJOB", "ACT_SPECJURNAL", "ACT_VEDOMOST",
                                "ACT_ACTS", "ACT_PERSONALS"})
        ins(QString::fromLatin1(table), {{"ACT_ID", act}});
      ins(QStringLiteral("DOC_GOODS"), {{"DOC_ID", act}});
      ins(QStringLiteral("DRIVER_TASKS"), {{"DOC_ID", act}});
      ins(QStringLiteral("SHET_PAY"), {{QString::fromUtf8(kv::db::kDocIdCyrillic), act}});
      file(kind, act);
    }
    const qint64 invoice = ins(QStringLiteral("SHET"), {{"DOC_ID", id}});
    ins(QStringLiteral("SHETF_JOB"), {{"SHETF_ID", invoice}});
    ins(QStringLiteral("SHETF_PAY"), {{QString::fromUtf8(kv::db::kDocIdCyrillic), invoice}});
    ins(QStringLiteral("SHET_GOODS"), {{"DOC_ID", invoice}});
    file("31", invoice);
    file("32", ins(QStringLiteral("TRUDTRAT"), {{"DOC_ID", id}}));
    const qint64 scheduleId = byDogId.value(QStringLiteral("DOC_SPECIF"));
    ins(QStringLiteral("SPECIF_GOODS"), {{"DOC_ID", scheduleId}});
    file("36", scheduleId);
    const qint64 userDeclaration = byDogId.value(QStringLiteral("SPECIF_USER"));
    ins(QStringLiteral("SPECIF_USER_ITEM"), {{"DOC_ID", userDeclaration}});
    ins(QStringLiteral("SPECIF_USER_VAL"), {{"DOC_ID", userDeclaration}});
    file("46", userDeclaration);
    const qint64 mainDoc = byDogId.value(QStringLiteral("DOC"));
    task(QStringLiteral("Документ"), mainDoc);
    ins(QStringLiteral("MOVE_DOC"), {{"IS_DOC", 2}, {"ID_DOC", mainDoc}});
    file("4", mainDoc);
    const qint64 userDoc = byDogId.value(QStringLiteral("DOC_USER"));
    task(QStringLiteral("Пользовательский документ"), userDoc);
    ins(QStringLiteral("MOVE_DOC"), {{"IS_DOC", 3}, {"ID_DOC", userDoc}});
    file("5", userDoc);
  }

  void ref(const QString& table, const QString& keyColumn, const QVariantMap& values, const QString& link,
           const QString& number = {}) {
    refs << Ref{table, keyColumn, ins(table, values), link, number};
  }
  // Objects of other registers and other contracts that refer to the contract.
  void addReferences(qint64 id, const QString& number, qint64 otherContract) {
    const struct {
      const char* table;
      const char* key;
      const char* number;
    } registers[] = {{"Letters", "KOD", "DOC_NOMER"},
                     {"sud_del", "KOD", "DOC"},
                     {"DOVER", "KOD", "NOMER_DOC"},
                     {"SOTR_PROPUSK", "KOD", "DOC"},
                     {"ESTIMATE", "ID", "Num_dogovor"}};
    for (const auto& r : registers)
      ref(QString::fromLatin1(r.table), QString::fromLatin1(r.key),
          {{"DOG_ID", id}, {QString::fromLatin1(r.number), number}}, QStringLiteral("DOG_ID"),
          QString::fromLatin1(r.number));
    // A letter of an older file, tied by the number alone.
    ref(QStringLiteral("Letters"), QStringLiteral("KOD"), {{"DOC_NOMER", number}}, QStringLiteral("DOG_ID"),
        QStringLiteral("DOC_NOMER"));
    ref(QStringLiteral("Dogovor"), QStringLiteral("Код"),
        {{"Noner_doc", QStringLiteral("С-1")}, {"DOG_ID", id}, {"DOC_SUB_NUM", number}}, QStringLiteral("DOG_ID"),
        QStringLiteral("DOC_SUB_NUM"));
    ref(QStringLiteral("Plateg"), QStringLiteral("Код"),
        {{"DOG_ID", otherContract}, {"DOG_SUB_ID", id}, {"DOG_SUB_NUM", number}}, QStringLiteral("DOG_SUB_ID"),
        QStringLiteral("DOG_SUB_NUM"));
    ref(QStringLiteral("Tenders"), QStringLiteral("ID"), {{"linkDogKod", id}, {"linkDogStr", number}},
        QStringLiteral("linkDogKod"), QStringLiteral("linkDogStr"));
    ref(QStringLiteral("PERMITS"), QStringLiteral("ID"), {{"DOC_ID", id}}, QStringLiteral("DOC_ID"));
    ref(QStringLiteral("REQUESTS"), QStringLiteral("ID"), {{"DOC_ID", id}}, QStringLiteral("DOC_ID"));
    ref(QStringLiteral("AGENT_RELATION"), QStringLiteral("ID"), {{"REL_DOG_LINK", id}}, QStringLiteral("REL_DOG_LINK"));
  }

  // Every row of every table but the journal, as text, in a fixed order.
  QStringList dump() const {
    QStringList out;
    for (const QString& table : db.tables()) {
      if (table == QLatin1String("Jurnal") || table.startsWith(QLatin1String("sqlite_"))) continue;
      QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM %1").arg(quoteName(table)));
      QStringList rows;
      while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
          values << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        rows << table + QLatin1Char(':') + values.join(QLatin1Char('|'));
      }
      rows.sort();
      out << rows;
    }
    return out;
  }
  int rows(const QString& sql, const QVariantList& binds = {}) const { return db.scalar(sql, binds).toInt(); }
};

}  // namespace

class ContractDeleteTest : public QObject {
  Q_OBJECT
 private slots:
  void takesEverythingOfItsOwnAndNothingElse();
  void sharedNumberKeepsRowsTiedByNumber();
  void refusedWithoutTheRight();
  void failureLeavesEverything();
  void unreachableStoreIsReported();
  void bodiesLeaveTheStoreAfterTheCommit();
};

// "12" is deleted, "123" (whose number and key begin with those of the other) must stay whole.
void ContractDeleteTest::takesEverythingOfItsOwnAndNothingElse() {
  ContractDeleteFixture f;
  f.addContract(12, QStringLiteral("123"));
  // A counterparty's task whose owner key happens to be the deleted contract's key.
  f.task(QStringLiteral("Контрагент"), 1);
  const QStringList before = f.dump();

  f.addContract(1, QStringLiteral("12"));
  f.addReferences(1, QStringLiteral("12"), 12);
  QVERIFY(ContractExists(f.db, 1));
  const ContractDeletion r = DeleteContractCascade(f.session, 1);
  QCOMPARE(r.number, QStringLiteral("12"));
  QVERIFY(r.bodiesRemoved);
  QVERIFY(!ContractExists(f.db, 1));

  // What referred to it stays, without the reference.
  for (const ContractDeleteFixture::Ref& ref : f.refs) {
    const QString where = QStringLiteral(" FROM %1 WHERE %2 = ?").arg(quoteName(ref.table), quoteName(ref.keyColumn));
    QVERIFY2(f.rows(QStringLiteral("SELECT COUNT(*)") + where, {ref.key}) == 1, qPrintable(ref.table));
    QCOMPARE(f.db.scalar(QStringLiteral("SELECT %1").arg(quoteName(ref.link)) + where, {ref.key}).toInt(), 0);
    if (!ref.number.isEmpty())
      QCOMPARE(f.db.scalar(QStringLiteral("SELECT %1").arg(quoteName(ref.number)) + where, {ref.key}).toString(),
               QString());
    f.db.exec(QStringLiteral("DELETE") + where, {ref.key});
  }
  const QStringList after = f.dump();
  for (const QString& row : after)
    if (!before.contains(row)) QFAIL(qPrintable(QStringLiteral("left behind: ") + row));
  for (const QString& row : before)
    if (!after.contains(row)) QFAIL(qPrintable(QStringLiteral("taken from the other contract: ") + row));
  QCOMPARE(after, before);

  QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM Jurnal WHERE TYPE_ADD = ? AND VALUE_ADD = ? AND DOG_ID = 1 "
                                 "AND USER_ADD = ?"),
                  {QStringLiteral("Удаление договора"), QStringLiteral("Удален договор № '12'"),
                   QStringLiteral("Петрова")}),
           1);
}

// Another contract with the same number: rows tied by the number alone cannot be told apart and
// stay; rows tied by the key go.
void ContractDeleteTest::sharedNumberKeepsRowsTiedByNumber() {
  ContractDeleteFixture f;
  f.addContract(1, QStringLiteral("12"));
  f.addReferences(1, QStringLiteral("12"), 0);
  f.ins(QStringLiteral("Dogovor"), {{"Код", 50}, {"Noner_doc", QStringLiteral("12")}});
  DeleteContractCascade(f.session, 1);
  QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM Spisok_agent")), 1);
  QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM Spisok_agent WHERE DOG_ID IS NULL AND Kod_doc = '12'")), 1);
  QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM Letters WHERE DOC_NOMER = '12'")), 1);
  QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM Letters WHERE DOG_ID = 1")), 0);
  QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM ACT")), 0);
  QVERIFY(ContractExists(f.db, 50));
}

void ContractDeleteTest::refusedWithoutTheRight() {
  ContractDeleteFixture f;
  f.addContract(1, QStringLiteral("12"));
  const QStringList before = f.dump();
  f.session.rights = kv::UserRights::restricted({QStringLiteral("IS_DOG")});
  QVERIFY_THROWS_EXCEPTION(kv::RightError, DeleteContractCascade(f.session, 1));
  QCOMPARE(f.dump(), before);
  QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM Jurnal")), 0);
}

// A statement that fails at the very end (here the journal is missing) takes nothing with it.
void ContractDeleteTest::failureLeavesEverything() {
  ContractDeleteFixture f;
  f.addContract(1, QStringLiteral("12"));
  f.addReferences(1, QStringLiteral("12"), 0);
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, DeleteContractCascade(f.session, 77));
  kvtest::execRaw(f.path, {QStringLiteral("ALTER TABLE Jurnal RENAME TO Jurnal_old")});
  const QStringList before = f.dump();
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, DeleteContractCascade(f.session, 1));
  QCOMPARE(f.dump(), before);
}

// The rows go with the commit; bodies the store could not take back are only reported.
void ContractDeleteTest::unreachableStoreIsReported() {
  ContractDeleteFixture f;
  f.session.install.fileStoreEnabled = true;
  f.addContract(1, QStringLiteral("12"));
  const ContractDeletion r = DeleteContractCascade(f.session, 1);
  QVERIFY(!r.bodiesRemoved);
  QVERIFY(r.bodiesError.contains(QStringLiteral("базе файлов")));
  QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM Files")), 0);
  QVERIFY(!ContractExists(f.db, 1));
}

// Bodies of the contract's files and of its documents' files leave the file store, but only
// once the rows are gone for good.
void ContractDeleteTest::bodiesLeaveTheStoreAfterTheCommit() {
  if (!kvtest::firebirdAvailable()) QSKIP("Firebird is not installed");
  ContractDeleteFixture f;
  QString error;
  QVERIFY2(kvtest::makeEmbeddedFileStore(f.dir.filePath(QStringLiteral("BASEFILE.GDB")), &error), qPrintable(error));
  struct Closer {
    ~Closer() { kvtest::closeFileStore(); }
  } closer;
  QSqlDatabase fb = QSqlDatabase::database(kv::filestore::fileStoreConnectionName, false);
  QSqlQuery fq(fb);

  f.session.install.fileStoreEnabled = true;
  f.addContract(1, QStringLiteral("12"));
  f.addContract(12, QStringLiteral("123"));
  auto bodies = [&](const char* table) {
    QList<qint64> ids;
    QSqlQuery q(fb);
    q.exec(QStringLiteral("SELECT ID_FILE FROM %1 ORDER BY ID_FILE").arg(QLatin1String(table)));
    while (q.next()) ids << q.value(0).toLongLong();
    return ids;
  };
  auto rowKeys = [&](const QString& sql) {
    QList<qint64> ids;
    QSqlQuery q = f.db.exec(sql);
    while (q.next()) ids << q.value(0).toLongLong();
    return ids;
  };
  const QString contractFiles = QStringLiteral("SELECT \"Код\" FROM Files ORDER BY 1");
  const QString otherFiles = QStringLiteral("SELECT KOD FROM FILES_OTHE ORDER BY 1");
  int id = 0;
  for (const auto& [table, sql] : {std::pair{"FILE_TAB", contractFiles}, {"FILE_TAB_OTHE", otherFiles}})
    for (qint64 key : rowKeys(sql))
      QVERIFY(fq.exec(QStringLiteral("INSERT INTO %1 (ID, ID_FILE) VALUES (%2, %3)")
                          .arg(QLatin1String(table))
                          .arg(++id)
                          .arg(key)));
  const QList<qint64> allContractBodies = bodies("FILE_TAB"), allOtherBodies = bodies("FILE_TAB_OTHE");

  kvtest::execRaw(f.path, {QStringLiteral("ALTER TABLE Jurnal RENAME TO Jurnal_old")});
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, DeleteContractCascade(f.session, 1));
  QCOMPARE(bodies("FILE_TAB"), allContractBodies);
  QCOMPARE(bodies("FILE_TAB_OTHE"), allOtherBodies);

  kvtest::execRaw(f.path, {QStringLiteral("ALTER TABLE Jurnal_old RENAME TO Jurnal")});
  const ContractDeletion r = DeleteContractCascade(f.session, 1);
  QVERIFY2(r.bodiesRemoved, qPrintable(r.bodiesError));
  QCOMPARE(bodies("FILE_TAB"), rowKeys(contractFiles));
  QCOMPARE(bodies("FILE_TAB_OTHE"), rowKeys(otherFiles));
  QVERIFY(bodies("FILE_TAB").size() < allContractBodies.size());
  QVERIFY(bodies("FILE_TAB_OTHE").size() < allOtherBodies.size());
  QVERIFY(!bodies("FILE_TAB_OTHE").isEmpty());
}

KV_TEST(ContractDeleteTest)
#include "test_contractdelete.moc"
