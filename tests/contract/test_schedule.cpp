#include <QTest>

#include "contract/schedule.h"
#include "core/contracts/cardtabs.h"
#include "core/db/database.h"
#include "core/rights.h"
#include "core/util/dates.h"
#include <QSqlQuery>
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

using kvtest::u;

struct ScheduleDb : kvtest::RegisterDb {
  qint64 c = 0;
  contracts::ContractContext ctx;
  ScheduleDb() {
    asAdmin();
    c = contract(u("К-7"), a);
    ctx = {c, u("К-7")};
  }
  PaymentEntry entry(const char* number, const char* sum, QDate planned = QDate(2026, 3, 10)) const {
    PaymentEntry e;
    e.number = u(number);
    e.sumText = u(sum);
    e.planned = planned;
    e.payer = u("ООО Ромашка");
    return e;
  }
  qint64 paid(const char* number, const char* planned, const char* paidSum, const char* state) {
    return db.insert(u("Grafic_Plat"), {{u("DOG_ID"), c}, {u("nom_plat"), u(number)}, {u("Summa_graf"), u(planned)},
                                        {u("plat_Sum"), u(paidSum)}, {u("data_plat"), u("05.03.2026")}, {u("sosot"), u(state)}});
  }
  void close() { exec("UPDATE Dogovor SET Sost = 'Закрыт'"); }
  int rows() const { return count(u("SELECT COUNT(*) FROM Grafic_Plat WHERE DOG_ID = ?"), {c}); }
  QString column(const char* col, qint64 key) const {
    return value(u("SELECT %1 FROM Grafic_Plat WHERE \"Код\" = ?").arg(u(col)), {key}).toString();
  }
};

ScheduleRequest monthly(const char* sum, QDate first, int count, bool replace) {
  ScheduleRequest r;
  r.kind = ScheduleKind::Monthly;
  r.first = first;
  r.count = count;
  r.sumText = u(sum);
  r.payer = u("Плательщик");
  r.payee = u("Получатель");
  r.user = u("Иванов");
  r.replace = replace;
  return r;
}

}  // namespace

