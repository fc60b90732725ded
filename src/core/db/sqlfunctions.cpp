#include "core/db/sqlfunctions.h"

#include <sqlite3.h>

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/passstate.h"
#include "core/util/amountinwords.h"
#include "core/util/dates.h"
#include "core/util/money.h"

namespace kv::db {

namespace {

// Case folding with fast paths for ASCII and Cyrillic, the letters nearly every name holds.
inline char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x430 && c <= 0x45F) return c;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return QChar::toCaseFolded(c);
}

// Decodes one code point; malformed bytes are taken one by one as themselves.
inline char32_t nextCodePoint(const unsigned char*& p) {
  const unsigned char c = *p++;
  if (c < 0x80) return c;
  int extra = 0;
  char32_t cp = 0;
  if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
  else return c;
  for (int i = 0; i < extra; ++i) {
    if ((*p & 0xC0) != 0x80) return c;
    cp = (cp << 6) | (*p++ & 0x3F);
  }
  return cp;
}

void decodeFolded(const char* s, std::vector<char32_t>& out) {
  out.clear();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) out.push_back(fold(nextCodePoint(p)));
}

// Pattern tokens: a code point, or one of the two wildcards.
constexpr char32_t kAny = 0xFFFFFFFF;   // %
constexpr char32_t kOne = 0xFFFFFFFE;   // _

struct CompiledPattern {
  std::vector<char32_t> tokens;
  char32_t escape;
};

void compilePattern(const char* pattern, char32_t escape, CompiledPattern& out) {
  out.tokens.clear();
  out.escape = escape;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
  while (*p) {
    char32_t c = nextCodePoint(p);
    if (escape && c == escape && *p) {
      out.tokens.push_back(fold(nextCodePoint(p)));
    } else if (c == '%') {
      if (out.tokens.empty() || out.tokens.back() != kAny) out.tokens.push_back(kAny);
    } else if (c == '_') {
      out.tokens.push_back(kOne);
    } else {
      out.tokens.push_back(fold(c));
    }
  }
}

// Wildcard match with backtracking to the last %: linear in the usual cases.
bool matchTokens(const std::vector<char32_t>& pat, const char32_t* text, size_t n) {
  size_t p = 0, t = 0, starP = SIZE_MAX, starT = 0;
  const size_t m = pat.size();
  while (t < n) {
    if (p < m && pat[p] != kAny && (pat[p] == kOne || pat[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < m && pat[p] == kAny) {
      starP = p++;
      starT = t;
    } else if (starP != SIZE_MAX) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < m && pat[p] == kAny) ++p;
  return p == m;
}

thread_local std::vector<char32_t> tlText;

void likeFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const unsigned char* pattern = sqlite3_value_text(argv[0]);
  const unsigned char* text = sqlite3_value_text(argv[1]);
  if (!pattern || !text) return;  // NULL
  char32_t escape = 0;
  if (argc == 3) {
    const unsigned char* e = sqlite3_value_text(argv[2]);
    if (!e) return;
    const unsigned char* q = e;
    escape = nextCodePoint(q);
    if (!escape || *q) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
  }
  // The pattern is usually the same for every row: keep it compiled between calls.
  auto* compiled = static_cast<CompiledPattern*>(sqlite3_get_auxdata(ctx, 0));
  if (!compiled || compiled->escape != escape) {
    compiled = new CompiledPattern;
    compilePattern(reinterpret_cast<const char*>(pattern), escape, *compiled);
    sqlite3_set_auxdata(ctx, 0, compiled, [](void* p) { delete static_cast<CompiledPattern*>(p); });
    compiled = static_cast<CompiledPattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!compiled) {  // SQLite may drop aux data at once; match with a local copy then
      CompiledPattern local;
      compilePattern(reinterpret_cast<const char*>(pattern), escape, local);
      decodeFolded(reinterpret_cast<const char*>(text), tlText);
      sqlite3_result_int(ctx, matchTokens(local.tokens, tlText.data(), tlText.size()));
      return;
    }
  }
  decodeFolded(reinterpret_cast<const char*>(text), tlText);
  sqlite3_result_int(ctx, matchTokens(compiled->tokens, tlText.data(), tlText.size()));
}

// FOLD: the text as LIKE compares it, each letter folded; a text index holds its columns so.
void foldFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* p = sqlite3_value_text(argv[0]);
  if (!p) return;  // NULL
  std::string out;
  out.reserve(size_t(sqlite3_value_bytes(argv[0])));
  while (*p) {
    const char32_t c = fold(nextCodePoint(p));
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  sqlite3_result_text(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

QString argText(sqlite3_value* v) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return t ? QString::fromUtf8(t, sqlite3_value_bytes(v)) : QString();
}

void resultText(sqlite3_context* ctx, const QString& s) {
  const QByteArray b = s.toUtf8();
  sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

void upperFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  resultText(ctx, argText(argv[0]).toUpper());
}

void lowerFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  resultText(ctx, argText(argv[0]).toLower());
}

