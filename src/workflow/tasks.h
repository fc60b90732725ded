#pragma once
// Tasks (TASKS with their access, contact and reminder rows) without widgets: numbering, creation
// with the owner's contacts, who sees which task, the task list's query and calendar marks, the
// card's side lists and save, and deletion. The task card and list bind these.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "core/db/sqlpiece.h"
#include "core/services.h"
#include "core/taskoffer.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::workflow {

inline const QString kTaskOfContract = QStringLiteral("Договор");
inline const QString kTaskOfDocument = QStringLiteral("Документ");
inline const QString kTaskOfLetter = QStringLiteral("Письмо");
inline const QString kTaskOfUserDocument = QStringLiteral("Пользовательский документ");
inline const QString kTaskOfCounterparty = QStringLiteral("Контрагент");
inline const QString kTaskOfRequest = QStringLiteral("Заявка");
inline const QString kTaskOfTender = QStringLiteral("Тендер");
inline const QString kTaskFileKind = QStringLiteral("45");
inline const QString kTaskHelp = QStringLiteral("zadachi_modul.htm");

inline const QString kTaskNoDueDate = QStringLiteral("Не указана дата \"Выполнить до\"!");
inline const QString kTaskAccessDuplicate = QStringLiteral("Контакт с данным наименованием уже есть в списке!");
inline const QString kTaskAccessLast = QStringLiteral("В списке доступа должен быть хотя бы один пользователь");
inline const QString kTaskOwnerQuestion = QStringLiteral(
    "При выборе или изменении ссылки на документ список контактов и пользователей будет очищен! Продолжить?");
inline const QString kTaskDeleteQuestion = QStringLiteral("Удалить задачу ?");

// The kinds the card's "Относится к " offers, in its order.
QStringList cardOwnerKinds();
// The kinds whose owner the card's "Открыть" opens.
bool ownerOpens(const QString& kind);

// The owner's display text (NDOC) over TASKS written as `alias`.
QString ownerTextSql(const QString& alias);

// The largest task number of the owner, taken as a number, plus one (1 for its first task).
// Letters and contracts count by the owner's number, every other kind (and an empty kind) by its
// key; an empty kind counts over every kind.
int nextTaskNumber(const db::Database& db, const QString& kind, const QString& number, qint64 id);
// The last free number of tasks without owner (REG3) plus one, read now.
int nextOwnerlessTaskNumber(const db::Database& db);

// "Договор №... от ...", "Контрагент "..." ИНН ..." and so on; empty for other kinds. Dates
// "dd.MM.yyyy".
QString describeObject(const db::Database& db, const QString& kind, qint64 id);
// The first "E-MAIL" contact of the counterparty; empty when none.
QString counterpartyMail(const db::Database& db, qint64 agentId);

void addTaskContact(const db::Database& db, qint64 taskId, qint64 agentId, const QString& name, const QString& type,
                    const QString& mail);
void addTaskOwnerAccess(const Session& session, qint64 taskId);
// Both lists of the task made again from the owner: its contacts by kind, and the current user
// (with the approver or payment user of DOP_TYPE, when one matches a user) as its access list.
// Inside the caller's transaction when there is one.
void rebuildTaskContacts(const Session& session, const QString& kind, const QString& number, const QString& dopType,
                         qint64 id, qint64 dopId, qint64 taskId);

// A task to write after the number dialog.
struct NewTask {
  TaskOwner owner;  // kind empty: no owner
  QString dopType;
  qint64 dopId = 0;
  QDate date;       // DATE_TASK
  QString type;     // TYPE_TASK
  QString comment;  // COMMENT_TASK
  bool describe = false;  // the comment from describeObject (the list's "Добавить")
  QString user;           // USER_TASK, empty: none
};
struct CreatedTask {
  qint64 key = 0;
  int number = 0;  // as written (another than chosen when the proposal was taken meanwhile)
};
// The row, its contacts and its access list in one transaction. `proposed` is the number the
// dialog offered: kept but taken meanwhile, the next free one is written. A task without owner
// advances REG3 to its number, never lowers it. Throws RightError, DbError.
CreatedTask insertTask(const Session& session, const NewTask& task, int chosen, int proposed);

// An offer goes on when the user's "Предлагать создавать задачу" is on and no task is bound to
// the object yet (DOP_TYPE and DOP_ID of the object, else the owner's kind and key).
bool taskOfferWanted(const Session& session, const TaskOffer& offer);
NewTask taskOfOffer(const TaskOffer& offer);

// ---- who sees which task

