#include "core/util/amountinwords.h"

namespace kv {

namespace {

const char* const kUnitsMasculine[] = {"",     "один", "два",  "три",    "четыре",
                                       "пять", "шесть", "семь", "восемь", "девять"};
const char* const kUnitsFeminine[] = {"",     "одна", "две",  "три",    "четыре",
                                      "пять", "шесть", "семь", "восемь", "девять"};
const char* const kTens[] = {"",          "десять",     "двадцать",   "тридцать",    "сорок",
                             "пятьдесят", "шестьдесят", "семьдесят",  "восемьдесят", "девяносто"};
const char* const kHundreds[] = {"",        "сто",      "двести",  "триста",    "четыреста",
                                 "пятьсот", "шестьсот", "семьсот", "восемьсот", "девятьсот"};
const char* const kTeens[] = {"одиннадцать",  "двенадцать", "тринадцать",   "четырнадцать", "пятнадцать",
                              "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};

void addWord(QString& out, const char* word) {
  out += QString::fromUtf8(word);
  out += QLatin1Char(' ');
}

// The ending a group's noun takes after the group's number.
enum class Form { One, Few, Many };
Form formOf(int64_t group) {
  const int n = int(group % 100), d = n % 10;
  if (n >= 11 && n <= 19) return Form::Many;
  if (d == 1) return Form::One;
  if (d >= 2 && d <= 4) return Form::Few;
  return Form::Many;
}

QString group(int64_t number, bool masculine, const char* one, const char* few, const char* many) {
  if (number == 0) return {};
  QString out = HundredsInWords(int(number), masculine);
  const Form f = formOf(number);
  addWord(out, f == Form::One ? one : f == Form::Few ? few : many);
  return out;
}

}  // namespace

QString HundredsInWords(int number, bool masculine) {
  QString out;
  if (number <= 0 || number > 999) return out;
  if (number / 100 != 0) addWord(out, kHundreds[number / 100]);
  const int r = number % 100;
  if (r >= 11 && r <= 19) {
    addWord(out, kTeens[r - 11]);
    return out;
  }
  if (r / 10 != 0) addWord(out, kTens[r / 10]);
  if (r % 10 != 0) addWord(out, (masculine ? kUnitsMasculine : kUnitsFeminine)[r % 10]);
  return out;
}

namespace {

// Every group of a whole number, each word followed by one blank; empty for 0.
QString wholeInWords(int64_t n, bool masculine) {
  QString out;
  out += group(n / 1000000000000, true, "триллион", "триллиона", "триллионов");
  out += group(n / 1000000000 % 1000, true, "миллиард", "миллиарда", "миллиардов");
  out += group(n / 1000000 % 1000, true, "миллион", "миллиона", "миллионов");
  out += group(n / 1000 % 1000, false, "тысяча", "тысячи", "тысяч");
  out += HundredsInWords(int(n % 1000), masculine);
  return out;
}

}  // namespace

QString AmountInWords(Money value) {
  const int64_t kopecks = value.kopecksRounded();
  const int64_t a = kopecks < 0 ? -kopecks : kopecks;
  QString out;
  if (kopecks < 0) out += QStringLiteral("минус ");
  out += wholeInWords(a / 100, true);
  out += QStringLiteral("руб. ") + QString::number(a % 100) + QStringLiteral(" коп.");
  return out;
}

QString CountInWords(int64_t number, bool masculine) {
  if (number == 0) return QStringLiteral("ноль");
  const int64_t a = number < 0 ? -number : number;
  QString out = (number < 0 ? QStringLiteral("минус ") : QString()) + wholeInWords(a, masculine);
  out.chop(1);
  return out;
}

}  // namespace kv
