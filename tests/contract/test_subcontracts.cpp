#include <QLineEdit>
#include <QTest>

#include "commandtests.h"
#include "contract/numbers.h"
#include "contract/snapshots.h"
#include "contract/subcontracts.h"
#include "contract/ui/subcontractstab.h"
#include "core/contracts/contractops.h"
#include "core/contracts/visibility.h"
#include "core/pickers.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/contractcommands.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

using kvtest::refusal;
using kvtest::u;

// A three-level chain: B under A, C under B; D stands alone.
struct ChainDb : kvtest::RegisterDb {
  qint64 A = 0, B = 0, C = 0, D = 0;
  ChainDb() {
    A = contract(u("A"), a);
    B = contract(u("B"), a, {{u("DOG_ID"), A}, {u("DOC_SUB_NUM"), u("A")}});
    C = contract(u("C"), a, {{u("DOG_ID"), B}, {u("DOC_SUB_NUM"), u("B")}});
    D = contract(u("D"), b);
    contractreg::setNumberFreeCheck(
        [](const db::Database& db, int kind, const QString& v) { return isContractNumberFree(db, kind, 0, v); });
  }
  ~ChainDb() { contractreg::setNumberFreeCheck({}); }
  qint64 parent(qint64 id) const {
    return value(u("SELECT COALESCE(DOG_ID, 0) FROM Dogovor WHERE \"Код\" = ?"), {id}).toLongLong();
  }
  QSet<QString> subs(qint64 id) const {
    const db::SqlPiece q = subContractsQuery(session, id);
    return numbers(q.sql, q.binds);
  }
  void refuseRepeats() {
    RepeatFlags flags;
    flags.refused[0] = true;
    writeRepeatFlags(db, flags);
  }
  qint64 party(qint64 dog, const QString& name) {
    return db.insert(u("Spisok_agent"), {{u("DOG_ID"), dog}, {u("Name_ag"), name}});
  }
  QString roles(qint64 partyId) const {
    return value(u("SELECT AGENT1 || AGENT2 || AGENT3 || AGENT4 FROM Spisok_agent WHERE \"Код\" = ?"), {partyId}).toString();
  }
};

contracts::PartyChoice choice(const QString& name, std::array<contracts::PartyPick, 4> parties = {}) {
  contracts::PartyChoice c;
  c.documentName = name;
  c.date = QDate(2026, 3, 14);
  c.parties = parties;
  return c;
}

}  // namespace

