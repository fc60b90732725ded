#include "testregistry.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "core/db/database.h"
#include "core/db/ddl.h"
#include "core/db/schema.h"
#include "core/db/sqldialect.h"
#include "core/db/upgrade.h"
#include "testdb.h"

using namespace kv::db;

namespace {

QSet<QString> lowerSet(const QStringList& l) {
  QSet<QString> s;
  for (const QString& x : l) s.insert(x.toLower());
  return s;
}

// Every declared table and column, as "table.column", lower-cased.
QSet<QString> declaredColumns(const Schema& s) {
  QSet<QString> out;
  for (const Table& t : s.tables)
    for (const Column& c : t.columns) out.insert((QString::fromUtf8(t.name) + "." + QString::fromUtf8(c.name)).toLower());
  return out;
}

QSet<QString> fileColumns(const Database& db) {
  QSet<QString> out;
  for (const QString& t : db.tables())
    for (const QString& c : db.columns(t)) out.insert((t + "." + c).toLower());
  return out;
}

// A small schema for the mechanism's own cases.
Schema tinySchema() {
  Schema s;
  SchemaPart p;
  p.tables.push_back({"REG", {{"REG1", ColType::Integer, 0, "0"}, {"REG5", ColType::Text, 255}}, {}, {}});
  p.tables.push_back({"USERS",
                      {{"Код", ColType::Counter}, {"NAME_US", ColType::Text, 255}, {"PRAVA", ColType::Text, 255},
                       {"IS_ARH", ColType::Bit}, {"nap1", ColType::Text, 10}},
                      {"Код"},
                      {{"IndexUSERS_NAME", {"NAME_US"}}}});
  p.tables.push_back({"Papki",
                      {{"Код", ColType::Counter}, {"name_papka", ColType::Text, 255}, {"parent", ColType::Integer}},
                      {"Код"},
                      {}});
  p.seeds.push_back({"Papki", {{"name_papka", "Все"}, {"parent", 0}}, {"name_papka"}});
  p.dataSteps.push_back({"пустые пункты", "UPDATE USERS SET nap1 = '0' WHERE nap1 IS NULL OR nap1 = ''", {"USERS.nap1"}});
  s.add(std::move(p));
  return s;
}

// Every text index holds exactly its table's rows, folded, and lists nothing as changed.
bool textIndexesInStep(const Database& db) {
  for (const TextIndex& i : mainSchema().textIndexes) {
    const QString index = quoteName(QString::fromUtf8(i.name)), table = quoteName(QString::fromUtf8(i.table)),
                  key = quoteName(QString::fromUtf8(i.key));
    QStringList same;
    for (const char* c : i.columns) same << QStringLiteral("x.%1 IS fold(t.%1)").arg(quoteName(QString::fromUtf8(c)));
    const int rows = db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
    if (db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(index)).toInt() != rows ||
        db.scalar(QStringLiteral("SELECT count(*) FROM %1 t JOIN %2 x ON x.rowid = t.%3 WHERE %4")
                      .arg(table, index, key, same.join(QStringLiteral(" AND "))))
                .toInt() != rows ||
        db.hasRows(QStringLiteral("SELECT 1 FROM %1").arg(quoteName(textIndexStaleTable(i)))))
      return false;
  }
  return true;
}

// The keys of `table` whose `column` holds `needle`, as the program's searches narrow them.
QList<int> foundKeys(const Database& db, const QString& table, const QString& key, const QString& column,
                     const QString& index, const QString& needle) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4 ORDER BY 1")
                            .arg(quoteName(key), quoteName(table), inTextIndex(index, quoteName(key)),
                                 containsBound(quoteName(column))),
                        {needle, needle});
  QList<int> out;
  while (q.next()) out << q.value(0).toInt();
  return out;
}

}  // namespace

class UpgradeTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }
  void declaredSchemaIsConsistent();
  void newFileHoldsExactlyTheDeclaredSchema();
  void shippedFileHoldsTheDefaultCurrency();
  void olderFileKeepsItsRowsAndGainsWhatIsMissing();
  void failureHalfWayChangesNothing();
  void busyFileIsReportedAndLeftAlone();
  void secondUpgradeChangesNothing();
  void emptyRegGetsItsRow();
  void versionStates_data();
  void versionStates();
  void relinkUsesOnlyUniqueCurrentContracts();
  void olderFileWithRowsInSeveralSubsystems();
  void compactionKeepsContentAndASafetyCopy();
  void textKeysMatchIntegerKeys();
  void plainSqliteWritesTheIndexedTables();
  void triggersOfAnOlderFileAreReplaced();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
};

void UpgradeTest::declaredSchemaIsConsistent() {
  const Schema& s = mainSchema();
  QSet<QString> tables;
  for (const Table& t : s.tables) {
    const QString name = QString::fromUtf8(t.name);
    QVERIFY2(!tables.contains(name.toLower()), qPrintable("table declared twice: " + name));
    tables.insert(name.toLower());
    QSet<QString> cols;
    for (const Column& c : t.columns) {
      const QString cn = QString::fromUtf8(c.name);
      QVERIFY2(!cols.contains(cn.toLower()), qPrintable("column declared twice: " + name + "." + cn));
      cols.insert(cn.toLower());
      if (c.type == ColType::Counter)
        QVERIFY2(t.primaryKey.size() == 1 && cn.compare(QString::fromUtf8(t.primaryKey.front()), Qt::CaseInsensitive) == 0,
                 qPrintable("a counter that is not the key: " + name + "." + cn));
    }
    for (const char* k : t.primaryKey)
      QVERIFY2(cols.contains(QString::fromUtf8(k).toLower()), qPrintable("key column missing: " + name));
    for (const Index& i : t.indexes)
      for (const char* c : i.columns)
        QVERIFY2(cols.contains(QString::fromUtf8(c).toLower()),
                 qPrintable("index on a missing column: " + name + "." + QString::fromUtf8(c)));
  }
  for (const Seed& seed : s.seeds)
    for (const auto& [col, v] : seed.values)
      QVERIFY2(s.hasColumn(QString::fromUtf8(seed.table), QString::fromUtf8(col)),
               qPrintable(QString("seed of a missing column: %1.%2").arg(seed.table, col)));
  for (const DataStep& d : s.dataSteps) {
    // The description goes into the Russian message of a failed upgrade.
    QVERIFY2(QString::fromUtf8(d.what).contains(QRegularExpression("[а-яА-ЯёЁ]")),
             qPrintable(QString("data step described in another language: ") + d.what));
    for (const char* n : d.needs) {
      const QString item = QString::fromUtf8(n);
      const auto dot = item.indexOf('.');
      QVERIFY2(dot < 0 ? s.find(item) != nullptr : s.hasColumn(item.left(dot), item.mid(dot + 1)),
               qPrintable("data step needs an undeclared name: " + item));
    }
  }
}

void UpgradeTest::newFileHoldsExactlyTheDeclaredSchema() {
  const QString path = kvtest::makeMainDatabase(*dir_);
  Database db;
  db.open(path);
  QCOMPARE(fileColumns(db), declaredColumns(mainSchema()));
  QCOMPARE(checkSchemaVersion(db).state, VersionState::Current);
  QCOMPARE(db.scalar("SELECT count(*) FROM REG").toInt(), 1);
  // Every declared index is there.
  const QSet<QString> idx = lowerSet(db.indexes());
  for (const Table& t : mainSchema().tables)
    for (const Index& i : t.indexes) QVERIFY(idx.contains(indexName(mainSchema(), t, i).toLower()));
}

void UpgradeTest::shippedFileHoldsTheDefaultCurrency() {
  const QString path = dir_->filePath("shipped.BKV");
  createShippedDatabase(path);
  Database db;
  db.open(path);
  QCOMPARE(fileColumns(db), declaredColumns(mainSchema()));
  // New contracts get «рубль»: the card's currency list offers it from the start.
  QCOMPARE(db.scalar("SELECT group_concat(name_valuta) FROM Valuta").toString(), QString("рубль"));
  QCOMPARE(upgradeSchema(db).seedsInserted, 0);
}