class TestSchedule : public QObject {
  Q_OBJECT
 private slots:
  // Monthly payments keep the first date's day where the month has it, else its last day; a
  // short month never shortens the months after it.
  void scheduleDates_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QDate>>("dates");
    const int m = int(ScheduleKind::Monthly), w = int(ScheduleKind::Weekly);
    QTest::newRow("31 January, leap year") << m << QDate(2024, 1, 31) << 4
                                           << QList<QDate>{{2024, 1, 31}, {2024, 2, 29}, {2024, 3, 31}, {2024, 4, 30}};
    QTest::newRow("31 January, common year") << m << QDate(2025, 1, 31) << 3
                                             << QList<QDate>{{2025, 1, 31}, {2025, 2, 28}, {2025, 3, 31}};
    QTest::newRow("30th over February") << m << QDate(2025, 1, 30) << 3
                                        << QList<QDate>{{2025, 1, 30}, {2025, 2, 28}, {2025, 3, 30}};
    QTest::newRow("over the new year") << m << QDate(2025, 11, 15) << 3
                                       << QList<QDate>{{2025, 11, 15}, {2025, 12, 15}, {2026, 1, 15}};
    QTest::newRow("weekly from a Monday") << w << QDate(2026, 3, 2) << 3
                                          << QList<QDate>{{2026, 3, 2}, {2026, 3, 9}, {2026, 3, 16}};
    QTest::newRow("count 0") << m << QDate(2026, 3, 2) << 0 << QList<QDate>{};
  }
  void scheduleDates() {
    QFETCH(int, kind);
    QFETCH(QDate, first);
    QFETCH(int, count);
    QFETCH(QList<QDate>, dates);
    QCOMPARE(contract::scheduleDates(ScheduleKind(kind), first, count), dates);
  }

  // Generated rows: numbered from 1, open, nothing paid, the sum in the shown form, each journalled.
  void generationWritesRowsAndJournal() {
    ScheduleDb f;
    const ScheduleResult r = generateSchedule(f.session, f.ctx, monthly("12500,5", QDate(2026, 1, 31), 3, false));
    QCOMPARE(r.added, 3);
    const QList<PaymentRow> rows = loadSchedule(f.db, f.c);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1].number, u("2"));
    QCOMPARE(rows[1].planned, QDate(2026, 2, 28));
    QCOMPARE(rows[1].plannedSum, Money::fromKopecks(1250050));
    QCOMPARE(rows[1].state, kPaymentOpen);
    QCOMPARE(rows[1].payee, u("Получатель"));
    QCOMPARE(f.column("Summa_graf", rows[1].key), u("12 500,50"));
    QCOMPARE(f.column("plat_Sum", rows[1].key), u("0"));
    QCOMPARE(f.value(u("SELECT CCUR(Summa_graf) FROM Grafic_Plat WHERE \"Код\" = ?"), {rows[1].key}).toDouble(), 12500.5);
    QCOMPARE(f.journal().size(), 3);
    QCOMPARE(f.journal()[1], u("Добавление платежа: Добавлен платеж : Номер платежа '2' Дата платежа '28.02.2026'; "
                               "Сумма платежа '12 500,50';. Для договора № : К-7."));
  }

  // "Да" to replacing the schedule removes only rows with nothing paid; paid and part-paid rows
  // stay, and every removal is journalled with the new rows.
  void regenerationKeepsPaidRows() {
    ScheduleDb f;
    const qint64 full = f.paid("1", "1000", "1 000,00", "Закрыт");
    const qint64 part = f.paid("2", "1000", "400", "Открыт");
    const qint64 open = f.db.insert(u("Grafic_Plat"), {{u("DOG_ID"), f.c}, {u("nom_plat"), u("3")}, {u("Summa_graf"), u("1000")},
                                                       {u("plat_Sum"), u("0")}, {u("sosot"), u("Открыт")}});
    const ScheduleResult r = generateSchedule(f.session, f.ctx, monthly("500", QDate(2026, 4, 1), 2, true));
    QCOMPARE(r.removed, 1);
    QCOMPARE(r.keptPaid, 2);
    QCOMPARE(f.rows(), 4);
    QVERIFY(!loadPayment(f.db, f.c, open));
    QCOMPARE(loadPayment(f.db, f.c, full)->paidSum, Money::fromKopecks(100000));
    QCOMPARE(loadPayment(f.db, f.c, part)->paidSum, Money::fromKopecks(40000));
    QCOMPARE(f.journal().first(), u("Удаление платежа: Удален платеж № ' 3 '. Для договора : К-7"));
    QCOMPARE(f.journal().size(), 3);
    // "Нет" keeps every row and appends.
    generateSchedule(f.session, f.ctx, monthly("500", QDate(2026, 6, 1), 2, false));
    QCOMPARE(f.rows(), 6);
  }

  // A closed contract refuses every change of its schedule, generation included, and writes nothing.
  void closedContractRefusesEveryChange() {
    ScheduleDb f;
    const qint64 key = addPayment(f.session, f.ctx, f.entry("1", "1000"));
    f.close();
    const int journal = int(f.journal().size());
    auto refused = [&](auto&& command, LockedCommand kind) -> bool {
      try {
        command();
      } catch (const ClosedContractRefusal& e) {
        return e.message() == closedContractMessage(kind);
      }
      return false;
    };
    QVERIFY(refused([&] { addPayment(f.session, f.ctx, f.entry("2", "1000")); }, LockedCommand::Change));
    QVERIFY(refused([&] { changePayment(f.session, f.ctx, key, f.entry("1", "2000")); }, LockedCommand::Change));
    QVERIFY(refused([&] { deletePayment(f.session, f.ctx, key); }, LockedCommand::Change));
    QVERIFY(refused([&] { generateSchedule(f.session, f.ctx, monthly("1", QDate(2026, 1, 1), 2, true)); }, LockedCommand::Change));
    QVERIFY(refused([&] { acceptPayment(f.session, f.ctx, key, {QDate(2026, 3, 1), u("1000"), {}}, AcceptMode::Add); },
                    LockedCommand::Accept));
    QCOMPARE(f.rows(), 1);
    QCOMPARE(loadPayment(f.db, f.c, key)->plannedSum, Money::fromKopecks(100000));
    QCOMPARE(int(f.journal().size()), journal);
  }

  // A part payment becomes a closed row of its own, the row keeps what is still owed; the rest
  // closes it; a closed row is corrected by replacing its payment. Paid dates are stored as the
  // planned ones.
  void acceptanceSplitsPartPaymentsAndCloses() {
    ScheduleDb f;
    const qint64 key = addPayment(f.session, f.ctx, f.entry("1", "50 000,00"));
    QCOMPARE(acceptancePreset(*loadPayment(f.db, f.c, key)).sumText, u("50 000,00"));
    QCOMPARE(*acceptPayment(f.session, f.ctx, key, {QDate(2026, 3, 12), u("40\u00A0000"), u("п/п 7")}, AcceptMode::Add),
             kPaymentOpen);
    PaymentRow row = *loadPayment(f.db, f.c, key);
    QCOMPARE(row.plannedSum, Money::fromKopecks(1000000));
    QCOMPARE(row.paidSum, Money());
    QVERIFY(!row.paidOn.isValid());
    QCOMPARE(acceptancePreset(row).sumText, u("10 000,00"));  // the rest of the debt
    const qint64 part = f.value(u("SELECT MAX(\"Код\") FROM Grafic_Plat WHERE DOG_ID = ?"), {f.c}).toLongLong();
    QVERIFY(part != key);
    PaymentRow first = *loadPayment(f.db, f.c, part);
    QCOMPARE(first.number, u("1"));
    QCOMPARE(first.planned, QDate(2026, 3, 10));
    QCOMPARE(first.plannedSum, Money::fromKopecks(4000000));
    QCOMPARE(first.paidSum, Money::fromKopecks(4000000));
    QCOMPARE(first.orderNumber, u("п/п 7"));
    QCOMPARE(first.payer, u("ООО Ромашка"));
    QCOMPARE(first.state, kPaymentClosed);
    QCOMPARE(f.column("Data_graf", part), toDbDate(QDate(2026, 3, 10)));
    QCOMPARE(f.column("data_plat", part), toDbDate(QDate(2026, 3, 12)));
    QCOMPARE(*acceptPayment(f.session, f.ctx, key, {QDate(2026, 3, 20), u("10000"), u("п/п 8")}, AcceptMode::Add),
             kPaymentClosed);
    row = *loadPayment(f.db, f.c, key);
    QCOMPARE(row.paidSum, Money::fromKopecks(1000000));
    QCOMPARE(row.paidOn, QDate(2026, 3, 20));
    QCOMPARE(row.orderNumber, u("п/п 8"));
    QCOMPARE(loadPayment(f.db, f.c, part)->paidOn, QDate(2026, 3, 12));  // the first part's date stays
    QCOMPARE(f.rows(), 2);
    QCOMPARE(*acceptPayment(f.session, f.ctx, key, {QDate(2026, 3, 21), u("9000"), {}}, AcceptMode::Replace), kPaymentOpen);
    QCOMPARE(loadPayment(f.db, f.c, key)->paidSum, Money::fromKopecks(900000));
    QCOMPARE(f.journal()[1], u("Принять платеж: Принят платеж № ' 1 '; Дата платежа '12.03.2026'; Сумма платежа 40 000,00;"
                               " Остаток платежа 10 000,00;. Для договора : К-7"));
    // A part an older row holds on itself gets its own row too when another part is added.
    const qint64 older = f.paid("2", "1000", "300", "Открыт");
    QCOMPARE(*acceptPayment(f.session, f.ctx, older, {QDate(2026, 3, 7), u("200"), {}}, AcceptMode::Add), kPaymentOpen);
    QCOMPARE(loadPayment(f.db, f.c, older)->plannedSum, Money::fromKopecks(50000));
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Grafic_Plat WHERE nom_plat = '2' AND sosot = ?"), {kPaymentClosed}), 2);
  }

  // The penalty of a payment paid in parts runs on the debt as it was each day: due 15.05.2025,
  // 200 000,00, key rate 21 % to 08.06.2025 and 20 % from 09.06.2025, share 1/300, today 01.07.2025.
  void partPaymentsPenalty_data() {
    QTest::addColumn<QStringList>("parts");  // "dd.MM.yyyy sum"
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("history");  // "from-to debt amount"
    QTest::newRow("one part, the rest unpaid")
        << QStringList{u("25.05.2025 80000")} << u("4 416,00")
        << QStringList{u("16.05-25.05 80 000,00 560,00"), u("16.05-08.06 120 000,00 2 016,00"),
                       u("09.06-01.07 120 000,00 1 840,00")};
    QTest::newRow("two parts") << QStringList{u("25.05.2025 80000"), u("20.06.2025 120000")} << u("3 536,00")
                               << QStringList{u("16.05-25.05 80 000,00 560,00"), u("16.05-08.06 120 000,00 2 016,00"),
                                              u("09.06-20.06 120 000,00 960,00")};
    QTest::newRow("a part on the due day") << QStringList{u("15.05.2025 80000"), u("20.06.2025 120000")} << u("2 976,00")
                                           << QStringList{u("16.05-08.06 120 000,00 2 016,00"),
                                                          u("09.06-20.06 120 000,00 960,00")};
    QTest::newRow("the rest overpaid") << QStringList{u("25.05.2025 80000"), u("20.06.2025 150000")} << u("3 536,00")
                                       << QStringList{u("16.05-25.05 80 000,00 560,00"), u("16.05-08.06 120 000,00 2 016,00"),
                                                      u("09.06-20.06 120 000,00 960,00")};
  }
  void partPaymentsPenalty() {
    QFETCH(QStringList, parts);
    QFETCH(QString, total);
    QFETCH(QStringList, history);
    ScheduleDb f;
    f.session.fixedNow = QDateTime(QDate(2025, 7, 1), QTime(9, 0));
    f.exec("UPDATE Dogovor SET NEUST_TYPE = 1, STAVKA_CB = 1, KOF_NEUST = 300");
    f.db.insert(u("SPR_STAVKA_CB"), {{u("DEF_VALUE"), 21.0}, {u("SDATE"), u("2024-10-28")}, {u("EDATE"), u("2025-06-08")}});
    f.db.insert(u("SPR_STAVKA_CB"), {{u("DEF_VALUE"), 20.0}, {u("SDATE"), u("2025-06-09")}});
    const qint64 key = addPayment(f.session, f.ctx, f.entry("1", "200 000,00", QDate(2025, 5, 15)));
    for (const QString& part : parts) {
      const QStringList p = part.split(QLatin1Char(' '));
      acceptPayment(f.session, f.ctx, key, {QDate::fromString(p[0], u("dd.MM.yyyy")), p[1], {}}, AcceptMode::Add);
    }
    contractreg::calculatePenalty(f.session, f.c);
    QCOMPARE(Money::fromDouble(f.value(u("SELECT SUM(NEUST_VALUE) FROM Grafic_Plat WHERE DOG_ID = ?"), {f.c}).toDouble())
                 .toText(true),
             total);
    QSqlQuery q = f.db.exec(u("SELECT PERIODS, PERIODE, SUMM, NEUST_SUMM FROM NEUST_HISTORY WHERE DOC_ID = ?"), {f.c});
    QStringList lines;
    while (q.next())
      lines << u("%1-%2 %3 %4").arg(dateOfValue(q.value(0)).toString(u("dd.MM")), dateOfValue(q.value(1)).toString(u("dd.MM")),
                                    Money::fromDouble(q.value(2).toDouble()).toText(true),
                                    Money::fromDouble(q.value(3).toDouble()).toText(true));
    lines.sort();
    history.sort();
    QCOMPARE(lines, history);
  }

  // Editing a paid payment keeps what was paid; the state follows the new planned sum.
  void changeKeepsThePayment() {
    ScheduleDb f;
    const qint64 key = f.paid("1", "1000", "1 000,00", "Закрыт");
    QVERIFY(changePayment(f.session, f.ctx, key, f.entry("1", "1500")));
    PaymentRow row = *loadPayment(f.db, f.c, key);
    QCOMPARE(row.paidSum, Money::fromKopecks(100000));
    QCOMPARE(row.paidOn, QDate(2026, 3, 5));
    QCOMPARE(row.state, kPaymentOpen);
    QCOMPARE(f.journal(), (QStringList{u("Изменение платежа: Изменена дата платежа № 1 с '  ' на ' 10.03.2026 '. Для договора № : К-7."),
                                       u("Изменение платежа: Изменена сумма платежа № 1 с ' 1 000,00 ' на ' 1 500,00 '. Для договора № : К-7."),
                                       u("Изменение платежа: Изменен плательщик платежа № 1 с '  ' на ' ООО Ромашка '. Для договора № : К-7.")}));
    // The same sum in another spelling is no change.
    QVERIFY(changePayment(f.session, f.ctx, key, f.entry("1", "1 500")));
    QCOMPARE(f.journal().size(), 3);
  }

  // The editor's and the dialog's refusals, before anything is written.
  void refusals_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<bool>("noStage");
    QTest::addColumn<QString>("message");
    QTest::newRow("no number") << QString() << u("1") << true
                               << u("Не введён номер платежа. Номер платежа является обязательным и уникальным параметром.");
    QTest::newRow("no stage") << u("1") << u("1") << false << u("Не выбран этап!!!");
    QTest::newRow("no sum") << u("1") << u(" ") << true << u("Не введена сумма платежа.");
    QTest::newRow("letters") << u("1") << u("12 тыс") << true
                             << u("Сумма платежа «12 тыс» не распознана. Введите сумму цифрами, например 12 500,00.");
  }
  void refusals() {
    QFETCH(QString, number);
    QFETCH(QString, sum);
    QFETCH(bool, noStage);
    QFETCH(QString, message);
    ScheduleDb f;
    PaymentEntry e = f.entry("", "");
    e.number = number;
    e.sumText = sum;
    e.withoutStage = noStage;
    try {
      addPayment(f.session, f.ctx, e);
      QFAIL("accepted");
    } catch (const Refusal& r) {
      QCOMPARE(r.message(), message);
    }
    QCOMPARE(f.rows(), 0);
    QVERIFY(f.journal().isEmpty());
  }

  void paymentsBanAndGoneRows() {
    ScheduleDb f;
    const qint64 key = addPayment(f.session, f.ctx, f.entry("1", "1000"));
    f.db.insert(u("NEUST_HISTORY"), {{u("PLAT_ID"), key}, {u("DOC_ID"), f.c}});
    QVERIFY(!deletePayment(f.session, f.ctx, key + 100));
    QVERIFY(!changePayment(f.session, f.ctx, key + 100, f.entry("1", "1")));
    QVERIFY(!acceptPayment(f.session, f.ctx, key + 100, {QDate(2026, 3, 1), u("1"), {}}, AcceptMode::Add));
    f.restrict({kPaymentsBan});
    QVERIFY_THROWS_EXCEPTION(RightError, deletePayment(f.session, f.ctx, key));
    f.asAdmin();
    QVERIFY(deletePayment(f.session, f.ctx, key));
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM NEUST_HISTORY")), 0);
    QCOMPARE(f.journal().last(), u("Удаление платежа: Удален платеж № ' 1 '. Для договора : К-7"));
  }
};

KV_TEST(TestSchedule)
#include "test_schedule.moc"
