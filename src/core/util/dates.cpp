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

std::optional<QDateTime> parseDateTime(const QString& input) {
  const QString text = input.trimmed();
  static const QRegularExpression ru(QStringLiteral("^(\\d{1,2})[./](\\d{1,2})[./](\\d{4})(?:\\s+(\\S+))?$"));
  static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T\\s](\\S+))?$"));
  QDate d;
  QString timeText;
  if (auto m = ru.match(text); m.hasMatch()) {
    d = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    timeText = m.captured(4);
  } else if (auto m2 = iso.match(text); m2.hasMatch()) {
    d = QDate(m2.captured(1).toInt(), m2.captured(2).toInt(), m2.captured(3).toInt());
    timeText = m2.captured(4);
    if (timeText.endsWith(u'Z')) timeText.chop(1);
  } else {
    return std::nullopt;
  }
  QTime t;
  if (!d.isValid() || !readTime(timeText, t)) return std::nullopt;
  QDateTime dt(d, t);
  // A time the local zone skips (a daylight-saving gap; Moscow's of 1981-1984 were at midnight)
  // is still the date and time the text says: keep it valid with the same fields.
  if (!dt.isValid()) dt = QDateTime(d, t, Qt::UTC);
  return dt;
}

std::optional<QDate> parseDate(const QString& text) {
  if (auto dt = parseDateTime(text)) return dt->date();
  return std::nullopt;
}

QString toDbDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }
QString toDbDateTime(const QDateTime& dt) {
  return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}
QString toShownDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

}  // namespace kv
