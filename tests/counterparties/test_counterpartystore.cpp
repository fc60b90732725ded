#include <QTest>

#include "core/session.h"
#include "core/rights.h"
#include "counterparties/counterpartystore.h"
#include "testdb.h"
#include "testregistry.h"

using namespace kv::counterparties;

namespace {

struct Fixture : kvtest::MainDb {
  kv::Session session;
  Fixture() {
    session.db = &db;
    session.userId = 1;
    session.userName = QStringLiteral("Иванов");
    session.role = kv::kRoleAdmin;
    session.rights = kv::UserRights::administrator();
  }
  // A counterparty with one row in every table it owns.
  void addWithChildren(int id) {
    const QString key = QString::number(id);
    db.exec(QStringLiteral("INSERT INTO ContrAgent (\"Код\", name_agent) VALUES (?, ?)"),
            {id, QStringLiteral("ООО «Ромашка» %1").arg(id)});
    db.exec(QStringLiteral("INSERT INTO BANK (Contr_nom, name_ba) VALUES (?, 'Банк')"), {id});
    db.exec(QStringLiteral("INSERT INTO Adress (Contr_cod, Adress) VALUES (?, 'Москва')"), {id});
    db.exec(QStringLiteral("INSERT INTO Contact (Contr_nom1, tip_cont) VALUES (?, 'E-MAIL')"), {id});
    db.exec(QStringLiteral("INSERT INTO AGENT_RELATION (AGENT_ID) VALUES (?)"), {id});
    db.exec(QStringLiteral("INSERT INTO PARAM_AGENT_VAL (IDAGENT, IDPARAM, PARAMVALUE) VALUES (?, 1, 'x')"), {id});
    db.exec(QStringLiteral("INSERT INTO AGENTS_REQUESTS (AGENT_ID, ID_REQUEST) VALUES (?, 5)"), {id});
    db.exec(QStringLiteral("INSERT INTO tab_dop (pole1, pole3) VALUES (?, 'Письмо')"), {key});
    db.exec(QStringLiteral("INSERT INTO FILES_OTHE (IS_FILES, KOD_OBJ, NAME_FILES) VALUES ('9', ?, 'a.pdf')"),
            {QStringLiteral("___") + key});
    db.exec(QStringLiteral("INSERT INTO TASKS (USE_TASK, ID_DOC_TASK) VALUES ('Контрагент', ?)"), {id});
    const int task = db.scalar(QStringLiteral("SELECT MAX(KOD) FROM TASKS")).toInt();
    db.exec(QStringLiteral("INSERT INTO TASKS_ACCESS (TASK_ID, USER_ID) VALUES (?, 1)"), {task});
    db.exec(QStringLiteral("INSERT INTO ispoln (name_ispoln, AGENT_ID) VALUES (?, ?)"),
            {QStringLiteral("Сидоров %1").arg(id), id});
  }
  int rows(const QString& sql) const { return db.scalar(sql).toInt(); }
};

}  // namespace

class CounterpartyStoreTest : public QObject {
  Q_OBJECT
 private slots:
  void referencesAreCounted();
  void deletionTakesOnlyItsOwnRows();
};

void CounterpartyStoreTest::referencesAreCounted() {
  Fixture f;
  f.addWithChildren(13);
  f.addWithChildren(1);
  QVERIFY(!counterpartyReferences(f.db, 13).blocksDeletion());
  // Two party rows of one contract count as one contract; user 1's rows do not count for 13.
  f.db.exec(QStringLiteral("INSERT INTO Spisok_agent (AGENT_ID, DOG_ID) VALUES (13, 100), (13, 100), (1, 101)"));
  const CounterpartyReferences r = counterpartyReferences(f.db, 13);
  QCOMPARE(r.contracts, 1);
  QCOMPARE(r.documents, 1);
  QCOMPARE(r.files, 1);
  QCOMPARE(r.requests, 1);
  QCOMPARE(r.tasks, 1);
  QVERIFY(r.blocksDeletion());
  QCOMPARE(r.describe(), QStringLiteral("договоры: 1, документы: 1, файлы: 1, заявки: 1, задачи: 1"));
  QCOMPARE(CounterpartyReferences().describe(), QString());
}

void CounterpartyStoreTest::deletionTakesOnlyItsOwnRows() {
  Fixture f;
  f.addWithChildren(13);
  f.addWithChildren(1);  // "1" and "13" must never be confused
  const QList<qint64> files = deleteCounterpartyRows(f.session, 13);
  QCOMPARE(files.size(), 1);
  const QStringList tables = {QStringLiteral("BANK"),           QStringLiteral("Adress"),
                              QStringLiteral("Contact"),        QStringLiteral("AGENT_RELATION"),
                              QStringLiteral("PARAM_AGENT_VAL"), QStringLiteral("AGENTS_REQUESTS"),
                              QStringLiteral("tab_dop"),        QStringLiteral("FILES_OTHE"),
                              QStringLiteral("TASKS"),          QStringLiteral("TASKS_ACCESS"),
                              QStringLiteral("ContrAgent")};
  for (const QString& t : tables) QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t)), 1);
  QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM ContrAgent WHERE \"Код\" = 1")), 1);
  QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM FILES_OTHE WHERE KOD_OBJ = '___1'")), 1);
  // The person stays in the people directory, no longer tied to the deleted counterparty.
  QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM ispoln")), 2);
  QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM ispoln WHERE AGENT_ID = 13")), 0);
}

KV_TEST(CounterpartyStoreTest)
#include "test_counterpartystore.moc"
