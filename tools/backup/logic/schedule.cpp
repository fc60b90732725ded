/*
 * Turns dates and times into fixed text forms and back, and decides from the last copy's texts
 * whether a scheduled copy is due. The decision uses whole days and a time of day; the last copy's
 * time matters only as the sign that no copy is known.
 */
#include "schedule.h"

namespace kv::backup {

QString noCopyText() { return QStringLiteral("нет"); }

QString shortDateText(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

QString longTimeText(const QTime& time) { return time.toString(QStringLiteral("H:mm:ss")); }

std::optional<QDate> parseShortDate(const QString& text) {
  const QString t = text.trimmed();
  for (const char* format : {"dd.MM.yyyy", "d.M.yyyy"}) {
    const QDate d = QDate::fromString(t, QLatin1String(format));
    if (d.isValid()) return d;
  }
  return std::nullopt;
}

std::optional<QTime> parseLongTime(const QString& text) {
  const QString t = text.trimmed();
  for (const char* format : {"H:mm:ss", "HH:mm:ss", "H:mm", "HH:mm"}) {
    const QTime v = QTime::fromString(t, QLatin1String(format));
    if (v.isValid()) return v;
  }
  return std::nullopt;
}

QString makeStamp(const QDateTime& at) {
  QString text = shortDateText(at.date()) + u' ' + longTimeText(at.time());
  text.replace(u' ', u'_');
  text.remove(u'.');
  text.remove(u':');
  return text;
}

ScheduleCheck scheduleTest(bool automaticOff, const QString& lastDate, const QString& lastTime,
                           int days, const QTime& at, const QDateTime& now) {
  ScheduleCheck r;
  if (automaticOff) return r;
  const bool timeReached = now.time() >= at;
  if (lastTime == noCopyText()) {
    r.due = timeReached;
    return r;
  }
  const auto last = parseShortDate(lastDate);
  if (!last) {
    r.badDate = true;
    r.due = timeReached;
    return r;
  }
  // With a last copy on 10.03.2026, days = 3 and a set time of 2:00, the copy is due from 2:00 on
  // 13.03.2026; on 14.03 at 1:00 it has to wait until 2:00.
  r.due = last->addDays(days) <= now.date() && timeReached;
  return r;
}

}  // namespace kv::backup
