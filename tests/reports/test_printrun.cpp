#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTest>

#include "core/db/database.h"
#include "core/db/heapbudget.h"
#include "core/refusal.h"
#include "sessionfixture.h"
#include "templates/report/datasetquery.h"
#include "templates/report/formrun.h"
#include "testregistry.h"

using namespace kv::report;

// The stored SQL of print forms on a connection for reading only.
class PrintRunTest : public QObject {
  Q_OBJECT
 private slots:
  void readingOnly_data();
  void readingOnly();
  void limits();
  void secrets_data();
  void secrets();
  void memory();
  void parameters_data();
  void parameters();
  void macros_data();
  void macros();
  void userParamSets();
};

namespace {

QByteArray fileHash(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

struct ReadingDb : kvtest::SessionDb {
  kv::db::Database reading;
  ReadingDb() {
    exec("INSERT INTO Dogovor (\"Код\", Noner_doc) VALUES (7, 'Д-7')");
    exec("INSERT INTO DopParam (ID, Name, TypeParam) VALUES (5, 'Срок = дни', 'TEXT'), (9, 'Объект\nстроки', 'TEXT')");
    exec("INSERT INTO DopParamVal (DOG_ID, dopparam_id, dopparam_val) VALUES (7, 5, '30'), (7, 9, 'Склад')");
    exec("INSERT INTO ContrAgent (\"Код\", name_agent) VALUES (3, 'ООО Ромашка')");
    exec("INSERT INTO PARAM_AGENT (ID, NAMEPARAM) VALUES (2, 'Код 1С')");
    exec("INSERT INTO PARAM_AGENT_VAL (IDPARAM, IDAGENT, PARAMVALUE) VALUES (2, 3, '00042')");
    exec("INSERT INTO Tenders (ID, Name_tender) VALUES (4, 'Тендер')");
    exec("INSERT INTO PARAM_TENDER (ID, NAMEPARAM) VALUES (6, 'Площадка')");
    exec("INSERT INTO PARAM_TENDER_VAL (IDPARAM, IDTENDER, PARAMVALUE) VALUES (6, 4, 'ЕИС')");
    reading.open(path, {true, 10000, true});
  }
  DataSet run(const QString& sql, QueryParams p = {7, 0}, RunLimits limits = {}) {
    return runDataSetQuery(reading, "Форма", {"Набор", sql, {}}, p, limits);
  }
};

QString refusalOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const kv::Refusal& e) {
    return e.message();
  }
  return {};
}

}  // namespace

void PrintRunTest::readingOnly_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("message");
  const QString reads = "запрос не только читает данные";
  QTest::newRow("update") << "UPDATE Dogovor SET Noner_doc = 'x'" << reads;
  QTest::newRow("delete") << "DELETE FROM Dogovor" << reads;
  QTest::newRow("insert select") << "INSERT INTO Jurnal (TYPE_ADD) SELECT Noner_doc FROM Dogovor" << reads;
  QTest::newRow("attach") << "ATTACH DATABASE '/tmp/x.db' AS x" << reads;
  QTest::newRow("pragma") << "PRAGMA journal_mode=DELETE" << reads;
  QTest::newRow("pragma read") << "PRAGMA table_info(Dogovor)" << reads;
  QTest::newRow("create temp") << "CREATE TEMP TABLE t (a)" << reads;
  QTest::newRow("drop") << "DROP TABLE Jurnal" << reads;
  QTest::newRow("transaction") << "BEGIN" << reads;
  QTest::newRow("savepoint") << "SAVEPOINT a" << reads;
  QTest::newRow("two statements") << "SELECT 1; DELETE FROM Dogovor" << "больше одного запроса";
  QTest::newRow("two selects") << "SELECT 1; SELECT 2" << "больше одного запроса";
  QTest::newRow("syntax") << "SELEC 1" << "ошибка в запросе";
  QTest::newRow("no such table") << "SELECT * FROM Nowhere" << "no such table";
}

void PrintRunTest::readingOnly() {
  QFETCH(QString, sql);
  QFETCH(QString, message);
  ReadingDb f;
  const QByteArray before = fileHash(f.path);
  const QString error = refusalOf([&] { f.run(sql); });
  QVERIFY2(error.startsWith("Печатная форма «Форма», набор данных «Набор»: "), qPrintable(error));
  QVERIFY2(error.contains(message), qPrintable(error));
  QCOMPARE(fileHash(f.path), before);
  // Reads, functions and recursive queries pass; a trailing ";" and comments are not a statement.
  const DataSet ok = f.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
                           "SELECT i, UPPER('д') AS U, (SELECT Noner_doc FROM Dogovor WHERE \"Код\" = :param1) AS N FROM n; -- конец\n");
  QCOMPARE(int(ok.rows.size()), 5);
  QCOMPARE(ok.columns, (QStringList{"i", "U", "N"}));
  QCOMPARE(ok.rows[4], (QVariantList{5, "Д", "Д-7"}));
}

