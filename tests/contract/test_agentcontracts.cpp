#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include "contract/agentcontracts.h"
#include "contract/ui/agentcontractspage.h"
#include "core/contracts/cardtabs.h"
#include "core/db/database.h"
#include "core/rights.h"
#include "core/ui/shapes/listform.h"
#include "counterparties/ui/agentcard.h"
#include "agentpagehost.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

using kvtest::u;

// A counterparty and its namesake, each a party of its own contracts, and the contracts the
// page must leave out.
struct AgentContractsDb : kvtest::RegisterDb {
  qint64 agent = 0, namesake = 0;
  qint64 mine = 0, mineToo = 0, namesakes = 0, deletedOne = 0, snapshot = 0, denied = 0, othersOnly = 0;
  AgentContractsDb() {
    agent = db.insert(u("ContrAgent"), {{u("name_agent"), u("ООО Ромашка")}});
    namesake = db.insert(u("ContrAgent"), {{u("name_agent"), u("ООО Ромашка")}});
    mine = contract(u("М-1"), a, {{u("Summa"), u("1000,50")}, {u("Dop_d3"), u("Доходный")}});
    mineToo = contract(u("М-2"), b, {{u("Summa"), u("200")}, {u("Dop_d3"), u("Расходный")}});
    namesakes = contract(u("Т-1"), a);
    deletedOne = contract(u("У-1"), RegisterDb::deleted);
    snapshot = contract(u("М-1"), a, {{u("ORIGIN_ID"), mine}});
    denied = contract(u("З-1"), RegisterDb::denied);
    othersOnly = contract(u("Д-1"), a);
    accessList(othersOnly, u("Сидоров"));
    for (qint64 c : {mine, mineToo, deletedOne, snapshot, denied, othersOnly}) party(c, agent);
    party(namesakes, namesake);
    db.insert(u("ACT"), {{u("DOC_ID"), mine}, {u("SUMM_ACT"), 300.0}, {u("CHECK_ACT"), u("подписан")}});
  }
  void party(qint64 contractId, qint64 agentId) {
    db.insert(u("Spisok_agent"), {{u("DOG_ID"), contractId}, {u("AGENT_ID"), agentId}, {u("Name_ag"), u("ООО Ромашка")}});
  }
  QSet<QString> listed() const {
    const db::SqlPiece q = agentContractsSql(session, agent, {});
    return numbers(q.sql, q.binds);
  }
};

using Host = kvtest::AgentPageHost;

}  // namespace

class TestAgentContracts : public QObject {
  Q_OBJECT
 private slots:
  // By the party's key: the namesake's contract is not listed, nor deleted ones and snapshots;
  // an ordinary user loses the denied folder and the others' access list.
  void listedByKeyAndVisibility() {
    AgentContractsDb f;
    f.asAdmin();
    QCOMPARE(f.listed(), (QSet<QString>{u("М-1"), u("М-2"), u("З-1"), u("Д-1")}));
    QCOMPARE(agentContractCount(f.session, f.agent), 4);
    f.restrict();
    QCOMPARE(f.listed(), (QSet<QString>{u("М-1"), u("М-2")}));
    QCOMPARE(agentContractCount(f.session, f.agent), 2);
  }

  // The ban in force disables the page's commands: "IS_DOG" when it is banned, else the page's own.
  void declarationNamesBanInForce() {
    AgentContractsDb f;
    f.restrict();
    QCOMPARE(agentContractsDeclaration(f.session, f.agent, {}).editBan, kAgentContractsBan);
    f.restrict({u("IS_DOG")});
    QCOMPARE(agentContractsDeclaration(f.session, f.agent, {}).editBan, u("IS_DOG"));
  }