// CCUR: a number from "1 234,56", "1234.56" or a number; rounded to four decimals. Bad text is NULL.
void ccurFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      return;
    case SQLITE_INTEGER:
      sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
      return;
    case SQLITE_FLOAT: {
      // Outside the currency range (or not a number) there is no amount: NULL, as for bad text.
      const double d = sqlite3_value_double(argv[0]);
      if (std::isfinite(d) && std::fabs(d) < 922337203685477.0)
        sqlite3_result_double(ctx, Money::fromDouble(d).toDouble());
      return;
    }
    default:
      if (auto m = Money::parse(argText(argv[0]))) sqlite3_result_double(ctx, m->toDouble());
      return;
  }
}

// Day numbers as the older files stored them: days since 30.12.1899, the fraction the time of day
// (also for negative numbers, whose whole part alone counts back). A wall-clock value: no time
// zone may shift it, so it is built in UTC.
std::optional<QDateTime> fromDayNumber(double d) {
  if (!std::isfinite(d) || d < -657434 || d > 2958465) return std::nullopt;
  qint64 days = qint64(std::trunc(d));
  qint64 ms = std::llround(std::fabs(d - std::trunc(d)) * 86400000.0);
  if (ms >= 86400000) {  // the time rounded up to the next midnight
    ms -= 86400000;
    ++days;
  }
  return QDateTime(QDate(1899, 12, 30).addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

std::optional<QDateTime> argDateTime(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return fromDayNumber(sqlite3_value_double(v));
    default:
      return parseDateTime(argText(v));
  }
}

// A date alone, "d.m.yyyy" (either of "." and "/" as each separator, one or two digits for day
// and month) or "yyyy-mm-dd", in ASCII digits with nothing around it: the forms nearly every
// stored date has. Read without the general parser (regular expressions, the local zone), with
// the same result. False: not such a text, the general parser decides.
bool plainDate(const unsigned char* s, int n, QDate& out) {
  auto digits = [&](int at, int count) {
    int v = 0;
    for (int i = at; i < at + count; ++i) {
      if (i >= n || s[i] < '0' || s[i] > '9') return -1;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  auto dayMonth = [&](int& at) {  // one or two digits and a separator
    int len = 0;
    while (len < 3 && at + len < n && s[at + len] >= '0' && s[at + len] <= '9') ++len;
    if (len < 1 || len > 2 || at + len >= n || (s[at + len] != '.' && s[at + len] != '/')) return -1;
    const int v = digits(at, len);
    at += len + 1;
    return v;
  };
  if (n == 10 && s[4] == '-' && s[7] == '-') {
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0) return false;
    out = QDate(y, m, d);
    return true;
  }
  int at = 0;
  const int d = dayMonth(at);
  if (d < 0) return false;
  const int m = dayMonth(at);
  if (m < 0 || n - at != 4) return false;
  const int y = digits(at, 4);
  if (y < 0) return false;
  out = QDate(y, m, d);
  return true;
}

// CDATE: the ISO form the database sorts and compares by; the time only when there is one.
void cdateFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    QDate d;
    if (plainDate(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]), d)) {
      if (!d.isValid()) return;  // NULL, as the general parser gives for "32.01.2026"
      char buf[16];
      const int len = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
      sqlite3_result_text(ctx, buf, len, SQLITE_TRANSIENT);
      return;
    }
  }
  const auto dt = argDateTime(argv[0]);
  if (!dt) return;
  resultText(ctx, dt->time() == QTime(0, 0) ? toDbDate(dt->date()) : toDbDateTime(*dt));
}

// DATE_TEXT: a stored date as documents print it, "15.03.2024"; NULL when it is no date.
void dateTextFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    QDate d;
    if (plainDate(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]), d)) {
      if (d.isValid()) resultText(ctx, d.toString(QStringLiteral("dd.MM.yyyy")));
      return;
    }
  }
  if (const auto dt = argDateTime(argv[0])) resultText(ctx, dt->date().toString(QStringLiteral("dd.MM.yyyy")));
}

// NUMBER_TEXT: a number as documents print a rate, "20", "2,5": the decimal comma, no trailing
// zeros.
void numberTextFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  const double d = sqlite3_value_double(argv[0]);
  if (!std::isfinite(d) || std::fabs(d) >= 1e15) return;
  QString text = QString::number(d, 'f', 6);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  resultText(ctx, text.replace(QLatin1Char('.'), QLatin1Char(',')));
}

void isdateFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int t = sqlite3_value_type(argv[0]);
  sqlite3_result_int(ctx, t == SQLITE_TEXT && parseDateTime(argText(argv[0])).has_value());
}

void nzFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
    sqlite3_result_value(ctx, argv[0]);
  else if (argc > 1)
    sqlite3_result_value(ctx, argv[1]);
  else
    sqlite3_result_int(ctx, 0);
}

