#include <QDate>
#include <QSqlQuery>
#include <QTest>
#include <functional>

#include "core/db/database.h"
#include "core/records/record.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/shapes/rowwriter.h"
#include "sessionfixture.h"
#include "testregistry.h"

using kv::shapes::ChildRecord;
using kv::shapes::ChildRow;
using kv::shapes::RowEvent;
using kv::shapes::RowValues;
using kv::shapes::RowWriter;

namespace {

const kv::rec::Record& bankRecord() {
  static const kv::rec::Record r = kv::rec::resolve({QStringLiteral("BANK"), QStringLiteral("Код"), {
      kv::rec::Field(QStringLiteral("name_ba"), QStringLiteral("Наименование")),
      kv::rec::Field(QStringLiteral("BIK_ba"), QStringLiteral("БИК")).readOnly(),
      kv::rec::Field(QStringLiteral("osn"), QStringLiteral("Основной")).as(kv::rec::Editor::Check),
  }, {}, {}});
  return r;
}

// Banks of a counterparty, the main one alone, journalled as "old -> new" of the name.
ChildRecord banks() {
  ChildRecord c;
  c.record = &bankRecord();
  c.ownerColumn = QStringLiteral("Contr_nom");
  c.ownerTable = QStringLiteral("ContrAgent");
  c.ownerGone = QStringLiteral("Владельца нет.");
  c.rowGone = QStringLiteral("Строки нет.");
  c.bans = {QStringLiteral("IS_SPR_KONTR"), QStringLiteral("IS_SPR_KONTR_BANK")};
  c.mainColumn = QStringLiteral("osn");
  c.journal = [](const RowEvent& e) {
    const char* kinds[] = {"добавлен", "изменён", "удалён"};
    return QList<kv::shapes::JournalLine>{
        {QStringLiteral("Банк"), QStringLiteral("%1 %2: '%3' -> '%4'")
                                     .arg(e.ownerName, QString::fromUtf8(kinds[int(e.kind)]), e.old("name_ba"), e.now("name_ba"))}};
  };
  return c;
}

struct RowWriterFixture : kvtest::SessionDb {
  RowWriterFixture() {
    exec("INSERT INTO ContrAgent (\"Код\", name_agent) VALUES (1, 'Первый'), (2, 'Второй')");
    exec("INSERT INTO BANK (\"Код\", Contr_nom, name_ba, BIK_ba, osn) VALUES (10, 1, 'А', '044', 1), (11, 1, 'Б', '045', 0), "
         "(20, 2, 'Чужой', '046', 1)");
  }
  // "key:owner:name:main" of every bank, in key order.
  QStringList bankRows() const {
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\" || ':' || IFNULL(Contr_nom, '-') || ':' || name_ba || ':' || "
                                         "IFNULL(osn, '-') FROM BANK ORDER BY \"Код\""));
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
  }
};

RowValues bank(const char* name, bool main) {
  return {{QStringLiteral("name_ba"), QString::fromUtf8(name)}, {QStringLiteral("osn"), main}};
}

}  // namespace

class RowWriterTest : public QObject {
  Q_OBJECT
 private slots:
  void writesByTheKeyItIsGiven();
  void onlyOneMainRow();
  void foreignOrGoneRowsRefused_data();
  void foreignOrGoneRowsRefused();
  void rightsRefusedBeforeAnyWrite();
  void journalInTheWriteTransaction();
  void onlyDeclaredColumnsWritten();
  void valuesByDeclaredKind();
  void unlinkKeepsTheRow();
  void rowsOwnedThroughTheOwnersNumber();
  void rowsOfNobodyWithAUniqueName();
};

void RowWriterTest::writesByTheKeyItIsGiven() {
  RowWriterFixture f;
  const ChildRecord c = banks();
  const RowWriter w(c);
  const qint64 key = w.add(f.session, 1, bank("В", false), QStringLiteral("Первый"));
  QCOMPARE(f.value(QStringLiteral("SELECT name_ba FROM BANK WHERE \"Код\" = ? AND Contr_nom = 1"), {key}).toString(),
           QStringLiteral("В"));
  w.update(f.session, 1, 11, bank("Б2", false), QStringLiteral("Первый"));
  w.remove(f.session, 1, key, QStringLiteral("Первый"));
  QCOMPARE(f.bankRows(), (QStringList{"10:1:А:1", "11:1:Б2:0", "20:2:Чужой:1"}));
  const QList<ChildRow> rows = w.read(f.db, 1);
  QCOMPARE(rows.size(), 2);
  QCOMPARE(rows[0].key, qint64(10));
  QCOMPARE(rows[0].values.value(QStringLiteral("osn")), QVariant(true));
  QCOMPARE(rows[1].text(QStringLiteral("BIK_ba")), QStringLiteral("045"));
  QCOMPARE(f.journal(), (QStringList{"Банк: Первый добавлен: '' -> 'В'", "Банк: Первый изменён: 'Б' -> 'Б2'",
                                     "Банк: Первый удалён: 'В' -> ''"}));
}

