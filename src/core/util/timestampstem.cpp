#include "core/util/timestampstem.h"

#include <QMutex>

namespace kv {

namespace {
QMutex g_lock;
qint64 g_last = 0;  // milliseconds since the epoch of the last stem given
}  // namespace

QString timestampStemAt(const QDateTime& now) {
  qint64 ms = now.toMSecsSinceEpoch();
  {
    QMutexLocker lock(&g_lock);
    if (ms <= g_last) ms = g_last + 1;
    g_last = ms;
  }
  // The local time the user sees, in a form that never depends on the locale.
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

QString TimestampStem() { return timestampStemAt(QDateTime::currentDateTime()); }

}  // namespace kv
