/*
 * Exercises the commands that put counterparties on a contract, first by calling them with a
 * session and a contract context, then through the tab inside the contract card. A test fills its
 * own PartiesDb, runs a command and reads back the Spisok_agent rows, the columns of Dogovor
 * derived from them and the journal, since a command has to keep all three in step. Refused and
 * failed commands are checked the same way, by showing that nothing was left behind. The two card
 * tests also change registrations that outlive the card, so they end by putting empty ones in
 * place.
 */
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "contract/parties.h"
#include "contract/ui/contractcard.h"
#include "contract/ui/partiestab.h"
#include "core/contracts/cardtabs.h"
#include "core/db/database.h"
#include "core/rights.h"
#include "core/services.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

using kvtest::u;

// One contract "К-1" with no parties yet, plus helpers to make counterparties and read results
// back. The number in ctx is a copy taken at construction, so a test can renumber the contract in
// the table and leave ctx stale.
struct PartiesDb : kvtest::RegisterDb {
  qint64 c = 0;
  contracts::ContractContext ctx;
  PartiesDb() {
    asAdmin();
    c = contract(u("К-1"), a);
    ctx = {c, u("К-1")};
  }
  // Inserts without looking for the name first, so calling it twice with one name gives two
  // namesakes with different keys.
  qint64 agent(const char* name, bool own = false, const char* inn = "") {
    return db.insert(u("ContrAgent"), {{u("name_agent"), u(name)}, {u("MYORG"), own ? 1 : 0}, {u("INN"), u(inn)}});
  }
  QString col(const char* column) const {
    return value(u("SELECT %1 FROM Dogovor WHERE \"Код\" = ?").arg(db::quoteName(u(column))), {c}).toString();
  }
  int agents() const { return count(u("SELECT COUNT(*) FROM ContrAgent")); }
  // Leaves roleTyped at its default; a test about a typed role has to set it itself.
  PartyEntry entry(const char* name, qint64 agentId = 0, const char* role = "") const {
    PartyEntry e;
    e.name = u(name);
    e.agentId = agentId;
    e.role = u(role);
    return e;
  }
};

}  // namespace

