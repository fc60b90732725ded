#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "core/db/database.h"
#include "core/session.h"
#include "core/ui/shapes/cardform.h"
#include "core/ui/shapes/picker.h"
#include "core/ui/shapes/pickerfield.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "sessionfixture.h"
#include "testregistry.h"

using kv::ui::PickedRef;
using kv::ui::PickerField;

Q_DECLARE_METATYPE(PickedRef)
Q_DECLARE_METATYPE(std::optional<PickedRef>)

namespace {

struct PickerFieldFixture : kvtest::SessionDb {
  PickerFieldFixture() {
    db.exec(QStringLiteral("CREATE TABLE TRefs (ID INTEGER PRIMARY KEY, AGENT TEXT, AGENT_ID INTEGER, NOTE TEXT)"));
    db.exec(QStringLiteral("INSERT INTO TRefs VALUES (1, 'ООО «Ромашка»', 12, 'x'), (2, NULL, NULL, 'y')"));
  }
};

}  // namespace

class PickerFieldTest : public QObject {
  Q_OBJECT
 private slots:
  void pickKeepsOrTakes_data();
  void pickKeepsOrTakes();
  void clearAndReadOnly();
  void secondButtonOpensHeld();
  void furtherSourcesLeaveTheTextItsRoom();
  void cardSavesTextAndKey();
  void pickerDialogModes();
};

void PickerFieldTest::pickKeepsOrTakes_data() {
  QTest::addColumn<std::optional<PickedRef>>("answer");
  QTest::addColumn<PickedRef>("expected");
  QTest::addColumn<bool>("pickedSignal");
  const PickedRef before{7, QStringLiteral("Прежний")};
  QTest::newRow("chosen") << std::optional<PickedRef>(PickedRef{9, QStringLiteral("Новый; с точкой с запятой")})
                          << PickedRef{9, QStringLiteral("Новый; с точкой с запятой")} << true;
  QTest::newRow("cancelled keeps the value") << std::optional<PickedRef>() << before << false;
  // A chosen row whose text is empty is a choice, not a cancel.
  QTest::newRow("chosen empty text") << std::optional<PickedRef>(PickedRef{3, QString()}) << PickedRef{3, QString()}
                                     << true;
}

void PickerFieldTest::pickKeepsOrTakes() {
  QFETCH(std::optional<PickedRef>, answer);
  QFETCH(PickedRef, expected);
  QFETCH(bool, pickedSignal);
  PickerField f;
  f.setValue({7, QStringLiteral("Прежний")});
  int calls = 0;
  f.setPicker([&](QWidget*) {
    ++calls;
    return answer;
  });
  QSignalSpy picked(&f, &PickerField::picked);
  f.pickButton()->click();
  QCOMPARE(calls, 1);
  QCOMPARE(f.value(), expected);
  QCOMPARE(f.lineEdit()->text(), expected.text);
  QCOMPARE(picked.count(), pickedSignal ? 1 : 0);
  QVERIFY(f.lineEdit()->isReadOnly());
}

void PickerFieldTest::clearAndReadOnly() {
  PickerField f;
  f.setPicker([](QWidget*) { return std::optional<PickedRef>(PickedRef{5, QStringLiteral("Пять")}); });
  QVERIFY(!f.clearAction()->isVisible());  // nothing to clear
  QVERIFY(f.pick());
  QVERIFY(f.clearAction()->isVisible());
  QSignalSpy changed(&f, &PickerField::changed);
  f.clearAction()->trigger();
  QCOMPARE(f.value(), PickedRef{});
  QCOMPARE(changed.count(), 1);

  f.setValue({5, QStringLiteral("Пять")});
  f.setReadOnly(true);
  QVERIFY(!f.pickButton()->isEnabled());
  QVERIFY(!f.pick());
  f.clear();
  QCOMPARE(f.value(), (PickedRef{5, QStringLiteral("Пять")}));
}

void PickerFieldTest::secondButtonOpensHeld() {
  PickerField f;
  QVERIFY(!f.openButton()->isVisibleTo(&f));
  QList<PickedRef> opened;
  f.setOpener([&](const PickedRef& held, QWidget*) { opened << held; });
  QVERIFY(f.openButton()->isVisibleTo(&f));
  QVERIFY(!f.openButton()->isEnabled());  // no key held
  f.openHeld();
  QVERIFY(opened.isEmpty());
  f.setValue({42, QStringLiteral("Договор № 1")});
  f.setReadOnly(true);  // a read-only card still opens what it shows
  QVERIFY(f.openButton()->isEnabled());
  f.openButton()->click();
  QCOMPARE(opened, (QList<PickedRef>{{42, QStringLiteral("Договор № 1")}}));
}

