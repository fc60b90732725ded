#pragma once
// The state of a pass (PROPUSK.VID): one rule for the card's save and "Обновить", the staff import,
// the login and the rename of a pass type, so a pass never shows one state in one place and
// another elsewhere. A pass holds through its end date: it is overdue from the start of the day
// after DATE_END, and expiring from TYPE_PROPUSK_DAY days before that moment.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "core/literals.h"

namespace kv {

inline const QString kPassOverdue = u"Просроченные"_s;
inline const QString kPassExpiring = u"Истекающие"_s;
inline const QString kPassDeleted = u"Удаленные"_s;

// "Просроченные" when now is at or after the start of the day after `end`, "Истекающие" when
// warningDays > 0 and now is within that many days before it, else empty (also for no end date).
QString passState(const QDate& end, int warningDays, const QDateTime& now);
// The end date as stored (ISO or shown text, a time of day ignored); an invalid date for none.
QDate passEndDate(const QVariant& stored);

// What a stored state becomes.
enum class PassUpdate {
  Computed,     // a pass saved or imported: the rule, whatever was stored
  KeepDeleted,  // "Обновить" of the card: "Удаленные" stays, anything else follows the rule
  RaiseOnly,    // the login and a type's rename: "Удаленные" stays and no state is emptied
};
QString updatedPassState(PassUpdate how, const QString& stored, const QDate& end, int warningDays, const QDateTime& now);

// The same as an SQL expression over PROPUSK's columns (pass_state, which every connection
// registers), with one "?" for the time as database text (toDbDateTime).
QString passStateSql(PassUpdate how);

}  // namespace kv
