/*
 * Tests the money arithmetic of a contract: splitting VAT out of a sum or adding it on, reading
 * typed amounts and percents, working out a prepayment and what is left to pay, and putting a sum
 * into words. The table-driven cases start from text as a user would type it, pass it through a
 * reading function and compare the formatted result, so parsing and rounding are checked together.
 * Only the remainder test needs a database, where it inserts payments under one contract and reads
 * the totals back.
 */
#include <QTest>

#include "contract/contractsums.h"
#include "core/db/database.h"
#include "core/util/amountinwords.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {
// Dereferences the parse result unchecked, so pass only literals that Money::parse accepts.
Money m(const char* text) { return *Money::parse(QString::fromUtf8(text)); }
}  // namespace

class TestContractSums : public QObject {
  Q_OBJECT
 private slots:
  void vatSplit_data() {
    QTest::addColumn<QString>("gross");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("vat");
    QTest::newRow("1180 at 18") << "1180" << 18 << "1000,00" << "180,00";
    QTest::newRow("1200 at 20") << "1200" << 20 << "1000,00" << "200,00";
    // The net amount is rounded to kopecks; the VAT is the rest, so the two make the sum.
    QTest::newRow("100 at 18") << "100" << 18 << "84,75" << "15,25";
    // 0,01 / 1,2 is 0,0083, which rounds up to 0,01 and leaves no VAT.
    QTest::newRow("0,01 at 20") << "0,01" << 20 << "0,01" << "0,00";
    QTest::newRow("rate 0") << "999,99" << 0 << "999,99" << "0,00";
    // The net amount ends in exactly ,325; the half goes up to ,33 and the VAT takes the other
    // ,66.
    QTest::newRow("large") << "999 999 999 999,99" << 20 << "833333333333,33" << "166666666666,66";
  }
  void vatSplit() {
    QFETCH(QString, gross);
    QFETCH(int, rate);
    QFETCH(QString, net);
    QFETCH(QString, vat);
    const VatSplit s = splitVat(*readAmount(gross), rate);
    QCOMPARE(s.net.toText(), net);
    QCOMPARE(s.vat.toText(), vat);
  }

  void grossFromNet_data() {
    QTest::addColumn<QString>("net");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("gross");
    QTest::addColumn<QString>("vat");
    QTest::newRow("1000 at 18") << "1000" << 18 << "1180,00" << "180,00";
    // 84,75 * 0,18 = 15,255, rounded to 15,26, so the gross is 100,01. Adding VAT therefore does
    // not always undo the split, where 100 gave 84,75.
    QTest::newRow("84,75 at 18: the VAT is rounded, not the sum") << "84,75" << 18 << "100,01" << "15,26";
    QTest::newRow("0,05 at 10 rounds the VAT") << "0,05" << 10 << "0,06" << "0,01";
  }
  void grossFromNet() {
    QFETCH(QString, net);
    QFETCH(int, rate);
    QFETCH(QString, gross);
    QFETCH(QString, vat);
    // The namespace is needed: inside the class the plain name finds this slot and not the
    // function under test.
    const GrossFromNet g = contract::grossFromNet(*readAmount(net), rate);
    QCOMPARE(g.gross.toText(), gross);
    QCOMPARE(g.vat.toText(), vat);
  }

