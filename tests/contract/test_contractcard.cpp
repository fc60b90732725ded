#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>

#include "contract/ui/contractcard.h"
#include "core/contracts/cardtabs.h"
#include "core/db/database.h"
#include "core/services.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shell/mainwindow.h"
#include "core/ui/shapes/dateedit.h"
#include "modal.h"
#include "contractregister/ui/chartwindows.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

class TestContractCard : public QObject {
  Q_OBJECT
 private slots:
  // A user the contract is hidden from gets the message and a card with nothing loaded.
  void refusedBeforeLoading() {
    kvtest::RegisterDb f;
    f.fillVisibility();
    f.restrict();
    TForm2 card(f.session);
    card.contractId = f.value(QStringLiteral("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = 'othersOnly'")).toLongLong();
    QVERIFY(!card.openContract());
    QVERIFY(!card.loaded());
    QVERIFY(!f.dialogs.calls().isEmpty());
    QVERIFY(f.dialogs.calls().last().text.contains(kNoContractAccessMessage));
    QVERIFY(card.findChild<QLineEdit*>(QStringLiteral("cxTextEdit1"))->text().isEmpty());
  }

  // By number alone; the tabs nobody provides are left out, a plugged-in tab shows with its count.
  void loadsByNumberWithPluggedTabs() {
    kvtest::RegisterDb f;
    const qint64 c = f.contract(QStringLiteral("К-7"), f.a);
    f.db.insert(QStringLiteral("pretenz"), {{QStringLiteral("DOG_ID"), c}});
    contracts::registerCardTab({QStringLiteral("TabSheet17"),
                                [](Session&, const contracts::ContractContext&, QWidget* parent) { return new QWidget(parent); },
                                {}});
    TForm2 card(f.session);
    card.contractNumber = QStringLiteral("К-7");
    QVERIFY(card.openContract());
    QCOMPARE(card.contractId, c);
    QCOMPARE(card.findChild<QLineEdit*>(QStringLiteral("cxTextEdit1"))->text(), QStringLiteral("К-7"));
    QVERIFY(card.tabPage(QStringLiteral("TabSheet1")));
    QVERIFY(!card.tabPage(QStringLiteral("TabSheet33")));  // stages: not in this program yet
    QWidget* claims = card.tabPage(QStringLiteral("TabSheet17"));
    QVERIFY(claims);
    QCOMPARE(card.tabs()->tabText(card.tabs()->indexOf(claims)), QStringLiteral("Претензии (1)"));
    contracts::registerCardTab({QStringLiteral("TabSheet17"), {}, {}});
  }

  // "Диаграммы" of the card: the charts of this contract alone, from its creation date.
  void diagramsForItsContract() {
    kvtest::RegisterDb f;
    const qint64 c = f.contract(QStringLiteral("К-8"), f.a);
    f.db.exec(QStringLiteral("UPDATE Dogovor SET Data_s = '2026-03-01' WHERE \"Код\" = ?"), {c});
    TForm2 card(f.session);
    card.contractId = c;
    QVERIFY(card.openContract());
    contractreg::TFormDiargamm* shown = nullptr;
    qint64 shownContract = 0;
    QDate from;
    kvtest::onModal([&](QWidget* top) {
      shown = top->findChild<contractreg::TFormDiargamm*>();
      if (!shown) return;
      shownContract = shown->contractId;
      from = ui::dateOf(shown->from);
      QVERIFY(shown->cardWindow);
    });
    card.findChild<QAction*>(QStringLiteral("actDiagrams"))->trigger();
    QVERIFY(shown);
    QCOMPARE(shownContract, c);
    QCOMPARE(from, QDate(2026, 3, 1));
  }

