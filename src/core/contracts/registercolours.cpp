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

RowMark rowMark(const RowFacts& row, const QDateTime& now) {
  RowMark mark = RowMark::None;
  if (!row.isSog.isNull() && !row.isSog.toString().trimmed().isEmpty()) {
    const int sog = row.isSog.toInt();
    if (sog == 0) mark = RowMark::ApprovalsOpen;
    if (sog == 1) mark = RowMark::ApprovalsOverdue;
  }
  const bool open = row.sost.toString() == QStringLiteral("Открыт") && !truthy(row.bessroch);
  const QDateTime end = moment(row.dataO);
  const int days = row.daysBefore.toInt();
  if (open && days > 0 && end.isValid() && end.addDays(-days) < now && now < end) mark = RowMark::Ending;
  if (open && end.isValid() && end < now) {
    const QDateTime extended = moment(row.extendedUntil);
    if (!extended.isValid() || extended < now) mark = RowMark::Expired;
  }
  const QDateTime workEnd = moment(row.dateEndWork);
  if (open && workEnd.isValid() && moment(row.dateWork).isValid() && workEnd <= now) mark = RowMark::WorkOverdue;
  return mark;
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