void RowWriterTest::onlyOneMainRow() {
  RowWriterFixture f;
  const ChildRecord c = banks();
  const RowWriter w(c);
  const qint64 added = w.add(f.session, 1, bank("В", true));
  QCOMPARE(f.bankRows(), (QStringList{"10:1:А:0", "11:1:Б:0", "20:2:Чужой:1", QStringLiteral("%1:1:В:1").arg(added)}));
  w.update(f.session, 1, 11, bank("Б", true));
  QCOMPARE(f.bankRows(), (QStringList{"10:1:А:0", "11:1:Б:1", "20:2:Чужой:1", QStringLiteral("%1:1:В:0").arg(added)}));
  // A row written without the mark leaves the main one as it is.
  w.update(f.session, 1, 10, bank("А", false));
  w.add(f.session, 1, bank("Г", false));
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM BANK WHERE Contr_nom = 1 AND osn = 1")), 1);
  QCOMPARE(f.value(QStringLiteral("SELECT \"Код\" FROM BANK WHERE Contr_nom = 1 AND osn = 1")).toLongLong(), qint64(11));
}

void RowWriterTest::foreignOrGoneRowsRefused_data() {
  QTest::addColumn<int>("write");
  QTest::addColumn<QString>("message");
  QTest::newRow("add under an owner gone") << 0 << "Владельца нет.";
  QTest::newRow("update of another owner's row") << 1 << "Строки нет.";
  QTest::newRow("remove of another owner's row") << 2 << "Строки нет.";
  QTest::newRow("update of a row gone") << 3 << "Строки нет.";
  QTest::newRow("remove of a row gone") << 4 << "Строки нет.";
}

void RowWriterTest::foreignOrGoneRowsRefused() {
  QFETCH(int, write);
  QFETCH(QString, message);
  RowWriterFixture f;
  const ChildRecord c = banks();
  const RowWriter w(c);
  const std::function<void()> writes[] = {
      [&] { w.add(f.session, 3, bank("Сирота", true)); },
      [&] { w.update(f.session, 1, 20, bank("Свой", true)); },
      [&] { w.remove(f.session, 1, 20); },
      [&] { w.update(f.session, 1, 99, bank("Нет", true)); },
      [&] { w.remove(f.session, 1, 99); },
  };
  const QStringList before = f.bankRows();
  try {
    writes[write]();
    QFAIL("written");
  } catch (const kv::db::DbError& e) {
    QCOMPARE(e.message(), message);
  }
  QCOMPARE(f.bankRows(), before);
  QVERIFY(f.journal().isEmpty());
}

void RowWriterTest::rightsRefusedBeforeAnyWrite() {
  RowWriterFixture f;
  const ChildRecord c = banks();
  const RowWriter w(c);
  const QStringList before = f.bankRows();
  for (const char* ban : {"IS_SPR_KONTR", "IS_SPR_KONTR_BANK"}) {
    f.restrict({QLatin1String(ban)});
    QVERIFY(!w.mayWrite(f.session.rights));
    QVERIFY_THROWS_EXCEPTION(kv::RightError, w.add(f.session, 1, bank("В", true)));
    QVERIFY_THROWS_EXCEPTION(kv::RightError, w.update(f.session, 1, 11, bank("В", true)));
    QVERIFY_THROWS_EXCEPTION(kv::RightError, w.remove(f.session, 1, 11));
  }
  QCOMPARE(f.bankRows(), before);
  QVERIFY(f.journal().isEmpty());
  f.restrict({QStringLiteral("IS_SPR_KONTR_ADRESS")});
  QVERIFY(w.mayWrite(f.session.rights));
  w.remove(f.session, 1, 11);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM BANK WHERE Contr_nom = 1")), 1);
}