void UpgradeTest::olderFileKeepsItsRowsAndGainsWhatIsMissing() {
  const QString path = dir_->filePath("old.BKV");
  kvtest::execRaw(path, {"CREATE TABLE REG (REG1 INTEGER, REG5 TEXT)", "INSERT INTO REG VALUES (7, '33000000')",
                         "CREATE TABLE USERS (\"Код\" INTEGER PRIMARY KEY AUTOINCREMENT, NAME_US TEXT, PRAVA TEXT)",
                         "INSERT INTO USERS (NAME_US, PRAVA) VALUES ('Иванов', 'Согласователь')"});
  Database db;
  db.open(path);
  QCOMPARE(checkSchemaVersion(db).state, VersionState::Older);
  const UpgradeResult r = upgradeSchema(db, tinySchema());
  QCOMPARE(r.createdTables, QStringList({"Papki"}));
  QVERIFY(r.addedColumns.contains("USERS.IS_ARH"));
  QCOMPARE(db.scalar("SELECT REG1 FROM REG").toInt(), 7);
  QCOMPARE(db.scalar("SELECT REG5 FROM REG").toString(), QString(kSchemaVersion));
  // Rows kept, roles untouched, new BIT column defaults to 0, data step applied.
  QCOMPARE(db.scalar("SELECT PRAVA || '/' || IS_ARH || '/' || nap1 FROM USERS WHERE NAME_US='Иванов'").toString(),
           QString("Согласователь/0/0"));
  QCOMPARE(db.scalar("SELECT count(*) FROM Papki WHERE name_papka='Все'").toInt(), 1);
}

void UpgradeTest::failureHalfWayChangesNothing() {
  const QString path = dir_->filePath("old.BKV");
  kvtest::execRaw(path, {"CREATE TABLE REG (REG1 INTEGER, REG5 TEXT)", "INSERT INTO REG VALUES (1, '33000000')",
                         "CREATE TABLE USERS (\"Код\" INTEGER PRIMARY KEY AUTOINCREMENT, NAME_US TEXT)"});
  Schema broken = tinySchema();
  broken.dataSteps.push_back({"сломанный шаг", "UPDATE USERS SET NO_SUCH_COLUMN = 1", {}});
  Database db;
  db.open(path);
  try {
    upgradeSchema(db, broken);
    QFAIL("a failing step did not fail the upgrade");
  } catch (const DbError& e) {
    QVERIFY2(e.message().contains("сломанный шаг"), qPrintable(e.message()));
    QVERIFY(e.message().contains("Изменения отменены"));
  }
  QCOMPARE(lowerSet(db.tables()), QSet<QString>({"reg", "users"}));
  QCOMPARE(lowerSet(db.columns("USERS")), QSet<QString>({"код", "name_us"}));
  QCOMPARE(db.scalar("SELECT REG5 FROM REG").toString(), QString("33000000"));
}

// Another user writing at that moment: the upgrade says so and the file stays as it was.
void UpgradeTest::busyFileIsReportedAndLeftAlone() {
  const QString path = dir_->filePath("old.BKV");
  kvtest::execRaw(path, {"PRAGMA journal_mode=DELETE", "CREATE TABLE REG (REG1 INTEGER, REG5 TEXT)",
                         "INSERT INTO REG VALUES (1, '33000000')"});
  Database other;
  other.open(path);
  other.exec("BEGIN IMMEDIATE");
  Database db;
  db.open(path, {false, 100});
  try {
    upgradeSchema(db, tinySchema());
    QFAIL("upgraded a file another user was writing");
  } catch (const DbError& e) {
    QVERIFY2(e.message().contains("(начало обновления)"), qPrintable(e.message()));
    QVERIFY2(e.cause().contains("занята"), qPrintable(e.cause()));
  }
  other.exec("ROLLBACK");
  QCOMPARE(lowerSet(db.tables()), QSet<QString>({"reg"}));
  QCOMPARE(db.scalar("SELECT REG5 FROM REG").toString(), QString("33000000"));
}

