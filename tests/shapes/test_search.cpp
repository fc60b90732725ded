#include <QSqlQuery>
#include <QTest>

#include "core/db/database.h"
#include "core/shapes/search.h"
#include "testdb.h"
#include "testregistry.h"

using namespace kv::shapes;
using FieldKind = SearchField::Kind;

namespace {

// Items with a name, a code, an amount, a date, a kind (key and name), notes and three user
// parameter columns, searched as a list searches its result: over "q".
struct SearchFixture : kvtest::MainDb {
  SearchFixture() {
    db.exec("CREATE TABLE TItems (ID INTEGER PRIMARY KEY, NAME TEXT, CODE TEXT, SUMMA REAL, DATE_ADD TEXT, "
            "KIND_ID INTEGER, KIND TEXT, VAL_1 TEXT, VAL_2 REAL, VAL_3 TEXT)");
    db.exec("CREATE TABLE TNotes (ITEM_ID INTEGER, NOTE TEXT)");
    db.exec("INSERT INTO TItems VALUES "
            "(1, 'Альфа договор', 'A-1', 1234.56, '2026-03-01', 1, 'Поставка', '2026-03-05', 10, 'важный; клиент'), "
            "(2, 'Бета 100%', 'A-10', 10, '2026-03-31 23:59:00', 2, 'Услуги', NULL, 0, 'обычный'), "
            "(3, 'ГАММА', 'B-1', NULL, '2026-04-01 00:00:00', 2, 'Услуги', '2026-04-01', 500.5, NULL), "
            "(4, 'a_b', NULL, 5, NULL, NULL, NULL, NULL, NULL, NULL)");
    db.exec("INSERT INTO TNotes VALUES (2, 'Срочно'), (3, 'позже')");
  }
  QList<int> matching(const kv::db::SqlPiece& p) const {
    QString sql = QStringLiteral("SELECT q.ID FROM (SELECT * FROM TItems) AS q");
    if (!p.isEmpty()) sql += QStringLiteral(" WHERE ") + p.sql;
    QSqlQuery q = db.exec(sql + QStringLiteral(" ORDER BY q.ID"), p.binds);
    QList<int> out;
    while (q.next()) out << q.value(0).toInt();
    return out;
  }
};

SearchDeclaration decl() {
  SearchDeclaration s;
  s.fields = {
      SearchField::contains("name", "Наименование", {"NAME", "CODE"}),
      SearchField::exact("code", "Код", {"CODE"}),
      SearchField::dateRange("date", "Дата", "DATE_ADD"),
      SearchField::amount("sum", "Сумма", "SUMMA"),
      SearchField::reference("kind", "Вид", {"KIND"}, "Kind", "KIND_ID"),
      SearchField::contains("note", "Заметка", {"n.NOTE"})
          .within("EXISTS (SELECT 1 FROM TNotes n WHERE n.ITEM_ID = q.ID AND %1)"),
      SearchField::userParam("param", "Параметр", {}),
  };
  return s;
}

const QList<UserParam> kParams = {{1, "Срок", "DATE", {}, "VAL_1"},
                                  {2, "Лимит", "FLOAT", {}, "VAL_2"},
                                  {3, "Примечание", "TEXT", {}, "VAL_3"}};

SearchValue text(const QString& t) {
  SearchValue v;
  v.text = t;
  return v;
}
SearchValue dates(QDate from, QDate to) {
  SearchValue v;
  v.from = from;
  v.to = to;
  return v;
}
SearchValue amount(const QString& comparison, double a) {
  SearchValue v;
  v.comparison = comparison;
  v.amount = kv::Money::fromDouble(a);
  return v;
}
SearchValue param(qint64 id, SearchValue v, bool on = true) {
  v.param = id;
  v.on = on;
  return v;
}

}  // namespace

Q_DECLARE_METATYPE(kv::shapes::SearchValue)

