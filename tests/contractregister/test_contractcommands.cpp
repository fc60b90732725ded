#include <QTest>

#include "core/db/database.h"
#include "core/rights.h"
#include "core/shapes/foldertree.h"
#include "contractregister/contractcommands.h"
#include "contractregister/contractlist.h"
#include "contractregister/penalty.h"
#include "commandtests.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;
using kvtest::column;
using kvtest::refusal;
using kvtest::u;

namespace {


// A payment of the contract: planned sum, paid sum, state.
qint64 payment(kvtest::RegisterDb& f, qint64 dog, const char* planned, const char* paid, const char* state) {
  return f.db.insert(u("Grafic_Plat"),
                     {{u("DOG_ID"), dog}, {u("Summa_graf"), u(planned)}, {u("plat_Sum"), u(paid)}, {u("sosot"), u(state)}});
}
QString paymentState(const kvtest::RegisterDb& f, qint64 id) {
  return f.value(u("SELECT sosot FROM Grafic_Plat WHERE \"Код\" = ?"), {id}).toString();
}


}  // namespace

class TestContractCommands : public QObject {
  Q_OBJECT
 private slots:
  void closeAndOpenKeepPaidPaymentsClosed() {
    kvtest::RegisterDb f;
    const qint64 dog = f.contract(u("К-1"), f.a);
    const qint64 open = payment(f, dog, "100", "0", "Открыт");
    const qint64 part = payment(f, dog, "100", "40,5", "Открыт");
    const qint64 paid = payment(f, dog, "100", "100", "Закрыт");
    const qint64 other = payment(f, f.contract(u("К-2"), f.a), "100", "0", "Открыт");

    closeContract(f.session, dog);
    QCOMPARE(column(f, dog, "Sost"), u("Закрыт"));
    for (qint64 p : {open, part, paid}) QCOMPARE(paymentState(f, p), u("Закрыт"));
    QCOMPARE(paymentState(f, other), u("Открыт"));

    openContract(f.session, dog);
    QCOMPARE(column(f, dog, "Sost"), u("Открыт"));
    QCOMPARE(paymentState(f, open), u("Открыт"));
    QCOMPARE(paymentState(f, part), u("Открыт"));
    QCOMPARE(paymentState(f, paid), u("Закрыт"));
    // The journal names the contract by its number.
    const QStringList j = f.journal();
    QVERIFY(j.contains(u("Изменение договора: Договор № 'К-1' закрыт")));
    QVERIFY(j.contains(u("Изменение договора: Договор № 'К-1' открыт")));
  }

  void restoreOnlyFromDeletedFolder() {
    kvtest::RegisterDb f;
    const qint64 gone = f.contract(u("Уд-1"), f.deleted, {{u("Sost"), u("Закрыт")}});
    const qint64 unpaid = payment(f, gone, "50", "", "Закрыт");
    const qint64 paid = payment(f, gone, "50", "50,00", "Закрыт");
    const qint64 live = f.contract(u("Ж-1"), f.a);

    QCOMPARE(refusal([&] { restoreContract(f.session, live); }), kNotInDeletedMessage);
    QCOMPARE(column(f, live, "Papka"), u("A"));

    restoreContract(f.session, gone);
    QCOMPARE(column(f, gone, "Papka"), u("Все"));
    QCOMPARE(column(f, gone, "PAPK_ID").toLongLong(), f.all);
    QCOMPARE(column(f, gone, "Sost"), u("Закрыт"));  // its own state stays
    QCOMPARE(paymentState(f, unpaid), u("Открыт"));
    QCOMPARE(paymentState(f, paid), u("Закрыт"));
    QVERIFY(f.journal().contains(
        u("Изменение договора: Договор № 'Уд-1' восстановлен из папки 'Удалённые' в папку 'Все' ")));
  }

