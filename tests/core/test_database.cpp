#include "testregistry.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <sqlite3.h>
#include <ctime>

#include "core/db/database.h"
#include "core/db/readworker.h"
#include "core/db/sqlfunctions.h"
#include "testdb.h"

using namespace kv::db;

// The connection layer: opening real files, the functions registered on them, transactions.
class DatabaseTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void openRefusesBadFiles_data();
  void openRefusesBadFiles();
  void lockedFileIsReported();
  void writersTakeTurns();
  void otherConnectionsKeepTheLocks();
  void likeIsCaseInsensitiveForCyrillic_data();
  void likeIsCaseInsensitiveForCyrillic();
  void upperLowerAndCollation();
  void ccurCdate_data();
  void ccurCdate();
  void datesDoNotDependOnTimeZone_data();
  void datesDoNotDependOnTimeZone();
  void transactionRollsBackUnlessCommitted();
  void workAfterTransactionFollowsItsFate();
  void doubleQuotedNameIsNotAString();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString plainDb();
};

void DatabaseTest::init() { dir_ = std::make_unique<QTemporaryDir>(); }

QString DatabaseTest::plainDb() {
  const QString p = dir_->filePath("plain.db");
  if (!QFile::exists(p)) Database::createFile(p);
  return p;
}

void DatabaseTest::openRefusesBadFiles_data() {
  QTest::addColumn<QByteArray>("content");  // "<missing>" for no file
  QTest::addColumn<QString>("messagePart");
  QTest::newRow("missing") << QByteArray("<missing>") << "Не найден файл";
  QTest::newRow("random bytes") << QByteArray(4096, '\x5a') << "не является базой данных";
  QTest::newRow("empty file") << QByteArray() << "не является базой данных";
  QTest::newRow("text file") << QByteArray("[Settings]\nkey=value\n") << "не является базой данных";
}

void DatabaseTest::openRefusesBadFiles() {
  QFETCH(QByteArray, content);
  QFETCH(QString, messagePart);
  const QString path = dir_->filePath("BaseDocKV.BKV");
  if (content != "<missing>") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  Database db;
  try {
    db.open(path);
    QFAIL("opened a bad file");
  } catch (const DbError& e) {
    QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
  }
  QVERIFY(!db.isOpen());
  // Nothing was created or changed by the attempt.
  if (content == "<missing>") {
    QVERIFY(!QFile::exists(path));
  } else {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
  }
}

void DatabaseTest::lockedFileIsReported() {
  const QString path = plainDb();
  kvtest::execRaw(path, {"CREATE TABLE t(x)"});
  Database holder;
  holder.open(path, {false, 100});
  holder.exec("PRAGMA journal_mode=DELETE");
  holder.exec("BEGIN EXCLUSIVE");
  Database other;
  try {
    other.open(path, {false, 100});
    QFAIL("opened a locked file");
  } catch (const DbError& e) {
    QVERIFY2(e.message().contains("занята"), qPrintable(e.fullText()));
  }
  holder.exec("ROLLBACK");
}

// Writers that keep losing the lock to others get it within the wait: four connections, each
// holding the lock for a few milliseconds a save, all finish within a wait of one second.
void DatabaseTest::writersTakeTurns() {
  const QString path = plainDb();
  kvtest::execRaw(path, {"PRAGMA journal_mode=WAL", "CREATE TABLE c(n INTEGER)", "INSERT INTO c VALUES (0)"});
  constexpr int kWriters = 4, kSaves = 100;
  std::atomic_int failures{0};
  std::vector<std::unique_ptr<QThread>> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back(QThread::create([&] {
      Database db;
      db.open(path, {false, 1000});
      for (int i = 0; i < kSaves; ++i) {
        try {
          Transaction t(db);
          db.exec("UPDATE c SET n = n + 1");
          QThread::usleep(3000);
          t.commit();
        } catch (const DbError& e) {
          qWarning("%s", qPrintable(e.fullText()));
          ++failures;
        }
      }
    }));
    threads.back()->start();
  }
  for (auto& t : threads) QVERIFY(t->wait(120000));
  QCOMPARE(failures.load(), 0);
  Database db;
  db.open(path);
  QCOMPARE(db.scalar("SELECT n FROM c").toInt(), kWriters * kSaves);
}

