/*
 * Converts amounts between text, floating point and a whole count of ten-thousandths. Parsing
 * builds the magnitude digit by digit and applies the sign last, while printing first rounds to
 * kopecks and then splits off the last two digits. Both directions work on magnitudes, so negative
 * amounts mirror positive ones.
 */
#include "core/util/money.h"

#include <cmath>

namespace kv {

Money Money::fromDouble(double value) {
  return fromUnits(int64_t(std::llround(value * 10000.0)));
}

std::optional<Money> Money::parse(const QString& text) {
  bool negative = false, seenDigit = false, seenPoint = false;
  int64_t whole = 0, frac = 0;
  int fracDigits = 0;
  bool roundUp = false;
  qsizetype i = 0;
  const qsizetype n = text.size();
  auto isBlank = [](QChar c) {
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009) || c == u'\t';
  };
  while (i < n && isBlank(text.at(i))) ++i;
  if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
    negative = text.at(i) == u'-';
    ++i;
  }
  for (; i < n; ++i) {
    const QChar c = text.at(i);
    if (c.isDigit() && c.unicode() < 128) {
      const int d = c.unicode() - '0';
      seenDigit = true;
      if (!seenPoint) {
        // Checked before the digit is added, so whole * 10 + 9 still fits after the later
        // multiplication by 10000.
        if (whole > (INT64_MAX / 10000 - 9) / 10) return std::nullopt;
        whole = whole * 10 + d;
      } else if (fracDigits < 4) {
        frac = frac * 10 + d;
        ++fracDigits;
      } else if (fracDigits == 4) {
        // Only the fifth decimal decides the rounding and later ones are skipped: "1,23456" gives
        // 12345 plus 1, or 12346 units.
        roundUp = d >= 5;
        ++fracDigits;
      }
    } else if ((c == u',' || c == u'.') && !seenPoint) {
      seenPoint = true;
    } else if (isBlank(c) && !seenPoint) {
      continue;  // group separator
    } else if (isBlank(c)) {
      // trailing blanks only
      for (; i < n; ++i)
        if (!isBlank(text.at(i))) return std::nullopt;
      break;
    } else {
      return std::nullopt;
    }
  }
  if (!seenDigit) return std::nullopt;
  // Pads short fractions to four places: "1,5" has frac 5, which becomes 5000.
  for (int k = std::min(fracDigits, 4); k < 4; ++k) frac *= 10;
  int64_t v = whole * 10000 + frac + (roundUp ? 1 : 0);
  return fromUnits(negative ? -v : v);
}

int64_t Money::kopecksRounded() const {
  const int64_t a = v_ < 0 ? -v_ : v_;
  const int64_t k = (a + 50) / 100;
  return v_ < 0 ? -k : k;
}

QString Money::toText(bool grouping) const {
  const int64_t k = kopecksRounded();
  const int64_t a = k < 0 ? -k : k;
  QString whole = QString::number(a / 100);
  if (grouping)
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, u' ');
  const int cents = int(a % 100);
  // The sign comes from the rounded value, so -49 units print as "0,00".
  return (k < 0 ? QStringLiteral("-") : QString()) + whole + u',' +
         QString::number(cents).rightJustified(2, u'0');
}

}  // namespace kv