void RowWriterTest::journalInTheWriteTransaction() {
  RowWriterFixture f;
  ChildRecord c = banks();
  // The journal fails after the row was inserted: the row goes as well.
  const auto journal = c.journal;
  c.journal = [](const RowEvent&) -> QList<kv::shapes::JournalLine> { throw kv::db::DbError(QStringLiteral("журнал")); };
  const QStringList before = f.bankRows();
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, RowWriter(c).add(f.session, 1, bank("В", true)));
  QCOMPARE(f.bankRows(), before);
  // The removal fails after its entry was written: the entry goes as well.
  c.journal = journal;
  f.exec("CREATE TRIGGER keep_bank BEFORE DELETE ON BANK BEGIN SELECT RAISE(ABORT, 'занят'); END");
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, RowWriter(c).remove(f.session, 1, 11));
  QCOMPARE(f.bankRows(), before);
  QVERIFY(f.journal().isEmpty());
}

void RowWriterTest::onlyDeclaredColumnsWritten() {
  RowWriterFixture f;
  const ChildRecord c = banks();
  const RowWriter w(c);
  const QStringList before = f.bankRows();
  // The owner, the key, a read-only field and anything undeclared never reach the statement.
  for (const char* column : {"Contr_nom", "Код", "BIK_ba", "RAS_ba", "name_ba = 'x' --"}) {
    RowValues v = bank("В", false);
    v.insert(QString::fromUtf8(column), 2);
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, w.add(f.session, 1, v));
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, w.update(f.session, 1, 11, v));
  }
  QCOMPARE(f.bankRows(), before);
  // A change of some columns leaves the others.
  w.update(f.session, 1, 10, {{QStringLiteral("name_ba"), QStringLiteral("А2")}});
  QCOMPARE(f.bankRows().first(), QStringLiteral("10:1:А2:1"));
}

void RowWriterTest::valuesByDeclaredKind() {
  RowWriterFixture f;
  static const kv::rec::Record r = kv::rec::resolve({QStringLiteral("AGENT_RELATION"), QStringLiteral("ID"), {
      kv::rec::Field(QStringLiteral("REL_NUM"), QStringLiteral("Номер")),
      kv::rec::Field(QStringLiteral("REL_DATE"), QStringLiteral("Дата")),
      kv::rec::Field(QStringLiteral("REL_TYPE"), QStringLiteral("Тип")),
  }, {}, {}});
  QVERIFY(kv::rec::checkRecord(r).isEmpty());
  ChildRecord c;
  c.record = &r;
  c.ownerColumn = QStringLiteral("AGENT_ID");
  const RowWriter w(c);
  const qint64 dated = w.add(f.session, 1, {{QStringLiteral("REL_NUM"), qint64(7)},
                                            {QStringLiteral("REL_DATE"), QDate(2026, 2, 9)},
                                            {QStringLiteral("REL_TYPE"), QStringLiteral("Звонок")}});
  const qint64 undated = w.add(f.session, 1, {{QStringLiteral("REL_DATE"), QDate()}});
  QCOMPARE(f.value(QStringLiteral("SELECT REL_DATE FROM AGENT_RELATION WHERE ID = ?"), {dated}).toString(),
           QStringLiteral("2026-02-09"));
  QVERIFY(f.value(QStringLiteral("SELECT REL_DATE FROM AGENT_RELATION WHERE ID = ?"), {undated}).isNull());
  const QList<ChildRow> rows = w.read(f.db, 1);
  QCOMPARE(rows.size(), 2);
  QCOMPARE(rows[0].values.value(QStringLiteral("REL_DATE")).toDate(), QDate(2026, 2, 9));
  QCOMPARE(rows[0].text(QStringLiteral("REL_DATE")), QStringLiteral("09.02.2026"));
  QCOMPARE(rows[0].values.value(QStringLiteral("REL_NUM")).toLongLong(), qint64(7));
  QCOMPARE(rows[1].text(QStringLiteral("REL_DATE")), QString());
}

void RowWriterTest::unlinkKeepsTheRow() {
  RowWriterFixture f;
  ChildRecord c = banks();
  c.unlinkOnRemove = true;
  RowWriter(c).remove(f.session, 1, 11);
  QCOMPARE(f.bankRows(), (QStringList{"10:1:А:1", "11:-:Б:0", "20:2:Чужой:1"}));
  // Unlinked, it is no longer the owner's to write.
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, RowWriter(c).remove(f.session, 1, 11));
}

namespace {

const kv::rec::Record& stageRecord() {
  static const kv::rec::Record r = kv::rec::resolve({QStringLiteral("DEL_ITAP"), QStringLiteral("KOD"), {
      kv::rec::Field(QStringLiteral("name_itap"), QStringLiteral("Этап")),
  }, {}, {}});
  return r;
}

QStringList stageRows(const kvtest::SessionDb& f) {
  QSqlQuery q = f.db.exec(QStringLiteral("SELECT DEL_NOM || ':' || name_itap FROM DEL_ITAP ORDER BY KOD"));
  QStringList out;
  while (q.next()) out << q.value(0).toString();
  return out;
}

}  // namespace

