#include <QSqlQuery>
#include <QTest>

#include "contract/contractsave.h"
#include "contract/contractsums.h"
#include "contract/derivedcolumns.h"
#include "contract/numbers.h"
#include "core/db/database.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

using kvtest::u;

struct SaveDb : kvtest::RegisterDb {
  qint64 c = 0;
  SaveDb() {
    asAdmin();
    session.fixedNow = QDateTime(QDate(2026, 3, 10), QTime(10, 0));
    c = contract(u("К-1"), a, {{u("Data_z"), u("01.02.2026")}, {u("Predmet"), u("Поставка")}, {u("STAVKA_CB"), 7.5}});
  }
  QVariantMap row(qint64 id = 0) const { return *loadContractRow(db, id ? id : c); }
  ContractSave saveOf(const QVariantMap& loaded, const std::function<void(ContractForm&)>& edit = {}) const {
    ContractSave s;
    s.contractId = c;
    s.openedNumber = loaded.value(u("Noner_doc")).toString();
    s.loaded = s.baseline = loaded;
    s.form = formFromRow(loaded);
    if (edit) edit(s.form);
    return s;
  }
  QString text(const char* column) const {
    return value(u("SELECT %1 FROM Dogovor WHERE \"Код\" = ?").arg(db::quoteName(u(column))), {c}).toString();
  }
  qint64 counterparty(const char* name, const char* shortName, const char* inn, bool own) {
    return db.insert(u("ContrAgent"), {{u("name_agent"), u(name)}, {u("NAME_SHORT"), u(shortName)},
                                       {u("INN"), u(inn)}, {u("MYORG"), own ? 1 : 0}});
  }
  void party(qint64 agent, const char* listed, qint64 bank = 0) {
    db.insert(u("Spisok_agent"), {{u("DOG_ID"), c}, {u("AGENT_ID"), agent}, {u("Name_ag"), u(listed)}, {u("BANK_ID"), bank}});
  }
  void approval(const char* state, const QVariant& due) {
    db.insert(u("Soglas_tab"), {{u("DOG_ID"), c}, {u("sost_soglas"), u(state)}, {u("data_soglas"), due}});
  }
};

}  // namespace

class TestContractSave : public QObject {
  Q_OBJECT
 private slots:
  // Nothing typed: no journal entry, but the stamp and every derived column are written.
  void unchangedSaveStampsAndDerives() {
    SaveDb f;
    const qint64 bank = f.db.insert(u("BANK"), {{u("name_ba"), u("Банк А")}, {u("RAS_ba"), u("4070")}, {u("BIK_ba"), u("044")}});
    f.party(f.counterparty("ООО А полное", "А", "111", false), "А в списке", bank);
    f.party(f.counterparty("Б полное", "", "", false), "Б в списке");
    f.party(0, "В вручную");
    f.party(f.counterparty("Наша", "", "333", true), "Наша");
    f.db.insert(u("Grafic_Plat"), {{u("DOG_ID"), f.c}, {u("plat_Sum"), u("250,5")}});
    f.approval("Не согласовано", u("2026-03-11"));
    const ContractSaveResult r = saveContract(f.session, f.saveOf(f.row()));
    QVERIFY(r.written);
    QVERIFY(!r.journalled);
    QVERIFY(f.journal().isEmpty());
    QCOMPARE(f.text("Dop2"), u("Петров"));
    QCOMPARE(f.text("Dop1"), u("2026-03-10 10:00:00"));
    QCOMPARE(f.text("agent1"), u("А;Б полное;В вручную;"));
    QCOMPARE(f.text("agent1_inn"), u("111;"));
    QCOMPARE(f.text("agent1_bank"), u("Банк А;"));
    QCOMPARE(f.text("agent1_bank_ras"), u("4070;"));
    QCOMPARE(f.text("CONTR_NASH"), u("Наша;"));
    QCOMPARE(f.text("CONTR_NASH_INN"), u("333;"));
    QCOMPARE(f.value(u("SELECT ostatok FROM Dogovor WHERE \"Код\" = ?"), {f.c}).toDouble(), 749.5);
    QCOMPARE(f.value(u("SELECT is_sog FROM Dogovor WHERE \"Код\" = ?"), {f.c}).toInt(), 0);
    QVERIFY(f.text("summa_STR").startsWith(u("одна тысяча ")));
    QCOMPARE(f.text("Sost"), u("Открыт"));
    QCOMPARE(f.text("Cod"), u("К-1"));
  }

