// The search by a part of a counterparty's name through its text index: the same rows as the
// Unicode-aware LIKE over the names, whichever way the names were written, and the index kept in
// step by every write in the writer's own transaction, built by the upgrade for older files.
#include <algorithm>

#include <QSqlQuery>
#include <QTest>

#include "core/db/ddl.h"
#include "core/db/schema.h"
#include "core/db/upgrade.h"
#include "core/shapes/cardsave.h"
#include "core/shapes/search.h"
#include "counterparties/bulkcreate.h"
#include "counterparties/counterpartylist.h"
#include "counterparties/lookup/requisitesstore.h"
#include "listfixture.h"
#include "testregistry.h"

using namespace kv::counterparties;

namespace {

using Keys = QList<qint64>;

// The list's rows a name search finds, as the search panel asks for them.
Keys searched(const kvtest::ListFixture& f, const QString& needle, QString* sql = nullptr) {
  CounterpartySearch s;
  s.name = needle;
  const SqlPiece cond = searchCondition(s);
  if (sql) *sql = cond.sql;
  QSqlQuery q = f.db.exec(QStringLiteral("SELECT q.\"Код\" FROM (%1) AS q WHERE %2 ORDER BY q.\"Код\"")
                              .arg(counterpartyListSql(agentParamDefinitions(f.db)), cond.sql),
                          cond.binds);
  Keys out;
  while (q.next()) out << q.value(0).toLongLong();
  return out;
}

// The same search as LIKE alone gives it, the index left aside.
Keys byLike(const kvtest::ListFixture& f, const QString& needle) {
  const QString p = kv::shapes::containsPattern(needle);
  QSqlQuery q = f.db.exec(QStringLiteral("SELECT \"Код\" FROM ContrAgent WHERE name_agent LIKE ? ESCAPE '\\' "
                                         "OR NAME_SHORT LIKE ? ESCAPE '\\' ORDER BY \"Код\""),
                          {p, p});
  Keys out;
  while (q.next()) out << q.value(0).toLongLong();
  return out;
}

// Every row of the index is its counterparty's names folded, and every counterparty has one.
bool indexInStep(const kvtest::ListFixture& f) {
  return f.count(QStringLiteral("SELECT count(*) FROM ContrAgent")) ==
             f.count(QStringLiteral("SELECT count(*) FROM ContrAgent_find")) &&
         f.count(QStringLiteral("SELECT count(*) FROM ContrAgent c JOIN ContrAgent_find i ON i.rowid = c.\"Код\" "
                                "WHERE i.name_agent IS fold(c.name_agent) AND i.NAME_SHORT IS fold(c.NAME_SHORT)")) ==
             f.count(QStringLiteral("SELECT count(*) FROM ContrAgent"));
}

const QStringList kNames = {
    QStringLiteral("ООО «Ромашка»"), QStringLiteral("РОМАШКА-ТРЕЙД"), QStringLiteral("ромашковое поле"),
    QStringLiteral("Берёза"), QStringLiteral("БЕРЕЗКА"), QStringLiteral("ИП Ёлкин"), QStringLiteral("100% Качество"),
    QStringLiteral("a_b Групп"), QStringLiteral("Кавычки \"Рога\" и копыта"), QStringLiteral("O'Brien Ltd"),
    // A rarer form of «в», which LIKE folds to it, and a capital sigma.
    QString(QChar(0x1C80)) + QStringLiteral("ера"), QStringLiteral("ΟΔΟΣ"), QStringLiteral("Слеш\\Обратный")};

}  // namespace

class CounterpartyNameSearchTest : public QObject {
  Q_OBJECT
 private slots:
  void sameRowsAsLike_data();
  void sameRowsAsLike();
  void indexFollowsEveryWrite();
  void upgradeBuildsTheIndex();
};

void CounterpartyNameSearchTest::sameRowsAsLike_data() {
  QTest::addColumn<QString>("needle");
  QTest::addColumn<int>("found");
  QTest::newRow("lower case") << "ромашка" << 2;
  QTest::newRow("upper case, part of a word") << "РОМАШ" << 3;
  QTest::newRow("е is not ё") << "берез" << 1;
  QTest::newRow("ё") << "берёз" << 1;
  QTest::newRow("capital Ё") << "ЁЛК" << 1;
  QTest::newRow("е for Ё") << "елк" << 0;
  QTest::newRow("guillemet") << "«ром" << 1;
  QTest::newRow("percent") << "100%" << 1;
  QTest::newRow("percent alone") << "%" << 1;
  QTest::newRow("underscore") << "a_b" << 1;
  QTest::newRow("quotes") << "\"рога\"" << 1;
  QTest::newRow("apostrophe") << "o'b" << 1;
  QTest::newRow("backslash") << "ш\\о" << 1;
  QTest::newRow("blanks inside") << "и к" << 1;
  QTest::newRow("a rarer letter form") << "вер" << 1;
  QTest::newRow("final sigma") << "οδος" << 1;
  QTest::newRow("two letters") << "ом" << 3;
  QTest::newRow("nothing") << "нет такого" << 0;
}