// Closing another descriptor of the file would drop this process's locks: another program closing
// its connection then takes itself for the last one and removes the WAL that we still write to.
void DatabaseTest::otherConnectionsKeepTheLocks() {
  const QString path = plainDb();
  kvtest::execRaw(path, {"CREATE TABLE t(x)"});
  Database a;
  a.open(path);
  a.configureJournal();
  QCOMPARE(a.scalar("PRAGMA journal_mode").toString(), QString("wal"));
  a.exec("INSERT INTO t VALUES (1)");
  {
    Database b;
    b.open(path);
    QCOMPARE(b.scalar("SELECT count(*) FROM t").toInt(), 1);
  }
  const int read = a.reader().run<int>([](const Database& db) { return db.scalar("SELECT count(*) FROM t").toInt(); })
                       .result();
  QCOMPARE(read, 1);
  QProcess other;
  other.start("sqlite3", {path, "SELECT count(*) FROM t;"});
  QVERIFY(other.waitForFinished(10000));
  QCOMPARE(other.exitCode(), 0);
  QVERIFY(QFileInfo::exists(path + "-wal"));
  a.exec("INSERT INTO t VALUES (2)");
  Database fresh;
  fresh.open(path);
  QCOMPARE(fresh.scalar("SELECT count(*) FROM t").toInt(), 2);
}

void DatabaseTest::likeIsCaseInsensitiveForCyrillic_data() {
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("match");
  QTest::newRow("cyrillic case") << "%ромашка%" << "ООО РОМАШКА" << true;
  QTest::newRow("mixed") << "дОгОвОр%" << "Договор поставки" << true;
  QTest::newRow("yo") << "%ёлка%" << "ЁЛКА" << true;
  QTest::newRow("e is not yo") << "%елка%" << "ЁЛКА" << false;
  QTest::newRow("ukrainian") << "%ї%" << "Ї" << true;
  QTest::newRow("underscore") << "д_м" << "ДОМ" << true;
  QTest::newRow("underscore one char") << "д_м" << "ДМ" << false;
  QTest::newRow("latin") << "abc%" << "ABCdef" << true;
  QTest::newRow("no match") << "%сбер%" << "ВТБ" << false;
  QTest::newRow("multiple wildcards") << "%а%б%в" << "xАyБzВ" << true;
  QTest::newRow("trailing wildcard only") << "%" << "" << true;
}

void DatabaseTest::likeIsCaseInsensitiveForCyrillic() {
  QFETCH(QString, pattern);
  QFETCH(QString, text);
  QFETCH(bool, match);
  Database db;
  db.open(plainDb());
  QCOMPARE(db.scalar("SELECT ? LIKE ?", {text, pattern}).toInt(), int(match));
}

void DatabaseTest::upperLowerAndCollation() {
  Database db;
  db.open(plainDb());
  QCOMPARE(db.scalar("SELECT upper(?)", {QString("ёжик Ромашка")}).toString(), QString("ЁЖИК РОМАШКА"));
  QCOMPARE(db.scalar("SELECT lower(?)", {QString("ЁЖИК")}).toString(), QString("ёжик"));
  db.exec("CREATE TABLE n(name TEXT)");
  for (const char* s : {"яблоко", "Ёж", "Абрикос", "ель", "Жук", "банан"})
    db.exec("INSERT INTO n VALUES (?)", {QString::fromUtf8(s)});
  QStringList sorted;
  QSqlQuery q = db.exec("SELECT name FROM n ORDER BY name COLLATE RUSSIAN");
  while (q.next()) sorted << q.value(0).toString();
  // ё sorts with е, capitals mixed in by letter, not by code point.
  QCOMPARE(sorted, QStringList({"Абрикос", "банан", "Ёж", "ель", "Жук", "яблоко"}));
  // Escape of the LIKE wildcard.
  QCOMPARE(db.scalar("SELECT ? LIKE ? ESCAPE '!'", {QString("100%"), QString("100!%")}).toInt(), 1);
  QCOMPARE(db.scalar("SELECT ? LIKE ? ESCAPE '!'", {QString("1000"), QString("100!%")}).toInt(), 0);
}