  // What users type into amounts, rates and percents.
  void readingInput_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("amount");   // normalised amount text, then as money
    QTest::addColumn<double>("decimal");   // -1: not a number
    QTest::newRow(",5 is half") << ",5" << "0,50" << 0.5;
    QTest::newRow(".5 is half") << ".5" << "0,50" << 0.5;
    QTest::newRow("7,5 keeps its fraction") << "7,5" << "7,50" << 7.5;
    QTest::newRow("grouped") << "1 234,56" << "1234,56" << 1234.56;
    // A blank field is a zero sum to readAmount but no number to readDecimal.
    QTest::newRow("empty is zero") << "" << "0,00" << -1.0;
    QTest::newRow("text") << "abc" << "" << -1.0;
  }
  void readingInput() {
    QFETCH(QString, typed);
    QFETCH(QString, amount);
    QFETCH(double, decimal);
    const auto a = readAmount(typed);
    // Null and empty QString compare equal, so an empty column means that nothing was read.
    QCOMPARE(a ? a->toText() : QString(), amount);
    const auto d = readDecimal(typed);
    if (decimal < 0) QVERIFY(!d);
    else QCOMPARE(*d, decimal);
  }

  void decimalsShownAsTyped() {
    QCOMPARE(decimalText(7.5), QStringLiteral("7,5"));
    QCOMPARE(decimalText(10), QStringLiteral("10"));
    QCOMPARE(decimalText(0.25), QStringLiteral("0,25"));
  }

  void prepayment_data() {
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("prepayment");  // empty: left alone
    QTest::newRow("whole percent") << "1000" << "10" << "100,00";
    QTest::newRow("fractional percent") << "1000" << "12,5" << "125,00";
    // 333,33 * 0,33 = 109,9989, which rounds to 110,00.
    QTest::newRow("rounded to kopecks") << "333,33" << "33" << "110,00";
    QTest::newRow("zero sum") << "0" << "10" << "";
    QTest::newRow("zero percent") << "1000" << "0" << "";
    QTest::newRow("no percent") << "1000" << "" << "";
    QTest::newRow("no sum") << "" << "10" << "";
  }
  void prepayment() {
    QFETCH(QString, sum);
    QFETCH(QString, percent);
    QFETCH(QString, prepayment);
    const auto p = prepaymentForPercent(sum, percent);
    // An empty expectation means no result at all; a prepayment worked out as zero would give
    // "0,00" and fail.
    QCOMPARE(p ? p->toText() : QString(), prepayment);
  }

  void percentButtonsAndStorage() {
    QCOMPARE(stepPercent(QStringLiteral("10"), 1), QStringLiteral("11"));
    // From a fraction the step lands on a whole percent, 12 and not 11,5. Zero is the floor, and a
    // blank field goes to 0 and not 1.
    QCOMPARE(stepPercent(QStringLiteral("12,5"), -1), QStringLiteral("12"));
    QCOMPARE(stepPercent(QStringLiteral("0"), -1), QStringLiteral("0"));
    QCOMPARE(stepPercent(QString(), 1), QStringLiteral("0"));
    // A percent is kept in one of two places: a whole one as a number with empty text, a
    // fractional one as its text with a null number. shownPercent turns either pair back into
    // text.
    const StoredPercent whole = storedPercent(QStringLiteral("10"));
    QCOMPARE(whole.whole.toInt(), 10);
    QVERIFY(whole.fraction.isEmpty());
    const StoredPercent frac = storedPercent(QStringLiteral("12,5"));
    QVERIFY(frac.whole.isNull());
    QCOMPARE(frac.fraction, QStringLiteral("12,5"));
    QCOMPARE(shownPercent(QVariant(), QStringLiteral("12,5")), QStringLiteral("12,5"));
    QCOMPARE(shownPercent(10, QString()), QStringLiteral("10"));
  }

  // The remainder counts the paid amounts, however they were typed; blanks and zeros count nothing.
  void remainders() {
    kvtest::SessionDb f;
    const qint64 c = f.db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Noner_doc"), QStringLiteral("1")}});
    QCOMPARE(paymentRemainderText(f.db, c, QString()), QStringLiteral("Не введена сумма договора"));
    // A typed zero is a sum, unlike a blank; with nothing paid yet the text stays empty.
    QCOMPARE(paymentRemainderText(f.db, c, QStringLiteral("0")), QString());
    const auto pay = [&](const char* sum, const char* state) {
      f.db.insert(QStringLiteral("Grafic_Plat"), {{QStringLiteral("DOG_ID"), c},
                                                  {QStringLiteral("plat_Sum"), QString::fromUtf8(sum)},
                                                  {QStringLiteral("sosot"), QString::fromUtf8(state)}});
    };
    pay("1 000,50", "Закрыт");
    pay(",5", "Открыт");
    pay("", "Закрыт");
    pay("0", "Открыт");
    // 1000,50 + 0,50 = 1001,00: open and closed payments both count here.
    QCOMPARE(paidSum(f.db, c).toText(), QStringLiteral("1001,00"));
    QCOMPARE(contractRemainder(f.db, c, m("5000")).toText(), QStringLiteral("3999,00"));
    QCOMPARE(paymentRemainderText(f.db, c, QStringLiteral("5000")), QStringLiteral("3 999,00"));
    QCOMPARE(paymentRemainderText(f.db, c, QStringLiteral("0")), QStringLiteral("-1 001,00"));
    // Only the closed 1000,50 is taken off, so the open 0,50 makes the difference from 3999,00. A
    // blank contract sum counts as zero here instead of giving the message.
    QCOMPARE(closedPaymentRemainder(f.db, c, QStringLiteral("5000")).toText(), QStringLiteral("3999,50"));
    QCOMPARE(closedPaymentRemainder(f.db, c, QString()).toText(), QStringLiteral("-1000,50"));
  }

  // The words of the card's three amounts come from the one routine, declined and rounded.
  void amountsInWords() {
    QVERIFY(AmountInWords(m("1")).startsWith(QStringLiteral("один ")));
    QVERIFY(!AmountInWords(m("1")).contains(QStringLiteral("рублей")));
    QVERIFY(AmountInWords(m("0,999")).endsWith(QStringLiteral("0 коп.")));  // never "100 коп."
  }
};

KV_TEST(TestContractSums)
#include "test_contractsums.moc"