// Over TASKS written as `alias`: everything for an administrator; for a user who sees only his
// own tasks (IS_TASK_VISBLE) those he is responsible for; else those with an access row of his,
// without access rows, or his as the responsible user.
db::SqlPiece taskVisibility(const Session& session, const QString& alias);
// Open tasks the user sees: the main window's "Календарь/Задачи (N)".
int countOpenTasks(const Session& session);
// Tasks of the owner (kind "Контрагент", say) the user sees.
int countOwnerTasks(const Session& session, const TaskOwner& owner);

// ---- the task list

struct TaskFilter {
  TaskOwner owner;  // kind empty: every task
  bool openOnly = false;
  QDate from, to;  // a period only when both are valid
};
// The list's statement: every TASKS column and NDOC, narrowed as the filter says, values bound.
db::SqlPiece taskListQuery(const Session& session, const TaskFilter& filter);
// "Текущие ": open tasks due today, without due date or with a reminder date today.
TaskFilter currentTasks(const TaskOwner& owner, const QDate& today);
// Days from `first` to `last` on which a task of the list falls due or has a reminder date, in
// one query.
QSet<QDate> calendarMarks(const Session& session, const TaskOwner& owner, const QDate& first, const QDate& last);

enum class TaskColour { None, Expiring, Overdue };
// Expiring: not done, "Уведомить за" above 0, and now within the last DAY_TASK days up to the due
// day; overdue: not done and the due day has passed.
TaskColour taskColour(const QDate& due, int dayTask, bool done, const QDateTime& now);
inline const char* kExpiringColour = "#89E7BA";
inline const char* kOverdueColour = "#FF5309";

// ---- rights

// Why the user may not change tasks of this kind; empty when he may. IS_TASK for every task,
// IS_DOG_TASK for contract tasks, IS_LET_TASK and IS_DOC_TASK for letter and document tasks, and
// no role or "Согласователь".
QString taskEditRefusal(const Session& session, const QString& kind);
// The same for the stored task. Throws RightError.
void requireTaskEdit(const Session& session, qint64 taskId);

// ---- the card's side lists: each change its own transaction

struct TaskContact {
  qint64 agentId = 0;
  QString name, type, mail;
};
// Contacts not yet in the list (by name); the number added.
int addTaskContacts(const Session& session, qint64 taskId, const QList<TaskContact>& contacts);
void removeTaskContact(const Session& session, qint64 taskId, qint64 rowId);
void toggleContactMail(const Session& session, qint64 taskId, qint64 rowId);
// The user by key; Refusal kTaskAccessDuplicate when his name is in the list already.
void addTaskAccess(const Session& session, qint64 taskId, qint64 userId);
// Refusal kTaskAccessLast for the last row.
void removeTaskAccess(const Session& session, qint64 taskId, qint64 rowId);
void toggleAccessMail(const Session& session, qint64 taskId, qint64 rowId);
// One date a day from `from` to `to`, ends included; none when `to` is before `from`; one date
// when only one is valid. The number added.
int addReminderDates(const Session& session, qint64 taskId, const QDate& from, const QDate& to);
void removeReminderDate(const Session& session, qint64 taskId, qint64 rowId);
void clearReminderDates(const Session& session, qint64 taskId);

// ---- the card's save

struct TaskEdit {
  QString number, prefix, type;
  QDate due, start;
  int dayTask = 0;
  QString user, comment, kind;
  QString ownerNumber;  // NOMERDOC_TASK: as stored unless the owner was chosen again
  qint64 ownerId = 0;
  bool notSend = true, sendToDate = false, sendToDates = false;
  bool done = false;
};
// The row as the card edits it.
TaskEdit storedTask(const db::Database& db, qint64 taskId);
// The journal's lines of the changes, after its first line; empty when nothing changed.
QStringList taskChangeLines(const TaskEdit& before, const TaskEdit& after, const QDateTime& now);
// Writes the row with its "Изменение задачи" entry (when something changed) in one transaction.
// DATE_EXIST is set when the task becomes done and kept while it stays done. Throws Refusal
// (no due date), RightError, DbError.
void saveTask(const Session& session, qint64 taskId, const TaskEdit& edit);

// The task with its access, contact and reminder rows and its files (bodies too) and its
// "Удаление задачи" entry, in one transaction. Throws RightError, DbError.
void deleteTask(const Session& session, qint64 taskId);
// The same for every task of an owner, inside the caller's transaction; the file keys whose
// bodies the caller removes after the commit.
QList<qint64> deleteTasksOf(const Session& session, const TaskOwner& owner);
// The bodies of these FILES_OTHE rows in the file store, once the open transaction commits.
void removeBodiesAfterCommit(const Session& session, const QList<qint64>& files);

}  // namespace kv::workflow
