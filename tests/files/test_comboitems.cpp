#include <QComboBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>

#include "core/contracts/comboitems.h"
#include "core/ui/combofill.h"
#include "testdb.h"
#include "testregistry.h"

using namespace kv::contracts;
using Items = QList<ComboItem>;


namespace {
struct Fixture : kvtest::MainDb {
  Fixture() {
    db.exec(QStringLiteral("INSERT INTO Plateg (\"Код\", DOG_ID, ITAP_NOMER, Dop2, data_plat) VALUES "
                           "(1, 7, '2', 'Монтаж', '2024-03-01'), (2, 7, '1', 'Проект', '2024-01-15'), "
                           "(3, 8, '1', 'Чужой', '2024-01-01')"));
    db.exec(QStringLiteral("INSERT INTO pretenz (\"Код\", DOG_ID, NUMBERS, DATESTART) VALUES "
                           "(4, 7, '5/П', '2024-02-01'), (5, 8, '9', '2024-02-02')"));
    db.exec(QStringLiteral("INSERT INTO ACT (ID, NOMER_ACT, DOC_ID) VALUES (10, 'А-1', 7), (11, 'А-2', 7)"));
    db.exec(QStringLiteral("INSERT INTO SHET (ID, NOMER_SHET, DOC_ID) VALUES (20, 'СФ-1', 7)"));
  }
};
}  // namespace

class ComboItemsTest : public QObject {
  Q_OBJECT
 private slots:
  void contractLists();
  void queriesAreReadFromTheirFirstRow();
  void comboIsRefilled();
};

void ComboItemsTest::contractLists() {
  Fixture f;
  QCOMPARE(StageComboItems(f.db, 7), (Items{{2, QStringLiteral("1 Проект")}, {1, QStringLiteral("2 Монтаж")}}));
  QCOMPARE(ClaimComboItems(f.db, 7), (Items{{0, QString()}, {4, QStringLiteral("5/П от 01.02.2024")}}));
  QCOMPARE(StageComboItems(f.db, 99), Items{});
  QCOMPARE(ClaimComboItems(f.db, 99), Items{ComboItem{}});
}

void ComboItemsTest::queriesAreReadFromTheirFirstRow() {
  Fixture f;
  const Items acts{{0, QString()}, {10, QStringLiteral("А-1")}, {11, QStringLiteral("А-2")}};
  // A forward-only query that has already moved on, and a scrollable one left at its end.
  QSqlQuery moved = f.db.exec(QStringLiteral("SELECT * FROM ACT ORDER BY ID"));
  QVERIFY(moved.next() && moved.next());
  QCOMPARE(ActComboItems(moved), acts);
  QSqlQuery scrolled(f.db.connection());
  QVERIFY(scrolled.exec(QStringLiteral("SELECT * FROM ACT ORDER BY ID")));
  while (scrolled.next()) {
  }
  QCOMPARE(ActComboItems(scrolled), acts);
  QCOMPARE(ColumnComboTexts(scrolled, QStringLiteral("NOMER_ACT")),
           (QStringList{QStringLiteral("А-1"), QStringLiteral("А-2")}));

  QSqlQuery invoices = f.db.exec(QStringLiteral("SELECT * FROM SHET"));
  QCOMPARE(InvoiceComboItems(invoices), (Items{{0, QString()}, {20, QStringLiteral("СФ-1")}}));
  QSqlQuery none = f.db.exec(QStringLiteral("SELECT * FROM ACT WHERE DOC_ID = 99"));
  QCOMPARE(ActComboItems(none), Items{ComboItem{}});
}

void ComboItemsTest::comboIsRefilled() {
  Fixture f;
  QComboBox combo;
  combo.setEditable(true);
  combo.addItem(QStringLiteral("старое"), 99);
  combo.lineEdit()->setText(QStringLiteral("набрано"));
  kv::ui::FillClaimsCombo(&combo, f.db, 7);
  QCOMPARE(combo.count(), 2);
  QCOMPARE(combo.currentText(), QString());
  QCOMPARE(combo.itemText(1), QStringLiteral("5/П от 01.02.2024"));
  QCOMPARE(combo.itemData(1).toLongLong(), qint64(4));
  QCOMPARE(combo.itemData(0).toLongLong(), qint64(0));

  QSqlQuery q = f.db.exec(QStringLiteral("SELECT * FROM ACT ORDER BY ID"));
  kv::ui::FillComboFromColumn(q, &combo, QStringLiteral("NOMER_ACT"));
  QCOMPARE(combo.count(), 2);
  QCOMPARE(combo.itemText(0), QStringLiteral("А-1"));
  QVERIFY(!combo.itemData(0).isValid());
}

KV_TEST(ComboItemsTest)
#include "test_comboitems.moc"