void DatabaseTest::ccurCdate_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QVariant>("arg");
  QTest::addColumn<QVariant>("expected");
  QTest::newRow("ccur russian") << "SELECT CCUR(?)" << QVariant("1 234,56") << QVariant(1234.56);
  QTest::newRow("ccur nbsp") << "SELECT CCUR(?)" << QVariant(QString("12\u00a0000,5")) << QVariant(12000.5);
  QTest::newRow("ccur point") << "SELECT CCUR(?)" << QVariant("1234.56") << QVariant(1234.56);
  QTest::newRow("ccur number") << "SELECT CCUR(?)" << QVariant(10.00004) << QVariant(10.0);
  QTest::newRow("ccur bad") << "SELECT CCUR(?) IS NULL" << QVariant("абв") << QVariant(1);
  QTest::newRow("ccur sum") << "SELECT CCUR(?) + CCUR('0,01')" << QVariant("0,10") << QVariant(0.11);
  // Beyond the currency range there is no amount (not a wrapped-around negative one).
  QTest::newRow("ccur too big") << "SELECT CCUR(?) IS NULL" << QVariant(1e20) << QVariant(1);
  QTest::newRow("ccur too small") << "SELECT CCUR(?) IS NULL" << QVariant(-1e300) << QVariant(1);
  QTest::newRow("ccur infinite") << "SELECT CCUR(? * 1e999) IS NULL" << QVariant(1) << QVariant(1);
  QTest::newRow("ccur large in range") << "SELECT CCUR(?)" << QVariant(900000000000000.25)
                                       << QVariant(900000000000000.25);
  QTest::newRow("cdate ru") << "SELECT CDATE(?)" << QVariant("05.03.2026") << QVariant("2026-03-05");
  QTest::newRow("cdate ru time") << "SELECT CDATE(?)" << QVariant("05.03.2026 14:30:00")
                                 << QVariant("2026-03-05 14:30:00");
  QTest::newRow("cdate iso") << "SELECT CDATE(?)" << QVariant("2026-03-05") << QVariant("2026-03-05");
  QTest::newRow("cdate compare") << "SELECT CDATE(?) < CDATE('10.01.2026')" << QVariant("09.12.2025")
                                 << QVariant(1);
  QTest::newRow("cdate bad") << "SELECT CDATE(?) IS NULL" << QVariant("32.01.2026") << QVariant(1);
  QTest::newRow("cdate short ru") << "SELECT CDATE(?)" << QVariant("5/3.2026") << QVariant("2026-03-05");
  QTest::newRow("cdate no 29 February") << "SELECT CDATE(?) IS NULL" << QVariant("29.02.2025") << QVariant(1);
  QTest::newRow("cdate leap day") << "SELECT CDATE(?)" << QVariant("2024-02-29") << QVariant("2024-02-29");
  QTest::newRow("cdate blanks") << "SELECT CDATE(?)" << QVariant(" 05.03.2026 ") << QVariant("2026-03-05");
  QTest::newRow("cdate year 50") << "SELECT CDATE(?)" << QVariant("01.01.0050") << QVariant("0050-01-01");
  QTest::newRow("cdate year 50, general") << "SELECT CDATE(?)" << QVariant("01.01.0050 ") << QVariant("0050-01-01");
  QTest::newRow("cdate three-digit day") << "SELECT CDATE(?) IS NULL" << QVariant("105.03.2026") << QVariant(1);
  QTest::newRow("cdate short year") << "SELECT CDATE(?) IS NULL" << QVariant("05.03.26") << QVariant(1);
  QTest::newRow("cdate iso one-digit") << "SELECT CDATE(?) IS NULL" << QVariant("2026-3-05") << QVariant(1);
  QTest::newRow("isdate yes") << "SELECT ISDATE(?)" << QVariant("01.01.2026") << QVariant(1);
  QTest::newRow("isdate no") << "SELECT ISDATE(?)" << QVariant("01-13-2026") << QVariant(0);
  QTest::newRow("nz null") << "SELECT NZ(?, 5)" << QVariant() << QVariant(5);
  QTest::newRow("nz value") << "SELECT NZ(?, 5)" << QVariant(7) << QVariant(7);
  QTest::newRow("nz one arg") << "SELECT NZ(?)" << QVariant() << QVariant(0);
  QTest::newRow("iif") << "SELECT IIF(? > 1, 'да', 'нет')" << QVariant(2) << QVariant("да");
  // What printed documents spell out.
  QTest::newRow("amount in words") << "SELECT AMOUNT_IN_WORDS(?)" << QVariant(1204622.84)
                                   << QVariant("один миллион двести четыре тысячи шестьсот двадцать два руб. 84 коп.");
  QTest::newRow("amount in words, text") << "SELECT AMOUNT_IN_WORDS(?)" << QVariant("2 001,5")
                                         << QVariant("две тысячи один руб. 50 коп.");
  QTest::newRow("amount in words, null") << "SELECT AMOUNT_IN_WORDS(?) IS NULL" << QVariant() << QVariant(1);
  QTest::newRow("money text") << "SELECT MONEY_TEXT(?)" << QVariant(1204622.835) << QVariant("1 204 622,84");
  QTest::newRow("money text, bad") << "SELECT MONEY_TEXT(?) IS NULL" << QVariant("много") << QVariant(1);
  QTest::newRow("count in words") << "SELECT COUNT_IN_WORDS(?)" << QVariant(1022) << QVariant("одна тысяча двадцать два");
  QTest::newRow("count in words, feminine") << "SELECT COUNT_IN_WORDS(?, 1)" << QVariant(22) << QVariant("двадцать две");
  QTest::newRow("count in words, zero") << "SELECT COUNT_IN_WORDS(?)" << QVariant(0) << QVariant("ноль");
  QTest::newRow("date text") << "SELECT DATE_TEXT(?)" << QVariant("2024-03-05") << QVariant("05.03.2024");
  QTest::newRow("date text, Russian") << "SELECT DATE_TEXT(?)" << QVariant("5.3.2024") << QVariant("05.03.2024");
  QTest::newRow("date text, with time") << "SELECT DATE_TEXT(?)" << QVariant("2024-03-05 14:30:00") << QVariant("05.03.2024");
  QTest::newRow("date text, none") << "SELECT DATE_TEXT(?) IS NULL" << QVariant("32.01.2024") << QVariant(1);
  QTest::newRow("number text") << "SELECT NUMBER_TEXT(?)" << QVariant(20.0) << QVariant("20");
  QTest::newRow("number text, fraction") << "SELECT NUMBER_TEXT(?)" << QVariant(2.5) << QVariant("2,5");
  QTest::newRow("number text, null") << "SELECT NUMBER_TEXT(?) IS NULL" << QVariant() << QVariant(1);
}

