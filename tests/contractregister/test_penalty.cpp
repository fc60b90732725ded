#include <QTest>
#include <atomic>

#include "core/db/database.h"
#include "core/rights.h"
#include "contractregister/penalty.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;

namespace {

using kvtest::u;

const QDate kToday(2026, 3, 20);

PenaltySettings method(int m, bool fromDueDay = false) {
  PenaltySettings s;
  s.method = m;
  s.fromDueDay = fromDueDay;
  s.shareNumerator = 1;
  s.shareDenominator = 300;
  s.percent = 5;
  s.dailySum = Money::fromKopecks(10000);  // 100 a day
  return s;
}

PenaltyPayment payment(QDate due, const char* planned, QDate paidOn = {}, const char* paid = "0") {
  return {1, due, *Money::parse(u(planned)), paidOn, *Money::parse(u(paid))};
}

// 7.5 % up to 14 March, 9 % from 15 March on (open end).
KeyRates twoRates() {
  return KeyRates({{1, 7.5, QDate(2026, 1, 1), QDate(2026, 3, 14)}, {2, 9.0, QDate(2026, 3, 15), {}}}, kToday);
}

struct PenaltyDb : kvtest::RegisterDb {
  qint64 c = 0;
  PenaltyDb() {
    asAdmin();
    c = contract(u("Н-1"), a, {{u("NEUST_TYPE"), 1}, {u("STAVKA_CB"), 1}, {u("KOF_NEUST"), 300}});
    session.fixedNow = QDateTime(kToday, QTime(10, 0));
    db.insert(u("SPR_STAVKA_CB"), {{u("DEF_VALUE"), 7.5}, {u("SDATE"), u("2026-01-01")}, {u("EDATE"), u("2026-03-14")}});
    db.insert(u("SPR_STAVKA_CB"), {{u("DEF_VALUE"), 9.0}, {u("SDATE"), u("2026-03-15")}});
  }
  qint64 pay(qint64 contractId, const char* due, const char* sum, const char* paidOn = "", const char* paid = "0") {
    return db.insert(u("Grafic_Plat"), {{u("DOG_ID"), contractId}, {u("Data_graf"), u(due)}, {u("Summa_graf"), u(sum)},
                                        {u("data_plat"), u(paidOn)}, {u("plat_Sum"), u(paid)}});
  }
  double penaltyOf(qint64 key) const {
    return db.scalar(u("SELECT NEUST_VALUE FROM Grafic_Plat WHERE \"Код\" = ?"), {key}).toDouble();
  }
  int history(qint64 key) const { return count(u("SELECT COUNT(*) FROM NEUST_HISTORY WHERE PLAT_ID = ?"), {key}); }
};

}  // namespace

