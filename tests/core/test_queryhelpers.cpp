#include "testregistry.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "core/db/database.h"
#include "core/db/queryhelpers.h"

using namespace kv::db;

class QueryHelpersTest : public QObject {
  Q_OBJECT
 private slots:
  void reopenRunAndHasRows();
};

void QueryHelpersTest::reopenRunAndHasRows() {
  QTemporaryDir dir;
  const QString path = dir.filePath("q.db");
  Database::createFile(path);
  Database db;
  db.open(path);
  db.exec("CREATE TABLE t(name TEXT)");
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

KV_TEST(QueryHelpersTest)
#include "test_queryhelpers.moc"