void RowWriterTest::rowsOwnedThroughTheOwnersNumber() {
  kvtest::SessionDb f;
  // Case 1 is numbered "7", case 7 is numbered "1": the rows follow the number, never the key.
  f.exec("INSERT INTO sud_del (KOD, NOMER) VALUES (1, '7'), (7, '1')");
  f.exec("INSERT INTO DEL_ITAP (KOD, DEL_NOM, name_itap) VALUES (1, '7', 'а'), (2, '1', 'б')");
  ChildRecord c;
  c.record = &stageRecord();
  c.ownerColumn = QStringLiteral("DEL_NOM");
  c.ownerTable = QStringLiteral("sud_del");
  c.ownerKey = QStringLiteral("KOD");
  c.ownerValue = QStringLiteral("NOMER");
  c.ownerGone = QStringLiteral("Дела нет.");
  const RowWriter w(c);
  const QList<ChildRow> rows = w.read(f.db, 1);
  QCOMPARE(rows.size(), 1);
  QCOMPARE(rows[0].text(QStringLiteral("name_itap")), QStringLiteral("а"));
  w.add(f.session, 1, {{QStringLiteral("name_itap"), QStringLiteral("в")}});
  w.update(f.session, 1, 1, {{QStringLiteral("name_itap"), QStringLiteral("а2")}});
  // The other case's row is not this owner's.
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, w.update(f.session, 1, 2, {{QStringLiteral("name_itap"), QStringLiteral("x")}}));
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, w.remove(f.session, 1, 2));
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, w.add(f.session, 99, {{QStringLiteral("name_itap"), QStringLiteral("x")}}));
  QCOMPARE(stageRows(f), (QStringList{"7:а2", "1:б", "7:в"}));
  // A renumbered owner takes its rows along.
  {
    kv::db::Transaction t(f.db);
    f.db.exec(QStringLiteral("UPDATE sud_del SET NOMER = '7-А' WHERE KOD = 1"));
    w.moveOwnedRows(f.db, QStringLiteral("7"), QStringLiteral("7-А"));
    t.commit();
  }
  QCOMPARE(w.read(f.db, 1).size(), 2);
  QCOMPARE(stageRows(f), (QStringList{"7-А:а2", "1:б", "7-А:в"}));
}

void RowWriterTest::rowsOfNobodyWithAUniqueName() {
  kvtest::SessionDb f;
  static const kv::rec::Record courts = kv::rec::resolve({QStringLiteral("SPR_SUD"), QStringLiteral("KOD"), {
      kv::rec::Field(QStringLiteral("name_sud"), QStringLiteral("Суд")).unique(QStringLiteral("Суд %1 уже есть.")),
      kv::rec::Field(QStringLiteral("adres_sud"), QStringLiteral("Адрес")),
  }, {}, {}});
  ChildRecord c;
  c.record = &courts;
  c.bans = {QStringLiteral("IS_SUD")};
  const RowWriter w(c);
  const qint64 a = w.add(f.session, 0, {{QStringLiteral("name_sud"), QStringLiteral("Арбитражный")}});
  const qint64 b = w.add(f.session, 5, {{QStringLiteral("name_sud"), QStringLiteral("Районный")}});
  QCOMPARE(w.read(f.db, 0).size(), 2);
  QCOMPARE(w.read(f.db, 42).size(), 2);  // the owner given is ignored
  // A row keeps its own name; another's is refused, and nothing is written.
  w.update(f.session, 0, a, {{QStringLiteral("name_sud"), QStringLiteral("Арбитражный")}, {QStringLiteral("adres_sud"), QStringLiteral("Москва")}});
  QVERIFY_THROWS_EXCEPTION(kv::Refusal, w.update(f.session, 0, b, {{QStringLiteral("name_sud"), QStringLiteral("Арбитражный")}}));
  QVERIFY_THROWS_EXCEPTION(kv::Refusal, w.add(f.session, 0, {{QStringLiteral("name_sud"), QStringLiteral("Районный")}}));
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SPR_SUD")), 2);
  QCOMPARE(f.value(QStringLiteral("SELECT name_sud FROM SPR_SUD WHERE KOD = ?"), {b}).toString(), QStringLiteral("Районный"));
  w.remove(f.session, 0, a);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SPR_SUD")), 1);
  f.restrict({QStringLiteral("IS_SUD")});
  QVERIFY_THROWS_EXCEPTION(kv::RightError, w.remove(f.session, 0, b));
}

KV_TEST(RowWriterTest)
#include "test_rowwriter.moc"
