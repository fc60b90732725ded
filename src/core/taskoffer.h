#pragma once
// The offer of a task after an object was written (a payment, an approval): the task subsystem
// wires the offer at start-up, asks the user when the user's setting "Предлагать создавать
// задачу" is on and no task is bound to the object yet, and creates the task. Unwired, nothing
// is offered.
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace kv {

struct Session;
namespace db {
class Database;
}
namespace rec {
struct Record;
}

struct TaskOffer {
  QString ownerKind;  // USE_TASK: "Договор"
  QString ownerNumber;
  qint64 ownerId = 0;
  QString comment;
  QString taskType;  // "Платеж", "Согласование"
  QDate date;
  QString objectKind;  // DOP_TYPE of the bound object
  qint64 objectId = 0;  // DOP_ID
  QString user;         // the user the task is for; empty: the current one
  // Asked first when not empty ("Создать задачу/напоминание по дате рассмотрения?"); with a
  // suppressFlag (a USERS flag column) the question offers "Больше не показывать", which sets it,
  // and a user whose flag is set is offered nothing.
  QString question;
  QString suppressFlag;
};

// The task a card offers after a save, declared: the owner, the date, the question and its flag,
// and the comment, whose "%COLUMN" are the saved record's values as shown (dates dd.MM.yyyy).
struct TaskOfferDeclaration {
  QString ownerKind;     // USE_TASK
  QString numberColumn;  // NOMERDOC_TASK
  QString dateColumn;    // the task's date; a record without one is offered nothing
  QString question;
  QString flag;          // USERS column of "Больше не показывать"
  QString comment;
};
// The columns a declared offer reads from the saved row.
QStringList taskOfferColumns(const TaskOfferDeclaration& d);
// The offer for the record's row as saved; its date is empty (nothing to offer) when the row
// has none.
TaskOffer declaredTaskOffer(const TaskOfferDeclaration& d, const rec::Record* record, qint64 key, const QVariantMap& row);

// Deletes the tasks bound to an owner (USE_TASK and ID_DOC_TASK) with their access, contact and
// postponement rows, inside the caller's transaction: what goes with an object that is deleted.
void deleteOwnedTasks(const db::Database& db, const QString& ownerKind, qint64 ownerId);

using TaskOfferer = std::function<void(Session&, const TaskOffer&, QWidget* parent)>;
void setTaskOfferer(TaskOfferer offerer);
// False (and nothing happens) when no offer is wired or the user's suppressFlag is set.
bool offerTask(Session& session, const TaskOffer& offer, QWidget* parent = nullptr);

}  // namespace kv
