#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace kv::backup {

// The tool writes and reads dates and times in the Russian short date and long time forms
// ("15.12.2026", "9:05:07"), whatever the machine's locale, so the stamps and the recorded
// last copy read the same on every machine.
QString shortDateText(const QDate& date);
QString longTimeText(const QTime& time);
std::optional<QDate> parseShortDate(const QString& text);
// "H:mm:ss", also "HH:mm:ss" and "H:mm".
std::optional<QTime> parseLongTime(const QString& text);

// The run's stamp: date and time joined by "_" with "." and ":" removed, 15122026_90507.
QString makeStamp(const QDateTime& at);

// The text the labels of the last copy show while no copy is known.
QString noCopyText();

struct ScheduleCheck {
  bool due = false;
  // The recorded date did not parse; it counted as no copy known.
  bool badDate = false;
};

// One tick of the schedule: lastDate/lastTime are the texts of the last-copy labels.
ScheduleCheck scheduleTest(bool automaticOff, const QString& lastDate, const QString& lastTime,
                           int days, const QTime& at, const QDateTime& now);

}  // namespace kv::backup