  // On a page of the register: the docked card of the row's key, whose "Закрыть" asks and then
  // frees the page; a contract hidden or deleted since the list was read gets no page.
  void onARegisterPage() {
    kvtest::RegisterDb f;
    f.restrict();
    const qint64 c = f.contract(QStringLiteral("С-1"), f.a);
    registerContractCard();
    const auto unwire = qScopeGuard([] {
      setContractCardOpener({});
      setContractPageCardMaker({});
    });
    shell::TForm1 main(f.dir.path(), {});
    contractreg::ContractRegisterWindow reg(f.session, main.dockHost(shell::DockSlot::ContractRegister));
    reg.list()->setFolder(f.a);
    reg.list()->reload();
    QVERIFY(reg.list()->selectKey(c));
    reg.openOnPage();
    QTabWidget* pages = main.cardPages();
    QCOMPARE(pages->count(), 2);
    auto* page = qobject_cast<QScrollArea*>(pages->widget(1));
    QVERIFY(page);
    auto* card = qobject_cast<TForm2*>(page->widget());
    QVERIFY(card);
    QCOMPARE(card->contractId, c);
    QVERIFY(card->docked);
    QVERIFY(!card->isWindow());
    QCOMPARE(card->findChild<QLineEdit*>(QStringLiteral("cxTextEdit1"))->text(), QStringLiteral("С-1"));
    QPointer<TForm2> held = card;
    f.dialogs.answer(ui::kYncCancel);
    card->findChild<QAction*>(QStringLiteral("actClose"))->trigger();
    QVERIFY(held);
    QCOMPARE(pages->count(), 2);
    f.dialogs.answer(ui::kYncNo);
    card->findChild<QAction*>(QStringLiteral("actClose"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!held, 3000);
    QCOMPARE(pages->count(), 1);

    // Hidden from the user, then deleted, after the list showed it.
    QVERIFY(reg.list()->selectKey(c));
    f.accessList(c, QStringLiteral("Сидоров"));
    f.dialogs.clear();
    reg.openOnPage();
    QCOMPARE(pages->count(), 1);
    QVERIFY(f.dialogs.calls().last().text.contains(kNoContractAccessMessage));
    f.db.exec(QStringLiteral("DELETE FROM Dogovor WHERE \"Код\" = ?"), {c});
    reg.openOnPage();
    QCOMPARE(pages->count(), 1);
    QCOMPARE(f.dialogs.calls().last().text, QStringLiteral("Договор не найден!"));
  }

  // The card's document tabs stand in the user's stored order, shared with the main window, and a
  // drag on the card stores the new order.
  void documentTabsInTheUsersOrder() {
    kvtest::RegisterDb f;
    f.contract(QStringLiteral("К-9"), f.a);
    for (const char* name : {"tabACT", "tabUPD", "tabSHET"})
      contracts::registerCardTab({QString::fromLatin1(name), [](Session&, const contracts::ContractContext&, QWidget* parent) {
                                    return new QWidget(parent);
                                  }, {}});
    const auto unregister = qScopeGuard([] {
      for (const char* name : {"tabACT", "tabUPD", "tabSHET"}) contracts::registerCardTab({QString::fromLatin1(name), {}, {}});
    });
    if (f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE \"Код\" = ?"), {f.session.userId}).toInt() == 0)
      f.db.insert(QStringLiteral("USERS"), {{QStringLiteral("Код"), f.session.userId}});
    f.db.exec(QStringLiteral("UPDATE USERS SET TABDOCSETTING = CAST('[tabs]\ntabUPD=0\ntabACT=2\n' AS BLOB) WHERE \"Код\" = ?"),
              {f.session.userId});
    TForm2 card(f.session);
    card.contractNumber = QStringLiteral("К-9");
    QVERIFY(card.openContract());
    auto* docs = card.findChild<QTabWidget*>(QStringLiteral("RzPageControl4"));
    QVERIFY(docs);
    const auto order = [docs] {
      QStringList out;
      for (int i = 0; i < docs->count(); ++i) out << docs->widget(i)->objectName();
      return out;
    };
    QCOMPARE(order(), (QStringList{"tabUPD", "tabSHET", "tabACT"}));
    docs->tabBar()->moveTab(docs->indexOf(card.findChild<QWidget*>(QStringLiteral("tabACT"))), 0);
    const QByteArray stored = f.db.scalar(QStringLiteral("SELECT TABDOCSETTING FROM USERS WHERE \"Код\" = ?"), {f.session.userId}).toByteArray();
    QVERIFY2(stored.contains("tabACT=0") && stored.contains("tabUPD=1") && stored.contains("tabSHET=2"), stored.constData());
  }

  // On a 1280-pixel screen the card keeps its width: the main tab's groups scroll sideways and
  // the user parameters on the right stay inside the window.
  void fitsANarrowScreen() {
    kvtest::RegisterDb f;
    f.contract(QStringLiteral("К-8"), f.a);
    TForm2 card(f.session);
    card.contractNumber = QStringLiteral("К-8");
    QVERIFY(card.openContract());
    card.resize(1260, 900);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QCOMPARE(card.width(), 1260);
    QWidget* params = card.findChild<QWidget*>(QStringLiteral("userParamsHost"));
    QVERIFY(params && params->isVisible());
    QVERIFY(params->mapTo(&card, QPoint(params->width(), 0)).x() <= card.width());
  }
};

KV_TEST(TestContractCard)
#include "test_contractcard.moc"