  // One entry lists the changed fields in the journal's order and wording; only they are written.
  void journalOfTheChange() {
    SaveDb f;
    const QVariantMap loaded = f.row();
    ContractSave s = f.saveOf(loaded, [](ContractForm& form) {
      form.values[u("RamDog")] = true;
      form.values[u("Summa")] = u("2 500,5");
      form.values[u("Data_z")] = QDate(2026, 2, 3);
      form.values[u("Dop_d3")] = QString();
      form.values[u("Dop_d2")] = u("Для служебного");
      form.values[u("STRAH_SUMM")] = u(",5");
    });
    s.form.values[u("Dop_d3")] = u("Доходный");
    const ContractSaveResult r = saveContract(f.session, s);
    QVERIFY(r.journalled);
    QCOMPARE(f.journal(), QStringList{u("Изменение договора: Для договора № 'К-1' изменены следующие параметры : \n"
                                        "Дата заключения с '01.02.2026' на '03.02.2026';\n"
                                        "Cумма с '1000,00' на '2500,50';\n"
                                        "Рамочный договор с 'Нет' на 'Да';\n"
                                        "Для служебного пользования с 'Нет' на 'Да';\n"
                                        "Тип договора с '' на 'Доходный';\n"
                                        "Сумма страхового покрытия '' на '0,50';\n")});
    QCOMPARE(f.value(u("SELECT DOG_ID FROM Jurnal")).toLongLong(), f.c);
    QCOMPARE(f.text("Summa"), u("2500,50"));
    QCOMPARE(f.text("Data_z"), u("03.02.2026"));
    QCOMPARE(f.value(u("SELECT STRAH_SUMM FROM Dogovor")).toDouble(), 0.5);
    // A rate with a fraction survives a save that did not touch it.
    QCOMPARE(f.value(u("SELECT STAVKA_CB FROM Dogovor")).toDouble(), 7.5);
    QCOMPARE(changedColumns(loaded, formColumns(s.form)).contains(u("STAVKA_CB")), false);
  }

  // The card's user parameters are written and journalled with the row, in its one entry; a
  // value that is no number stops the save before anything is written.
  void userParametersJournalled() {
    SaveDb f;
    const qint64 place = f.db.insert(u("DopParam"), {{u("Name"), u("Объект")}, {u("TypeParam"), u("TEXT")}, {u("POS"), 1}});
    const qint64 area = f.db.insert(u("DopParam"), {{u("Name"), u("Площадь")}, {u("TypeParam"), u("FLOAT")}, {u("POS"), 2}});
    f.db.insert(u("DopParamVal"), {{u("DOG_ID"), f.c}, {u("dopparam_id"), place}, {u("dopparam_val"), u("Склад")}});
    ContractSave s = f.saveOf(f.row());
    s.userParams = loadUserParams(f.db, f.c);
    s.userParams[0].value = u("Цех");
    s.userParams[1].value = u("1 250,5");
    QVERIFY(saveContract(f.session, s).journalled);
    QCOMPARE(f.journal(), QStringList{u("Изменение договора: Для договора № 'К-1' изменены следующие параметры : \n"
                                        "Параметр 'Объект' с 'Склад' на 'Цех';\n"
                                        "Параметр 'Площадь' с '' на '1250,5';\n")});
    QCOMPARE(f.value(u("SELECT dopparam_val FROM DopParamVal WHERE dopparam_id = ?"), {area}).toString(), u("1250,5"));

    ContractSave again = f.saveOf(f.row(), [](ContractForm& form) { form.values[u("Predmet")] = u("Аренда"); });
    again.userParams = loadUserParams(f.db, f.c);
    again.userParams[1].value = u("много");
    QVERIFY_THROWS_EXCEPTION(Refusal, saveContract(f.session, again));
    QCOMPARE(f.journal().size(), 1);
    QCOMPARE(f.text("Predmet"), u("Поставка"));
  }