  // The computed sums are filled and the footer adds up the listed contracts (two with the fixture's 1000).
  void sumsAndFooter() {
    AgentContractsDb f;
    f.asAdmin();
    Host host(f.session, f.agent);
    AgentContractsPage page(host);
    ui::ListForm* list = page.list();
    QCOMPARE(list->rowCount(), 4);
    QVERIFY(list->selectKey(f.mine));
    QCOMPARE(list->currentValue(u("SUMM_ALL_ACT")).toDouble(), 300.0);
    QCOMPARE(list->currentValue(u("sumdoh")).toDouble(), 1000.5);
    QTRY_VERIFY(!page.footer()->text().isEmpty());
    const QString footer = page.footer()->text();
    QVERIFY2(footer.startsWith(u("Всего - 4; Отмеченные 0")), qPrintable(footer));
    QVERIFY2(footer.contains(u("Сумма: 3 200,50")), qPrintable(footer));
    QVERIFY2(footer.contains(u("Сумма по актам: 300,00")), qPrintable(footer));
  }

  // "Добавить": the new contract in "Все" with the counterparty as its party under the default
  // role; both bans refuse it before anything is written.
  void addMakesContractWithParty() {
    AgentContractsDb f;
    f.asAdmin();
    const qint64 id = createAgentContract(f.session, f.agent, u("ООО Ромашка"), u("Поставщик"), u("Н-1"), u("Поставка"));
    QCOMPARE(f.db.scalar(u("SELECT Noner_doc || '|' || Papka || '|' || TYPE_DOG FROM Dogovor WHERE \"Код\" = ?"), {id}).toString(),
             u("Н-1|Все|Поставка"));
    QCOMPARE(f.db.scalar(u("SELECT AGENT_ID || '|' || rol_contr || '|' || Kod_doc FROM Spisok_agent WHERE DOG_ID = ?"), {id})
                 .toString(),
             QString::number(f.agent) + u("|Поставщик|Н-1"));
    QCOMPARE(agentContractCount(f.session, f.agent), 5);
    for (const QString& ban : {u("IS_DOG"), kAgentContractsBan}) {
      AgentContractsDb g;
      g.restrict({ban});
      QVERIFY_THROWS_EXCEPTION(RightError, createAgentContract(g.session, g.agent, u("ООО Ромашка"), {}, u("Н-2"), {}));
      QCOMPARE(g.db.scalar(u("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc = 'Н-2'")).toInt(), 0);
    }
  }

  // Delete needs both rights, checked by the logic; with them the contract goes with its rows.
  void deleteChecksRights_data() {
    QTest::addColumn<QStringList>("bans");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("admin") << QStringList() << true;
    QTest::newRow("user") << QStringList() << true;
    QTest::newRow("no contract edits") << QStringList{u("IS_DOG")} << false;
    QTest::newRow("no counterparty's contracts") << QStringList{kAgentContractsBan} << false;
  }
  void deleteChecksRights() {
    QFETCH(QStringList, bans);
    QFETCH(bool, allowed);
    AgentContractsDb f;
    if (QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("admin"))
      f.asAdmin();
    else
      f.restrict(bans);
    bool refused = false;
    try {
      deleteAgentContract(f.session, f.mine);
    } catch (const RightError&) {
      refused = true;
    }
    QCOMPARE(refused, !allowed);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE \"Код\" = ?"), {f.mine}), allowed ? 0 : 1);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Spisok_agent WHERE DOG_ID = ?"), {f.mine}), allowed ? 0 : 1);
  }

  // A user may not delete a contract hidden from them through the page.
  void deleteRefusesHiddenContract() {
    AgentContractsDb f;
    f.restrict();
    QVERIFY_THROWS_EXCEPTION(RightError, deleteAgentContract(f.session, f.othersOnly));
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE \"Код\" = ?"), {f.othersOnly}), 1);
  }

  // The card shows the page once it is registered, with its count.
  void pageInCard() {
    AgentContractsDb f;
    f.asAdmin();
    registerAgentContractsPage();
    counterparties::AgentCard card(f.session);
    QVERIFY(card.open(f.agent, false));
    QWidget* page = card.pages()->findChild<QWidget*>(u("TabSheet2"));
    QVERIFY(page);
    const int i = card.pages()->indexOf(page);
    QVERIFY(i >= 0);
    QCOMPARE(card.pages()->tabText(i), u("Договоры (4)"));
    card.pages()->setCurrentIndex(i);
    QVERIFY(page->findChild<AgentContractsPage*>());
    counterparties::registerAgentPage({u("TabSheet2"), {}, {}});
  }
};

KV_TEST(TestAgentContracts)
#include "test_agentcontracts.moc"