void UpgradeTest::secondUpgradeChangesNothing() {
  const QString path = kvtest::makeMainDatabase(*dir_);
  Database db;
  db.open(path);
  QHash<QString, int> counts;
  for (const Seed& s : mainSchema().seeds)
    counts[QString::fromUtf8(s.table)] = db.scalar(QString("SELECT count(*) FROM %1").arg(quoteName(s.table))).toInt();
  const UpgradeResult r = upgradeSchema(db);
  QVERIFY(r.createdTables.isEmpty());
  QVERIFY(r.addedColumns.isEmpty());
  QCOMPARE(r.indexesCreated, 0);
  QCOMPARE(r.seedsInserted, 0);
  for (auto it = counts.begin(); it != counts.end(); ++it)
    QCOMPARE(db.scalar(QString("SELECT count(*) FROM %1").arg(quoteName(it.key()))).toInt(), it.value());
  QCOMPARE(db.scalar("SELECT count(*) FROM REG").toInt(), 1);
}

void UpgradeTest::emptyRegGetsItsRow() {
  const QString path = dir_->filePath("old.BKV");
  kvtest::execRaw(path, {"CREATE TABLE REG (REG1 INTEGER, REG5 TEXT)"});
  Database db;
  db.open(path);
  upgradeSchema(db, tinySchema());
  QCOMPARE(db.scalar("SELECT count(*) FROM REG").toInt(), 1);
  QCOMPARE(checkSchemaVersion(db).state, VersionState::Current);
}

void UpgradeTest::versionStates_data() {
  QTest::addColumn<QStringList>("fixture");
  QTest::addColumn<int>("state");
  QTest::newRow("current") << QStringList{"CREATE TABLE REG (REG5 TEXT)",
                                                      QStringLiteral("INSERT INTO REG VALUES ('%1')").arg(QLatin1String(kSchemaVersion))}
                           << int(VersionState::Current);
  QTest::newRow("older") << QStringList{"CREATE TABLE REG (REG5 TEXT)", "INSERT INTO REG VALUES ('34000300')"}
                         << int(VersionState::Older);
  QTest::newRow("empty reg") << QStringList{"CREATE TABLE REG (REG5 TEXT)"} << int(VersionState::Older);
  QTest::newRow("newer") << QStringList{"CREATE TABLE REG (REG5 TEXT)", "INSERT INTO REG VALUES ('35000000')"}
                         << int(VersionState::Newer);
  QTest::newRow("no REG") << QStringList{"CREATE TABLE other (x)"} << int(VersionState::NoVersionTable);
  QTest::newRow("REG without REG5") << QStringList{"CREATE TABLE REG (REG1 INTEGER)"} << int(VersionState::Older);
}

void UpgradeTest::versionStates() {
  QFETCH(QStringList, fixture);
  QFETCH(int, state);
  const QString path = dir_->filePath("v.BKV");
  kvtest::execRaw(path, fixture);
  Database db;
  db.open(path);
  QCOMPARE(int(checkSchemaVersion(db).state), state);
}