  // A user banned from editing contracts cannot save the card, whatever it holds.
  void bannedUserSavesNothing() {
    SaveDb f;
    const QVariantMap before = f.row();
    ContractSave s = f.saveOf(before, [](ContractForm& form) {
      form.values[u("Noner_doc")] = u("К-2");
      form.values[u("Predmet")] = u("Другой");
    });
    s.newState = kStateClosed;
    f.restrict({u("IS_DOG")});
    QVERIFY_THROWS_EXCEPTION(RightError, saveContract(f.session, s));
    QCOMPARE(f.row(), before);
    QVERIFY(f.journal().isEmpty());
  }

  // A money or penalty number field that holds no amount stops the save with a message naming
  // the field; the forms the parsers read are saved.
  void amountsAreChecked_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("prepayment");
    QTest::addColumn<QString>("refusedField");  // empty: saved
    QTest::newRow("letters in the sum") << u("Summa") << u("abc") << false << u("Сумма");
    QTest::newRow("two commas in the VAT") << u("NDS_SUMM") << u("1,2,3") << false << u("Сумма НДС");
    QTest::newRow("net with a word") << u("NDS_ALL") << u("100 руб") << false << u("Сумма без НДС");
    QTest::newRow("prepayment ticked") << u("SUM_OPLATA") << u("сто") << true << u("Сумма предоплаты");
    QTest::newRow("prepayment not ticked") << u("SUM_OPLATA") << u("сто") << false << QString();
    QTest::newRow("insurance") << u("STRAH_SUMM") << u("12-50") << false << u("Сумма страхового покрытия");
    QTest::newRow("grouped with a non-breaking space") << u("Summa") << u("1\u00A0234,56") << false << QString();
    QTest::newRow("a point") << u("Summa") << u("1234.56") << false << QString();
    QTest::newRow("a comma first") << u("NDS_SUMM") << u(",5") << false << QString();
    // The penalty's share and percentage: numbers, else the save would erase them.
    QTest::newRow("letters in Ставка ЦБ") << u("STAVKA_CB") << u("abc") << false << u("Ставка ЦБ");
    QTest::newRow("letters in the share") << u("KOF_NEUST") << u("1/300") << false << u("Коэф. неустойки (доля ставки)");
    QTest::newRow("letters in the percent") << u("NEUST_PERCENT") << u("5%") << false << u("В процентах от суммы долга");
    QTest::newRow("Ставка ЦБ a number") << u("STAVKA_CB") << u("1") << false << QString();
    QTest::newRow("a percent with a comma") << u("NEUST_PERCENT") << u("0,1") << false << QString();
  }
  void amountsAreChecked() {
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(bool, prepayment);
    QFETCH(QString, refusedField);
    SaveDb f;
    const QVariantMap before = f.row();
    ContractSave s = f.saveOf(before, [&](ContractForm& form) {
      form.values[u("Predmet")] = u("Другой предмет");
      form.values[column] = typed;
      form.prepayment = prepayment;
    });
    if (refusedField.isEmpty()) {
      QVERIFY(saveContract(f.session, s).written);
      return;
    }
    try {
      saveContract(f.session, s);
      QFAIL("saved");
    } catch (const Refusal& e) {
      QVERIFY2(e.message().contains(u("«") + refusedField + u("»")), qPrintable(e.message()));
    }
    QCOMPARE(f.row(), before);
    QVERIFY(f.journal().isEmpty());
  }

  void journalFlagsBothWays() {
    const QVariantMap on{{u("Prolong"), 1}, {u("Dop_d3"), u("Расходный")}};
    const QVariantMap off{{u("Prolong"), 0}, {u("Dop_d3"), QString()}};
    QCOMPARE(changeJournalText(u("7"), on, off), u("Для договора № '7' изменены следующие параметры : \n"
                                                    "Пролонгация с 'Да' на 'Нет';\n"
                                                    "Тип договора с 'Расходный' на 'Другой';\n"));
    QVERIFY(changeJournalText(u("7"), on, on).isEmpty());
    // Old rows kept dates in ISO: the same day is no change.
    QVERIFY(changeJournalText(u("7"), {{u("Data_o"), u("2026-05-01")}}, {{u("Data_o"), u("01.05.2026")}}).isEmpty());
  }

  // Two users on one file: the second save sees the first one's change and writes nothing until
  // asked; agreeing overwrites only what the second user changed.
  void secondUserIsAskedBeforeOverwriting() {
    SaveDb f;
    db::Database other;
    other.open(f.path);
    Session second = f.session;
    second.db = &other;
    second.userName = u("Сидоров");
    const QVariantMap seenByFirst = f.row();
    const QVariantMap seenBySecond = *loadContractRow(other, f.c);

    QVERIFY(saveContract(second, f.saveOf(seenBySecond, [](ContractForm& form) { form.values[u("Primech")] = u("от второго"); })).written);

    ContractSave mine = f.saveOf(seenByFirst, [](ContractForm& form) { form.values[u("Predmet")] = u("Подряд"); });
    const ContractSaveResult refused = saveContract(f.session, mine);
    QVERIFY(!refused.written);
    QVERIFY(refused.changedColumns.contains(u("Primech")));
    QCOMPARE(refused.changedBy, u("Сидоров"));
    QCOMPARE(f.text("Predmet"), u("Поставка"));

    mine.baseline = refused.stored;  // the user said Да
    QVERIFY(saveContract(f.session, mine).written);
    QCOMPARE(f.text("Predmet"), u("Подряд"));
    QCOMPARE(f.text("Primech"), u("от второго"));
    QCOMPARE(f.text("Dop2"), u("Петров"));
    const QStringList j = f.journal();
    QCOMPARE(j.size(), 2);
    QVERIFY(j[1].contains(u("Предмет договора с 'Поставка' на 'Подряд';")));
    QVERIFY(!j[1].contains(u("Примечание")));
  }

  // The state changes only through the open/close step; a later save leaves it as stored.
  void stateOnlyByTheOpenCloseStep() {
    SaveDb f;
    f.db.insert(u("Grafic_Plat"), {{u("DOG_ID"), f.c}, {u("sosot"), u("Открыт")}, {u("Summa_graf"), u("100")}});
    QVariantMap loaded = f.row();
    QCOMPARE(openStateChange(loaded, true), std::optional<QString>(kStateClosed));
    ContractSave close = f.saveOf(loaded, [](ContractForm& form) { form.closed = true; form.values[u("dop_d4")] = QDate(2026, 3, 9); });
    close.newState = kStateClosed;
    const ContractSaveResult r = saveContract(f.session, close);
    QCOMPARE(f.text("Sost"), kStateClosed);
    QCOMPARE(f.value(u("SELECT sosot FROM Grafic_Plat")).toString(), kStateClosed);
    QVERIFY(f.journal().last().endsWith(u("Договор № 'К-1' закрыт")));
    QCOMPARE(f.text("dop_d4"), u("09.03.2026"));
    // The same card saving again with the box still ticked asks nothing and changes nothing.
    QVERIFY(!openStateChange(r.stored, true));
    ContractSave again = f.saveOf(r.stored, [](ContractForm& form) { form.closed = true; });
    saveContract(f.session, again);
    QCOMPARE(f.text("Sost"), kStateClosed);
    // A card still showing the contract open saves without touching the state.
    ContractSave stale = f.saveOf(loaded);
    stale.baseline = f.row();
    QVERIFY(saveContract(f.session, stale).written);
    QCOMPARE(f.text("Sost"), kStateClosed);
    QCOMPARE(f.value(u("SELECT sosot FROM Grafic_Plat")).toString(), kStateClosed);
    // Unticking asks to reopen; reopening reopens the unpaid payment, never one paid in full.
    f.db.insert(u("Grafic_Plat"), {{u("DOG_ID"), f.c}, {u("sosot"), kStateClosed}, {u("Summa_graf"), u("50")},
                                   {u("plat_Sum"), u("50")}});
    QCOMPARE(openStateChange(f.row(), false), std::optional<QString>(kStateOpen));
    setContractOpenState(f.session, f.c, kStateOpen);
    QCOMPARE(f.value(u("SELECT sosot FROM Grafic_Plat WHERE Summa_graf = '100'")).toString(), kStateOpen);
    QCOMPARE(f.value(u("SELECT sosot FROM Grafic_Plat WHERE Summa_graf = '50'")).toString(), kStateClosed);
  }

  void prepaymentPaymentAndPercent() {
    SaveDb f;
    const QVariantMap loaded = f.row();
    QVERIFY(asksForPrepaymentPayment(loaded, true));
    ContractSave s = f.saveOf(loaded, [](ContractForm& form) {
      form.prepayment = true;
      form.prepaymentPercent = u("12,5");
      form.values[u("SUM_OPLATA")] = u("125");
      form.values[u("DATE_OPLATA")] = QDate(2026, 3, 1);
    });
    s.addPrepaymentPayment = true;
    const ContractSaveResult r = saveContract(f.session, s);
    QSqlQuery q = f.db.exec(u("SELECT nom_plat, plat_Sum, Summa_graf, sosot, Doc_p_nom, Data_graf, data_plat FROM Grafic_Plat WHERE DOG_ID = ?"), {f.c});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u("1"));
    QCOMPARE(q.value(1).toString(), u("125,00"));
    QCOMPARE(q.value(3).toString(), kStateClosed);
    QCOMPARE(q.value(4).toString(), u("К-1"));
    QCOMPARE(q.value(5).toString(), u("2026-03-01"));
    QCOMPARE(q.value(6).toString(), u("2026-03-01"));  // paid that day, in the planned date's form
    QVERIFY(!q.next());
    QCOMPARE(f.value(u("SELECT ostatok FROM Dogovor")).toDouble(), 875.0);  // the prepayment counts as paid
    QVERIFY(f.value(u("SELECT SUM_OPLATA_PROC FROM Dogovor")).isNull());
    QCOMPARE(f.text("SUM_OPLATA_PROC_FLOAT"), u("12,5"));
    QVERIFY(!asksForPrepaymentPayment(r.stored, true));
    QVERIFY(f.journal().last().contains(u("Сумма предоплаты с '' на '125,00';")));

    ContractSave whole = f.saveOf(r.stored, [](ContractForm& form) { form.prepaymentPercent = u("10"); });
    saveContract(f.session, whole);
    QCOMPARE(f.value(u("SELECT SUM_OPLATA_PROC FROM Dogovor")).toInt(), 10);
    QCOMPARE(f.text("SUM_OPLATA_PROC_FLOAT"), QString());
    ContractSave off = f.saveOf(f.row(), [](ContractForm& form) { form.prepayment = false; });
    saveContract(f.session, off);
    QVERIFY(f.value(u("SELECT SUM_OPLATA FROM Dogovor")).isNull());
    QCOMPARE(f.value(u("SELECT SUM_OPLATA_PROC FROM Dogovor")).toInt(), 0);
  }

  void vatRateKeptWithoutVat() {
    SaveDb f;
    f.exec("UPDATE Dogovor SET CHECK_NDS = 1, NDS_PRO = 18");
    saveContract(f.session, f.saveOf(f.row(), [](ContractForm& form) { form.vat = false; form.values[u("CHECK_NDS")] = false; }));
    QCOMPARE(f.value(u("SELECT NDS_PRO FROM Dogovor")).toInt(), 18);
    saveContract(f.session, f.saveOf(f.row(), [](ContractForm& form) { form.vat = true; form.vatRate = 20; form.values[u("CHECK_NDS")] = true; }));
    QCOMPARE(f.value(u("SELECT NDS_PRO FROM Dogovor")).toInt(), 20);
  }

  void emptyNumberRefused() {
    SaveDb f;
    bool refused = false;
    try {
      saveContract(f.session, f.saveOf(f.row(), [](ContractForm& form) { form.values[u("Noner_doc")] = u("  "); form.values[u("Predmet")] = u("x"); }));
    } catch (const Refusal& e) {
      refused = e.message() == kNoNumberMessage;
    }
    QVERIFY(refused);
    QCOMPARE(f.text("Noner_doc"), u("К-1"));
    QCOMPARE(f.text("Predmet"), u("Поставка"));
    QVERIFY(f.journal().isEmpty());
  }

  // A number the rule refuses stops the save with its kind's message; a repeat that was already
  // stored does not block saving other changes.
  void numberRule() {
    SaveDb f;
    RepeatFlags flags;
    for (bool& b : flags.refused) b = true;
    writeRepeatFlags(f.db, flags);
    f.contract(u("К-2"), f.a, {{u("Dop_nomer"), u("ДН-7")}, {u("N_PP"), 5}});
    f.exec("UPDATE Dogovor SET N_PP = 5 WHERE Noner_doc = 'К-1'");
    const auto refusal = [&](const std::function<void(ContractForm&)>& edit) {
      try {
        saveContract(f.session, f.saveOf(f.row(), edit));
      } catch (const Refusal& e) {
        return e.message();
      }
      return QString();
    };
    QCOMPARE(refusal([](ContractForm& form) { form.values[u("Dop_nomer")] = u("ДН-7"); form.values[u("Predmet")] = u("x"); }),
             u("Договор с доп. номером ДН-7 уже существует. Укажите другой номер."));
    QCOMPARE(refusal([](ContractForm& form) { form.values[u("Noner_doc")] = u("К-2"); }),
             u("Договор с номером К-2 уже существует. Для продолжения укажите другой номер договора."));
    QCOMPARE(f.text("Predmet"), u("Поставка"));
    QCOMPARE(refusal([](ContractForm& form) { form.values[u("Predmet")] = u("x"); }), QString());  // N_PP 5 was there before
    QCOMPARE(refusal([](ContractForm& form) { form.values[u("Noner_doc")] = u("К-1/1"); }), QString());
    QCOMPARE(f.text("Noner_doc"), u("К-1/1"));
    QVERIFY(f.journal().last().contains(u("Номер с 'К-1' на 'К-1/1';")));
  }

  void approvalState_data() {
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QStringList>("dates");  // "-" undated
    QTest::addColumn<int>("expected");
    QTest::newRow("none") << QStringList{} << QStringList{} << 2;
    QTest::newRow("all approved") << QStringList{u("Согласовано"), u("Согласовано")} << QStringList{u("2026-01-01"), u("-")} << 2;
    QTest::newRow("open tomorrow") << QStringList{u("Не согласовано")} << QStringList{u("2026-03-11")} << 0;
    QTest::newRow("open due today") << QStringList{u("Не согласовано")} << QStringList{u("2026-03-10 09:00:00")} << 0;
    QTest::newRow("open yesterday") << QStringList{u("Не согласовано")} << QStringList{u("2026-03-09")} << 1;
    QTest::newRow("open undated") << QStringList{u("Не согласовано")} << QStringList{u("-")} << 1;
    QTest::newRow("shown date form") << QStringList{u("На согласовании")} << QStringList{u("09.03.2026")} << 1;
    QTest::newRow("an approved past date does not count") << QStringList{u("Согласовано"), u("")} << QStringList{u("2026-01-01"), u("2026-04-01")} << 0;
  }
  void approvalState() {
    QFETCH(QStringList, states);
    QFETCH(QStringList, dates);
    QFETCH(int, expected);
    SaveDb f;
    for (int i = 0; i < states.size(); ++i)
      f.approval(states[i].toUtf8().constData(), dates[i] == u("-") ? QVariant() : QVariant(dates[i]));
    QCOMPARE(writeApprovalState(f.db, f.c, QDate(2026, 3, 10)), expected);
    QCOMPARE(f.value(u("SELECT is_sog FROM Dogovor")).toInt(), expected);
  }

  // A joined name too long for its column keeps the whole entries that fit.
  void longPartyListKeepsWholeEntries() {
    SaveDb f;
    for (int i = 0; i < 30; ++i) f.party(0, QString(u("Контрагент номер %1")).arg(i).toUtf8().constData());
    const QString joined = partyColumns(f.db, f.c).value(u("agent1")).toString();
    QVERIFY(joined.size() <= 255);
    QVERIFY(joined.endsWith(u(";")));
    QVERIFY(joined.startsWith(u("Контрагент номер 0;Контрагент номер 1;")));
  }

  void executorEmailLookup() {
    SaveDb f;
    f.db.insert(u("ispoln"), {{u("name_ispoln"), u("Иванов И.И.")}, {u("EMAIL"), u("iv@example.org")}});
    const qint64 empty = f.db.insert(u("ispoln"), {{u("name_ispoln"), u("Петров П.П.")}});
    int asked = 0;
    const auto ask = [&]() -> std::optional<QString> { ++asked; return u("pp@example.org"); };
    QCOMPARE(executorEmail(f.db, u("Иванов И.И./Юристы"), ask), u("iv@example.org"));
    QCOMPARE(asked, 0);
    QCOMPARE(executorEmail(f.db, u("Петров П.П."), ask), u("pp@example.org"));
    QCOMPARE(f.value(u("SELECT EMAIL FROM ispoln WHERE \"Код\" = ?"), {empty}).toString(), u("pp@example.org"));
    QCOMPARE(executorEmail(f.db, u("Сидоров"), ask), QString());
    QCOMPARE(asked, 1);
  }
};

KV_TEST(TestContractSave)
#include "test_contractsave.moc"