class TestSubContracts : public QObject {
  Q_OBJECT
 private slots:
  // No contract becomes its own sub-contract or one of a contract below it; a contract under
  // another parent moves, with the journal entry.
  void chooseKeepsTheChainOpen_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("refused");
    const QString ring = kSubContractRingMessage;
    QTest::newRow("itself") << "A" << "A" << kSubContractSelfMessage;
    QTest::newRow("its parent") << "B" << "A" << ring.arg(u("A"));
    QTest::newRow("its grandparent") << "C" << "A" << ring.arg(u("A"));
    QTest::newRow("the middle, from below") << "C" << "B" << ring.arg(u("B"));
    QTest::newRow("a grandchild moves up") << "A" << "C" << QString();
    QTest::newRow("a stranger") << "C" << "D" << QString();
  }
  void chooseKeepsTheChainOpen() {
    QFETCH(QString, parent);
    QFETCH(QString, chosen);
    QFETCH(QString, refused);
    ChainDb f;
    auto id = [&](const QString& n) { return n == u("A") ? f.A : n == u("B") ? f.B : n == u("C") ? f.C : f.D; };
    const qint64 before = f.parent(id(chosen));
    QCOMPARE(refusal([&] { attachSubContract(f.session, id(parent), id(chosen)); }), refused);
    if (refused.isEmpty()) {
      QCOMPARE(f.parent(id(chosen)), id(parent));
      QCOMPARE(kvtest::column(f, id(chosen), "DOC_SUB_NUM"), parent);
      QCOMPARE(f.journal(), QStringList{u("Добавление договора: Выбран договор субподряда №  ") + chosen +
                                        u(". Для договора № : ") + parent + u(".")});
    } else {
      QCOMPARE(f.parent(id(chosen)), before);
      QVERIFY(f.journal().isEmpty());
    }
  }

  // "Выбрать" changes another contract only with the rights on it.
  void chooseNeedsRights() {
    ChainDb f;
    const qint64 hidden = f.contract(u("H"), f.denied);
    const qint64 copy = f.contract(u("S"), f.a, {{u("ORIGIN_ID"), f.D}});
    f.restrict();
    QCOMPARE(refusal([&] { attachSubContract(f.session, f.A, hidden); }), kNoRightMessage);
    QVERIFY(!refusal([&] { attachSubContract(f.session, f.A, copy); }).isEmpty());
    f.restrict({u("IS_DOG_SUB")});
    QVERIFY(!refusal([&] { attachSubContract(f.session, f.A, f.D); }).isEmpty());
    QCOMPARE(f.parent(f.D), 0);
    QCOMPARE(f.parent(hidden), 0);
  }

  // A new sub-contract: in the parent's folder with the program's rates, journalled on the
  // parent; a typed number goes through the number rule, a random one is drawn again only when
  // the rule refuses it.
  void createNew() {
    ChainDb f;
    f.exec("UPDATE Setings SET STAVKA_CB = 16, KOF_NEUST = 300");
    const qint64 s = createSubContract(f.session, f.B, u("B-1"));
    QCOMPARE(f.parent(s), f.B);
    for (const auto& [col, want] : {std::pair{"DOC_SUB_NUM", "B"}, std::pair{"Sost", "Открыт"}, std::pair{"summa", "0"},
                                    std::pair{"Papka", "A"}, std::pair{"STAVKA_CB", "16"}, std::pair{"KOF_NEUST", "300"}})
      QCOMPARE(kvtest::column(f, s, col), u(want));
    QCOMPARE(f.value(u("SELECT PAPK_ID FROM Dogovor WHERE \"Код\" = ?"), {s}).toLongLong(), f.a);
    QCOMPARE(f.value(u("SELECT COUNT(*) FROM Jurnal WHERE DOG_ID = ? AND VALUE_ADD = ?"),
                     {f.B, u("Добавлен договор субподряда №  B-1. Для договора № : B.")})
                 .toInt(),
             1);
    f.refuseRepeats();
    QCOMPARE(refusal([&] { createSubContract(f.session, f.B, u("B")); }),
             u("Договор с номером B уже существует. Укажите другой номер."));
    QList<int> draws{7, 7, 8};  // "7" is taken once the first random one is made
    auto draw = [&draws] { return draws.takeFirst(); };
    const qint64 r1 = createSubContract(f.session, f.A, {}, draw);
    const qint64 r2 = createSubContract(f.session, f.A, {}, draw);
    QCOMPARE(kvtest::column(f, r1, "Noner_doc"), u("7"));
    QCOMPARE(kvtest::column(f, r2, "Noner_doc"), u("8"));
  }

  // The list holds current versions only: a snapshot of a sub-contract keeps its parent's key
  // yet is never listed or counted; a released one is gone from the list.
  void listAndRelease() {
    ChainDb f;
    f.contract(u("B copy"), f.a, {{u("DOG_ID"), f.A}, {u("ORIGIN_ID"), f.B}});
    QCOMPARE(f.subs(f.A), QSet<QString>{u("B")});
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE DOG_ID = ? AND (ORIGIN_ID = 0 OR ORIGIN_ID IS NULL)"), {f.A}), 1);
    QVERIFY(!refusal([&] { releaseSubContract(f.session, f.A, f.C); }).isEmpty());  // not A's
    releaseSubContract(f.session, f.B, f.C);
    QCOMPARE(f.parent(f.C), 0);
    QCOMPARE(kvtest::column(f, f.C, "DOC_SUB_NUM"), QString());
    QVERIFY(f.subs(f.B).isEmpty());
  }

  // The tab: "Выбрать" through the contract picker (a cancelled pick changes nothing), a refusal
  // shown, "Создать новый" asking until a free number is typed, the nested card on the new one.
  void tab() {
    ChainDb f;
    f.refuseRepeats();
    std::optional<Picked> next;
    registerPicker(u("contract"), [&](Session&, const PickContext&, QWidget*) { return next; });
    SubContractsTab tab(f.session, {f.B, u("B")});
    tab.reload();
    tab.list()->readToEnd();
    QCOMPARE(tab.list()->rowCount(), 1);
    QList<std::pair<qint64, QString>> cards;
    tab.openCard = [&](qint64 id, const QString&, const QString& top) { cards.append({id, top}); };
    tab.choose();  // cancelled
    QCOMPARE(f.parent(f.D), 0);
    next = Picked{f.A, u("A"), {}};
    tab.choose();
    QCOMPARE(f.dialogs.calls().last().text, kSubContractRingMessage.arg(u("A")));
    next = Picked{f.D, u("D"), {}};
    tab.choose();
    QCOMPARE(f.parent(f.D), f.B);
    f.dialogs.answer(ui::kNo);  // not a random number
    f.dialogs.answerInput(true, u(""));
    f.dialogs.answerInput(true, u("A"));
    f.dialogs.answerInput(true, u("B-2"));
    const qint64 made = tab.createNew();
    QVERIFY(made > 0);
    QCOMPARE(kvtest::column(f, made, "Noner_doc"), u("B-2"));
    QStringList infos;
    for (const auto& c : f.dialogs.calls())
      if (c.kind == ui::ScriptedDialogs::Kind::Info) infos << c.text;
    QCOMPARE(infos.mid(1), (QStringList{u("Для продолжения необходимо указать номер документа."),
                                        u("Договор с номером A уже существует. Укажите другой номер.")}));
    QCOMPARE(cards, (QList<std::pair<qint64, QString>>{{made, u("Договор является субподрядом для договора B")}}));
    tab.list()->readToEnd();
    QCOMPARE(tab.list()->rowCount(), 3);
    f.dialogs.answer(ui::kNo);
    f.dialogs.answerInput(false);
    QCOMPARE(tab.createNew(), 0);  // cancelled: nothing made
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE DOG_ID = ?"), {f.B}), 3);
    // "Убрать из субподрядов" waits for a sub-contract to act on.
    tab.list()->selectKey(made);
    QVERIFY(tab.list()->findChild<QAction*>(u("actReleaseSub"))->isEnabled());
    SubContractsTab leaf(f.session, {f.C, u("C")});
    leaf.reload();
    leaf.list()->readToEnd();
    QCOMPARE(leaf.list()->rowCount(), 0);
    QVERIFY(!leaf.list()->findChild<QAction*>(u("actReleaseSub"))->isEnabled());
    registerPicker(u("contract"), {});
  }

  // A snapshot: the roles chosen (by key, else the first of the name; a party chosen twice keeps
  // the later position), the contract's document name and date, then the copy with its parties
  // and parameter values, kept out of lists and number checks; deleting it takes them along.
  void snapshots() {
    ChainDb f;
    const qint64 p1 = f.party(f.A, u("Ромашка")), p2 = f.party(f.A, u("Ромашка")), p3 = f.party(f.A, u("Лютик"));
    f.db.insert(u("DopParamVal"), {{u("DOG_ID"), f.A}, {u("dopparam_id"), 3}, {u("dopparam_val"), u("42")}});
    const qint64 copy = takeSnapshot(f.session, f.A,
                                     choice(u("Договор №A"), {{{u("Ромашка"), 0}, {u("Лютик"), p3}, {}, {u("Лютик"), p3}}}));
    QCOMPARE(f.roles(p1), u("1000"));
    QCOMPARE(f.roles(p2), QString());  // untouched
    QCOMPARE(f.roles(p3), u("0001"));
    QCOMPARE(kvtest::column(f, f.A, "DOC_NAME"), u("Договор №A"));
    QCOMPARE(kvtest::column(f, copy, "ORIGIN_ID"), QString::number(f.A));
    QCOMPARE(kvtest::column(f, copy, "Noner_doc"), u("A"));
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Spisok_agent WHERE DOG_ID = ?"), {copy}), 3);
    QCOMPARE(f.value(u("SELECT dopparam_val FROM DopParamVal WHERE DOG_ID = ?"), {copy}).toString(), u("42"));
    QCOMPARE(contractSnapshots(f.db, f.A).size(), 1);
    QCOMPARE(contractSnapshots(f.db, f.A).first().date, QDate(2026, 3, 14));
    const contracts::SqlCondition v = contracts::contractVisibility(f.session, {}, QDate(2026, 3, 14));
    QVERIFY(!f.numbers(u("SELECT Noner_doc FROM Dogovor WHERE ") + v.sql, v.binds).contains(u("Договор №A")));
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE ") + v.sql + u(" AND Noner_doc = 'A'"), v.binds), 1);
    f.refuseRepeats();
    QVERIFY(isContractNumberFree(f.db, 1, f.A, u("A")));  // the copy holds no number
    QVERIFY(!refusal([&] { takeSnapshot(f.session, f.A, choice(u(" "))); }).isEmpty());
    QVERIFY(!refusal([&] { deleteSnapshot(f.session, f.A, f.B); }).isEmpty());  // no copy of A
    f.restrict({u("IS_DOG_SH")});
    QVERIFY(!refusal([&] { deleteSnapshot(f.session, f.A, copy); }).isEmpty());
    f.asAdmin();
    deleteSnapshot(f.session, f.A, copy);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE \"Код\" = ?"), {copy}), 0);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Spisok_agent WHERE DOG_ID = ?"), {copy}), 0);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM DopParamVal WHERE DOG_ID = ?"), {copy}), 0);
  }

  // A deleted contract takes its snapshots along, and its number is free again.
  void deletedContractFreesItsNumber() {
    ChainDb f;
    f.refuseRepeats();
    const qint64 copy = takeSnapshot(f.session, f.D, choice(u("Копия")));
    QVERIFY(!isContractNumberFree(f.db, 1, 0, u("D")));
    contracts::DeleteContractCascade(f.session, f.D);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE \"Код\" IN (?, ?)"), {f.D, copy}), 0);
    QVERIFY(isContractNumberFree(f.db, 1, 0, u("D")));
  }
};

KV_TEST(TestSubContracts)
#include "test_subcontracts.moc"