void UpgradeTest::relinkUsesOnlyUniqueCurrentContracts() {
  const QString path = kvtest::makeMainDatabase(*dir_);
  Database db;
  db.open(path);
  if (!mainSchema().hasColumn("Dogovor", "ORIGIN_ID") || !mainSchema().hasColumn("Files", "Doc_n_f"))
    QSKIP("contract tables are not declared yet");
  db.exec("INSERT INTO Dogovor (\"Код\", Noner_doc) VALUES (1, 'Д-1'), (2, 'Д-2'), (3, 'Д-2'), (4, 'Д-3')");
  db.exec("UPDATE Dogovor SET ORIGIN_ID = 4 WHERE \"Код\" = 4");  // a snapshot copy
  db.exec("INSERT INTO Dogovor (\"Код\", Noner_doc) VALUES (5, 'Д-3')");
  db.exec("INSERT INTO Dogovor (\"Код\", Noner_doc, ORIGIN_ID) VALUES (6, 'Д-4', 0)");  // current too
  db.exec("INSERT INTO Files (Doc_n_f) VALUES ('Д-1'), ('Д-2'), ('Д-3'), ('Д-4'), ('нет такого')");
  const RelinkResult r = RelinkContractChildren(db);
  QCOMPARE(db.scalar("SELECT DOG_ID FROM Files WHERE Doc_n_f='Д-1'").toInt(), 1);
  QVERIFY(db.scalar("SELECT DOG_ID FROM Files WHERE Doc_n_f='Д-2'").isNull());  // two contracts share it
  QCOMPARE(db.scalar("SELECT DOG_ID FROM Files WHERE Doc_n_f='Д-3'").toInt(), 5);  // the copy is not used
  QCOMPARE(db.scalar("SELECT DOG_ID FROM Files WHERE Doc_n_f='Д-4'").toInt(), 6);
  QVERIFY(db.scalar("SELECT DOG_ID FROM Files WHERE Doc_n_f='нет такого'").isNull());
  QVERIFY(r.linked >= 3);
  QVERIFY2(r.notLinked.join("\n").contains("Files: 2"), qPrintable(r.notLinked.join("\n")));
}

// An older file that has only some shipped tables with a few of their columns, and rows in them.
void UpgradeTest::olderFileWithRowsInSeveralSubsystems() {
  const QString path = dir_->filePath("old.BKV");
  kvtest::execRaw(path, {
      "CREATE TABLE REG (REG1 INTEGER, REG2 INTEGER, REG3 INTEGER, REG5 TEXT)",
      "INSERT INTO REG VALUES (12, 4, 30, '33000000')",
      "CREATE TABLE USERS (\"Код\" INTEGER PRIMARY KEY AUTOINCREMENT, NAME_US TEXT, PRAVA TEXT)",
      "INSERT INTO USERS (NAME_US, PRAVA) VALUES ('Петрова', 'Гость')",
      "CREATE TABLE Papki (\"Код\" INTEGER PRIMARY KEY AUTOINCREMENT, name_papka TEXT)",
      "INSERT INTO Papki (name_papka) VALUES ('Поставки')",
      "CREATE TABLE Dogovor (\"Код\" INTEGER PRIMARY KEY AUTOINCREMENT, Noner_doc TEXT, Summa TEXT, Papka TEXT)",
      "INSERT INTO Dogovor (Noner_doc, Summa, Papka) VALUES ('15/26', '1 200,50', 'Поставки'), ('16/26', '', 'Все')",
      "CREATE TABLE ContrAgent (\"Код\" INTEGER PRIMARY KEY AUTOINCREMENT, Name_agent TEXT)",
      "INSERT INTO ContrAgent (Name_agent) VALUES ('ООО «Ромашка»')",
      "CREATE TABLE Spisok_agent (\"Код\" INTEGER PRIMARY KEY AUTOINCREMENT, Kod_doc TEXT)",
      "INSERT INTO Spisok_agent (Kod_doc) VALUES ('15/26')",
      "CREATE TABLE Grafic_Plat (\"Код\" INTEGER PRIMARY KEY AUTOINCREMENT, Doc_p_nom TEXT, Summa_graf TEXT)",
      "INSERT INTO Grafic_Plat (Doc_p_nom, Summa_graf) VALUES ('16/26', NULL)",
      "CREATE TABLE Plateg (\"Код\" INTEGER PRIMARY KEY AUTOINCREMENT, Kod_doc_p TEXT)",
      "INSERT INTO Plateg (Kod_doc_p) VALUES ('15/26')",
  });
  Database db;
  db.open(path);
  upgradeSchema(db);
  RelinkContractChildren(db);
  QCOMPARE(fileColumns(db), declaredColumns(mainSchema()));
  QCOMPARE(checkSchemaVersion(db).state, VersionState::Current);
  QCOMPARE(db.scalar("SELECT REG1 || '/' || REG2 || '/' || REG3 FROM REG").toString(), QString("12/4/30"));
  QCOMPARE(db.scalar("SELECT PRAVA FROM USERS").toString(), QString("Гость"));
  QCOMPARE(db.scalar("SELECT Name_agent FROM ContrAgent").toString(), QString("ООО «Ромашка»"));
  // Amounts kept as typed; empty ones made "0".
  QCOMPARE(db.scalar("SELECT Summa FROM Dogovor WHERE Noner_doc='15/26'").toString(), QString("1 200,50"));
  QCOMPARE(db.scalar("SELECT Summa FROM Dogovor WHERE Noner_doc='16/26'").toString(), QString("0"));
  QCOMPARE(db.scalar("SELECT Summa_graf FROM Grafic_Plat").toString(), QString("0"));
  // Contracts point to their folder by key, the seeded "Все" included; children to their contract.
  QCOMPARE(db.scalar("SELECT p.name_papka FROM Dogovor d JOIN Papki p ON p.\"Код\" = d.PAPK_ID "
                     "WHERE d.Noner_doc='15/26'").toString(), QString("Поставки"));
  QCOMPARE(db.scalar("SELECT p.name_papka FROM Dogovor d JOIN Papki p ON p.\"Код\" = d.PAPK_ID "
                     "WHERE d.Noner_doc='16/26'").toString(), QString("Все"));
  const int first = db.scalar("SELECT \"Код\" FROM Dogovor WHERE Noner_doc='15/26'").toInt();
  QCOMPARE(db.scalar("SELECT DOG_ID FROM Spisok_agent").toInt(), first);
  QCOMPARE(db.scalar("SELECT DOG_ID FROM Plateg").toInt(), first);
  QCOMPARE(db.scalar("SELECT TYPE_ID FROM Plateg").toInt(), 2);
  QCOMPARE(db.scalar("SELECT count(*) FROM Papki WHERE name_papka IN ('Все', 'Удалённые')").toInt(), 2);
}

