#pragma once
#include <QDateTime>
#include <QString>

namespace kv {

// A file-name stem from the current time: "yyyyMMddHHmmsszzz", seventeen digits in that fixed
// order whatever the locale. Within one run every call gives a different, larger stem: a call in
// the same millisecond as the one before takes the next millisecond.
QString TimestampStem();

// The same stem for a given time, for tests; still unique within the run.
QString timestampStemAt(const QDateTime& now);

}  // namespace kv
