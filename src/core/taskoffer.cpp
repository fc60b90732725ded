#include "core/taskoffer.h"

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/records/record.h"
#include "core/session.h"
#include "core/shapes/cardsave.h"
#include "core/util/dates.h"

namespace kv {

namespace {

TaskOfferer& offererSlot() {
  static TaskOfferer f;
  return f;
}

}  // namespace

void deleteOwnedTasks(const db::Database& db, const QString& ownerKind, qint64 ownerId) {
  const QString tasks = QStringLiteral("SELECT KOD FROM TASKS WHERE USE_TASK = ? AND ID_DOC_TASK = ?");
  for (const char* table : {"TASKS_ACCESS", "TASKS_CONTACT_LIST", "TASKS_NAP"})
    db.exec(QStringLiteral("DELETE FROM %1 WHERE TASK_ID IN (%2)").arg(QLatin1String(table), tasks), {ownerKind, ownerId});
  db.exec(QStringLiteral("DELETE FROM TASKS WHERE USE_TASK = ? AND ID_DOC_TASK = ?"), {ownerKind, ownerId});
}

void setTaskOfferer(TaskOfferer offerer) { offererSlot() = std::move(offerer); }

QStringList taskOfferColumns(const TaskOfferDeclaration& d) {
  QStringList columns{d.numberColumn, d.dateColumn};
  for (const QString& c : shapes::namedColumns(d.comment))
    if (!columns.contains(c)) columns << c;
  columns.removeAll(QString());
  return columns;
}

TaskOffer declaredTaskOffer(const TaskOfferDeclaration& d, const rec::Record* record, qint64 key, const QVariantMap& row) {
  const auto shown = [&](const QString& column) {
    const rec::Field* f = record ? record->field(column) : nullptr;
    return shapes::journalText(f ? f->valueKind() : rec::ValueKind::Text, row.value(column));
  };
  TaskOffer o;
  o.ownerKind = d.ownerKind;
  o.ownerNumber = row.value(d.numberColumn).toString();
  o.ownerId = key;
  o.date = dateOfValue(row.value(d.dateColumn));
  o.question = d.question;
  o.suppressFlag = d.flag;
  o.comment = shapes::expandColumns(d.comment, [&](const QString& column) -> std::optional<QString> {
    if (!row.contains(column)) return std::nullopt;
    return shown(column);
  });
  return o;
}

bool offerTask(Session& session, const TaskOffer& offer, QWidget* parent) {
  const TaskOfferer offerer = offererSlot();  // a copy: the offer may rewire the slot
  if (!offerer) return false;
  if (!offer.suppressFlag.isEmpty() &&
      ui::ReadUserFlag(session.database().connection(), session.userName, offer.suppressFlag.toLatin1().constData()))
    return false;
  offerer(session, offer, parent);
  return true;
}

}  // namespace kv
