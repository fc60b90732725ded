// The card's save and reads without a window: what the shared card runs under its editors.
#include <QTest>

#include "core/db/database.h"
#include "core/records/record.h"
#include "core/shapes/cardsave.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using shapes::CardWrite;
using shapes::FieldChange;

namespace {

// Seeds one person, key 1, linked to agent 5 and owning one contact. The second contact belongs to
// key 2, for which no person is inserted here; it shows whether a delete by owner key touches
// other owners' rows. The counts checked in the tests start from these rows.
struct Fixture : kvtest::SessionDb {
  Fixture() {
    exec("INSERT INTO ContrAgent (\"Код\", name_agent) VALUES (5, 'ООО «Ромашка»')");
    exec("INSERT INTO ispoln (\"Код\", name_ispoln, DOLJN, PHONE, AGENT_ID) VALUES (1, 'Кузнецова Анна', 'Инженер', "
         "'+7 900', 5)");
    exec("INSERT INTO Cont_ispoln (kod_ispol, Contact_ipol) VALUES (1, 'a@b.ru'), (2, 'c@d.ru')");
  }
  // Describes a write to the seeded person, key 1. The hooks checkInTransaction, writeExtra and
  // journalEntry are not set here, so a test adds just the ones it needs before calling writeCard.
  CardWrite person(QList<FieldChange> changes) const {
    CardWrite w;
    w.table = QStringLiteral("ispoln");
    w.keyColumn = QStringLiteral("Код");
    w.key = 1;
    w.changes = std::move(changes);
    w.journalType = QStringLiteral("Изменение физ. лица");
    return w;
  }
};

// Uses the raw values' own string forms as the journal texts, so a null QVariant gives an empty
// text. With journalled false the column is still written but leaves no trace in the journal.
FieldChange change(const char* column, const char* caption, const QVariant& from, const QVariant& to,
                   bool journalled = true) {
  return {QString::fromUtf8(column), QString::fromUtf8(caption), from, to, journalled, from.toString(), to.toString()};
}

}  // namespace

// Every test that touches the database builds its own Fixture, so rows and journal entries do not
// carry over from one test or data row to the next.
class CardSaveTest : public QObject {
  Q_OBJECT
 private slots:
  void writesChangedColumnsWithOneEntry();
  // Qt Test pairs a slot with its _data twin by name and runs the test once for each row, so the
  // two must be renamed together.
  void refusalsLeaveNothing_data();
  void refusalsLeaveNothing();
  void goneRowIsRefused();
  void journalTexts_data();
  void journalTexts();
  void readsAndDiscards();
};

// The three later writes build on the first one's result, so their order matters: each "from"
// value is what the previous write left in that column.
void CardSaveTest::writesChangedColumnsWithOneEntry() {
  Fixture f;
  // Another user's change of a column the card did not touch stays.
  f.exec("UPDATE ispoln SET PHONE = '+7 999' WHERE \"Код\" = 1");
  CardWrite w = f.person({change("DOLJN", "Должность", "Инженер", "Прораб"),
                          change("TAB_NUM", "Табельный номер", QVariant(), "17", false)});
  int extra = 0;
  w.writeExtra = [&](const db::Database& db) {
    ++extra;
    db.exec(QStringLiteral("INSERT INTO Cont_ispoln (kod_ispol, Contact_ipol) VALUES (1, 'новый')"));
  };
  QVERIFY(shapes::writeCard(f.session, w));
  QCOMPARE(extra, 1);
  // In SQL, joining with NULL gives NULL, so this comparison also proves that all three columns
  // are filled.
  QCOMPARE(f.value(QStringLiteral("SELECT DOLJN || '|' || TAB_NUM || '|' || PHONE FROM ispoln WHERE \"Код\" = 1")).toString(),
           QStringLiteral("Прораб|17|+7 999"));
  // One seeded contact plus the one added by writeExtra.
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Cont_ispoln WHERE kod_ispol = 1")), 2);
  // TAB_NUM was written too but is marked as not journalled, so the single entry names DOLJN
  // alone.
  QCOMPARE(f.journal(), QStringList{QStringLiteral("Изменение физ. лица: Должность: 'Инженер' -> 'Прораб'")});

  // Nothing journalled changed: no entry; nothing changed at all: the row is still looked for.
  QVERIFY(shapes::writeCard(f.session, f.person({change("TAB_NUM", "Табельный номер", "17", "18", false)})));
  QVERIFY(shapes::writeCard(f.session, f.person({})));
  QCOMPARE(f.journal().size(), 1);
  // The card's own entry replaces the default one.
  CardWrite own = f.person({change("DOLJN", "Должность", "Прораб", "Мастер")});
  // The callback gets the list of changes and returns the type and text of the entry; with one
  // change the journal reads "Своя: 1".
  own.journalEntry = [](const QList<FieldChange>& list) {
    return shapes::JournalEntry{QStringLiteral("Своя"), QString::number(list.size())};
  };
  QVERIFY(shapes::writeCard(f.session, own));
  QCOMPARE(f.journal().last(), QStringLiteral("Своя: 1"));
}

void CardSaveTest::refusalsLeaveNothing_data() {
  QTest::addColumn<QString>("where");
  QTest::newRow("check refuses") << "check";
  QTest::newRow("extra rows fail") << "extra";
  QTest::newRow("journal entry fails") << "journal";
}