void PrintRunTest::limits() {
  ReadingDb f;
  QElapsedTimer t;
  t.start();
  const QString runaway = refusalOf([&] {
    f.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n", {}, {1000, 100000});
  });
  QVERIFY2(runaway.contains("выполнялся дольше 1 с и остановлен"), qPrintable(runaway));
  QVERIFY(t.elapsed() < 5000);
  const QString many = refusalOf([&] {
    f.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) SELECT i FROM n", {}, {30000, 100});
  });
  QVERIFY2(many.contains("вернул больше 100 строк"), qPrintable(many));
  std::atomic_bool stop{true};
  const QString stopped = refusalOf([&] { runDataSetQuery(f.reading, "Форма", {"Набор", "SELECT 1", {}}, {}, {}, &stop); });
  QVERIFY(stopped.contains("прервано"));
}

void PrintRunTest::secrets_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<bool>("refused");
  QTest::newRow("hashes and mail passwords") << "SELECT NAME_US, PAROL_US, PASS FROM USERS" << true;
  QTest::newRow("every column") << "SELECT * FROM USERS" << true;
  QTest::newRow("inside a function") << "SELECT length(PASS) FROM USERS" << true;
  QTest::newRow("in a condition") << "SELECT NAME_US FROM USERS WHERE substr(PAROL_US, 1, 1) = '$'" << true;
  QTest::newRow("through a view") << "SELECT * FROM kv_users" << true;
  QTest::newRow("names and roles") << "SELECT NAME_US, PRAVA FROM USERS" << false;
}

void PrintRunTest::secrets() {
  QFETCH(QString, sql);
  QFETCH(bool, refused);
  ReadingDb f;
  f.exec("INSERT INTO USERS (NAME_US, PAROL_US, PRAVA, PASS) VALUES ('Иванов', '$argon2id$v=19$секрет', 'Пользователь', 'kv1:тайна')");
  f.exec("CREATE VIEW kv_users AS SELECT NAME_US, PAROL_US FROM USERS");
  f.reading.close();
  f.reading.open(f.path, {true, 10000, true});
  const QString error = refusalOf([&] { f.run(sql); });
  if (!refused) {
    QVERIFY2(error.isEmpty(), qPrintable(error));
    return;
  }
  QVERIFY2(error.startsWith("Печатная форма «Форма», набор данных «Набор»: запрос читает пароли"), qPrintable(error));
  // The program's own connection still reads them.
  QCOMPARE(f.value("SELECT PASS FROM USERS WHERE NAME_US = 'Иванов'").toString(), QString("kv1:тайна"));
}

void PrintRunTest::memory() {
  QVERIFY(kv::db::HeapBudget::counting());
  ReadingDb f;
  QElapsedTimer t;
  t.start();
  // One huge value: refused at once, far inside the time limit.
  const QString huge = refusalOf([&] { f.run("SELECT randomblob(900000000)"); });
  QVERIFY2(huge.contains("дал значение длиннее 64\u00a0МБ и остановлен"), qPrintable(huge));
  QVERIFY(t.elapsed() < 3000);
  // Rows that each keep a large value: stopped at the budget, not at the row cap.
  RunLimits small;
  small.memoryBytes = 32 << 20;
  const QString rows = refusalOf([&] {
    f.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) SELECT i, zeroblob(1000000) FROM n",
          {}, small);
  });
  QVERIFY2(rows.contains("занял больше 32\u00a0МБ памяти и остановлен"), qPrintable(rows));
  // The engine's own memory: a value grown inside one aggregate, under the length bound.
  small.valueBytes = 1 << 30;
  const QString grown = refusalOf([&] {
    f.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
          "SELECT length(group_concat(hex(zeroblob(5000)))) FROM n",
          {}, small);
  });
  QVERIFY2(grown.contains("занял больше 32\u00a0МБ памяти и остановлен"), qPrintable(grown));
  QVERIFY(t.elapsed() < 10000);
  // The connection goes on: a form's next query runs.
  QCOMPARE(f.run("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = :param1").rows.front().front().toString(), QString("Д-7"));
}

void PrintRunTest::parameters_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QVariant>("value");
  QTest::addColumn<QString>("refusal");
  // Each id is bound only where the statement names it, and the query runs once.
  QTest::newRow("both") << "SELECT :param1 + :param2" << QVariant(7 + 14) << "";
  QTest::newRow("first only") << "SELECT Noner_doc FROM Dogovor WHERE \"Код\" = :param1" << QVariant("Д-7") << "";
  QTest::newRow("second only") << "SELECT @param2" << QVariant(14) << "";
  QTest::newRow("none") << "SELECT count(*) FROM Dogovor" << QVariant(1) << "";
  QTest::newRow("another name") << "SELECT :id" << QVariant() << "в запросе параметр «:id»";
  QTest::newRow("unnamed") << "SELECT ?" << QVariant() << "в запросе параметр «?»";
}