void CounterpartyNameSearchTest::sameRowsAsLike() {
  QFETCH(QString, needle);
  QFETCH(int, found);
  kvtest::ListFixture f;
  for (const QString& n : kNames) f.agent(n, {{"NAME_SHORT", n.left(4)}});
  QString sql;
  const Keys keys = searched(f, needle, &sql);
  QCOMPARE(keys, byLike(f, needle));
  QCOMPARE(keys.size(), found);
  // Three letters or more are looked up in the index.
  QCOMPARE(sql.contains(QStringLiteral("MATCH")), needle.size() >= 3);
}

void CounterpartyNameSearchTest::indexFollowsEveryWrite() {
  kvtest::ListFixture f;
  // "Добавить" and the card's save.
  const qint64 added = createCounterparty(f.session, 0);
  kv::shapes::CardWrite card{QStringLiteral("ContrAgent"), QStringLiteral("Код"), added, {}, {}, {}, {}, {}};
  card.changes = {{QStringLiteral("name_agent"), QStringLiteral("Наименование"), QVariant(),
                   QStringLiteral("Ромашка Север"), false, {}, {}}};
  QVERIFY(kv::shapes::writeCard(f.session, card));
  QCOMPARE(searched(f, QStringLiteral("ромашка с")), Keys{added});
  card.changes = {{QStringLiteral("name_agent"), QStringLiteral("Наименование"), QStringLiteral("Ромашка Север"),
                   QStringLiteral("Лютик Юг"), false, {}, {}}};
  QVERIFY(kv::shapes::writeCard(f.session, card));
  QCOMPARE(searched(f, QStringLiteral("ромашка")), Keys{});
  QCOMPARE(searched(f, QStringLiteral("лютик")), Keys{added});

  // The requisites lookup: a new counterparty, then an existing one renamed.
  lookup::CompanySuggestion company;
  company.fullName = QStringLiteral("ООО «Василёк»");
  company.shortName = QStringLiteral("Василёк");
  company.inn = QStringLiteral("7701234567");
  const qint64 found = lookup::saveLoadedCompany(f.session, {false, 0, 0}, company);
  QCOMPARE(searched(f, QStringLiteral("василе")), Keys{});  // ё is not е
  QCOMPARE(searched(f, QStringLiteral("василё")), Keys{found});
  company.fullName = company.shortName = QStringLiteral("ООО «Клевер»");
  lookup::saveLoadedCompany(f.session, {true, added, 0}, company);
  QCOMPARE(searched(f, QStringLiteral("лютик")), Keys{});
  QCOMPARE(searched(f, QStringLiteral("клевер")), Keys{added});

  // Bulk creation from files: one counterparty a file, named after it.
  const BulkResult bulk = createCounterpartiesFromFiles(
      f.session, {{QStringLiteral("/нет"), QStringLiteral("/нет/Подсолнух Трейд.pdf")}}, BulkVariant::PerFile, false, 0);
  QCOMPARE(bulk.created, 1);
  const Keys sunflower = searched(f, QStringLiteral("подсолн"));
  QCOMPARE(sunflower.size(), 1);

  // A write rolled back leaves the index as it was: it is in the same transaction.
  {
    kv::db::Transaction t(f.db);
    f.db.exec(QStringLiteral("UPDATE ContrAgent SET name_agent = 'Одуванчик' WHERE \"Код\" = ?"), {found});
    QCOMPARE(searched(f, QStringLiteral("одуван")), Keys{found});
  }
  QCOMPARE(searched(f, QStringLiteral("одуван")), Keys{});
  QCOMPARE(searched(f, QStringLiteral("василё")), Keys{found});

  // The deletion.
  QCOMPARE(deleteCounterparties(f.session, {found, sunflower.first()}), 2);
  QCOMPARE(searched(f, QStringLiteral("василё")), Keys{});
  QCOMPARE(searched(f, QStringLiteral("подсолн")), Keys{});
  QVERIFY(indexInStep(f));
}

void CounterpartyNameSearchTest::upgradeBuildsTheIndex() {
  kvtest::ListFixture f;
  const qint64 a = f.agent(QStringLiteral("ООО «Ромашка»"));
  const qint64 b = f.agent(QStringLiteral("АО «Ромашка-2»"));
  // A file of an earlier version: no index, and a row added by a program that had none.
  const auto& indexes = kv::db::mainSchema().textIndexes;
  const auto found = std::find_if(indexes.begin(), indexes.end(),
                                  [](const kv::db::TextIndex& i) { return qstrcmp(i.name, "ContrAgent_find") == 0; });
  QVERIFY(found != indexes.end());
  const kv::db::TextIndex& index = *found;
  QStringList drop;
  for (const QString& t : kv::db::textIndexTriggerNames(index)) drop << QStringLiteral("DROP TRIGGER %1").arg(t);
  drop << QStringLiteral("DROP TABLE ContrAgent_find");
  for (const QString& sql : drop) f.db.exec(sql);
  const qint64 c = f.agent(QStringLiteral("ромашковый чай"));
  QVERIFY(!kv::db::schemaIsComplete(f.db));
  kv::db::upgradeSchema(f.db);
  QVERIFY(kv::db::schemaIsComplete(f.db));
  QCOMPARE(searched(f, QStringLiteral("ромашк")), (Keys{a, b, c}));
  QVERIFY(indexInStep(f));
  // A second upgrade leaves it as it is.
  kv::db::upgradeSchema(f.db);
  QVERIFY(indexInStep(f));
  QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ContrAgent_find")), 3);
}

KV_TEST(CounterpartyNameSearchTest)
#include "test_namesearch.moc"