void DatabaseTest::ccurCdate() {
  QFETCH(QString, sql);
  QFETCH(QVariant, arg);
  QFETCH(QVariant, expected);
  Database db;
  db.open(plainDb());
  const QVariant got = db.scalar(sql, {arg});
  if (expected.typeId() == QMetaType::Double)
    QVERIFY2(qAbs(got.toDouble() - expected.toDouble()) < 1e-9, qPrintable(got.toString()));
  else
    QCOMPARE(got.toString(), expected.toString());
}

namespace {
// The process's local zone for one scope.
struct LocalZone {
  QByteArray old = qgetenv("TZ");
  bool had = qEnvironmentVariableIsSet("TZ");
  explicit LocalZone(const QByteArray& tz) {
    qputenv("TZ", tz);
    tzset();
  }
  ~LocalZone() {
    if (had)
      qputenv("TZ", old);
    else
      qunsetenv("TZ");
    tzset();
  }
};
}  // namespace

// Stored dates are wall-clock values: the machine's zone (its old offsets, its daylight-saving gaps)
// must not move them.
void DatabaseTest::datesDoNotDependOnTimeZone_data() {
  QTest::addColumn<QByteArray>("zone");
  QTest::addColumn<QVariant>("arg");
  QTest::addColumn<QString>("expected");
  for (const char* zone : {"UTC", "Europe/Moscow", "Europe/Berlin"}) {
    QTest::addRow("%s day number", zone) << QByteArray(zone) << QVariant(45000) << "2023-03-15";
    QTest::addRow("%s day number with time", zone) << QByteArray(zone) << QVariant(45000.5)
                                                   << "2023-03-15 12:00:00";
    QTest::addRow("%s negative day number", zone) << QByteArray(zone) << QVariant(-1.25)
                                                  << "1899-12-29 06:00:00";
    QTest::addRow("%s midnight gap of 1981", zone) << QByteArray(zone) << QVariant("01.04.1981 00:30")
                                                   << "1981-04-01 00:30:00";
    QTest::addRow("%s spring gap of 2020", zone) << QByteArray(zone) << QVariant("29.03.2020 02:30")
                                                 << "2020-03-29 02:30:00";
  }
}

