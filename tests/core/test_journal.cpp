/*
 * Checks that journal entries go through the session's own database connection, so they stand or
 * fall with the transaction around them, and that a period of days becomes text bounds covering
 * the last day whole. The session is filled in by hand with a fixed clock, which lets the stored
 * timestamp be compared exactly.
 */
#include <QTemporaryDir>
#include <QTest>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/session.h"
#include "testdb.h"
#include "testregistry.h"

class JournalWriterTest : public QObject {
  Q_OBJECT
 private slots:
  void entryFollowsItsTransaction();
  void periodBoundsCoverWholeLastDay();
};

// An entry written inside a transaction that rolls back is gone with the change.
void JournalWriterTest::entryFollowsItsTransaction() {
  QTemporaryDir dir;
  kv::db::Database db;
  db.open(kvtest::makeMainDatabase(dir));
  kv::Session s;
  s.db = &db;
  s.userName = QStringLiteral("Иванов");
  s.fixedNow = QDateTime(QDate(2026, 12, 16), QTime(10, 30, 5));
  {
    kv::db::Transaction t(db);
    kv::AddJournalEntry(s, QStringLiteral("Авторизация"), QStringLiteral("x"));
  }
  // The block ended without commit(), so the Transaction's end undid the entry.
  QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Jurnal")).toInt(), 0);
  {
    kv::db::Transaction t(db);
    kv::AddContractJournalEntry(s, QStringLiteral("Изменение договора"), QStringLiteral("y"), 0,
                                kv::kJournalContract);
    t.commit();
  }
  QSqlQuery q = db.exec(QStringLiteral("SELECT DATE_ADD, USER_ADD, TYPE_ADD, DOG_ID, DOG_TYPE FROM Jurnal"));
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QStringLiteral("2026-12-16 10:30:05"));
  QCOMPARE(q.value(1).toString(), QStringLiteral("Иванов"));
  QCOMPARE(q.value(3).toInt(), 0);
  // toInt() gives 0 for NULL as well, so this check is what shows that contract id 0 was stored as
  // a value.
  QVERIFY(!q.value(3).isNull());
  QCOMPARE(q.value(4).toString(), QStringLiteral("Dogovor"));
}

void JournalWriterTest::periodBoundsCoverWholeLastDay() {
  auto b = kv::journalBounds(QDate(2026, 12, 9), QDate(2026, 12, 16));
  QCOMPARE(b.fromText, QStringLiteral("2026-12-09 00:00:00"));
  // The upper bound is the midnight after the last day and is itself outside the period.
  QCOMPARE(b.beforeText, QStringLiteral("2026-12-17 00:00:00"));
  QVERIFY(QStringLiteral("2026-12-16 23:59:59") < b.beforeText);
}

KV_TEST(JournalWriterTest)
#include "test_journal.moc"
