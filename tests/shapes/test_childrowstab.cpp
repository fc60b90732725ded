#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include "core/pickers.h"
#include "core/records/record.h"
#include "core/ui/shapes/childrowstab.h"
#include "sessionfixture.h"
#include "testregistry.h"

using kv::shapes::ChildRecord;
using kv::ui::ChildRowsTab;

namespace {

const kv::rec::Record& phoneRecord() {
  static const kv::rec::Record r = kv::rec::resolve({QStringLiteral("Contact"), QStringLiteral("Код"), {
      kv::rec::Field(QStringLiteral("name_cont"), QStringLiteral("Контакт")).objectName(QStringLiteral("editContact")),
      kv::rec::Field(QStringLiteral("tip_cont"), QStringLiteral("Вид"))
          .choices({QStringLiteral("E-MAIL"), QStringLiteral("Телефон")}, true)
          .listedAs(QStringLiteral("Тип контакта")),
  }, {}, {}});
  return r;
}

const ChildRecord& phones() {
  static const ChildRecord c = [] {
    ChildRecord c;
    c.record = &phoneRecord();
    c.ownerColumn = QStringLiteral("Contr_nom1");
    c.bans = {QStringLiteral("IS_SPR_KONTR_CON")};
    return c;
  }();
  return c;
}

struct ChildRowsFixture : kvtest::SessionDb {
  ChildRowsFixture() {
    exec("INSERT INTO Contact (\"Код\", Contr_nom1, name_cont, tip_cont) VALUES (1, 7, 'a@b.ru', 'E-MAIL'), "
         "(2, 7, '+7 900', 'Телефон'), (3, 8, 'чужой', 'E-MAIL')");
  }
  kv::ui::ChildTabDeclaration decl() const {
    kv::ui::ChildTabDeclaration s;
    s.objectName = QStringLiteral("tabPhones");
    s.rows = &phones();
    s.deleteQuestion = QStringLiteral("Удалить?");
    s.panelOrder = {QStringLiteral("tip_cont"), QStringLiteral("name_cont")};
    return s;
  }
};

}  // namespace

class ChildRowsTabTest : public QObject {
  Q_OBJECT
 private slots:
  void builtFromTheDeclaration();
  void commandsWriteTheHeldRow();
  void directoryOfNobodyAsAPicker();
};

