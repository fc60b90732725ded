#pragma once
// The counts behind "Аналитика": over a period, claims by status, tasks by completion and by
// type, court cases by the nature of the dispute and requests by status, as a tree of groups and
// values and as one chart per group. Claims and court cases of a contract count only when the
// user may see the contract; tasks only those the user sees.
#include <QDate>
#include <QList>
#include <QString>

namespace kv {
struct Session;
}

namespace kv::workflow {

struct AnalyticsRow {
  QString param;  // the group's caption or the grouped value
  qint64 count = 0;
  qint64 id = 0;      // -1 to -5 for the groups, a distinct positive key for each value
  qint64 parent = 0;  // 0 for a group, the group's id for a value
  int image = 0;      // 0 a group, 1 a value
};

struct AnalyticsSlice {
  QString label;
  qint64 count = 0;
  quint32 rgb = 0;  // 0xRRGGBB
};

struct AnalyticsGroup {
  qint64 id = 0;
  QString caption;
  QString chartName;  // objectName of its chart
  bool bars = false;  // drawn as bars, not as a pie
  QList<AnalyticsSlice> slices;
};

struct AnalyticsResult {
  QList<AnalyticsRow> rows;      // each group followed by its values
  QList<AnalyticsGroup> groups;  // in the order -1 .. -5
};

// The dates: when either is missing, the first and last day of today's year.
AnalyticsResult computeAnalytics(const Session& session, QDate from, QDate to, const QDate& today);

// The colour of the n-th slice of a chart counted from 1: the cycle starts at its second colour
// and wraps after the seventeenth.
quint32 analyticsColour(int n);

}  // namespace kv::workflow
