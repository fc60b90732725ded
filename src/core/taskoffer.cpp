#include "core/taskoffer.h"

#include "core/db/database.h"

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

bool offerTask(Session& session, const TaskOffer& offer, QWidget* parent) {
  const TaskOfferer offerer = offererSlot();  // a copy: the offer may rewire the slot
  if (!offerer) return false;
  offerer(session, offer, parent);
  return true;
}

}  // namespace kv