void ChildRowsTabTest::builtFromTheDeclaration() {
  ChildRowsFixture f;
  ChildRowsTab tab(f.session, f.decl(), {[] { return qint64(7); }, {}, {}});
  tab.reload();
  // The grid: the listed fields under their list captions, the owner's rows only.
  QCOMPARE(tab.grid()->objectName(), QStringLiteral("tabPhonesGrid"));
  QCOMPARE(tab.grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Тип контакта"));
  QCOMPARE(tab.rowCount(), 2);
  QCOMPARE(tab.grid()->model()->index(1, 0).data().toString(), QStringLiteral("+7 900"));
  // The panel: editors by type with the declared names, lengths from the schema, in the order given.
  auto* contact = tab.editorAs<QLineEdit>(QStringLiteral("name_cont"));
  auto* kind = tab.editorAs<QComboBox>(QStringLiteral("tip_cont"));
  QVERIFY(contact && kind);
  QCOMPARE(contact->objectName(), QStringLiteral("editContact"));
  QCOMPARE(contact->maxLength(), 255);
  QVERIFY(kind->isEditable());
  QCOMPARE(kind->count(), 2);
  auto* form = qobject_cast<QFormLayout*>(tab.panel()->layout());
  QVERIFY(form);
  QCOMPARE(form->itemAt(0, QFormLayout::FieldRole)->widget(), kind);
  QCOMPARE(tab.addAction()->objectName(), QStringLiteral("actAdd"));
  QCOMPARE(tab.replaceAction()->text(), QStringLiteral("Сохранить/Заменить"));
  // Rights: the record's ban turns the writing commands off.
  f.restrict({QStringLiteral("IS_SPR_KONTR_CON")});
  tab.applyRights();
  QVERIFY(!tab.addAction()->isEnabled() && !tab.replaceAction()->isEnabled() && !tab.deleteAction()->isEnabled());
  QVERIFY(tab.excelAction()->isEnabled());
}

void ChildRowsTabTest::commandsWriteTheHeldRow() {
  ChildRowsFixture f;
  ChildRowsTab tab(f.session, f.decl(), {[] { return qint64(7); }, {}, {}});
  QSignalSpy changed(&tab, &ChildRowsTab::rowsChanged);
  tab.reload();
  // Nothing held: replace tells and writes nothing.
  tab.runReplace();
  QCOMPARE(f.dialogs.calls().size(), 1);
  QVERIFY(tab.selectKey(2));
  QCOMPARE(tab.editorAs<QComboBox>(QStringLiteral("tip_cont"))->currentText(), QStringLiteral("Телефон"));
  tab.grid()->setCurrentIndex(tab.grid()->model()->index(0, 0));  // the cursor moves, the panel holds 2
  tab.editorAs<QLineEdit>(QStringLiteral("name_cont"))->setText(QStringLiteral("+7 901"));
  tab.runReplace();
  QCOMPARE(f.value(QStringLiteral("SELECT name_cont FROM Contact WHERE \"Код\" = 2")).toString(), QStringLiteral("+7 901"));
  QCOMPARE(f.value(QStringLiteral("SELECT name_cont FROM Contact WHERE \"Код\" = 1")).toString(), QStringLiteral("a@b.ru"));
  QCOMPARE(tab.panelKey(), qint64(0));
  QCOMPARE(tab.editorAs<QLineEdit>(QStringLiteral("name_cont"))->text(), QString());
  tab.editorAs<QLineEdit>(QStringLiteral("name_cont"))->setText(QStringLiteral("x@y.ru"));
  tab.runAdd();
  QCOMPARE(tab.rowCount(), 3);
  QVERIFY(tab.selectKey(1));
  f.dialogs.answer(kv::ui::kNo);
  tab.runDelete();
  QCOMPARE(tab.rowCount(), 3);
  f.dialogs.answer(kv::ui::kYes);
  tab.runDelete();
  QCOMPARE(tab.rowCount(), 2);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Contr_nom1 = 8")), 1);
  QCOMPARE(changed.count(), 3);
}

void ChildRowsTabTest::directoryOfNobodyAsAPicker() {
  kvtest::SessionDb f;
  f.exec("INSERT INTO SPR_SUD (KOD, name_sud, adres_sud) VALUES (1, 'Арбитражный', 'Москва'), (2, 'Районный', 'Тверь')");
  // The name picks from a directory that hands the address as a further field.
  QStringList asked;
  std::optional<kv::Picked> answer = kv::Picked{5, QStringLiteral("Городской"), {{QStringLiteral("ADRESS_SPR"), QStringLiteral("Клин")}}};
  kv::registerPicker(QStringLiteral("testCourtNames"), [&](kv::Session&, const kv::PickContext& c, QWidget*) {
    asked = c.further;
    return answer;
  });
  static const kv::rec::Record courts = kv::rec::resolve({QStringLiteral("SPR_SUD"), QStringLiteral("KOD"), {
      kv::rec::Field(QStringLiteral("name_sud"), QStringLiteral("Суд"))
          .picks(QStringLiteral("testCourtNames"), QStringLiteral("Суды"))
          .fills(QStringLiteral("adres_sud"), QStringLiteral("ADRESS_SPR")),
      kv::rec::Field(QStringLiteral("adres_sud"), QStringLiteral("Адрес")),
  }, {}, {}});
  static const ChildRecord rows = [] {
    ChildRecord c;
    c.record = &courts;
    return c;
  }();
  kv::ui::ChildTabDeclaration d;
  d.objectName = QStringLiteral("tabCourts");
  d.rows = &rows;
  kv::ui::ChildRowsPicker picker(f.session, d, QStringLiteral("Справочник судов"));
  ChildRowsTab* tab = picker.tab();
  QCOMPARE(tab->rowCount(), 2);
  QCOMPARE(tab->toolBar()->actions().first(), picker.chooseAction());
  // The pick fills both editors; a pick without a choice keeps them.
  tab->pickButton(QStringLiteral("name_sud"))->click();
  QCOMPARE(asked, QStringList{QStringLiteral("ADRESS_SPR")});
  QCOMPARE(tab->editorAs<QLineEdit>(QStringLiteral("name_sud"))->text(), QStringLiteral("Городской"));
  QCOMPARE(tab->editorAs<QLineEdit>(QStringLiteral("adres_sud"))->text(), QStringLiteral("Клин"));
  answer.reset();
  tab->pickButton(QStringLiteral("name_sud"))->click();
  QCOMPARE(tab->editorAs<QLineEdit>(QStringLiteral("adres_sud"))->text(), QStringLiteral("Клин"));
  tab->runAdd();
  QCOMPARE(tab->rowCount(), 3);
  QCOMPARE(f.value(QStringLiteral("SELECT adres_sud FROM SPR_SUD WHERE name_sud = 'Городской'")).toString(), QStringLiteral("Клин"));
  // "Выбрать" takes the grid's current row.
  tab->grid()->setCurrentIndex(tab->grid()->model()->index(1, 0));
  QVERIFY(picker.choose());
  QCOMPARE(picker.chosen()->key, qint64(2));
  QCOMPARE(picker.chosen()->text(QStringLiteral("adres_sud")), QStringLiteral("Тверь"));
  kv::registerPicker(QStringLiteral("testCourtNames"), {});
}

KV_TEST(ChildRowsTabTest)
#include "test_childrowstab.moc"
