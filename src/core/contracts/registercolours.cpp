#include "core/contracts/registercolours.h"

#include "core/util/dates.h"

namespace kv::contracts {

namespace {

bool truthy(const QVariant& v) {
  if (v.isNull()) return false;
  const QString s = v.toString().trimmed().toLower();
  return !(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false"));
}

// A date column as a moment (midnight of a date-only text); invalid when empty or no date.
QDateTime moment(const QVariant& v) {
  if (v.isNull()) return {};
  const QString text = v.toString().trimmed();
  if (text.isEmpty()) return {};
  if (const auto dt = parseDateTime(text)) return *dt;
  if (const auto d = parseDate(text)) return d->startOfDay();
  return {};
}

}  // namespace

bool markRuleHolds(RowMark rule, const RowFacts& row, const QDateTime& now) {
  const bool sogSet = !row.isSog.isNull() && !row.isSog.toString().trimmed().isEmpty();
  const bool open = row.sost.toString() == QStringLiteral("Открыт") && !truthy(row.bessroch);
  const QDateTime end = moment(row.dataO);
  switch (rule) {
    case RowMark::ApprovalsOpen:
      return sogSet && row.isSog.toInt() == 0;
    case RowMark::ApprovalsOverdue:
      return sogSet && row.isSog.toInt() == 1;
    case RowMark::Ending: {
      const int days = row.daysBefore.toInt();
      return open && days > 0 && end.isValid() && end.addDays(-days) < now && now < end;
    }
    case RowMark::Expired: {
      if (!open || !end.isValid() || !(end < now)) return false;
      const QDateTime extended = moment(row.extendedUntil);
      return !extended.isValid() || extended < now;
    }
    case RowMark::WorkOverdue: {
      const QDateTime workEnd = moment(row.dateEndWork);
      return open && workEnd.isValid() && moment(row.dateWork).isValid() && workEnd <= now;
    }
    case RowMark::None:
      break;
  }
  return false;
}

RowMark rowMark(const RowFacts& row, const QDateTime& now) {
  RowMark mark = RowMark::None;
  for (RowMark rule : {RowMark::ApprovalsOpen, RowMark::ApprovalsOverdue, RowMark::Ending, RowMark::Expired,
                       RowMark::WorkOverdue})
    if (markRuleHolds(rule, row, now)) mark = rule;
  return mark;
}

db::SqlPiece markRuleCondition(RowMark rule, const QDateTime& now, const QString& prefix) {
  auto col = [&](const char* name) { return prefix + QLatin1Char('"') + QString::fromLatin1(name) + QLatin1Char('"'); };
  // A date column as a moment in the bound form ("yyyy-MM-dd HH:mm:ss"); NULL when no date.
  auto at = [&](const char* name) { return QStringLiteral("datetime(CDATE(%1))").arg(col(name)); };
  const QString sogSet = QStringLiteral("TRIM(COALESCE(CAST(%1 AS TEXT), '')) <> ''").arg(col("is_sog"));
  const QString open = QStringLiteral("COALESCE(%1, '') = ? AND LOWER(TRIM(COALESCE(CAST(%2 AS TEXT), ''))) IN ('', '0', 'false')")
                           .arg(col("Sost"), col("Bessroch"));
  const QString nowText = toDbDateTime(now);
  const QString openState = QStringLiteral("Открыт");
  db::SqlPiece c;
  switch (rule) {
    case RowMark::ApprovalsOpen:
    case RowMark::ApprovalsOverdue:
      c.sql = QStringLiteral("(%1 AND CAST(%2 AS INTEGER) = ?)").arg(sogSet, col("is_sog"));
      c.binds << (rule == RowMark::ApprovalsOpen ? 0 : 1);
      break;
    case RowMark::Ending: {
      const QString days = QStringLiteral("CAST(%1 AS INTEGER)").arg(col("Dney_do_okonchan"));
      c.sql = QStringLiteral("(%1 AND %2 > 0 AND %3 IS NOT NULL AND datetime(%3, '-' || %2 || ' days') < ? AND ? < %3)")
                  .arg(open, days, at("Data_o"));
      c.binds << openState << nowText << nowText;
      break;
    }
    case RowMark::Expired:
      c.sql = QStringLiteral("(%1 AND %2 < ? AND (%3 IS NULL OR %3 < ?))").arg(open, at("Data_o"), at("Dop3"));
      c.binds << openState << nowText << nowText;
      break;
    case RowMark::WorkOverdue:
      c.sql = QStringLiteral("(%1 AND %2 IS NOT NULL AND %3 <= ?)").arg(open, at("DATE_WORK"), at("DATE_END_WORK"));
      c.binds << openState << nowText;
      break;
    case RowMark::None:
      c.sql = QStringLiteral("0 = 1");
      break;
  }
  return c;
}

QColor colourFromBgr(quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

QColor rowColour(RowMark mark) {
  switch (mark) {
    case RowMark::ApprovalsOpen: return colourFromBgr(0xF8CD6B);
    case RowMark::ApprovalsOverdue: return colourFromBgr(0x89F8ED);
    case RowMark::Ending: return colourFromBgr(0xBAE789);
    case RowMark::Expired: return colourFromBgr(0x0953FF);
    case RowMark::WorkOverdue: return colourFromBgr(0xE677E0);
    case RowMark::None: break;
  }
  return {};
}

const QList<LegendEntry>& registerLegend() {
  // The legend's light blue is a shade lighter than the rows'.
  static const QList<LegendEntry> legend = {
      {RowMark::Expired, colourFromBgr(0x0953FF), QStringLiteral(" - просроченные договоры  ")},
      {RowMark::ApprovalsOverdue, colourFromBgr(0x89F8ED), QStringLiteral(" - просроченные согласования  ")},
      {RowMark::Ending, colourFromBgr(0xBAE789), QStringLiteral(" - истекающие договоры  ")},
      {RowMark::ApprovalsOpen, colourFromBgr(0xF9D786), QStringLiteral(" - открытые согласования  ")},
      {RowMark::WorkOverdue, colourFromBgr(0xE677E0), QStringLiteral(" - просроч. дата выполнения  ")},
  };
  return legend;
}

}  // namespace kv::contracts