void DatabaseTest::datesDoNotDependOnTimeZone() {
  QFETCH(QByteArray, zone);
  QFETCH(QVariant, arg);
  QFETCH(QString, expected);
  LocalZone tz(zone);
  Database db;
  db.open(plainDb());
  QCOMPARE(db.scalar("SELECT CDATE(?)", {arg}).toString(), expected);
  if (arg.typeId() == QMetaType::QString) QCOMPARE(db.scalar("SELECT ISDATE(?)", {arg}).toInt(), 1);
}

void DatabaseTest::transactionRollsBackUnlessCommitted() {
  Database db;
  db.open(plainDb());
  db.exec("CREATE TABLE t(x INTEGER)");
  {
    Transaction tx(db);
    db.exec("INSERT INTO t VALUES (1)");
  }
  QCOMPARE(db.scalar("SELECT count(*) FROM t").toInt(), 0);
  {
    Transaction outer(db);
    db.exec("INSERT INTO t VALUES (1)");
    {
      Transaction inner(db);  // a savepoint inside the outer save
      db.exec("INSERT INTO t VALUES (2)");
    }
    outer.commit();
  }
  QCOMPARE(db.scalar("SELECT group_concat(x) FROM t").toString(), QString("1"));
}

// Outside work registered inside nested transactions runs once the outermost one ends: committed
// after its commit, undone (latest first) when it or the savepoint of the work rolls back.
void DatabaseTest::workAfterTransactionFollowsItsFate() {
  Database db;
  db.open(plainDb());
  QStringList log;
  auto work = [&](const QString& name) {
    db.afterTransaction([&log, name] { log << "+" + name; }, [&log, name] { log << "-" + name; });
  };
  work("now");  // outside a transaction: done at once
  QCOMPARE(log, QStringList{"+now"});
  log.clear();
  {
    Transaction outer(db);
    work("a");
    {
      Transaction kept(db);
      work("b");
      kept.commit();
    }
    {
      Transaction dropped(db);
      work("c");
      work("d");
    }
    QCOMPARE(log, (QStringList{"-d", "-c"}));
    outer.commit();
  }
  QCOMPARE(log, (QStringList{"-d", "-c", "+a", "+b"}));
  log.clear();
  {
    Transaction outer(db);
    {
      Transaction inner(db);
      work("e");
      inner.commit();
    }
    work("f");
  }
  QCOMPARE(log, (QStringList{"-f", "-e"}));
  log.clear();
  {
    Transaction next(db);  // nothing of the earlier ones is left over
    next.commit();
  }
  QVERIFY(log.isEmpty());
}

void DatabaseTest::doubleQuotedNameIsNotAString() {
  Database db;
  db.open(plainDb());
  db.exec("CREATE TABLE t(\"Код\" INTEGER)");
  QVERIFY_THROWS_EXCEPTION(DbError, db.exec("SELECT \"Кодд\" FROM t"));
}

KV_TEST(DatabaseTest)
#include "test_database.moc"