  // Every command refuses a snapshot, a contract in a denied folder and a user without IS_DOG.
  void commandsRefuseWhatTheUserMayNotTouch() {
    kvtest::RegisterDb f;
    const qint64 base = f.contract(u("Б-1"), f.a);
    const qint64 snap = f.contract(u("Б-1"), f.a, {{u("ORIGIN_ID"), base}});
    const qint64 hidden = f.contract(u("Скрытый"), f.denied);
    const qint64 deletedHidden = f.contract(u("СкрытыйУд"), f.deleted, {{u("PAPK_ID"), f.denied}, {u("Papka"), u("Удалённые")}});
    Q_UNUSED(deletedHidden);
    f.restrict();
    struct Case {
      const char* name;
      std::function<void(qint64)> run;
    };
    const QList<Case> cases{
        {"close", [&](qint64 id) { closeContract(f.session, id); }},
        {"open", [&](qint64 id) { openContract(f.session, id); }},
        {"toDeleted", [&](qint64 id) { moveContractsToDeleted(f.session, {base, id}); }},
        {"delete", [&](qint64 id) { deleteContracts(f.session, {base, id}); }},
        {"copy", [&](qint64 id) { copyContract(f.session, id, u("Новый"), {}); }},
    };
    const int before = f.count(u("SELECT COUNT(*) FROM Dogovor"));
    for (const Case& c : cases) {
      for (qint64 id : {snap, hidden}) {
        QVERIFY2(!refusal([&] { c.run(id); }).isEmpty(), c.name);
      }
    }
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor")), before);
    QCOMPARE(column(f, base, "Papka"), u("A"));  // the batch with a refused row wrote nothing
    QVERIFY(f.journal().isEmpty());
    f.restrict({u("IS_DOG")});
    QCOMPARE(refusal([&] { closeContract(f.session, base); }), kNoRightMessage);
    QCOMPARE(refusal([&] { moveContractsToDeleted(f.session, {base}); }), kNoRightMessage);
  }

  void moveToDeletedWritesOneEntryPerContract() {
    kvtest::RegisterDb f;
    const qint64 one = f.contract(u("М-1"), f.a), two = f.contract(u("М-2"), f.b), three = f.contract(u("М-3"), f.all);
    const qint64 already = f.contract(u("М-0"), f.deleted);
    QCOMPARE(moveContractsToDeleted(f.session, {one, two, three, already}), 3);
    for (qint64 id : {one, two, three}) {
      QCOMPARE(column(f, id, "Papka"), u("Удалённые"));
      QCOMPARE(column(f, id, "PAPK_ID").toLongLong(), f.deleted);
      QCOMPARE(column(f, id, "Sost"), u("Открыт"));
    }
    QCOMPARE(f.journal(), QStringList({u("Удаление договора: Договор № 'М-1' помещен в папку 'Удалённые'"),
                                       u("Удаление договора: Договор № 'М-2' помещен в папку 'Удалённые'"),
                                       u("Удаление договора: Договор № 'М-3' помещен в папку 'Удалённые'")}));
    // Cancelled half-way: nothing moves.
    const qint64 four = f.contract(u("М-4"), f.a), five = f.contract(u("М-5"), f.a);
    QVERIFY(!refusal([&] { moveContractsToDeleted(f.session, {four, five}, [](int done, int) { return done < 1; }); }).isEmpty());
    QCOMPARE(column(f, four, "Papka"), u("A"));
  }

  void moveToFolderChecksEachContractAndJournals() {
    kvtest::RegisterDb f;
    const qint64 one = f.contract(u("П-1"), f.a), hidden = f.contract(u("П-2"), f.denied);
    shapes::moveMembersToFolder(f.session, contractFolders(), {one}, f.b);
    QCOMPARE(column(f, one, "Papka"), u("B"));
    QCOMPARE(column(f, one, "PAPK_ID").toLongLong(), f.b);
    QCOMPARE(f.journal(), QStringList{u("Изменение договора: Договор № 'П-1' перемещен в папку 'B'")});
    f.restrict();
    QVERIFY(!refusal([&] { shapes::moveMembersToFolder(f.session, contractFolders(), {one, hidden}, f.a); }).isEmpty());
    QCOMPARE(column(f, one, "Papka"), u("B"));
    QCOMPARE(column(f, hidden, "PAPK_ID").toLongLong(), f.denied);
  }