// Two source captions beside the text do not squeeze a counterparty's name out of it.
void PickerFieldTest::furtherSourcesLeaveTheTextItsRoom() {
  PickerField f;
  const auto none = [](QWidget*) { return std::optional<PickedRef>(); };
  f.addSource(QStringLiteral("Из договора"), none);
  f.addSource(QStringLiteral("Из справочника"), none);
  f.setValue({12, QStringLiteral("ООО «Северный ветер»")});
  f.resize(f.sizeHint());  // as a card opens at its size hint
  f.show();
  auto* text = f.findChild<QLineEdit*>(QStringLiteral("pickerText"));
  QVERIFY(text->width() >= text->fontMetrics().horizontalAdvance(text->text()) + 24);
}

void PickerFieldTest::cardSavesTextAndKey() {
  PickerFieldFixture fx;
  kv::ui::CardForm card(fx.session, QStringLiteral("TRefs"), QStringLiteral("ID"));
  auto* field = new PickerField(&card);
  std::optional<PickedRef> answer;
  field->setPicker([&](QWidget*) { return answer; });
  card.bindReference(field, QStringLiteral("AGENT_ID"), QStringLiteral("AGENT"), QStringLiteral("Контрагент"));
  card.journalType = QStringLiteral("Изменение");

  QVERIFY(card.load(1, false));
  QCOMPARE(field->value(), (PickedRef{12, QStringLiteral("ООО «Ромашка»")}));
  // Cancelled: nothing changes, nothing is written.
  QVERIFY(!field->pick());
  QVERIFY(card.changes().isEmpty());

  answer = PickedRef{13, QStringLiteral("ИП Петров")};
  QVERIFY(field->pick());
  QVERIFY(card.save());
  QSqlQuery q = fx.db.exec(QStringLiteral("SELECT AGENT, AGENT_ID FROM TRefs WHERE ID = 1"));
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QStringLiteral("ИП Петров"));
  QCOMPARE(q.value(1).toLongLong(), qint64(13));
  QCOMPARE(fx.db.scalar(QStringLiteral("SELECT VALUE_ADD FROM Jurnal ORDER BY rowid DESC LIMIT 1")).toString(),
           QStringLiteral("Контрагент: 'ООО «Ромашка»' -> 'ИП Петров'"));

  // A NULL key reads as none; clearing on purpose stores an empty text and key 0.
  QVERIFY(card.load(2, false));
  QCOMPARE(field->value(), PickedRef{});
  QVERIFY(card.changes().isEmpty());
  QVERIFY(card.load(1, false));
  field->clear();
  QVERIFY(card.save());
  QCOMPARE(fx.db.scalar(QStringLiteral("SELECT AGENT_ID FROM TRefs WHERE ID = 1")).toLongLong(), qint64(0));
}

void PickerFieldTest::pickerDialogModes() {
  PickerFieldFixture fx;
  kv::ui::PickerDeclaration ps;
  ps.list.objectName = QStringLiteral("gridRefs");
  ps.list.selectSql = QStringLiteral("SELECT * FROM TRefs");
  ps.list.keyColumn = QStringLiteral("ID");
  ps.list.columns = {{QStringLiteral("NOTE"), QStringLiteral("Примечание")}};
  ps.list.orderBy = QStringLiteral("ID");
  ps.nameField = QStringLiteral("NOTE");
  ps.multiSelect = true;
  {
    kv::ui::PickerDialog dlg(fx.session, ps);
    dlg.show();
    QTableView* grid = dlg.list()->grid();
    QVERIFY(dlg.list()->selectKey(2));  // focus on the second row, then the first added to the selection
    grid->selectionModel()->select(grid->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dlg.choose();
    QCOMPARE(dlg.result()->id, qint64(2));
    QCOMPARE(dlg.selection().size(), 2);
    QCOMPARE(dlg.selection()[0].name, QStringLiteral("x"));
    QCOMPARE(dlg.selection()[1].name, QStringLiteral("y"));
  }
  ps.multiSelect = false;
  ps.chooseShown = false;
  ps.activateChooses = false;
  {
    kv::ui::PickerDialog dlg(fx.session, ps);
    dlg.show();
    QVERIFY(!dlg.chooseButton()->isVisible());
    QVERIFY(dlg.list()->selectKey(1));
    emit dlg.list()->grid()->doubleClicked(dlg.list()->grid()->currentIndex());
    dlg.choose();
    QVERIFY(!dlg.result().has_value());
    QVERIFY(dlg.isVisible());
  }
}

KV_TEST(PickerFieldTest)
#include "test_pickerfield.moc"
