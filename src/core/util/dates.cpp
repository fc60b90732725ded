#include "core/util/dates.h"

#include <QRegularExpression>

namespace kv {

namespace {
bool readTime(const QString& t, QTime& out) {
  if (t.isEmpty()) { out = QTime(0, 0); return true; }
  static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,3}))?)?$"));
  const auto m = re.match(t);
  if (!m.hasMatch()) return false;
  out = QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
              m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(3, u'0').toInt());
  return out.isValid();
}
}  // namespace

namespace {

// Reads `n` to `m` ASCII digits at `i`; -1 when there are fewer than `n`.
int digitsAt(const QString& t, qsizetype& i, int n, int m) {
  int v = 0, got = 0;
  while (got < m && i < t.size() && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9') {
    v = v * 10 + (t.at(i).unicode() - '0');
    ++i;
    ++got;
  }
  return got >= n ? v : -1;
}

// The date of "d.M.yyyy" (or "/") or "yyyy-MM-dd", and the text of the time after it; false when
// the text is neither. Read by hand: dates are read for every row of long lists.
bool splitDate(const QString& text, QDate& date, QString& timeText) {
  qsizetype i = 0;
  const int first = digitsAt(text, i, 1, 4);
  if (first < 0 || i >= text.size()) return false;
  const QChar sep = text.at(i);
  int y = 0, mo = 0, d = 0;
  if (i == 4 && sep == u'-') {
    ++i;
    const qsizetype monthAt = i;
    mo = digitsAt(text, i, 2, 2);
    if (mo < 0 || i - monthAt != 2 || i >= text.size() || text.at(i) != u'-') return false;
    ++i;
    d = digitsAt(text, i, 2, 2);
    if (d < 0) return false;
    y = first;
    if (i < text.size()) {
      const QChar c = text.at(i);
      if (c != u'T' && !c.isSpace()) return false;
      timeText = text.mid(i + 1).trimmed();
      if (timeText.isEmpty() || (c == u'T' && text.at(i + 1).isSpace())) return false;
    }
    if (timeText.endsWith(u'Z')) timeText.chop(1);
  } else if (i <= 2 && (sep == u'.' || sep == u'/')) {
    ++i;
    mo = digitsAt(text, i, 1, 2);
    if (mo < 0 || i >= text.size() || (text.at(i) != u'.' && text.at(i) != u'/')) return false;
    ++i;
    const qsizetype yearAt = i;
    y = digitsAt(text, i, 4, 4);
    if (y < 0 || i - yearAt != 4) return false;
    d = first;
    if (i < text.size()) {
      if (!text.at(i).isSpace()) return false;
      timeText = text.mid(i).trimmed();
      if (timeText.contains(u' ') || timeText.contains(u'\t')) return false;
    }
  } else {
    return false;
  }
  date = QDate(y, mo, d);
  return date.isValid();
}

}  // namespace

std::optional<QDateTime> parseDateTime(const QString& input) {
  QDate d;
  QString timeText;
  QTime t;
  if (!splitDate(input.trimmed(), d, timeText) || !readTime(timeText, t)) return std::nullopt;
  QDateTime dt(d, t);
  // A time the local zone skips (a daylight-saving gap; Moscow's of 1981-1984 were at midnight)
  // is still the date and time the text says: keep it valid with the same fields.
  if (!dt.isValid()) dt = QDateTime(d, t, Qt::UTC);
  return dt;
}

std::optional<QDate> parseDate(const QString& input) {
  // No date-time on the way: a local time costs a look at the time zone each time.
  QDate d;
  QString timeText;
  QTime t;
  if (!splitDate(input.trimmed(), d, timeText) || !readTime(timeText, t)) return std::nullopt;
  return d;
}

namespace {
// "yyyy-MM-dd" or "dd.MM.yyyy" written by hand: a format string is parsed again on every call.
QString fixedDate(const QDate& d, bool iso) {
  if (!d.isValid() || d.year() < 1 || d.year() > 9999) return d.isValid() ? d.toString(iso ? u"yyyy-MM-dd" : u"dd.MM.yyyy") : QString();
  char16_t buf[10];
  auto two = [](char16_t* at, int v) {
    at[0] = char16_t(u'0' + v / 10);
    at[1] = char16_t(u'0' + v % 10);
  };
  const int y = d.year();
  char16_t* year = iso ? buf : buf + 6;
  two(year, y / 100);
  two(year + 2, y % 100);
  two(iso ? buf + 5 : buf + 3, d.month());
  two(iso ? buf + 8 : buf, d.day());
  buf[iso ? 4 : 2] = iso ? u'-' : u'.';
  buf[iso ? 7 : 5] = iso ? u'-' : u'.';
  return QString(reinterpret_cast<const QChar*>(buf), 10);
}
}  // namespace

QDate dateOfValue(const QVariant& v) { return v.isNull() ? QDate() : parseDate(v.toString()).value_or(QDate()); }

QString toDbDate(const QDate& d) { return fixedDate(d, true); }
QString toDbDateTime(const QDateTime& dt) {
  return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}
QString toShownDate(const QDate& d) { return fixedDate(d, false); }

}  // namespace kv
