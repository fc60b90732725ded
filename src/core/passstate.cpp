#include "core/passstate.h"

#include "core/util/dates.h"

namespace kv {

QString passState(const QDate& end, int warningDays, const QDateTime& now) {
  if (!end.isValid()) return {};
  const QDateTime over(end.addDays(1), QTime(0, 0));
  if (now >= over) return kPassOverdue;
  if (warningDays > 0 && now >= over.addDays(-warningDays)) return kPassExpiring;
  return {};
}

QDate passEndDate(const QVariant& stored) {
  if (stored.isNull()) return {};
  if (stored.typeId() == QMetaType::QDate) return stored.toDate();
  if (stored.typeId() == QMetaType::QDateTime) return stored.toDateTime().date();
  const std::optional<QDateTime> d = parseDateTime(stored.toString().trimmed());
  return d ? d->date() : QDate();
}

QString updatedPassState(PassUpdate how, const QString& stored, const QDate& end, int warningDays, const QDateTime& now) {
  if (how != PassUpdate::Computed && stored == kPassDeleted) return stored;
  const QString state = passState(end, warningDays, now);
  if (how == PassUpdate::RaiseOnly && state.isEmpty()) return stored;
  return state;
}

QString passStateSql(PassUpdate how) {
  return QStringLiteral("pass_state(%1, VID, DATE_END, TYPE_PROPUSK_DAY, ?)").arg(int(how));
}

}  // namespace kv
