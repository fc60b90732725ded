#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "contract/ui/contractcard.h"
#include "contract/ui/contractliststabs.h"
#include "core/contracts/cardtabs.h"
#include "core/pickers.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

using kvtest::u;

struct ListTabsDb : kvtest::RegisterDb {
  qint64 c = 0, sidorov = 0, orlov = 0;
  ListTabsDb() {
    asAdmin();
    sidorov = db.insert(u("USERS"), {{u("NAME_US"), u("Сидоров")}, {u("PRAVA"), u("Пользователь")}});
    orlov = db.insert(u("USERS"), {{u("NAME_US"), u("Орлов")}, {u("PRAVA"), u("Пользователь")}});
    c = contract(u("Д-9"), a);
  }
};

// The card with one of the three tabs shown; the tab as the card made it.
template <class Tab>
Tab* shownTab(TForm2& card, const char* page) {
  registerContractListTabs();
  if (!card.openContract()) return nullptr;
  card.tabs()->setCurrentWidget(card.tabPage(u(page)));
  return card.tabPage(u(page))->findChild<Tab*>();
}

void unregisterTabs() {
  for (const char* t : {"TabSheet35", "TabSheet11", "TabSheet24"}) contracts::registerCardTab({u(t), {}, {}});
}

int indexOfData(QComboBox* c, qint64 key) { return c->findData(key); }

}  // namespace

class TestContractListTabs : public QObject {
  Q_OBJECT
 private slots:
  // New-entry mode: "Новый" shows the prompt and "Отмена"; "Сохранить" without a user refuses;
  // with one it adds and leaves the mode. A click keeps the choice; "Сохранить" then gives the
  // clicked row the chosen user.
  void accessListInTheCard() {
    ListTabsDb f;
    TForm2 card(f.session);
    card.contractId = f.c;
    auto* tab = shownTab<AccessListTab>(card, "TabSheet35");
    QVERIFY(tab);
    auto* users = tab->editorAs<QComboBox>(u("USER_ID"));
    QVERIFY(indexOfData(users, f.sidorov) > 0 && users->currentText().isEmpty());
    QVERIFY(!tab->excelAction()->isVisible() && tab->addAction()->text() == u("Новый"));
    tab->runNew();
    QVERIFY(tab->inNewEntry() && !tab->promptLabel()->isHidden() && tab->cancelAction()->isVisible());
    QVERIFY(tab->promptLabel()->text().endsWith(u("нажмите \"Сохранить\"")));
    tab->runSave();
    QCOMPARE(f.dialogs.calls().last().text, u("Выберите пользователя"));
    users->setCurrentIndex(indexOfData(users, f.sidorov));
    tab->runSave();
    QCOMPARE(tab->rowCount(), 1);
    QVERIFY(!tab->inNewEntry() && tab->promptLabel()->isHidden() && tab->addAction()->isVisible());
    QCOMPARE(f.journal().last(), u("Добавление в права доступа: В права доступа добавлен пользователь ' Сидоров ' . "
                                   "Для договора № : Д-9."));
    users->setCurrentIndex(indexOfData(users, f.orlov));
    tab->showRow(0);
    QCOMPARE(users->currentText(), u("Орлов"));  // the click left the choice as it was
    tab->runSave();
    QCOMPARE(f.value(u("SELECT USER_ID FROM Potrebitel WHERE DOG_ID = ?"), {f.c}).toLongLong(), f.orlov);
    QVERIFY(f.journal().last().startsWith(u("Изменения в правах доступа: ")));
    tab->showRow(0);
    f.dialogs.answer(ui::kYes);
    tab->runDelete();
    QCOMPARE(tab->rowCount(), 0);
    QCOMPARE(f.dialogs.calls().last().text, u("Удалить пользователя из списка?"));
    // The ban turns the writing commands off.
    f.restrict({u("IS_DOG_PRAV")});
    tab->applyRights();
    QVERIFY(!tab->addAction()->isEnabled() && !tab->replaceAction()->isEnabled());
    unregisterTabs();
  }

  // Other values and costs: a click fills the panel and leaves new-entry mode, "Отмена" empties
  // it; a cost needs its planned sum and the grid goes to the saved cost.
  void otherValuesAndCosts() {
    ListTabsDb f;
    {
      TForm2 card(f.session);
      card.contractId = f.c;
      auto* tab = shownTab<ui::ChildRowsTab>(card, "TabSheet11");
      QVERIFY(tab);
      tab->runNew();
      tab->editorAs<QLineEdit>(u("Dop_name"))->setText(u("Склад"));
      tab->editorAs<QPlainTextEdit>(u("Dop_com"))->setPlainText(u("второй этаж"));
      tab->runSave();
      tab->runNew();
      tab->showRow(0);
      QVERIFY(!tab->inNewEntry());
      QCOMPARE(tab->editorAs<QLineEdit>(u("Dop_name"))->text(), u("Склад"));
      tab->runCancel();
      QVERIFY(tab->editorAs<QLineEdit>(u("Dop_name"))->text().isEmpty());
      QCOMPARE(f.value(u("SELECT Dop_kod_d FROM Prochee WHERE DOG_ID = ?"), {f.c}).toString(), u("Д-9"));
    }
    f.db.insert(u("TRAT"), {{u("DOG_ID"), f.c}, {u("VID_TRAT"), u("Аренда")}, {u("SUMMA_PLAN"), u("10 000,00")},
                            {u("SUMMA_FACT"), u("12 500,00")}});
    QString askedKind;
    registerPicker(u("directory"), [&](Session&, const PickContext& c, QWidget*) {
      askedKind = c.kind;
      return std::optional<Picked>(Picked{0, u("Охрана"), {}});
    });
    TForm2 card(f.session);
    card.contractId = f.c;
    auto* tab = shownTab<ui::ChildRowsTab>(card, "TabSheet24");
    QVERIFY(tab && tab->pickButton(u("VID_TRAT")));
    QCOMPARE(tab->pickButton(u("VID_TRAT"))->objectName(), u("btnCostKind"));
    tab->runNew();
    tab->pickButton(u("VID_TRAT"))->click();  // the kind from the user directory
    QCOMPARE(askedKind, u("Виды затрат"));
    QCOMPARE(tab->editorAs<QLineEdit>(u("VID_TRAT"))->text(), u("Охрана"));
    registerPicker(u("directory"), {});
    tab->runSave();
    QCOMPARE(f.dialogs.calls().last().text, u("Не введена сумма затраты."));
    QVERIFY(tab->inNewEntry());
    tab->editorAs<QLineEdit>(u("SUMMA_PLAN"))->setText(u("2500"));
    tab->runSave();
    QCOMPARE(tab->rowCount(), 2);
    QCOMPARE(tab->grid()->currentIndex().row(), 1);
    // The difference of amounts as the grid shows them (the sums are kept as text).
    QCOMPARE(tab->grid()->model()->index(0, 4).data().toString(), u("2 500,00"));
    QCOMPARE(tab->grid()->model()->index(1, 4).data().toString(), u("-2 500,00"));
    unregisterTabs();
  }
};

KV_TEST(TestContractListTabs)
#include "test_contractliststabs.moc"