// Breaks the save at a different point for each row and expects the same end state each time: old
// position, one contact, empty journal. A refusing check is reported by a false return, the other
// two by an exception.
void CardSaveTest::refusalsLeaveNothing() {
  QFETCH(QString, where);
  Fixture f;
  CardWrite w = f.person({change("DOLJN", "Должность", "Инженер", "Прораб")});
  w.checkInTransaction = [&](const db::Database&) { return where != QLatin1String("check"); };
  w.writeExtra = [&](const db::Database& db) {
    db.exec(QStringLiteral("INSERT INTO Cont_ispoln (kod_ispol, Contact_ipol) VALUES (1, 'x')"));
    // Thrown after the insert above has run, so the contact count at the end shows that this
    // insert was rolled back along with the card's own change.
    if (where == QLatin1String("extra")) throw db::DbError(QStringLiteral("Не удалось записать контакты."));
  };
  // The trigger makes SQLite itself reject the journal insert, so this failure comes from the
  // database and not from a hook.
  if (where == QLatin1String("journal"))
    f.exec("CREATE TEMP TRIGGER JurnalFails BEFORE INSERT ON Jurnal BEGIN SELECT RAISE(ABORT, 'journal refused'); END");
  if (where == QLatin1String("check")) {
    QVERIFY(!shapes::writeCard(f.session, w));
  } else {
    QVERIFY_THROWS_EXCEPTION(kv::Refusal, shapes::writeCard(f.session, w));
  }
  QCOMPARE(f.value(QStringLiteral("SELECT DOLJN FROM ispoln WHERE \"Код\" = 1")).toString(), QStringLiteral("Инженер"));
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Cont_ispoln WHERE kod_ispol = 1")), 1);
  QVERIFY(f.journal().isEmpty());
}

// Runs once with a change and once with an empty list: a missing row must be refused even when
// there is no column to update.
void CardSaveTest::goneRowIsRefused() {
  Fixture f;
  f.exec("DELETE FROM ispoln WHERE \"Код\" = 1");
  for (const QList<FieldChange>& changes : {QList<FieldChange>{change("DOLJN", "Должность", "Инженер", "Прораб")},
                                            QList<FieldChange>{}}) {
    bool refused = false;
    try {
      shapes::writeCard(f.session, f.person(changes));
    } catch (const db::DbError& e) {
      // The message is compared because other database failures also arrive as DbError; an
      // exception of another type is not caught here and fails the test.
      refused = e.message() == shapes::kCardRowGone;
    }
    QVERIFY(refused);
  }
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM ispoln")), 0);
  QVERIFY(f.journal().isEmpty());
}

void CardSaveTest::journalTexts_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QVariant>("value");
  QTest::addColumn<QString>("text");
  using K = rec::ValueKind;
  QTest::newRow("bit set") << int(K::Bool) << QVariant(true) << "Да";
  // The stored text "0" is not empty, yet it must read as "Нет": the value decides, not the
  // presence of text.
  QTest::newRow("bit stored as 0") << int(K::Bool) << QVariant(QStringLiteral("0")) << "Нет";
  // An empty bit reads as "Нет", while an empty date below gives an empty text.
  QTest::newRow("bit empty") << int(K::Bool) << QVariant() << "Нет";
  QTest::newRow("date") << int(K::Date) << QVariant(QStringLiteral("2026-03-01")) << "01.03.2026";
  QTest::newRow("date empty") << int(K::Date) << QVariant() << "";
  QTest::newRow("date and time") << int(K::DateTime) << QVariant(QStringLiteral("2026-03-01 10:05:00"))
                                 << "01.03.2026 10:05:00";
  QTest::newRow("text as is") << int(K::Text) << QVariant(QStringLiteral("ООО «Вектор; Юг»")) << "ООО «Вектор; Юг»";
}

// Turns the int column back into a ValueKind, so the data rows must hold values cast from that
// enum.
void CardSaveTest::journalTexts() {
  QFETCH(int, kind);
  QFETCH(QVariant, value);
  QFETCH(QString, text);
  QCOMPARE(shapes::journalText(rec::ValueKind(kind), value), text);
}

void CardSaveTest::readsAndDiscards() {
  Fixture f;
  const auto row = shapes::readCardRow(f.db, QStringLiteral("ispoln"), QStringLiteral("Код"), 1,
                                       {QStringLiteral("name_ispoln"), QStringLiteral("AGENT_ID")});
  QVERIFY(row);
  QCOMPARE(row->value(QStringLiteral("name_ispoln")).toString(), QStringLiteral("Кузнецова Анна"));
  // A key with no row gives an empty result that tests as false, not an exception, so callers have
  // to check before reading values.
  QVERIFY(!shapes::readCardRow(f.db, QStringLiteral("ispoln"), QStringLiteral("Код"), 99, {QStringLiteral("DOLJN")}));

  // A reference is named by its text, read where the declaration says.
  rec::Field agent(QStringLiteral("AGENT_ID"), QStringLiteral("Контрагент"));
  agent.shownFrom(QStringLiteral("ContrAgent"), QStringLiteral("Код"), QStringLiteral("name_agent"));
  QCOMPARE(shapes::referenceText(f.db, agent, 5), QStringLiteral("ООО «Ромашка»"));
  // Zero and the unknown key 77 both give an empty text without an error. QString compares null
  // and empty as equal, so these checks do not tell the two apart.
  QCOMPARE(shapes::referenceText(f.db, agent, 0), QString());
  QCOMPARE(shapes::referenceText(f.db, agent, 77), QString());

  // The last argument pairs each dependent table with the column holding the owner's key. Contacts
  // of key 1 go with the person, while the contact of key 2 must survive.
  shapes::deleteCardRecord(f.db, QStringLiteral("ispoln"), QStringLiteral("Код"), 1,
                           {{QStringLiteral("Cont_ispoln"), QStringLiteral("kod_ispol")}});
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM ispoln")), 0);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Cont_ispoln WHERE kod_ispol = 1")), 0);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Cont_ispoln WHERE kod_ispol = 2")), 1);
}

KV_TEST(CardSaveTest)
#include "test_cardsave.moc"