class SearchTest : public QObject {
  Q_OBJECT
 private slots:
  void kinds_data();
  void kinds();
  void fieldsCombine();
  void unknownComparisonRefused();
};

void SearchTest::kinds_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<SearchValue>("value");
  QTest::addColumn<QList<int>>("expected");
  const QDate none;
  QTest::newRow("contains, Cyrillic case") << "name" << text("гамма") << QList<int>{3};
  QTest::newRow("contains, any column") << "name" << text("a-1") << QList<int>{1, 2};
  QTest::newRow("contains, % is plain") << "name" << text("0%") << QList<int>{2};
  QTest::newRow("contains, _ is plain") << "name" << text("a_") << QList<int>{4};
  QTest::newRow("contains, SQL is text") << "name" << text("'; DROP TABLE TItems; --") << QList<int>{};
  QTest::newRow("empty text: no condition") << "name" << text("") << QList<int>{1, 2, 3, 4};
  QTest::newRow("exact") << "code" << text("A-1") << QList<int>{1};
  QTest::newRow("dates, both days in") << "date" << dates({2026, 3, 1}, {2026, 3, 31}) << QList<int>{1, 2};
  QTest::newRow("dates, one missing") << "date" << dates({2026, 3, 1}, none) << QList<int>{1, 2, 3, 4};
  QTest::newRow("amount >=") << "sum" << amount(">=", 10) << QList<int>{1, 2};
  QTest::newRow("amount <") << "sum" << amount("<", 10) << QList<int>{4};
  QTest::newRow("amount, no comparison") << "sum" << amount("", 10) << QList<int>{1, 2, 3, 4};
  SearchValue byKey = text("Услуги");
  byKey.key = 1;  // the key wins over the text
  QTest::newRow("reference by key") << "kind" << byKey << QList<int>{1};
  QTest::newRow("reference by typed text") << "kind" << text("услу") << QList<int>{2, 3};
  QTest::newRow("around a child table") << "note" << text("СРОЧ") << QList<int>{2};
  QTest::newRow("parameter date") << "param" << param(1, dates({2026, 3, 1}, {2026, 3, 31})) << QList<int>{1};
  QTest::newRow("parameter amount") << "param" << param(2, amount(">", 100)) << QList<int>{3};
  QTest::newRow("parameter text with ;") << "param" << param(3, text("; кли")) << QList<int>{1};
  QTest::newRow("parameter not ticked") << "param" << param(3, text("важный"), false) << QList<int>{1, 2, 3, 4};
  QTest::newRow("parameter unknown") << "param" << param(9, text("важный")) << QList<int>{1, 2, 3, 4};
}

void SearchTest::kinds() {
  QFETCH(QString, field);
  QFETCH(SearchValue, value);
  QFETCH(QList<int>, expected);
  SearchFixture f;
  const kv::db::SqlPiece p = searchCondition(decl(), {{field, value}}, kParams);
  QCOMPARE(f.matching(p), expected);
  // What was typed is bound, never written into the statement.
  if (!value.text.isEmpty()) QVERIFY(!p.sql.contains(value.text));
  QCOMPARE(p.sql.count(QLatin1Char('?')), p.binds.size());
  QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM TItems").toInt(), 4);
}

void SearchTest::fieldsCombine() {
  SearchFixture f;
  const SearchValues v{{"name", text("а")}, {"sum", amount(">", 100)}, {"note", text("")}};
  const kv::db::SqlPiece p = searchCondition(decl(), v, kParams);
  QCOMPARE(f.matching(p), QList<int>{1});
  QCOMPARE(p.binds.size(), 3);  // the name over two columns, the amount
}

void SearchTest::unknownComparisonRefused() {
  for (const QString& field : {QStringLiteral("sum"), QStringLiteral("param")}) {
    SearchValue v = param(2, amount("> 0 OR 1 =", 1));
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, searchCondition(decl(), {{field, v}}, kParams));
  }
}

KV_TEST(SearchTest)
#include "test_search.moc"
