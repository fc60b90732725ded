#include <QTest>

#include "core/util/amountinwords.h"
#include "testregistry.h"

using kv::AmountInWords;
using kv::HundredsInWords;
using kv::Money;

class AmountInWordsTest : public QObject {
  Q_OBJECT
 private slots:
  void amounts_data();
  void amounts();
  void hundreds_data();
  void hundreds();
};

void AmountInWordsTest::amounts_data() {
  QTest::addColumn<QString>("amount");
  QTest::addColumn<QString>("words");
  QTest::newRow("zero") << "0" << "руб. 0 коп.";
  QTest::newRow("one") << "1" << "один руб. 0 коп.";
  QTest::newRow("two") << "2" << "два руб. 0 коп.";
  QTest::newRow("five") << "5" << "пять руб. 0 коп.";
  QTest::newRow("ten") << "10" << "десять руб. 0 коп.";
  QTest::newRow("eleven") << "11" << "одиннадцать руб. 0 коп.";
  QTest::newRow("nineteen") << "19" << "девятнадцать руб. 0 коп.";
  QTest::newRow("twenty-one") << "21" << "двадцать один руб. 0 коп.";
  QTest::newRow("hundred and a half") << "100,5" << "сто руб. 50 коп.";
  QTest::newRow("one hundred eleven") << "111" << "сто одиннадцать руб. 0 коп.";
  QTest::newRow("ten kopecks") << "12.10" << "двенадцать руб. 10 коп.";
  QTest::newRow("one thousand") << "1000" << "одна тысяча руб. 0 коп.";
  QTest::newRow("two thousand") << "2021" << "две тысячи двадцать один руб. 0 коп.";
  QTest::newRow("five thousand") << "5000" << "пять тысяч руб. 0 коп.";
  QTest::newRow("eleven thousand") << "11000" << "одиннадцать тысяч руб. 0 коп.";
  QTest::newRow("twelve thousand") << "12000" << "двенадцать тысяч руб. 0 коп.";
  QTest::newRow("twenty-one thousand") << "21000" << "двадцать одна тысяча руб. 0 коп.";
  QTest::newRow("twenty-four thousand") << "24000" << "двадцать четыре тысячи руб. 0 коп.";
  QTest::newRow("million and one thousand") << "3 001 002,05" << "три миллиона одна тысяча два руб. 5 коп.";
  QTest::newRow("full") << "1234567.89"
                        << "один миллион двести тридцать четыре тысячи пятьсот шестьдесят семь руб. 89 коп.";
  QTest::newRow("eleven million") << "11000000" << "одиннадцать миллионов руб. 0 коп.";
  QTest::newRow("billion") << "1000000000" << "один миллиард руб. 0 коп.";
  QTest::newRow("two billion") << "2000000000" << "два миллиарда руб. 0 коп.";
  QTest::newRow("five billion") << "5000000000" << "пять миллиардов руб. 0 коп.";
  QTest::newRow("largest ordinary") << "999999999999.99"
                                    << "девятьсот девяносто девять миллиардов девятьсот девяносто девять миллионов "
                                       "девятьсот девяносто девять тысяч девятьсот девяносто девять руб. 99 коп.";
  QTest::newRow("trillion") << "1000000000000" << "один триллион руб. 0 коп.";
  // Kopecks are rounded half away from zero; a whole rouble goes into the roubles.
  QTest::newRow("carried kopecks") << "0,999" << "один руб. 0 коп.";
  QTest::newRow("carried into thousands") << "999.995" << "одна тысяча руб. 0 коп.";
  QTest::newRow("half kopeck") << "0.125" << "руб. 13 коп.";
  QTest::newRow("below half kopeck") << "0.0049" << "руб. 0 коп.";
  QTest::newRow("negative") << "-21000.5" << "минус двадцать одна тысяча руб. 50 коп.";
  QTest::newRow("negative rounding to zero") << "-0.004" << "руб. 0 коп.";
}

void AmountInWordsTest::amounts() {
  QFETCH(QString, amount);
  QFETCH(QString, words);
  const std::optional<Money> m = Money::parse(amount);
  QVERIFY(m);
  QCOMPARE(AmountInWords(*m), words);
}

void AmountInWordsTest::hundreds_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<bool>("masculine");
  QTest::addColumn<QString>("words");
  QTest::newRow("zero") << 0 << true << "";
  QTest::newRow("ten") << 10 << true << "десять ";
  QTest::newRow("hundred and two, feminine") << 102 << false << "сто две ";
  QTest::newRow("nine hundred nineteen") << 919 << true << "девятьсот девятнадцать ";
  QTest::newRow("out of range") << 1000 << true << "";
}

void AmountInWordsTest::hundreds() {
  QFETCH(int, number);
  QFETCH(bool, masculine);
  QFETCH(QString, words);
  QCOMPARE(HundredsInWords(number, masculine), words);
}

KV_TEST(AmountInWordsTest)
#include "test_amountinwords.moc"