  void deletionSaysWhatGoesAndDeletesThroughTheCascade() {
    kvtest::RegisterDb f;
    const qint64 one = f.contract(u("Д-1"), f.a), two = f.contract(u("Д-2"), f.a);
    const qint64 snap = f.contract(u("Д-1"), f.a, {{u("ORIGIN_ID"), one}});
    const qint64 keep = f.contract(u("Д-1"), f.b);  // a namesake stays
    payment(f, one, "1", "0", "Открыт");
    payment(f, two, "1", "0", "Открыт");
    payment(f, snap, "1", "0", "Открыт");
    f.db.insert(u("Spisok_agent"), {{u("DOG_ID"), one}, {u("Name_ag"), u("ООО Ромашка")}});
    f.db.insert(u("Files"), {{u("DOG_ID"), two}, {u("name_file"), u("a.txt")}});
    const DeletionSummary s = deletionSummary(f.db, {one, two});
    QCOMPARE(s.contracts, 2);
    QCOMPARE(s.payments, 3);
    QCOMPARE(s.parties, 1);
    QCOMPARE(s.files, 1);
    QCOMPARE(s.snapshots, 1);
    QVERIFY(s.question().contains(u("Будет удалено договоров: 2")));
    QVERIFY(s.question().contains(u("платежей: 3")));

    const DeletionOutcome out = deleteContracts(f.session, {one, two});
    QCOMPARE(out.deleted, 2);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE \"Код\" IN (?, ?, ?)"), {one, two, snap}), 0);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Grafic_Plat")), 0);
    QCOMPARE(column(f, keep, "Noner_doc"), u("Д-1"));
    QCOMPARE(f.journal().count(), 2);
  }

  void newContractTakesItsNumbersInsideTheTransaction() {
    kvtest::RegisterDb f;
    f.exec("UPDATE Setings SET STAVKA_CB = 16, KOF_NEUST = 0.5");
    f.contract(u("Стар"), f.a, {{u("N_PP"), 7}});
    f.contract(u("Снимок"), f.a, {{u("N_PP"), 99}, {u("ORIGIN_ID"), 1}});
    f.session.fixedNow = QDateTime(QDate(2026, 3, 4), QTime(10, 5, 6));
    f.session.departmentFilter = u("Юридическое бюро");
    setNumberFreeCheck([](const db::Database& db, int kind, const QString& v) {
      return kind != 1 || !db.hasRows(u("SELECT 1 FROM Dogovor WHERE Noner_doc = ?"), {v});
    });
    const qint64 one = createContract(f.session, {u("Н-1"), u("Поставка"), f.deleted});
    const qint64 two = createContract(f.session, {u("Н-2"), {}, 0});
    QCOMPARE(column(f, one, "N_PP"), u("8"));
    QCOMPARE(column(f, two, "N_PP"), u("9"));
    QCOMPARE(column(f, one, "Papka"), u("Удалённые"));
    QCOMPARE(column(f, two, "Papka"), u("Все"));
    QCOMPARE(column(f, two, "PAPK_ID").toLongLong(), f.all);
    QCOMPARE(column(f, one, "ID_DOC"), u("04032026 100506"));
    QCOMPARE(column(f, two, "ID_DOC"), u("04032026 100506-2"));  // same second, still unique
    // The lowest suffix still free in that second; the next second's identifier is not one of them.
    f.contract(u("Н-10"), f.a, {{u("ID_DOC"), u("04032026 100506-10")}});
    f.contract(u("Н-11"), f.a, {{u("ID_DOC"), u("04032026 100507")}});
    const qint64 three = createContract(f.session, {u("Н-3"), {}, 0});
    QCOMPARE(column(f, three, "ID_DOC"), u("04032026 100506-3"));
    QCOMPARE(column(f, one, "TYPE_DOG"), u("Поставка"));
    QCOMPARE(column(f, one, "Sost"), u("Открыт"));
    QCOMPARE(column(f, one, "Dop2"), u("Петров"));
    QCOMPARE(column(f, one, "TYPE_DOC_KELMAR"), u("Юридическое бюро"));
    QCOMPARE(column(f, one, "STAVKA_CB").toDouble(), 16.0);
    QVERIFY(f.journal().contains(u("Добавление договора: Добавлен договор № 'Н-1'")));
    QCOMPARE(refusal([&] { createContract(f.session, {u("Н-1"), {}, 0}); }),
             u("Договор с номером Н-1 уже существует. Укажите другой номер."));
    QCOMPARE(refusal([&] { createContract(f.session, {u("  "), {}, 0}); }), u("Для продолжения необходимо указать номер документа."));
    setNumberFreeCheck({});
  }

  // A fresh database keeps the share the settings show (1/300) and a new contract takes it, also
  // from an older file that stored none; a key-rate calculation without a share says so.
  void newContractTakesTheStoredPenaltyShare() {
    kvtest::RegisterDb f;
    QCOMPARE(f.value(u("SELECT STAVKA_CB || '/' || KOF_NEUST FROM Setings")).toString(), u("1.0/300.0"));
    const qint64 fresh = createContract(f.session, {u("Д-1"), {}, 0});
    QCOMPARE(column(f, fresh, "STAVKA_CB").toDouble(), 1.0);
    QCOMPARE(column(f, fresh, "KOF_NEUST").toDouble(), 300.0);
    f.exec("UPDATE Setings SET STAVKA_CB = NULL, KOF_NEUST = 0");
    const qint64 older = createContract(f.session, {u("Д-2"), {}, 0});
    QCOMPARE(column(f, older, "KOF_NEUST").toDouble(), 300.0);

    f.exec("UPDATE Dogovor SET NEUST_TYPE = 1");
    f.exec("UPDATE Dogovor SET KOF_NEUST = NULL WHERE Noner_doc = 'Д-2'");
    for (qint64 c : {fresh, older}) f.db.insert(u("Grafic_Plat"), {{u("DOG_ID"), c}, {u("Data_graf"), u("2026-01-10")}, {u("Summa_graf"), u("1000")}});
    f.db.insert(u("SPR_STAVKA_CB"), {{u("DEF_VALUE"), 21.0}, {u("SDATE"), u("2025-01-01")}});
    const contractreg::PenaltyRunResult withShare = contractreg::calculatePenalty(f.session, fresh);
    QCOMPARE(contractreg::penaltyRunMessage(withShare), u("Расчет неустойки завершен."));
    const contractreg::PenaltyRunResult without = contractreg::calculatePenalty(f.session, older);
    QCOMPARE(without.withoutShare, QStringList{u("Д-2")});
    QVERIFY(contractreg::penaltyRunMessage(without).startsWith(u("Неустойка по ключевой ставке ЦБ не рассчитана")));
  }

  void copyGetsNewNumbersAndStampsNeverASnapshotLink() {
    kvtest::RegisterDb f;
    f.session.fixedNow = QDateTime(QDate(2026, 5, 1), QTime(9, 0, 0));
    const qint64 src = f.contract(u("И-1"), f.b,
                                  {{u("Sost"), u("Закрыт")}, {u("N_PP"), 5}, {u("ID_DOC"), u("01012020 000000")},
                                   {u("Dop_nomer"), u("ДН-1")}, {u("Dop_d1"), u("Р-1")}, {u("Dop2"), u("Автор")},
                                   {u("Dop1"), u("2020-01-01T00:00:00")}, {u("TYPE_DOG"), u("Аренда")}});
    f.db.insert(u("Spisok_agent"), {{u("DOG_ID"), src}, {u("Name_ag"), u("ООО Ромашка")}, {u("Kod_doc"), u("И-1")},
                                    {u("ORIGIN_ID"), 3}});
    f.db.insert(u("Prochee"), {{u("DOG_ID"), src}, {u("Dop_name"), u("Прочее")}, {u("Dop_kod_d"), u("И-1")}});
    // The additional number may not repeat, the registration number may.
    setNumberFreeCheck([](const db::Database& db, int kind, const QString& v) {
      if (kind == 2) return !db.hasRows(u("SELECT 1 FROM Dogovor WHERE Dop_nomer = ?"), {v});
      return kind != 1 || !db.hasRows(u("SELECT 1 FROM Dogovor WHERE Noner_doc = ?"), {v});
    });
    const qint64 copy = copyContract(f.session, src, u("И-2"), {});
    QVERIFY(copy != src);
    QCOMPARE(column(f, copy, "Noner_doc"), u("И-2"));
    QCOMPARE(column(f, copy, "Sost"), u("Закрыт"));
    QCOMPARE(column(f, copy, "PAPK_ID").toLongLong(), f.b);
    QCOMPARE(column(f, copy, "TYPE_DOG"), u("Аренда"));
    QCOMPARE(column(f, copy, "N_PP"), u("6"));
    QCOMPARE(column(f, copy, "ID_DOC"), u("01052026 090000"));
    QCOMPARE(column(f, copy, "Dop2"), u("Петров"));
    QVERIFY(column(f, copy, "Dop1").startsWith(u("2026-05-01")));
    QVERIFY(column(f, copy, "ORIGIN_ID").isEmpty());
    QCOMPARE(column(f, copy, "Dop_nomer"), QString());
    QCOMPARE(column(f, copy, "Dop_d1"), u("Р-1"));
    QCOMPARE(f.value(u("SELECT Kod_doc FROM Spisok_agent WHERE DOG_ID = ?"), {copy}).toString(), u("И-2"));
    QVERIFY(f.value(u("SELECT ORIGIN_ID FROM Spisok_agent WHERE DOG_ID = ?"), {copy}).isNull());
    QCOMPARE(f.value(u("SELECT Dop_kod_d FROM Prochee WHERE DOG_ID = ?"), {copy}).toString(), u("И-2"));
    QVERIFY(f.journal().contains(u("Добавление договора: Добавлен договор № 'И-2' копированием договора № 'И-1'")));
    // Without the parties and the other values; a taken number is refused and nothing is written.
    const qint64 bare = copyContract(f.session, src, u("И-3"), {false, false});
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Spisok_agent WHERE DOG_ID = ?"), {bare}), 0);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Prochee WHERE DOG_ID = ?"), {bare}), 0);
    const int before = f.count(u("SELECT COUNT(*) FROM Dogovor"));
    QVERIFY(!refusal([&] { copyContract(f.session, src, u("И-1"), {}); }).isEmpty());
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor")), before);
    setNumberFreeCheck({});
  }

  void folderAccessByKeyWithWholeIds() {
    kvtest::RegisterDb f;
    for (int id : {1, 12, 31}) f.db.exec(u("INSERT OR IGNORE INTO USERS (\"Код\", NAME_US) VALUES (?, ?)"), {id, QString::number(id)});
    const qint64 twin = f.folder(u("A"));  // a second folder with the same name
    const qint64 inA = f.contract(u("В-A"), f.a), inTwin = f.contract(u("В-Twin"), twin), inB = f.contract(u("В-B"), f.b);

    for (qint64 sys : {f.all, f.deleted})
      QCOMPARE(refusal([&] { checkFolderAccessEdit(f.session, sys); }), kSystemFolderAccessMessage);
    setFolderAccess(f.session, f.a, {12, 31});
    QCOMPARE(f.value(u("SELECT in_user FROM Papki WHERE \"Код\" = ?"), {f.a}).toString(), u("12,31"));
    QCOMPARE(column(f, inA, "in_user"), u("12,31"));
    QCOMPARE(column(f, inTwin, "in_user"), QString());
    QCOMPARE(column(f, inB, "in_user"), QString());
    QList<qint64> ticked;
    for (const AccessUser& a : folderAccessUsers(f.db, f.a))
      if (a.admitted) ticked << a.id;
    QCOMPARE(ticked, QList<qint64>({12, 31}));

    // User 1 is not an element of "12,31"; user 7 without IS_PAPK may not edit at all.
    f.session.userId = 1;
    f.restrict();
    QCOMPARE(refusal([&] { checkFolderAccessEdit(f.session, f.a); }), u("У Вас нет прав доступа к данной папке"));
    f.session.userId = 12;
    QCOMPARE(refusal([&] { checkFolderAccessEdit(f.session, f.a); }), QString());
    f.restrict({u("IS_PAPK")});
    QCOMPARE(refusal([&] { setFolderAccess(f.session, f.a, {}); }), kNoRightMessage);
    f.asAdmin();
    setFolderAccess(f.session, f.a, {});
    QCOMPARE(column(f, inA, "in_user"), QString());
    QCOMPARE(f.journal().count(), 2);
  }
};

KV_TEST(TestContractCommands)
#include "test_contractcommands.moc"