// pass_state(how, VID, DATE_END, TYPE_PROPUSK_DAY, now): updatedPassState over a row, so a
// statement over every pass applies the one rule.
void passStateFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto end = argDateTime(argv[2]);
  const auto now = argDateTime(argv[4]);
  const QString stored = argText(argv[1]);
  if (!now) return resultText(ctx, stored);
  resultText(ctx, updatedPassState(PassUpdate(sqlite3_value_int(argv[0])), stored, end ? end->date() : QDate(),
                                   sqlite3_value_int(argv[3]), QDateTime(now->date(), now->time())));
}

// A stored amount (a number or Russian-formatted text); nullopt for NULL and bad values.
std::optional<Money> argMoney(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: {
      const sqlite3_int64 n = sqlite3_value_int64(v);
      if (n > 900000000000000 || n < -900000000000000) return std::nullopt;
      return Money::fromKopecks(n * 100);
    }
    case SQLITE_FLOAT: {
      const double d = sqlite3_value_double(v);
      if (!std::isfinite(d) || std::fabs(d) > 9e14) return std::nullopt;
      return Money::fromDouble(d);
    }
    default: return Money::parse(argText(v));
  }
}

// AMOUNT_IN_WORDS: the amount in roubles and kopecks in words, as printed documents give sums.
void amountInWordsFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (const auto m = argMoney(argv[0])) resultText(ctx, AmountInWords(*m));
}

// MONEY_TEXT: the amount as the program shows sums, "1 204 622,84".
void moneyTextFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (const auto m = argMoney(argv[0])) resultText(ctx, m->toText(true));
}

// COUNT_IN_WORDS(n [, feminine]): a whole count in words ("два", "две" when feminine).
void countInWordsFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  const double d = sqlite3_value_double(argv[0]);
  if (!std::isfinite(d) || std::fabs(d) >= 1e15) return;
  const bool feminine = argc > 1 && sqlite3_value_int(argv[1]) != 0;
  resultText(ctx, CountInWords(int64_t(std::trunc(d)), !feminine));
}

int russianCollation(void* arg, int n1, const void* s1, int n2, const void* s2) {
  auto* collator = static_cast<QCollator*>(arg);
  const QString a = QString::fromUtf8(static_cast<const char*>(s1), n1);
  const QString b = QString::fromUtf8(static_cast<const char*>(s2), n2);
  const int c = collator->compare(a, b);
  if (c != 0) return c;
  return a.compare(b);  // equal under the locale: still a stable order
}

}  // namespace

void registerFunctions(sqlite3* h) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(h, "like", 2, flags, nullptr, likeFunc, nullptr, nullptr);
  sqlite3_create_function(h, "like", 3, flags, nullptr, likeFunc, nullptr, nullptr);
  sqlite3_create_function(h, "upper", 1, flags, nullptr, upperFunc, nullptr, nullptr);
  sqlite3_create_function(h, "lower", 1, flags, nullptr, lowerFunc, nullptr, nullptr);
  // Called by the triggers of the text indexes, so it must be usable from the schema.
  sqlite3_create_function(h, "fold", 1, flags | SQLITE_INNOCUOUS, nullptr, foldFunc, nullptr, nullptr);
  sqlite3_create_function(h, "ccur", 1, flags, nullptr, ccurFunc, nullptr, nullptr);
  sqlite3_create_function(h, "cdate", 1, flags, nullptr, cdateFunc, nullptr, nullptr);
  sqlite3_create_function(h, "isdate", 1, flags, nullptr, isdateFunc, nullptr, nullptr);
  sqlite3_create_function(h, "date_text", 1, flags, nullptr, dateTextFunc, nullptr, nullptr);
  sqlite3_create_function(h, "number_text", 1, flags, nullptr, numberTextFunc, nullptr, nullptr);
  sqlite3_create_function(h, "nz", 1, flags, nullptr, nzFunc, nullptr, nullptr);
  sqlite3_create_function(h, "nz", 2, flags, nullptr, nzFunc, nullptr, nullptr);
  sqlite3_create_function(h, "pass_state", 5, flags, nullptr, passStateFunc, nullptr, nullptr);
  sqlite3_create_function(h, "amount_in_words", 1, flags, nullptr, amountInWordsFunc, nullptr, nullptr);
  sqlite3_create_function(h, "money_text", 1, flags, nullptr, moneyTextFunc, nullptr, nullptr);
  sqlite3_create_function(h, "count_in_words", 1, flags, nullptr, countInWordsFunc, nullptr, nullptr);
  sqlite3_create_function(h, "count_in_words", 2, flags, nullptr, countInWordsFunc, nullptr, nullptr);
  auto* collator = new QCollator(QLocale(QLocale::Russian, QLocale::Russia));
  collator->setCaseSensitivity(Qt::CaseInsensitive);
  // SQLite does not free the collator when registering fails.
  if (sqlite3_create_collation_v2(h, "RUSSIAN", SQLITE_UTF8, collator, russianCollation,
                                  [](void* p) { delete static_cast<QCollator*>(p); }) != SQLITE_OK)
    delete collator;
}

}  // namespace kv::db
