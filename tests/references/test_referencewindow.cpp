#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "core/ui/shapes/listform.h"
#include "references/ui/bookpage.h"
#include "references/ui/materialspage.h"
#include "references/ui/parampage.h"
#include "references/ui/referencebooks.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv::references;

class ReferenceWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void pagesByIndexAndPick();
  void changesActOnTheHeldRow();
  void cancelledCurrencyQuestionChangesNothing();
  void paramRowDisablesFixedTypes();
  void rightsDisableButtons();
};

namespace {

struct Fixture : kvtest::SessionDb {
  Fixture() {
    exec("INSERT INTO Valuta (\"Код\", name_valuta) VALUES (1, 'Рубль'), (2, 'Евро')");
    exec("INSERT INTO Roli (\"Код\", name_rol, name_rol_rod) VALUES (1, 'Поставщик', 'Поставщика'), (2, 'Покупатель', '')");
    exec("INSERT INTO Dogovor (\"Код\", Noner_doc, valut) VALUES (10, '1/26', 'Рубль')");
  }
};

}  // namespace

void ReferenceWindowTest::pagesByIndexAndPick() {
  Fixture f;
  ReferenceBooksWindow w(f.session);
  QTabWidget* pages = w.pages();
  QCOMPARE(pages->count(), kRefPageCount);
  QCOMPARE(pages->tabText(kPageCurrencies), QStringLiteral("Валюта "));
  QCOMPARE(pages->tabText(kPageRoles), QStringLiteral("Роли "));
  QCOMPARE(pages->widget(kPageContractParams)->objectName(), QStringLiteral("TabSheet20"));
  QVERIFY(!pages->isTabVisible(1) && !pages->isTabVisible(8) && !pages->isTabVisible(kPageFolders));
  w.showPage(kPageRoles, true);
  QCOMPARE(w.currentPage(), int(kPageRoles));
  BookPage* roles = w.bookPage(kPageRoles);
  QVERIFY(roles->pickButton()->isVisibleTo(roles));
  QCOMPARE(roles->pickButton()->objectName(), QStringLiteral("RzToolButton1"));
  QCOMPARE(roles->list()->rowCount(), 2);
  QVERIFY(roles->list()->selectKey(2));
  roles->pickHeld();
  QVERIFY(w.picked());
  QCOMPARE(w.picked()->id, qint64(2));
  QCOMPARE(w.picked()->name, QStringLiteral("Покупатель"));
  QVERIFY(!roles->pickButton()->isVisibleTo(roles));
  // The folder page's tab shows only when a caller shows it.
  w.showPage(kPageFolders);
  QVERIFY(pages->isTabVisible(kPageFolders));
}

void ReferenceWindowTest::changesActOnTheHeldRow() {
  Fixture f;
  ReferenceBooksWindow w(f.session);
  w.showPage(kPageCurrencies);
  BookPage* p = w.bookPage(kPageCurrencies);
  QVERIFY(p->list()->selectKey(2));
  QCOMPARE(p->heldKey(), qint64(2));
  QCOMPARE(p->editor(QStringLiteral("name_valuta"))->text(), QStringLiteral("Евро"));
  p->editor(QStringLiteral("name_valuta"))->setText(QStringLiteral("EUR"));
  f.dialogs.answer(kv::ui::kYncNo);
  p->saveRow();
  QCOMPARE(f.value("SELECT name_valuta FROM Valuta WHERE \"Код\" = 2").toString(), QStringLiteral("EUR"));
  QCOMPARE(f.value("SELECT name_valuta FROM Valuta WHERE \"Код\" = 1").toString(), QStringLiteral("Рубль"));
  QCOMPARE(p->heldKey(), qint64(0));  // editors cleared: a second press changes nothing
  f.dialogs.clear();
  p->saveRow();
  p->deleteRow();
  QVERIFY(f.dialogs.calls().isEmpty());
}

void ReferenceWindowTest::cancelledCurrencyQuestionChangesNothing() {
  Fixture f;
  ReferenceBooksWindow w(f.session);
  w.showPage(kPageCurrencies);
  BookPage* p = w.bookPage(kPageCurrencies);
  QVERIFY(p->list()->selectKey(1));
  p->editor(QStringLiteral("name_valuta"))->setText(QStringLiteral("RUB"));
  f.dialogs.answer(kv::ui::kYncCancel);
  p->saveRow();
  QCOMPARE(f.value("SELECT name_valuta FROM Valuta WHERE \"Код\" = 1").toString(), QStringLiteral("Рубль"));
  QVERIFY(f.journal().isEmpty());
  f.dialogs.answer(kv::ui::kYncYes);
  p->saveRow();
  QCOMPARE(f.value("SELECT valut FROM Dogovor WHERE \"Код\" = 10").toString(), QStringLiteral("RUB"));
}

void ReferenceWindowTest::paramRowDisablesFixedTypes() {
  Fixture f;
  f.exec("INSERT INTO PARAM_AGENT (ID, NAMEPARAM, TYPEPARAM) VALUES (1, 'Сумма', 'FLOAT'), (2, 'Заметка', 'TEXT')");
  ReferenceBooksWindow w(f.session);
  w.showPage(kPageCounterpartyParams);
  ParamPage* p = w.paramPage(kPageCounterpartyParams);
  QCOMPARE(p->list()->rowCount(), 2);
  QVERIFY(p->list()->selectKey(1));
  QVERIFY(p->typeButton(kTypeFloat)->isChecked());
  QVERIFY(!p->typeButton(kTypeText)->isEnabled() && !p->typeButton(kTypeSpr)->isEnabled());
  QVERIFY(p->list()->selectKey(2));
  QVERIFY(p->typeButton(kTypeSpr)->isEnabled());
  // "Дата" on a text parameter: the message, the row unchanged.
  p->typeButton(kTypeDate)->setChecked(true);
  p->saveParam();
  QCOMPARE(f.dialogs.calls().last().text, QStringLiteral("Невозможно изменить тип параметра на дату!"));
  QCOMPARE(f.value("SELECT TYPEPARAM FROM PARAM_AGENT WHERE ID = 2").toString(), kTypeText);
}

void ReferenceWindowTest::rightsDisableButtons() {
  Fixture f;
  f.restrict({QStringLiteral("IS_SPR_VAL"), QStringLiteral("IS_DOP_PARAMS"), QStringLiteral("IS_MATERIAL")});
  ReferenceBooksWindow w(f.session);
  QVERIFY(!w.bookPage(kPageCurrencies)->addButton()->isEnabled());
  QVERIFY(w.bookPage(kPageRoles)->addButton()->isEnabled());
  for (int page = kPageContractParams; page <= kPageTenderParams; ++page)
    QVERIFY(!w.paramPage(page)->addButton()->isEnabled());
  QVERIFY(!w.materialsPage()->findChild<QPushButton*>(QStringLiteral("btnAdd"))->isEnabled());
}

KV_TEST(ReferenceWindowTest)
#include "test_referencewindow.moc"
