/*
 * Runs one GROUP BY query for each of five fixed subjects over the same period and turns the
 * results into tree rows and chart slices together. The subjects are entries of a local table
 * holding the SQL table, the grouped expression, the date column and the access condition, so a
 * new subject is a new entry there. Access conditions carry their bound values with them and are
 * joined to the period condition before the query runs. The group's total is the sum of its value
 * counts.
 */
#include "workflow/analytics.h"

#include <QSqlQuery>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/session.h"
#include "workflow/tasks.h"

namespace kv::workflow {

namespace {
QString as(const char* text) { return QString::fromUtf8(text); }

// Colours in the table's order (counter 0 .. 16).
constexpr quint32 kAnalyticsCycle[17] = {0xFFFF00, 0xFF0000, 0x008000, 0x000080, 0x0000FF, 0x800080, 0x008080, 0x00FF00, 0x0000FF,
                                0x800000, 0xFF00FF, 0x00FFFF, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0x000000, 0x808000};
}  // namespace

// n must not be negative, as it indexes the array directly. n = 1 gives 0xFF0000, and n = 17 comes
// back to 0xFFFF00.
quint32 analyticsColour(int n) { return kAnalyticsCycle[n % 17]; }

AnalyticsResult computeAnalytics(const Session& session, QDate from, QDate to, const QDate& today) {
  // One missing date discards the other as well: a start of 01.03.2026 with no end counts the
  // whole of 2026.
  if (!from.isValid() || !to.isValid()) {
    from = QDate(today.year(), 1, 1);
    to = QDate(today.year(), 12, 31);
  }
  // A record of a contract counts only when the user may see the contract; one of none counts.
  const contracts::SqlCondition access = contracts::contractVisibility(session, {}, today);
  // Both markers are filled by one arg() call, so a percent sign inside the access SQL is not
  // taken for a marker.
  auto ofVisibleContract = [&access](const QString& table) {
    return db::SqlPiece{as("(COALESCE(%1.DOG_ID, 0) = 0 OR %1.DOG_ID IN (SELECT Dogovor.\"Код\" FROM Dogovor WHERE %2))")
                            .arg(table, access.sql),
                        access.binds};
  };
  struct Group {
    qint64 id;
    const char* caption;
    const char* chart;
    bool bars;
    const char* table;
    QString value;
    const char* date;
    db::SqlPiece rights;
  };
  const QString done = as("CASE WHEN TASKS.IS_EXIST = 1 THEN 'Выполнено' ELSE 'Не выполнено' END");
  const Group groups[] = {
      {-1, "Претензии по статусу", "ChartClaims", false, "pretenz", as("pretenz.STATUS"), "pretenz.DATESTART",
       ofVisibleContract(as("pretenz"))},
      {-2, "Задачи по выполнению", "ChartTasksDone", false, "TASKS", done, "TASKS.DATE_TASK", taskVisibility(session, as("TASKS"))},
      {-3, "Задачи по типу", "ChartTaskTypes", true, "TASKS", as("TASKS.TYPE_TASK"), "TASKS.DATE_TASK",
       taskVisibility(session, as("TASKS"))},
      {-4, "Судебные дела по характеру спора", "ChartCourtCases", false, "sud_del", as("sud_del.CHARAKTER"), "sud_del.DATE_SUD",
       ofVisibleContract(as("sud_del"))},
      {-5, "Заявки по статусу", "ChartRequests", false, "REQUESTS", as("REQUESTS.STATUS"), "REQUESTS.DATEREQUEST", {}},
  };
  AnalyticsResult out;
  // Runs on across the groups, so a value's key is unique in the whole tree and cannot meet the
  // negative group keys.
  qint64 nextKey = 1;
  for (const Group& g : groups) {
    AnalyticsGroup group{g.id, as(g.caption), QString::fromLatin1(g.chart), g.bars, {}};
    // The group's row has to stand before its values, yet its total is known only after them; the
    // index finds it again once the list has grown.
    const int at = int(out.rows.size());
    out.rows << AnalyticsRow{group.caption, 0, g.id, 0, 0};
    QList<db::SqlPiece> where{contracts::contractPeriodCondition({shell::PeriodChoice::Range, from, to}, today,
                                                                 QString::fromLatin1(g.date))};
    if (!g.rights.sql.isEmpty()) where << g.rights;
    const db::SqlPiece cond = db::allOf(where);
    QSqlQuery q = session.database().exec(
        as("SELECT %1 AS v, COUNT(*) FROM %2 WHERE %3 GROUP BY v ORDER BY v").arg(g.value, QString::fromLatin1(g.table), cond.sql),
        cond.binds);
    qint64 total = 0;
    int n = 0;
    while (q.next()) {
      // A NULL value arrives as an empty label.
      const QString value = q.value(0).toString();
      const qint64 count = q.value(1).toLongLong();
      out.rows << AnalyticsRow{value, count, nextKey++, g.id, 1};
      group.slices << AnalyticsSlice{value, count, analyticsColour(++n)};
      total += count;
    }
    out.rows[at].count = total;
    out.groups << group;
  }
  return out;
}

}  // namespace kv::workflow