class TestPenalty : public QObject {
  Q_OBJECT
 private slots:
  // The penalty days and amounts of the methods, day by day, with rates by period: due 10 March,
  // today 20 March; key rate 7.5 % to 14 March and 9 % from 15 March, share 1/300, 5 %, 100 a day.
  void cases_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("fromDueDay");
    QTest::addColumn<QDate>("paidOn");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("planned");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("lines");  // "from-to debt rate amount"
    const QDate d10(2026, 3, 10), d12(2026, 3, 12), d17(2026, 3, 17);
    QTest::newRow("paid 12th: 11th and 12th") << 1 << false << d12 << u("300000") << u("300000") << u("150,00")
                                              << QStringList{u("11.03-12.03 300 000,00 7.5 150,00")};
    QTest::newRow("paid on the due day: none") << 1 << false << d10 << u("300000") << u("300000") << u("0,00") << QStringList{};
    QTest::newRow("due day counts: paid that day") << 1 << true << d10 << u("300000") << u("300000") << u("75,00")
                                                   << QStringList{u("10.03-10.03 300 000,00 7.5 75,00")};
    QTest::newRow("unpaid over a rate change: up to today")
        << 1 << false << QDate() << u("0") << u("300000") << u("840,00")
        << QStringList{u("11.03-14.03 300 000,00 7.5 300,00"), u("15.03-20.03 300 000,00 9 540,00")};
    QTest::newRow("part payment: the rest keeps running")
        << 1 << false << d12 << u("200000") << u("300000") << u("380,00")
        << QStringList{u("11.03-12.03 300 000,00 7.5 150,00"), u("13.03-14.03 100 000,00 7.5 50,00"),
                       u("15.03-20.03 100 000,00 9 180,00")};
    QTest::newRow("half a kopeck rounds up") << 1 << false << QDate(2026, 3, 11) << u("20") << u("20") << u("0,01")
                                             << QStringList{u("11.03-11.03 20,00 7.5 0,01")};
    QTest::newRow("percent: late") << 2 << false << d17 << u("300000") << u("300000") << u("15 000,00")
                                   << QStringList{u("11.03-17.03 300 000,00 5 15 000,00")};
    QTest::newRow("percent: paid in time, nothing") << 2 << false << d10 << u("300000") << u("300000") << u("0,00")
                                                    << QStringList{};
    QTest::newRow("percent: of the debt that fell overdue") << 2 << false << QDate(2026, 3, 9) << u("100000") << u("300000")
                                                            << u("10 000,00")
                                                            << QStringList{u("11.03-20.03 200 000,00 5 10 000,00")};
    QTest::newRow("daily sum: until paid in full") << 3 << false << d12 << u("100000") << u("300000") << u("1 000,00")
                                                   << QStringList{u("11.03-20.03 300 000,00 0 1 000,00")};
    QTest::newRow("daily sum: due in the future") << 3 << false << QDate() << u("0") << u("300000") << u("0,00")
                                                  << QStringList{};
    QTest::newRow("no method") << 0 << false << QDate() << u("0") << u("300000") << u("0,00") << QStringList{};
  }
  void cases() {
    QFETCH(int, method);
    QFETCH(bool, fromDueDay);
    QFETCH(QDate, paidOn);
    QFETCH(QString, paid);
    QFETCH(QString, planned);
    QFETCH(QString, total);
    QFETCH(QStringList, lines);
    const QDate due = QTest::currentDataTag() == QByteArray("daily sum: due in the future") ? QDate(2026, 3, 25) : QDate(2026, 3, 10);
    PenaltyPayment p{1, due, *Money::parse(planned), paidOn, *Money::parse(paid)};
    const PenaltyResult r = computePenalty(p, ::method(method, fromDueDay), twoRates(), kToday);
    QCOMPARE(r.total.toText(true), total);
    QStringList got;
    Money sum;
    for (const PenaltyLine& l : r.lines) {
      got << l.from.toString(u("dd.MM")) + u("-") + l.to.toString(u("dd.MM")) + u(" ") + l.debt.toText(true) + u(" ") +
                 QString::number(l.percent) + u(" ") + l.amount.toText(true);
      sum += l.amount;
    }
    QCOMPARE(got, lines);
    QCOMPARE(sum, r.total);
  }

  // Share 1/300 of 7.5 % on 300 000 is 75 a day; a share with a part below 1 charges nothing.
  void shareOfTheKeyRate() {
    const KeyRates rates({{1, 7.5, QDate(2026, 1, 1), {}}}, kToday);
    PenaltySettings s = method(kPenaltyKeyRate);
    const PenaltyPayment p = payment(QDate(2026, 3, 19), "300000");
    QCOMPARE(computePenalty(p, s, rates, kToday).total, Money::fromKopecks(7500));
    s.shareDenominator = 0;
    const PenaltyResult none = computePenalty(p, s, rates, kToday);
    QCOMPARE(none.total, Money());
    QCOMPARE(none.lines.size(), 1);  // the day is described, at 0
  }

  // A day no period covers is charged 0 in a line of its own.
  void uncoveredDaysAtZero() {
    const KeyRates rates({{1, 10, QDate(2026, 3, 15), QDate(2026, 3, 16)}}, kToday);
    const PenaltyResult r = computePenalty(payment(QDate(2026, 3, 12), "36500"), method(kPenaltyKeyRate), rates, kToday);
    QCOMPARE(r.lines.size(), 3);
    QCOMPARE(r.lines[0].percent, 0.0);
    QCOMPARE(r.lines[0].days(), 2);
    QCOMPARE(r.lines[1].days(), 2);
    QCOMPARE(r.lines[2].from, QDate(2026, 3, 17));
    QCOMPARE(r.total, Money::fromKopecks(2433));  // 36 500 × 10 % / 300 × 2 days = 24,333…
  }

  // The card's editors take the place of the contract's settings by CalculatePenalty's rules.
  void overridesFollowTheRules() {
    PenaltyOverrides o;
    PenaltySettings s = resolvePenaltySettings(2, true, 1.4, 299.6, 0, 50, o);
    QCOMPARE(s.method, 2);
    QVERIFY(s.fromDueDay);
    QCOMPARE(s.shareNumerator, 1);
    QCOMPARE(s.shareDenominator, 300);
    QCOMPARE(s.dailySum, Money::fromKopecks(5000));
    o.method = 2;
    o.percent = 5;
    o.shareNumerator = 1;
    o.shareDenominator = 0;  // not both at least 1: the contract's share
    s = resolvePenaltySettings(1, true, 2, 150, 0, 50, o);
    QCOMPARE(s.method, 2);
    QVERIFY(!s.fromDueDay);
    QCOMPARE(s.percent, 5.0);
    QCOMPARE(s.shareDenominator, 150);
  }

  // Overlapping periods are refused when entered; an open end reaches every later day.
  void overlappingRatesRefused_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("before the first") << QDate(2025, 1, 1) << QDate(2025, 12, 31) << true;
    QTest::newRow("touching the first's start") << QDate(2025, 1, 1) << QDate(2026, 1, 1) << false;
    QTest::newRow("inside the open one") << QDate(2027, 1, 1) << QDate(2027, 2, 1) << false;
    QTest::newRow("open end over everything") << QDate(2025, 6, 1) << QDate() << false;
    QTest::newRow("end before start") << QDate(2025, 6, 1) << QDate(2025, 5, 1) << false;
    QTest::newRow("no start") << QDate() << QDate(2025, 5, 1) << false;
  }
  void overlappingRatesRefused() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, accepted);
    PenaltyDb f;
    const int before = f.count(u("SELECT COUNT(*) FROM SPR_STAVKA_CB"));
    bool refused = false;
    try {
      addKeyRate(f.session, {u("8,25"), from, to});
    } catch (const Refusal&) {
      refused = true;
    }
    QCOMPARE(refused, !accepted);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM SPR_STAVKA_CB")), before + (accepted ? 1 : 0));
    QCOMPARE(f.journal().size(), accepted ? 1 : 0);
  }

  // A row may be rewritten over its own period; shortening the open one makes room after it.
  void replaceChecksAgainstTheOthers() {
    PenaltyDb f;
    const QList<KeyRatePeriod> rates = loadKeyRates(f.db);
    QVERIFY(replaceKeyRate(f.session, rates[1].id, {u("9,5"), QDate(2026, 3, 15), QDate(2026, 6, 30)}));
    QVERIFY(addKeyRate(f.session, {u("10"), QDate(2026, 7, 1), {}}) > 0);
    QVERIFY_THROWS_EXCEPTION(Refusal, replaceKeyRate(f.session, rates[0].id, {u("7,5"), QDate(2026, 1, 1), QDate(2026, 3, 15)}));
    QVERIFY(deleteKeyRate(f.session, rates[0].id));
    QCOMPARE(loadKeyRates(f.db).size(), 2);
    QCOMPARE(f.journal().last(), u("Удаление ставки ЦБ: Удалена ставка ЦБ 7,500 % с 01.01.2026 по 14.03.2026."));
  }

  // A calculation writes the history, the total and the date, replaces an older history and
  // journals the contract; method 0 clears them.
  void calculationReplacesHistory() {
    PenaltyDb f;
    const qint64 late = f.pay(f.c, "2026-03-10", "300 000,00");
    const qint64 early = f.pay(f.c, "2026-04-10", "300 000,00");
    f.db.insert(u("NEUST_HISTORY"), {{u("PLAT_ID"), late}, {u("DOC_ID"), f.c}, {u("NEUST_SUMM"), 1}});
    const PenaltyRunResult r = calculatePenalty(f.session, f.c);
    QCOMPARE(r.payments, 2);
    QCOMPARE(r.total, Money::fromKopecks(84000));
    QCOMPARE(f.penaltyOf(late), 840.0);
    QCOMPARE(f.penaltyOf(early), 0.0);
    QCOMPARE(f.history(late), 2);
    QCOMPARE(f.history(early), 0);
    QCOMPARE(f.db.scalar(u("SELECT SUM(NEUST_SUMM) FROM NEUST_HISTORY WHERE PLAT_ID = ?"), {late}).toDouble(), 840.0);
    QCOMPARE(f.db.scalar(u("SELECT KOF FROM NEUST_HISTORY WHERE PLAT_ID = ? ORDER BY PERIODS"), {late}).toString(), u("1/300"));
    QCOMPARE(f.db.scalar(u("SELECT NEUST_DATE FROM Grafic_Plat WHERE \"Код\" = ?"), {late}).toString(), u("2026-03-20"));
    QCOMPARE(f.journal(), QStringList{u("Расчет неустойки: Рассчитана неустойка по платежам (2): сумма неустойки ' 840,00 '. "
                                        "Для договора № : Н-1.")});
    calculatePenalty(f.session, f.c);
    QCOMPARE(f.history(late), 2);  // replaced, never added up
    PenaltyOverrides none;
    none.method = kPenaltyNone;
    calculatePenalty(f.session, f.c, late, none);
    QCOMPARE(f.history(late), 0);
    QCOMPARE(f.penaltyOf(late), 0.0);
    QCOMPARE(f.history(early), 0);
  }

  void paymentsBanRefuses() {
    PenaltyDb f;
    f.pay(f.c, "2026-03-10", "1000");
    f.restrict({u("IS_DOG_PLAT")});
    QVERIFY_THROWS_EXCEPTION(RightError, calculatePenalty(f.session, f.c));
    QVERIFY_THROWS_EXCEPTION(RightError, visiblePenaltyScope(f.session));
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM NEUST_HISTORY")), 0);
  }

  // The register's run covers the contracts the user may see, reports its progress and stops
  // at a cancel with the finished contracts written.
  void runOverVisibleContractsWithCancel() {
    PenaltyDb f;
    f.fillVisibility();
    QList<qint64> payments;
    QSqlQuery q = f.db.exec(u("SELECT \"Код\" FROM Dogovor ORDER BY \"Код\""));
    QList<qint64> contracts;
    while (q.next()) contracts << q.value(0).toLongLong();
    for (qint64 c : contracts) {
      f.exec("UPDATE Dogovor SET NEUST_TYPE = 3, NEUST_SUMM = 10");
      payments << f.pay(c, "2026-03-18", "1000");
    }
    f.restrict();
    f.session.departmentFilter = u("Корпоративное управление");
    const PenaltyScope scope = visiblePenaltyScope(f.session);
    QList<int> seen;
    const PenaltyRunResult all = recalculatePenalties(f.db, f.session.userName, f.session.now(), scope,
                                                      [&](int done, int total) { seen << done * 100 + total; return true; });
    // Visible to user 7: inA, inB, deniedButAll, mine, ourDept and the first contract of the fixture.
    QCOMPARE(all.contracts, f.count(u("SELECT COUNT(*) FROM Grafic_Plat WHERE NEUST_VALUE = 20")));
    QCOMPARE(seen.size(), all.contracts);
    QCOMPARE(seen.last(), all.contracts * 101);
    QVERIFY(!all.cancelled);
    const int hidden = f.count(u("SELECT COUNT(*) FROM Grafic_Plat WHERE NEUST_VALUE IS NULL"));
    QVERIFY(hidden > 0);
    f.exec("UPDATE Grafic_Plat SET NEUST_VALUE = NULL");
    const PenaltyRunResult stopped = recalculatePenalties(f.db, f.session.userName, f.session.now(), scope,
                                                          [](int done, int) { return done < 2; });
    QVERIFY(stopped.cancelled);
    QCOMPARE(stopped.contracts, 2);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Grafic_Plat WHERE NEUST_VALUE = 20")), 2);
  }
};

KV_TEST(TestPenalty)
#include "test_penalty.moc"
