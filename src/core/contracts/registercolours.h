#pragma once
// The contract register's row colours and their legend. A row's mark is decided from its eight
// service columns; later rules win over earlier ones.
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include "core/db/sqlpiece.h"

namespace kv::contracts {

enum class RowMark {
  None,
  ApprovalsOpen,     // is_sog 0
  ApprovalsOverdue,  // is_sog 1
  Ending,            // within Dney_do_okonchan days before Data_o
  Expired,           // Data_o passed and not extended into the future
  WorkOverdue,       // DATE_END_WORK passed
};

// The service columns of one row as the list reads them.
struct RowFacts {
  QVariant isSog, dataO, sost, bessroch, daysBefore, extendedUntil, dateEndWork, dateWork;
};

RowMark rowMark(const RowFacts& row, const QDateTime& now);

// Whether one rule holds for the row, whatever a later rule paints it: what the legend's filter
// of that colour lists. None never holds.
bool markRuleHolds(RowMark rule, const RowFacts& row, const QDateTime& now);
// The same rule as SQL over the register's result fields, each written as `prefix` + the quoted
// column name ("q." gives q."Data_o"); `now` is bound.
db::SqlPiece markRuleCondition(RowMark rule, const QDateTime& now, const QString& prefix);

// A colour written in the window system's BGR order ($BBGGRR).
QColor colourFromBgr(quint32 bgr);
// The row's background; invalid for None.
QColor rowColour(RowMark mark);

struct LegendEntry {
  RowMark mark;
  QColor colour;
  QString caption;
};
// The legend above the list, left to right.
const QList<LegendEntry>& registerLegend();

}  // namespace kv::contracts