class TestParties : public QObject {
  Q_OBJECT
 private slots:
  // A typed name is the one counterparty of that name, or it is refused; no counterparty is made.
  void typedNameIsPickedOrRefused_data() {
    // Column names and types must match the QFETCH lines of the test, which look the values up by
    // name.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one match") << u("ООО Ромашка") << true;
    QTest::newRow("blanks around") << u("  ООО Ромашка ") << true;
    QTest::newRow("unknown") << u("ООО Лютик") << false;
    // The test inserts "ИП Петров" twice, so the name alone cannot tell which counterparty is
    // meant.
    QTest::newRow("two namesakes") << u("ИП Петров") << false;
    QTest::newRow("empty") << QString() << false;
  }
  void typedNameIsPickedOrRefused() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    PartiesDb f;
    const qint64 romashka = f.agent("ООО Ромашка");
    f.agent("ИП Петров");
    f.agent("ИП Петров");
    // Taken after the three inserts, so the later comparison shows that neither picking nor
    // refusing a name adds a counterparty.
    const int before = f.agents();
    PartyEntry e;
    e.name = typed;
    bool refused = false;
    try {
      // No key is set in the entry, so addParty has to find the counterparty by its name.
      addParty(f.session, f.ctx, e);
    } catch (const PartyRefusal&) {
      // The test goes on after a refusal, because the counts below must hold in both outcomes: one
      // row and one journal entry, or none of either.
      refused = true;
    }
    QCOMPARE(refused, !accepted);
    QCOMPARE(f.agents(), before);
    QCOMPARE(partyCount(f.db, f.c), accepted ? 1 : 0);
    QCOMPARE(f.journal().size(), accepted ? 1 : 0);
    if (accepted) {
      // Comparing the key proves that the name was resolved to the existing counterparty and not
      // just stored as text. For the row with blanks around, agent1 also shows that they were
      // trimmed.
      QCOMPARE(loadParties(f.db, f.c).first().agentId, romashka);
      QCOMPARE(f.col("agent1"), u("ООО Ромашка;"));
    }
  }

  // Adding writes the row, its entry and the derived columns; own organisation goes apart.
  void addWritesRowJournalAndDerivedColumns() {
    PartiesDb f;
    const qint64 own = f.agent("Наша фирма", true, "7700");
    const qint64 other = f.agent("ООО Ромашка", false, "5000");
    // From here ctx still says "К-1" while Dogovor says "К-1/2". The row and the journal entry are
    // expected to carry the new number, so the commands must read it from the table and not from
    // ctx.
    f.exec("UPDATE Dogovor SET Noner_doc = 'К-1/2'");  // renumbered since the card opened
    addParty(f.session, f.ctx, f.entry("Наша фирма", own, "Заказчик"));
    addParty(f.session, f.ctx, f.entry("ООО Ромашка", other, "Исполнитель"));
    QCOMPARE(f.col("agent1"), u("ООО Ромашка;"));
    QCOMPARE(f.col("agent1_inn"), u("5000;"));
    // MYORG = 1 sends the name and INN to the CONTR_NASH pair, and agent1 must not list them.
    QCOMPARE(f.col("CONTR_NASH"), u("Наша фирма;"));
    QCOMPARE(f.col("CONTR_NASH_INN"), u("7700;"));
    const QList<PartyRow> rows = loadParties(f.db, f.c);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].role, u("Исполнитель"));
    QCOMPARE(rows[1].inn, u("5000"));
    QCOMPARE(f.value(u("SELECT Kod_doc FROM Spisok_agent WHERE \"Код\" = ?"), {rows[1].key}).toString(), u("К-1/2"));
    QCOMPARE(f.journal().last(), u("Добавление контрагента: Добавлен контрагент ' ООО Ромашка ' с ролью ' Исполнитель '.  "
                                   "Для договора № : К-1/2."));
  }

  // The entry and the derived columns go with the row: a failed journal write leaves nothing.
  void failedJournalLeavesNothing() {
    PartiesDb f;
    const qint64 r = f.agent("ООО Ромашка");
    // Without its table the journal write fails, and DbError must reach the caller. The checks
    // after it find neither the party row nor its name in agent1, so these writes have to succeed
    // or fail together.
    f.exec("DROP TABLE Jurnal");
    QVERIFY_THROWS_EXCEPTION(db::DbError, addParty(f.session, f.ctx, f.entry("ООО Ромашка", r)));
    QCOMPARE(partyCount(f.db, f.c), 0);
    QCOMPARE(f.col("agent1"), QString());
  }

  void replaceJournalsWhatChanged() {
    PartiesDb f;
    const qint64 a1 = f.agent("ООО Ромашка"), a2 = f.agent("ООО Лютик");
    const qint64 key = addParty(f.session, f.ctx, f.entry("ООО Ромашка", a1, "Заказчик"));
    // A marker value: if the replacement skipped the row because nothing differs, "старый" would
    // still be there.
    f.exec("UPDATE Spisok_agent SET Kod_doc = 'старый'");
    QVERIFY(replaceParty(f.session, f.ctx, key, f.entry("ООО Ромашка", a1, "Заказчик")));
    // The single entry comes from addParty above.
    QCOMPARE(f.journal().size(), 1);  // nothing changed: no entry, the number is rewritten
    QCOMPARE(f.value(u("SELECT Kod_doc FROM Spisok_agent")).toString(), u("К-1"));
    QVERIFY(replaceParty(f.session, f.ctx, key, f.entry("ООО Лютик", a2, "Подрядчик")));
    const QStringList j = f.journal();
    // One entry for the addition, one for the name and one for the role: a replacement journals
    // each changed field separately.
    QCOMPARE(j.size(), 3);
    QCOMPARE(j[1], u("Изменение контрагента: Изменено наименование контрагента с ' ООО Ромашка ' на ' ООО Лютик '.  "
                     "Для договора № : К-1."));
    // The role entry names the party by its old name, although the same command has just renamed
    // it.
    QCOMPARE(j[2], u("Изменение контрагента: Изменена роль контрагента ООО Ромашка с ' Заказчик ' на ' Подрядчик '.  "
                     "Для договора № : К-1."));
    QCOMPARE(f.col("agent1"), u("ООО Лютик;"));
    QCOMPARE(loadParties(f.db, f.c).first().agentId, a2);
  }

  // "Заменить" and "Удалить" without a row of this contract change nothing.
  void commandsWithoutRowChangeNothing() {
    PartiesDb f;
    const qint64 r = f.agent("ООО Ромашка");
    const qint64 other = f.contract(u("К-2"), f.a);
    // addPartyRow writes the row without a journal entry, which lets the test expect an empty
    // journal at the end.
    const qint64 foreign = addPartyRow(f.db, r, u("ООО Ромашка"), other, u("К-2"), {});
    // Key 0 stands for no selected row; the other key exists but belongs to "К-2". Both give false
    // rather than an exception, so a key must be matched against the contract in ctx as well.
    for (qint64 key : {qint64(0), foreign}) {
      QVERIFY(!replaceParty(f.session, f.ctx, key, f.entry("ООО Ромашка", r)));
      QVERIFY(!removeParty(f.session, f.ctx, key));
    }
    QCOMPARE(partyCount(f.db, f.c), 0);
    QCOMPARE(partyCount(f.db, other), 1);
    QVERIFY(f.journal().isEmpty());
  }

  void removeJournalsAndRederives() {
    PartiesDb f;
    const qint64 a1 = f.agent("А"), a2 = f.agent("Б");
    const qint64 k1 = addParty(f.session, f.ctx, f.entry("А", a1));
    addParty(f.session, f.ctx, f.entry("Б", a2));
    QCOMPARE(f.col("agent1"), u("А;Б;"));
    QVERIFY(removeParty(f.session, f.ctx, k1));
    // The column is rebuilt from the rows that remain: "А;Б;" becomes "Б;".
    QCOMPARE(f.col("agent1"), u("Б;"));
    QCOMPARE(f.journal().last(), u("Удаление контрагента: Удален контрагент ' А '. Для договора № : К-1."));
  }

  void banRefusesEveryCommand() {
    PartiesDb f;
    const qint64 r = f.agent("ООО Ромашка");
    // Written directly and before the ban, so that replacing and removing have a real row to work
    // on and the missing right is the sole reason to stop.
    const qint64 key = addPartyRow(f.db, r, u("ООО Ромашка"), f.c, u("К-1"), {});
    f.restrict({kPartiesBan});
    QVERIFY_THROWS_EXCEPTION(RightError, addParty(f.session, f.ctx, f.entry("ООО Ромашка", r)));
    // The role "X" makes this a real change. The ban is reported by RightError, unlike a missing
    // row, which gives false.
    QVERIFY_THROWS_EXCEPTION(RightError, replaceParty(f.session, f.ctx, key, f.entry("ООО Ромашка", r, "X")));
    QVERIFY_THROWS_EXCEPTION(RightError, removeParty(f.session, f.ctx, key));
    QCOMPARE(partyCount(f.db, f.c), 1);
    QVERIFY(f.journal().isEmpty());
  }

  // A typed role joins the roles once.
  void typedRoleKeptOnce() {
    PartiesDb f;
    const qint64 r = f.agent("ООО Ромашка");
    PartyEntry e = f.entry("ООО Ромашка", r, "Поручитель");
    e.roleTyped = true;
    addParty(f.session, f.ctx, e);
    // The same party with the same role is accepted a second time; it is the role list that must
    // not grow.
    addParty(f.session, f.ctx, e);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Roli WHERE name_rol = 'Поручитель'")), 1);
  }

  // The callback stands for the question to the user, and asked counts how often it is put. A
  // stored address is returned without asking, an empty answer stores nothing, and a given answer
  // is trimmed, stored as a contact and returned.
  void emailFirstContactOrAsked() {
    PartiesDb f;
    const qint64 two = f.agent("С двумя"), none = f.agent("Без почты");
    for (const char* m : {"first@x.ru", "second@x.ru"})
      f.db.insert(u("Contact"), {{u("Contr_nom1"), two}, {u("tip_cont"), u("E-MAIL")}, {u("name_cont"), u(m)}});
    int asked = 0;
    QCOMPARE(partyEmailOrAsk(f.session, two, [&] { ++asked; return QString(); }), u("first@x.ru"));
    QCOMPARE(asked, 0);
    QCOMPARE(partyEmailOrAsk(f.session, none, [&] { ++asked; return QString(); }), QString());
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Contact WHERE Contr_nom1 = ?"), {none}), 0);
    QCOMPARE(partyEmailOrAsk(f.session, none, [&] { ++asked; return u(" new@x.ru "); }), u("new@x.ru"));
    // Once for the empty answer and once for the address; the counterparty with stored contacts
    // added nothing.
    QCOMPARE(asked, 2);
    QCOMPARE(partyEmail(f.db, none), u("new@x.ru"));
  }

  // Headings stay without addresses; the debt counts an unpaid plan in full; snapshots do not count.
  void summaryText() {
    PartiesDb f;
    const qint64 r = f.db.insert(u("ContrAgent"), {{u("name_agent"), u("ООО Ромашка")}, {u("INN"), u("1")}, {u("KPP"), u("2")}, {u("OGRN"), u("3")}});
    // Has no WHERE, so it must run before the other contracts are inserted or it would overwrite
    // their dates and sums.
    f.exec("UPDATE Dogovor SET Data_s = '05.03.2025', Summa = '1000,5'");
    const qint64 c2 = f.contract(u("К-2"), f.a, {{u("Data_s"), u("01.02.2025")}, {u("Summa"), u("200")}});
    // ORIGIN_ID marks this as a snapshot of the second contract. Its date is the earliest of the
    // three, so counting it would show in the start date as well as in the number of contracts.
    const qint64 snap = f.contract(u("К-2"), f.a, {{u("Data_s"), u("01.01.2020")}, {u("ORIGIN_ID"), c2}});
    for (qint64 id : {f.c, c2, snap}) addPartyRow(f.db, r, u("ООО Ромашка"), id, {}, {});
    // Payment plans are tied to the counterparty by name, not by key. The debt is 300 with nothing
    // paid plus 100 - 40,25 = 59,75, together 359,75.
    f.db.insert(u("Grafic_Plat"), {{u("kontr"), u("ООО Ромашка")}, {u("Summa_graf"), u("300")}, {u("plat_Sum"), u("")}});
    f.db.insert(u("Grafic_Plat"), {{u("kontr"), u("ООО Ромашка")}, {u("Summa_graf"), u("100")}, {u("plat_Sum"), u("40,25")}});
    const QStringList lines = partySummary(f.db, r).split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(0, 7), QStringList({u("Реквизиты: "), QString(), u("ИНН: 1 КПП: 2 ОГРН: 3"), QString(),
                                           u("Юридический адрес: "), QString(), QString()}));
    QCOMPARE(lines.mid(15), QStringList({u("Дата начала сотрудничества: 01.02.2025"), QString(), u("Количество договоров: 2"),
                                         QString(), u("Общая сумма договоров : 1200,5"), QString(),
                                         u("Задолженность по графику платежей : 359,75")}));
    QVERIFY(partySummary(f.db, 0).isEmpty());
  }

  // The tab in the card: a typed name is picked on "Добавить", "Заменить" on an empty list and
  // "Удалить" without a row write nothing; the caption counts the parties.
  void tabInCard() {
    PartiesDb f;
    f.agent("ООО Ромашка");
    registerPartiesTab();
    TForm2 card(f.session);
    card.contractId = f.c;
    QVERIFY(card.openContract());
    QWidget* page = card.tabPage(u("TabSheet2"));
    QVERIFY(page);
    card.tabs()->setCurrentWidget(page);
    auto* tab = card.findChild<PartiesTab*>();
    QVERIFY(tab);
    tab->counterpartyEdit()->setText(u("ООО Ромашка"));
    // A name in the editor is not enough to replace: there is no row to apply it to.
    QVERIFY(!tab->replaceParty());
    f.dialogs.answer(ui::kYes);
    QVERIFY(!tab->removeParty());
    QCOMPARE(partyCount(f.db, f.c), 0);
    QVERIFY(tab->addParty());
    QCOMPARE(tab->rows().size(), 1);
    QVERIFY(tab->counterpartyEdit()->text().isEmpty());  // the panel is emptied
    QCOMPARE(card.tabs()->tabText(card.tabs()->indexOf(page)), u("Контрагенты (1)"));
    tab->grid()->setCurrentIndex(tab->grid()->model()->index(0, 0));
    tab->showRow(0);
    QCOMPARE(tab->counterpartyEdit()->text(), u("ООО Ромашка"));
    QVERIFY(tab->summary()->toPlainText().startsWith(u("Реквизиты: ")));
    // Mail ticked for a counterparty without e-mail, question cancelled: nothing is written.
    tab->mailBox()->setChecked(true);
    // The editor still holds the name shown by showRow, so the cancelled address question is what
    // stops this addition.
    f.dialogs.answerInput(false);
    QVERIFY(!tab->addParty());
    QCOMPARE(partyCount(f.db, f.c), 1);
    // Replaces the registration with an empty one, so that cards opened by later tests do not get
    // this tab's content.
    contracts::registerCardTab({u("TabSheet2"), {}, {}});
  }

  // Enter in the list opens the focused party's card on its press: the release of the Enter that
  // answered "Удалить контрагента из списка?" reaches the list as well and opens nothing.
  void enterOpensTheCardOnItsPressOnly() {
    PartiesDb f;
    const qint64 first = f.agent("ООО Ромашка");
    f.agent("ООО Лютик");
    registerPartiesTab();
    QList<qint64> opened;
    // Records the key instead of opening a window, so the test can tell which party was asked for
    // and how many times.
    setCounterpartyCardOpener([&](Session&, qint64 id, bool, QWidget*) {
      opened << id;
      return false;
    });
    TForm2 card(f.session);
    card.contractId = f.c;
    QVERIFY(card.openContract());
    card.tabs()->setCurrentWidget(card.tabPage(u("TabSheet2")));
    auto* tab = card.findChild<PartiesTab*>();
    QVERIFY(tab);
    for (const char* name : {"ООО Ромашка", "ООО Лютик"}) {
      tab->counterpartyEdit()->setText(u(name));
      QVERIFY(tab->addParty());
    }
    // Row 1 is "ООО Лютик"; removing it leaves "ООО Ромашка", whose key the last check expects.
    tab->grid()->setCurrentIndex(tab->grid()->model()->index(1, 0));
    f.dialogs.answer(ui::kYes);
    QVERIFY(tab->removeParty());
    QCOMPARE(tab->rows().size(), 1);
    tab->grid()->setCurrentIndex(tab->grid()->model()->index(0, 0));
    // A release without a press is what the list receives when the press went to the confirmation
    // dialog.
    QTest::keyRelease(tab->grid(), Qt::Key_Return);
    QVERIFY(opened.isEmpty());
    QTest::keyPress(tab->grid(), Qt::Key_Return);
    QCOMPARE(opened, QList<qint64>{first});
    // The opener refers to the local list opened, so it must be dropped before the test returns.
    setCounterpartyCardOpener({});
    contracts::registerCardTab({u("TabSheet2"), {}, {}});
  }
};

KV_TEST(TestParties)
#include "test_parties.moc"