void UpgradeTest::compactionKeepsContentAndASafetyCopy() {
  const QString path = dir_->filePath("c.BKV");
  kvtest::execRaw(path, {"PRAGMA journal_mode=DELETE", "CREATE TABLE t(x TEXT)",
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
                         "INSERT INTO t SELECT hex(randomblob(200)) FROM n",
                         "DELETE FROM t WHERE rowid > 100"});
  const qint64 before = QFileInfo(path).size();
  const QString safety = compactDatabase(path);
  QVERIFY(QFileInfo::exists(safety));
  QVERIFY(QFileInfo(path).size() < before);
  Database db;
  db.open(path);
  QCOMPARE(db.scalar("SELECT count(*) FROM t").toInt(), 100);
  QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QString("ok"));
}

void UpgradeTest::textKeysMatchIntegerKeys() {
  const QString path = kvtest::makeMainDatabase(*dir_);
  Database db;
  db.open(path);
  db.exec("INSERT INTO Dogovor (\"Код\", Noner_doc) VALUES (7, 'Д-7')");
  db.exec("INSERT INTO JOB_TASK (ID_dogovor) VALUES ('7'), (' 7'), ('07'), ('8')");
  const QString sql = "SELECT count(*) FROM JOB_TASK j JOIN Dogovor d ON " +
                      textKeyEquals("j.ID_dogovor", "d.\"Код\"");
  QCOMPARE(db.scalar(sql).toInt(), 3);
  QCOMPARE(db.scalar("SELECT count(*) FROM JOB_TASK WHERE " + textKeyEquals("ID_dogovor", "?"), {7}).toInt(), 3);
}

