#include "testregistry.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "core/db/database.h"
#include "core/db/queryhelpers.h"

using namespace kv::db;

namespace {
// A database file with one empty table t(name).
struct TableFixture {
  QTemporaryDir dir;
  Database db;
  TableFixture() {
    const QString path = dir.filePath("q.db");
    Database::createFile(path);
    db.open(path);
    db.exec("CREATE TABLE t(name TEXT)");
  }
};
}  // namespace

class QueryHelpersTest : public QObject {
  Q_OBJECT
 private slots:
  void reopenRunAndHasRows();
  void forwardOnlyQueryKeepsItsFirstRow();
};

void QueryHelpersTest::reopenRunAndHasRows() {
  TableFixture f;
  Database& db = f.db;
  QSqlQuery q(db.connection());
  QVERIFY(!QueryHasRows(nullptr));
  QVERIFY(!QueryHasRows(&q));  // never opened
  // A value with a quote and a semicolon travels as a bound value, whole.
  RunSql(q, "INSERT INTO t VALUES (?)", {QString("О'Нил; DROP TABLE t")});
  ReopenQuery(q, "SELECT name FROM t WHERE name = ?", {QString("О'Нил; DROP TABLE t")});
  QVERIFY(QueryHasRows(&q));
  QVERIFY(q.next());  // the position was kept before the first row
  QCOMPARE(q.value(0).toString(), QString("О'Нил; DROP TABLE t"));
  ReopenQuery(q, "SELECT name FROM t WHERE name = ?", {QString("нет")});
  QVERIFY(!QueryHasRows(&q));
  ReopenQuery(q, "SELECT name FROM t");
  q.finish();  // closed after it held rows
  QVERIFY(!QueryHasRows(&q));
  QVERIFY_THROWS_EXCEPTION(DbError, RunSql(q, "INSERT INTO no_such_table VALUES (1)"));
}

// Database::exec gives forward-only queries, which cannot step back: asking must not eat a row.
void QueryHelpersTest::forwardOnlyQueryKeepsItsFirstRow() {
  TableFixture f;
  Database& db = f.db;
  db.exec("INSERT INTO t VALUES ('а'), ('б')");
  auto names = [](QSqlQuery& q) {
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
  };
  QSqlQuery q = db.exec("SELECT name FROM t WHERE name <> ? ORDER BY name", {QString("в")});
  QVERIFY(QueryHasRows(&q));
  QCOMPARE(names(q), QStringList({"а", "б"}));
  QVERIFY(!QueryHasRows(&q));  // past its last row

  QSqlQuery plain(db.connection());
  plain.setForwardOnly(true);
  QVERIFY(plain.exec("SELECT name FROM t ORDER BY name"));
  QVERIFY(QueryHasRows(&plain));
  QCOMPARE(names(plain), QStringList({"а", "б"}));

  QSqlQuery none = db.exec("SELECT name FROM t WHERE name = ?", {QString("нет")});
  QVERIFY(!QueryHasRows(&none));
}

KV_TEST(QueryHelpersTest)
#include "test_queryhelpers.moc"
