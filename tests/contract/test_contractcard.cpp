#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "contract/ui/contractcard.h"
#include "core/contracts/cardtabs.h"
#include "core/db/database.h"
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