void UpgradeTest::plainSqliteWritesTheIndexedTables() {
  const QString path = kvtest::makeMainDatabase(*dir_);
  // As the sqlite3 program would: none of the program's functions exist on that connection.
  kvtest::execRaw(path, {
                            "INSERT INTO Dogovor (\"Код\", Noner_doc) VALUES (1, 'Д-7 Поставка'), (2, 'Д-8 Аренда')",
                            "UPDATE Dogovor SET Noner_doc = 'Д-8 СУБАРЕНДА' WHERE \"Код\" = 2",
                            "INSERT INTO ContrAgent (\"Код\", name_agent, NAME_SHORT) VALUES "
                            "(1, 'ООО «Ромашка»', 'Ромашка'), (2, 'Берёза', NULL)",
                            "DELETE FROM ContrAgent WHERE \"Код\" = 2",
                            "INSERT INTO Spisok_agent (\"Код\", Name_ag) VALUES (1, 'ООО «Ромашка»')",
                            "INSERT INTO Files (\"Код\", TEXT_DATA) VALUES (1, 'Акт сверки взаиморасчётов')",
                            "INSERT INTO FILES_OTHE (KOD, TEXT_DATA) VALUES (1, 'Протокол разногласий')",
                        });
  Database db;
  db.open(path);
  // Searches find the rows before the program folded them, and only those that match.
  const auto contracts = [&](const QString& needle) {
    return foundKeys(db, "Dogovor", "Код", "Noner_doc", "Dogovor_find", needle);
  };
  QCOMPARE(contracts("СУБАРЕНД"), QList<int>{2});
  QCOMPARE(contracts("поставк"), QList<int>{1});
  QVERIFY(!textIndexesInStep(db));
  QVERIFY(schemaIsComplete(db));

  db.refreshTextIndexes();
  QVERIFY(textIndexesInStep(db));
  QCOMPARE(contracts("субаренд"), QList<int>{2});
  QCOMPARE(contracts("д-8 аренда"), QList<int>{});
  QCOMPARE(foundKeys(db, "ContrAgent", "Код", "name_agent", "ContrAgent_find", "берёз"), QList<int>{});
  QCOMPARE(foundKeys(db, "Files", "Код", "TEXT_DATA", "Files_text", "взаиморасчёт"), QList<int>{1});

  // The program's own writes keep them in step too, with or without a transaction.
  db.exec("UPDATE Spisok_agent SET Name_ag = 'АО «Клевер»' WHERE \"Код\" = 1");
  QCOMPARE(foundKeys(db, "Spisok_agent", "Код", "Name_ag", "Spisok_agent_find", "клевер"), QList<int>{1});
  {
    Transaction t(db);
    db.exec("DELETE FROM FILES_OTHE");
    t.commit();
  }
  QVERIFY(textIndexesInStep(db));
}

void UpgradeTest::triggersOfAnOlderFileAreReplaced() {
  const QString path = kvtest::makeMainDatabase(*dir_);
  // A file of the version before: the triggers folded the text themselves, no lists of changes.
  QStringList older;
  for (const TextIndex& i : mainSchema().textIndexes) {
    for (const QString& t : textIndexTriggerNames(i)) older << QStringLiteral("DROP TRIGGER %1").arg(quoteName(t));
    older << QStringLiteral("DROP TABLE %1").arg(quoteName(textIndexStaleTable(i)));
  }
  older << "CREATE TRIGGER ContrAgent_find_insert AFTER INSERT ON ContrAgent BEGIN "
           "INSERT INTO ContrAgent_find (rowid, name_agent, NAME_SHORT) "
           "VALUES (new.\"Код\", fold(new.name_agent), fold(new.NAME_SHORT)); END";
  kvtest::execRaw(path, older);
  {
    Database db;
    db.open(path);
    db.exec("INSERT INTO ContrAgent (\"Код\", name_agent) VALUES (1, 'ООО «Ромашка»')");
    QVERIFY(!schemaIsComplete(db));
    upgradeSchema(db);
    QVERIFY(schemaIsComplete(db));
    QVERIFY(textIndexesInStep(db));
  }
  kvtest::execRaw(path, {"INSERT INTO ContrAgent (\"Код\", name_agent) VALUES (2, 'ООО «Ромашка-2»')",
                         "INSERT INTO Dogovor (\"Код\", Noner_doc) VALUES (1, 'Д-1')"});
  Database db;
  db.open(path);
  QCOMPARE(foundKeys(db, "ContrAgent", "Код", "name_agent", "ContrAgent_find", "ромашк"), (QList<int>{1, 2}));
  db.refreshTextIndexes();
  QVERIFY(textIndexesInStep(db));
}

KV_TEST(UpgradeTest)
#include "test_upgrade.moc"