void PrintRunTest::parameters() {
  QFETCH(QString, sql);
  QFETCH(QVariant, value);
  QFETCH(QString, refusal);
  ReadingDb f;
  if (!refusal.isEmpty()) {
    QVERIFY(refusalOf([&] { f.run(sql, {7, 14}); }).contains(refusal));
    return;
  }
  const DataSet s = f.run(sql, {7, 14});
  QCOMPARE(s.rows.front().front(), value);
}

void PrintRunTest::macros_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("aliasText");
  QTest::addColumn<QStringList>("columns");
  QTest::addColumn<QVariantList>("row");
  const QString own = "X=Своё";
  QTest::newRow("contract") << "SELECT [DOGOVORPARAM] FROM Dogovor WHERE \"Код\" = :param1" << own
                            << QStringList{"Код", "val_5", "val_9"} << QVariantList{7, "30", "Склад"};
  QTest::newRow("counterparty") << "SELECT [AGENTPARAM] FROM ContrAgent WHERE ContrAgent.\"Код\" = 3" << own
                                << QStringList{"Код", "val_2"} << QVariantList{3, "00042"};
  // Found as written in capitals; both in one query: only the contract's is expanded.
  QTest::newRow("lower case") << "SELECT '[dogovorparam]' AS M" << own << QStringList{"M"} << QVariantList{"[dogovorparam]"};
  QTest::newRow("both") << "SELECT [DOGOVORPARAM], '[AGENTPARAM]' AS A FROM Dogovor" << own
                        << QStringList{"Код", "val_5", "val_9", "A"} << QVariantList{7, "30", "Склад", "[AGENTPARAM]"};
}

void PrintRunTest::macros() {
  QFETCH(QString, sql);
  QFETCH(QString, aliasText);
  QFETCH(QStringList, columns);
  QFETCH(QVariantList, row);
  ReadingDb f;
  const DataSetQuery q = expandMacros(f.reading, {"Набор", sql, parseAliasLines(aliasText)});
  const DataSet s = runDataSetQuery(f.reading, "Форма", q, {7, 0});
  QCOMPARE(s.columns, columns);
  QCOMPARE(s.rows.front(), row);
  if (!sql.contains("[DOGOVORPARAM]") && !sql.contains("[AGENTPARAM]")) {
    QCOMPARE(s.aliases, parseAliasLines(aliasText));
  } else if (sql.contains("[DOGOVORPARAM]")) {
    // The parameters' own lines replace the query's, their names whole ("=" and line breaks too).
    QCOMPARE(s.aliases, (AliasList{{"val_5", "Срок = дни"}, {"val_9", "Объект\nстроки"}}));
    QCOMPARE(s.columnOf({"Набор", "Объект\nстроки", {}}), 2);
  } else {
    QCOMPARE(s.aliases, (AliasList{{"val_2", "Код 1С"}}));
  }
}

void PrintRunTest::userParamSets() {
  ReadingDb f;
  FormRunInput in;
  in.formName = "Форма";
  in.queries = {{"Договор", "SELECT Noner_doc FROM Dogovor WHERE \"Код\" = :param1", {}}, {"Пусто", "  ", {}}};
  in.params = {7, 0};
  in.agentId = 3;
  DataSets sets = queryDataSets(f.reading, in);
  QCOMPARE(int(sets.size()), 2);
  QCOMPARE(sets[1].name, kCounterpartyParamsSet);
  QCOMPARE(sets[1].rows.front(), (QVariantList{3, "00042"}));
  // A tender's parameters replace the counterparty's.
  in.tenderId = 4;
  sets = queryDataSets(f.reading, in);
  QCOMPARE(int(sets.size()), 2);
  QCOMPARE(sets[1].name, kTenderParamsSet);
  QCOMPARE(sets[1].rows.front(), (QVariantList{4, "ЕИС"}));
  QCOMPARE(sets[1].aliases, (AliasList{{"val_6", "Площадка"}}));
  // A form with no contract parameters: "Код" alone and no aliases.
  f.reading.close();
  kvtest::execRaw(f.path, {"DELETE FROM DopParam"});
  f.reading.open(f.path, {true, 10000, true});
  const DataSet bare = runDataSetQuery(f.reading, "Форма", expandMacros(f.reading, {"Д", "SELECT [DOGOVORPARAM] FROM Dogovor", {}}), {});
  QCOMPARE(bare.columns, QStringList{"Код"});
  QVERIFY(bare.aliases.isEmpty());
  // A broken template ends the run with its message.
  in.templateBytes = "{";
  QVERIFY(refusalOf([&] { runForm(f.reading, in); }).startsWith("Печатная форма «Форма»: Шаблон печатной формы не прочитан"));
}

KV_TEST(PrintRunTest)
#include "test_printrun.moc"
