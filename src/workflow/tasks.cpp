/*
 * Turns task actions into SQL over TASKS and the side tables tied to its KOD. The card's changes
 * check the task's kind against the session's rights first, and refusals leave as exceptions.
 * insertTask numbers and writes the row, then rebuildTaskContacts fills its contact and access
 * lists from the owner; saveTask compares with storedTask for the journal; deletion collects file
 * keys so that bodies go after the commit. Lists, counts and calendar marks share ownerCondition
 * and taskVisibility, which carry SQL text and binds together, so they agree on what a user sees.
 */
#include "workflow/tasks.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/dates.h"

namespace kv::workflow {

namespace {

QString tU(const char* s) { return QString::fromUtf8(s); }

// A value that does not read as a date goes out as its own text, so an oddly stored date still
// shows in the description.
QString shown(const QVariant& v) {
  const QDate d = dateOfValue(v);
  return d.isValid() ? toShownDate(d) : v.toString();
}

// An invalid date becomes a null variant and so SQL NULL, which the list's period condition
// accepts as "no due date".
QVariant dbDate(const QDate& d) { return d.isValid() ? QVariant(toDbDate(d)) : QVariant(); }

// Letters and contracts are found by the owner's number, the other kinds by its key.
bool byNumber(const QString& kind) { return kind == kTaskOfContract || kind == kTaskOfLetter; }

// The piece keeps its text and its two binds together in placeholder order; arg() fills both %1
// with the alias. A letter numbered "12/3" gives "t.USE_TASK = ? AND t.NOMERDOC_TASK = ?" with the
// kind and "12/3". An empty kind gives an empty piece, that is no narrowing, which deleteTasksOf
// has to catch before it deletes.
db::SqlPiece ownerCondition(const TaskOwner& o, const QString& alias, bool listRule) {
  if (o.kind.isEmpty()) return {};
  // The lists find letter tasks by number and every other kind by key.
  const bool number = listRule ? o.kind == kTaskOfLetter : byNumber(o.kind);
  if (number)
    return {QStringLiteral("%1.USE_TASK = ? AND %1.NOMERDOC_TASK = ?").arg(alias), {o.kind, o.number}};
  return {QStringLiteral("%1.USE_TASK = ? AND %1.ID_DOC_TASK = ?").arg(alias), {o.kind, o.id}};
}

// A key of 0 stands for "nobody chosen" (a NULL column also reads as 0), and a key without an
// ispoln row adds nothing, so callers pass whatever they read without checking it.
void addIspoln(const db::Database& db, qint64 taskId, qint64 key, const QString& type) {
  if (key <= 0) return;
  QSqlQuery q = db.exec(QStringLiteral("SELECT name_ispoln, EMAIL FROM ispoln WHERE \"Код\" = ?"), {key});
  if (q.next()) addTaskContact(db, taskId, key, q.value(0).toString(), type, q.value(1).toString());
}

// The counterparty twin of addIspoln: same silence on an empty or unknown key, but the mail comes
// from the Contact table through counterpartyMail.
void addAgent(const db::Database& db, qint64 taskId, qint64 key, const QString& type) {
  if (key <= 0) return;
  const QVariant name = db.scalar(QStringLiteral("SELECT name_agent FROM ContrAgent WHERE \"Код\" = ?"), {key});
  if (name.isValid()) addTaskContact(db, taskId, key, name.toString(), type, counterpartyMail(db, key));
}

void addParties(const db::Database& db, qint64 taskId, qint64 contractId) {
  // The parties' names and roles are taken from the contract's own list, not from ContrAgent, so a
  // party is added even when its AGENT_ID leads nowhere. Contacts are inserted in the rowid order
  // of that list.
  QSqlQuery q = db.exec(QStringLiteral("SELECT AGENT_ID, Name_ag, rol_contr FROM Spisok_agent WHERE DOG_ID = ? ORDER BY rowid"),
                        {contractId});
  while (q.next())
    addTaskContact(db, taskId, q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                   counterpartyMail(db, q.value(0).toLongLong()));
}

// Writes the initiator, the executor and then the parties. When the contract row is gone the
// function stops before the parties too. One person in both roles gets two rows, one for each
// role.
void addContractContacts(const db::Database& db, qint64 taskId, qint64 contractId) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT INICIATORID, IspolnID FROM Dogovor WHERE \"Код\" = ?"), {contractId});
  if (!q.next()) return;
  addIspoln(db, taskId, q.value(0).toLongLong(), tU("Инициатор"));
  addIspoln(db, taskId, q.value(1).toLongLong(), tU("Исполнитель"));
  addParties(db, taskId, contractId);
}

// A missing row or a NULL key comes back as 0, which addIspoln takes as nobody; this is what lets
// rebuildTaskContacts chain the two calls without a test between them.
qint64 keyOf(const db::Database& db, const char* sql, qint64 id) {
  return db.scalar(QString::fromUtf8(sql), {id}).toLongLong();
}

// For callers that hold the kind already: insertTask has no stored row to read yet, and saveTask
// must test two kinds. It turns the text of taskEditRefusal into an exception.
void requireTaskKind(const Session& s, const QString& kind) {
  const QString why = taskEditRefusal(s, kind);
  if (!why.isEmpty()) throw RightError(why);
}

// Doubles as the existence check for requireTaskEdit: a task deleted meanwhile ends in DbError
// here, before a side row is touched.
QString taskKind(const db::Database& db, qint64 taskId) {
  const QVariant v = db.scalar(QStringLiteral("SELECT USE_TASK FROM TASKS WHERE KOD = ?"), {taskId});
  if (!v.isValid()) throw db::DbError(tU("Задача не найдена. Возможно, её удалил другой пользователь."));
  return v.toString();
}

// Rows of a side table are changed only through their own task.
void requireRow(const db::Database& db, const char* table, qint64 taskId, qint64 rowId) {
  // The row is matched by its own ID and by TASK_ID, because the rights were checked for that
  // task's kind; with ID alone a row of another task could be reached. The table name is put into
  // the text since SQL cannot bind names, so callers must pass fixed names.
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM %1 WHERE ID = ? AND TASK_ID = ?").arg(QLatin1String(table)), {rowId, taskId}))
    throw db::DbError(tU("Запись не найдена. Возможно, её удалил другой пользователь."));
}

}  // namespace

QStringList cardOwnerKinds() {
  return {kTaskOfContract, kTaskOfDocument,   kTaskOfLetter, kTaskOfUserDocument,
          kTaskOfCounterparty, kTaskOfRequest, kTaskOfTender};
}

// User documents and tenders can be chosen in cardOwnerKinds but give false here, as does an empty
// kind.
bool ownerOpens(const QString& kind) {
  return kind == kTaskOfContract || kind == kTaskOfLetter || kind == kTaskOfCounterparty || kind == kTaskOfRequest ||
         kind == kTaskOfDocument;
}

// Builds a CASE of scalar subqueries without binds, so it can stand in the column list without
// shifting the binds of the WHERE. A NULL kind never equals a WHEN value and falls to the ELSE,
// where IS NULL turns it into ''; an unknown kind gives NULL there. An owner row that is gone also
// gives NULL. COALESCE keeps a tender without a date from losing its name, since || with NULL is
// NULL.
QString ownerTextSql(const QString& a) {
  return tU("CASE %1.USE_TASK "
            "WHEN 'Договор' THEN (SELECT Noner_doc FROM Dogovor WHERE \"Код\" = %1.ID_DOC_TASK) "
            "WHEN 'Документ' THEN (SELECT NOMER_DOC FROM DOC WHERE KOD = %1.ID_DOC_TASK) "
            "WHEN 'Письмо' THEN (SELECT NOMER FROM Letters WHERE NOMER = %1.NOMERDOC_TASK LIMIT 1) "
            "WHEN 'Пользовательский документ' THEN (SELECT NOMER_DOC FROM DOC_USER WHERE KOD = %1.ID_DOC_TASK) "
            "WHEN 'Контрагент' THEN (SELECT NAME_SHORT FROM ContrAgent WHERE \"Код\" = %1.ID_DOC_TASK) "
            "WHEN 'Заявка' THEN (SELECT NOMER FROM REQUESTS WHERE ID = %1.ID_DOC_TASK) "
            "WHEN 'Тендер' THEN (SELECT Name_tender || ' от ' || COALESCE(Date_tender, '') FROM Tenders WHERE ID = %1.ID_DOC_TASK) "
            "WHEN '' THEN '' ELSE CASE WHEN %1.USE_TASK IS NULL THEN '' END END")
      .arg(a);
}

int nextTaskNumber(const db::Database& db, const QString& kind, const QString& number, qint64 id) {
  // NOMER_TASK is written as text, so the cast decides the maximum: of "9" and "10" the text
  // maximum is "9" and would offer 10 again, while the cast gives 10 and so 11. With no rows MAX
  // is NULL, read as 0, and the result is 1.
  QString sql = QStringLiteral("SELECT MAX(CAST(NOMER_TASK AS INTEGER)) FROM TASKS WHERE KOD <> 0");
  QVariantList b;
  if (!kind.isEmpty()) {
    sql += QStringLiteral(" AND USE_TASK = ?");
    b << kind;
  }
  // Contracts count by number here, while the list rule of ownerCondition finds them by key, so
  // the caller has to supply both the number and the key of the owner.
  if (byNumber(kind)) {
    sql += QStringLiteral(" AND NOMERDOC_TASK = ?");
    b << number;
  } else {
    sql += QStringLiteral(" AND ID_DOC_TASK = ?");
    b << id;
  }
  return db.scalar(sql, b).toInt() + 1;
}

// Reads the counter in REG and not TASKS, so deleting the newest ownerless task does not free its
// number; in nextTaskNumber, deleting an owner's highest task does. An empty REG or a NULL REG3
// counts as 0 and gives 1.
int nextOwnerlessTaskNumber(const db::Database& db) {
  return db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(REG3 AS INTEGER)), 0) FROM REG")).toInt() + 1;
}

QString describeObject(const db::Database& db, const QString& kind, qint64 id) {
  // Copies of a QSqlQuery share one result, so the returned query still stands on the row that
  // next() reached and its values can be read. No row gives nullopt.
  auto row = [&](const char* sql) {
    QSqlQuery q = db.exec(QString::fromUtf8(sql), {id});
    return q.next() ? std::optional<QSqlQuery>(q) : std::nullopt;
  };
  // The SQL must select the number first and the date second. Number 15 gives "Договор №15 от "
  // and the shown date; when the object is gone the fixed words remain without values, so the
  // comment is not empty.
  auto numbered = [&](const char* word, const char* sql) {
    const auto q = row(sql);
    return q ? tU(word) + q->value(0).toString() + tU(" от ") + shown(q->value(1)) : tU(word) + tU(" от ");
  };
  if (kind == kTaskOfContract) return numbered("Договор №", "SELECT Noner_doc, Data_z FROM Dogovor WHERE \"Код\" = ?");
  if (kind == kTaskOfDocument) return numbered("Документ №", "SELECT NOMER_DOC, DATE_DOC FROM DOC WHERE KOD = ?");
  // The letter is found by its key here, not by number as in ownerCondition, so `id` must be
  // filled for letters as well.
  if (kind == kTaskOfLetter) return numbered("Письмо №", "SELECT NOMER, DATE_START FROM Letters WHERE KOD = ?");
  if (kind == kTaskOfRequest) return numbered("Заявка №", "SELECT NOMER, DATEREQUEST FROM REQUESTS WHERE ID = ?");
  if (kind == kTaskOfCounterparty) {
    const auto q = row("SELECT name_agent, INN FROM ContrAgent WHERE \"Код\" = ?");
    return tU("Контрагент \"") + (q ? q->value(0).toString() : QString()) + tU("\" ИНН ") + (q ? q->value(1).toString() : QString());
  }
  return {};
}

QString counterpartyMail(const db::Database& db, qint64 agentId) {
  return db.scalar(QStringLiteral("SELECT name_cont FROM Contact WHERE Contr_nom1 = ? AND tip_cont = 'E-MAIL' ORDER BY rowid LIMIT 1"),
                   {agentId})
      .toString();
}

// Inserts without looking for an equal row: addTaskContacts tests names itself, and a rebuild
// starts from an emptied list. The mail flag starts at 1, and toggleContactMail switches it.
void addTaskContact(const db::Database& db, qint64 taskId, qint64 agentId, const QString& name, const QString& type,
                    const QString& mail) {
  db.insert(QStringLiteral("TASKS_CONTACT_LIST"), {{QStringLiteral("TASK_ID"), taskId},
                                                  {QStringLiteral("AGENT_ID"), agentId},
                                                  {QStringLiteral("AGENT_NAME"), name},
                                                  {QStringLiteral("AGENT_TYPE"), type},
                                                  {QStringLiteral("AGENT_MAIL"), mail},
                                                  {QStringLiteral("AGENT_CHECK_POST"), 1}});
}

// Gives the current user a row with the mail flag on; the mail address is taken from USERS.LOG and
// stays empty when there is none. It does not look for an existing row of his, so
// rebuildTaskContacts clears the list first.
void addTaskOwnerAccess(const Session& s, qint64 taskId) {
  const db::Database& db = s.database();
  const QString mail = db.scalar(QStringLiteral("SELECT LOG FROM USERS WHERE \"Код\" = ?"), {s.userId}).toString();
  db.insert(QStringLiteral("TASKS_ACCESS"), {{QStringLiteral("TASK_ID"), taskId},
                                            {QStringLiteral("USER_ID"), s.userId},
                                            {QStringLiteral("USER_NAME"), s.userName},
                                            {QStringLiteral("USER_MAIL"), mail},
                                            {QStringLiteral("CHECK_POST"), 1}});
}

// Both lists are emptied and written anew, so contacts and users added by hand are lost. Each
// known kind names its people in its own table; a tender or an empty kind matches no branch and
// leaves the contact list empty. `id` is the owner's key in the table of its kind, and `dopId` the
// key of the object named by `dopType`.
void rebuildTaskContacts(const Session& s, const QString& kind, const QString&, const QString& dopType, qint64 id,
                         qint64 dopId, qint64 taskId) {
  const db::Database& db = s.database();
  // Covers both deletes and the inserts after them, so a failure halfway is not committed as a
  // task with emptied lists.
  db::Transaction t(db);
  db.exec(QStringLiteral("DELETE FROM TASKS_CONTACT_LIST WHERE TASK_ID = ?"), {taskId});
  if (kind == kTaskOfContract) {
    addContractContacts(db, taskId, id);
  } else if (kind == tU("Доп соглашение")) {
    // A supplementary agreement has no contacts of its own here: its DOG_ID leads to the contract,
    // whose people are taken.
    addContractContacts(db, taskId, keyOf(db, "SELECT DOG_ID FROM Postavshik WHERE \"Код\" = ?", id));
  } else if (kind == kTaskOfDocument) {
    addIspoln(db, taskId, keyOf(db, "SELECT ISP_ID FROM DOC WHERE KOD = ?", id), tU("Исполнитель"));
  } else if (kind == kTaskOfLetter) {
    addIspoln(db, taskId, keyOf(db, "SELECT ISPOLN_ID FROM Letters WHERE KOD = ?", id), tU("Исполнитель"));
  } else if (kind == kTaskOfUserDocument) {
    // A user document takes over the parties of its contract, without the initiator and executor,
    // and stays without contacts when it belongs to no contract.
    const qint64 contract = keyOf(db, "SELECT DOG_ID FROM DOC_USER WHERE KOD = ?", id);
    if (contract > 0) addParties(db, taskId, contract);
  } else if (kind == kTaskOfCounterparty) {
    // Added even when the counterparty is gone: key and name as found.
    const QVariant name = db.scalar(QStringLiteral("SELECT name_agent FROM ContrAgent WHERE \"Код\" = ?"), {id});
    addTaskContact(db, taskId, name.isValid() ? id : 0, name.toString(), tU("Контрагент"), counterpartyMail(db, id));
  } else if (kind == kTaskOfRequest) {
    addIspoln(db, taskId, keyOf(db, "SELECT ISPOLN_ID FROM REQUESTS WHERE ID = ?", id), tU("Исполнитель"));
    // The request's agents come after its executor, with name and role as written in the request;
    // their mail is looked up now.
    QSqlQuery q = db.exec(QStringLiteral("SELECT AGENT_ID, AGENT_NAME, ROL FROM AGENTS_REQUESTS WHERE ID_REQUEST = ? ORDER BY rowid"), {id});
    while (q.next())
      addTaskContact(db, taskId, q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                     counterpartyMail(db, q.value(0).toLongLong()));
  } else if (kind == tU("Судебное дело")) {
    QSqlQuery q = db.exec(QStringLiteral("SELECT ISTEC_ID, OTVET_ID FROM sud_del WHERE KOD = ?"), {id});
    if (q.next()) {
      addAgent(db, taskId, q.value(0).toLongLong(), tU("Истец"));
      addAgent(db, taskId, q.value(1).toLongLong(), tU("Ответчик"));
    }
  } else if (kind == tU("Претензия")) {
    addIspoln(db, taskId, keyOf(db, "SELECT ISPOLN_ID FROM pretenz WHERE \"Код\" = ?", id), tU("Исполнитель"));
  } else if (kind == tU("Этап")) {
    QSqlQuery q = db.exec(QStringLiteral("SELECT AGENT_ID, ISPOL_PODRAD_ID FROM Plateg WHERE \"Код\" = ?"), {id});
    if (q.next()) {
      addAgent(db, taskId, q.value(0).toLongLong(), tU("Исполнитель"));
      addAgent(db, taskId, q.value(1).toLongLong(), tU("Исполнитель (подрядчик)"));
    }
  }
  // The current user goes in right after the delete, so the list does not end up empty. That
  // matters because taskVisibility shows a task without access rows to users who are not limited
  // to their own tasks.
  db.exec(QStringLiteral("DELETE FROM TASKS_ACCESS WHERE TASK_ID = ?"), {taskId});
  addTaskOwnerAccess(s, taskId);
  QString userName;
  // Both side tables hold the approver or payment user as a name, not a key, hence the lookup by
  // NAME_US below. Another `dopType` leaves the name empty and adds nobody.
  if (dopType == tU("Согласование"))
    userName = db.scalar(QStringLiteral("SELECT dop1 FROM Soglas_tab WHERE \"Код\" = ?"), {dopId}).toString();
  else if (dopType == tU("Платеж"))
    userName = db.scalar(QStringLiteral("SELECT user_name FROM Grafic_Plat WHERE \"Код\" = ?"), {dopId}).toString();
  if (!userName.isEmpty()) {
    // Only a user that exists gets an access row.
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", NAME_US, LOG FROM USERS WHERE NAME_US = ? LIMIT 1"), {userName});
    // The second user starts with the mail flag at 0, unlike the current user's 1;
    // toggleAccessMail can turn it on.
    if (q.next())
      db.insert(QStringLiteral("TASKS_ACCESS"), {{QStringLiteral("TASK_ID"), taskId},
                                                {QStringLiteral("USER_ID"), q.value(0)},
                                                {QStringLiteral("USER_NAME"), q.value(1)},
                                                {QStringLiteral("USER_MAIL"), q.value(2)},
                                                {QStringLiteral("CHECK_POST"), 0}});
  }
  t.commit();
}

CreatedTask insertTask(const Session& s, const NewTask& task, int chosen, int proposed) {
  // Rights are tested on the kind to be written and before the transaction opens, so a refusal
  // leaves no number used up.
  requireTaskKind(s, task.owner.kind);
  const db::Database& db = s.database();
  db::Transaction t(db);
  CreatedTask out;
  out.number = chosen;
  // A key without a kind also counts as owned, and is then numbered by ID_DOC_TASK over all kinds.
  // Only with neither does the REG counter apply.
  const bool owned = task.owner.id != 0 || !task.owner.kind.isEmpty();
  if (owned) {
    const int next = nextTaskNumber(db, task.owner.kind, task.owner.number, task.owner.id);
    // The number is read again inside the transaction. With 7 proposed and accepted, a next number
    // of 8 means 7 was taken while the dialog was open, so 8 is written. A number the user typed
    // himself, say 3, is kept even if it is in use.
    if (chosen == proposed && next > proposed) out.number = next;
  } else {
    const int next = nextOwnerlessTaskNumber(db);
    if (chosen == proposed && next > proposed) out.number = next;
    // The UPDATE below needs a row to work on, so an empty REG gets one first.
    if (!db.hasRows(QStringLiteral("SELECT 1 FROM REG"))) db.insert(QStringLiteral("REG"), {});
    // The WHERE lets the counter only rise: with REG3 at 12, a typed 5 leaves 12, while a typed 20
    // sets 20 and the next offer is 21.
    db.exec(QStringLiteral("UPDATE REG SET REG3 = ? WHERE COALESCE(CAST(REG3 AS INTEGER), 0) < ?"), {out.number, out.number});
  }
  QString comment = task.comment;
  // With `describe` set, the text built from the owner replaces any comment passed in.
  if (task.describe) comment = describeObject(db, task.owner.kind, task.owner.id);
  // The returned key is what the contact and access rows will refer to, so this insert must come
  // before rebuildTaskContacts. IS_EXIST 0 is the open state that countOpenTasks and the list
  // filter look for.
  out.key = db.insert(QStringLiteral("TASKS"), {{QStringLiteral("NOMER_TASK"), QString::number(out.number)},
                                               {QStringLiteral("USE_TASK"), task.owner.kind},
                                               {QStringLiteral("NOMERDOC_TASK"), task.owner.number},
                                               {QStringLiteral("ID_DOC_TASK"), task.owner.id},
                                               {QStringLiteral("DATE_TASK"), dbDate(task.date)},
                                               {QStringLiteral("TYPE_TASK"), task.type},
                                               {QStringLiteral("COMMENT_TASK"), comment},
                                               {QStringLiteral("DOP_TYPE"), task.dopType},
                                               {QStringLiteral("DOP_ID"), task.dopId},
                                               {QStringLiteral("papka"), tU("Все")},
                                               {QStringLiteral("IS_EXIST"), 0},
                                               {QStringLiteral("CREATOR"), s.userName},
                                               {QStringLiteral("CREATOR_ID"), s.userId},
                                               {QStringLiteral("NOTSEND"), 0},
                                               {QStringLiteral("SEND_TODATE"), 0},
                                               {QStringLiteral("USER_TASK"), task.user}});
  // Runs inside the open transaction, so the task and its two lists are committed together and
  // nobody reads the task without its access list.
  rebuildTaskContacts(s, task.owner.kind, task.owner.number, task.dopType, task.owner.id, task.dopId, out.key);
  t.commit();
  return out;
}

bool taskOfferWanted(const Session& s, const TaskOffer& o) {
  const db::Database& db = s.database();
  // The user's own setting is read first and ends the matter when it is off, NULL or the user row
  // is missing; the search for bound tasks is then spared.
  if (!db.scalar(QStringLiteral("SELECT COALESCE(IS_CREATE_TAST, 0) FROM USERS WHERE \"Код\" = ?"), {s.userId}).toBool()) return false;
  // The object's own kind goes before the owner's: a payment of a contract is still offered a task
  // when the contract has others, as long as none is bound to that payment.
  if (!o.objectKind.isEmpty())
    return !db.hasRows(QStringLiteral("SELECT 1 FROM TASKS WHERE DOP_TYPE = ? AND DOP_ID = ?"), {o.objectKind, o.objectId});
  return !db.hasRows(QStringLiteral("SELECT 1 FROM TASKS WHERE USE_TASK = ? AND ID_DOC_TASK = ?"), {o.ownerKind, o.ownerId});
}

// `describe` keeps its default false, so insertTask writes the offer's comment unchanged.
NewTask taskOfOffer(const TaskOffer& o) {
  NewTask t;
  t.owner = {o.ownerKind, o.ownerNumber, o.ownerId};
  t.dopType = o.objectKind;
  t.dopId = o.objectId;
  t.date = o.date;
  t.type = o.taskType;
  t.comment = o.comment;
  t.user = o.user;
  return t;
}

// ---------------------------------------------------------------- visibility

db::SqlPiece taskVisibility(const Session& s, const QString& a) {
  // An empty piece means no narrowing. The order of these tests matters: an administrator is never
  // narrowed, and for a user limited to his own tasks an access row opens nothing more.
  if (s.isAdmin()) return {};
  if (s.ownTasksOnly) return {QStringLiteral("%1.USER_TASK = ?").arg(a), {s.userName}};
  // The outer brackets keep the ORs together when the piece is joined to other conditions by AND.
  // Access rows are matched by the user's key but the responsible user by name, so the binds must
  // stay in this order: key, then name.
  return {QStringLiteral("(EXISTS (SELECT 1 FROM TASKS_ACCESS x WHERE x.TASK_ID = %1.KOD AND x.USER_ID = ?) OR "
                         "NOT EXISTS (SELECT 1 FROM TASKS_ACCESS x WHERE x.TASK_ID = %1.KOD) OR %1.USER_TASK = ?)")
              .arg(a),
          {s.userId, s.userName}};
}

int countOpenTasks(const Session& s) {
  // COALESCE counts a NULL IS_EXIST as open, the same test as in listConditions.
  const db::SqlPiece w = db::allOf({{QStringLiteral("t.KOD <> 0 AND COALESCE(t.IS_EXIST, 0) = 0"), {}}, taskVisibility(s, QStringLiteral("t"))});
  return s.database().scalar(QStringLiteral("SELECT COUNT(*) FROM TASKS t WHERE ") + w.sql, w.binds).toInt();
}

// Follows the list rule, so for a letter the owner's number must be filled and for other kinds its
// key. An empty kind counts the visible tasks of every owner.
int countOwnerTasks(const Session& s, const TaskOwner& owner) {
  const db::SqlPiece w = db::allOf({{QStringLiteral("t.KOD <> 0"), {}}, ownerCondition(owner, QStringLiteral("t"), true),
                                    taskVisibility(s, QStringLiteral("t"))});
  return s.database().scalar(QStringLiteral("SELECT COUNT(*) FROM TASKS t WHERE ") + w.sql, w.binds).toInt();
}

namespace {

// Each condition brings its own binds, so parts can be added or left out without counting
// placeholders elsewhere.
db::SqlPiece listConditions(const Session& s, const TaskFilter& f) {
  QList<db::SqlPiece> parts{{QStringLiteral("t.KOD <> 0"), {}}, ownerCondition(f.owner, QStringLiteral("t"), true)};
  if (f.openOnly) parts << db::SqlPiece{QStringLiteral("COALESCE(t.IS_EXIST, 0) = 0"), {}};
  parts << taskVisibility(s, QStringLiteral("t"));
  // In a period a task stays when it has no due date, falls due within it, or has a reminder
  // within it. date() drops the time, so a due date stored with 15:00 on the last day still
  // counts; as plain text it would sort after that day and drop out. The two BETWEENs take the
  // same pair of dates, hence four binds.
  if (f.from.isValid() && f.to.isValid())
    parts << db::SqlPiece{QStringLiteral("(t.DATE_TASK IS NULL OR t.DATE_TASK = '' OR date(t.DATE_TASK) BETWEEN ? AND ? OR "
                                         "EXISTS (SELECT 1 FROM TASKS_NAP n WHERE n.TASK_ID = t.KOD AND date(n.NAP_DATE) BETWEEN ? AND ?))"),
                          {toDbDate(f.from), toDbDate(f.to), toDbDate(f.from), toDbDate(f.to)}};
  return db::allOf(parts);
}

}  // namespace

// The NDOC expression stands before the WHERE but has no placeholders, so the binds of the
// conditions are the complete list. There is no ORDER BY, so the order of rows is left open.
db::SqlPiece taskListQuery(const Session& s, const TaskFilter& f) {
  const db::SqlPiece w = listConditions(s, f);
  return {QStringLiteral("SELECT t.*, ") + ownerTextSql(QStringLiteral("t")) + QStringLiteral(" AS NDOC FROM TASKS t WHERE ") + w.sql,
          w.binds};
}

TaskFilter currentTasks(const TaskOwner& owner, const QDate& today) { return {owner, true, today, today}; }

QSet<QDate> calendarMarks(const Session& s, const TaskOwner& owner, const QDate& first, const QDate& last) {
  // A task of the page is one whose due day or reminder day falls on it, so a day is marked when a
  // task the user sees falls due or has a reminder on it. One query over the page's days, each an
  // index range read that stops at its first such task (dates are stored "yyyy-MM-dd", with a
  // time or without).
  if (!first.isValid() || !last.isValid() || last < first) return {};
  // Unlike the current list this has no test for open tasks, so finished ones mark their day too.
  // A task without a due date marks only its reminder days.
  const db::SqlPiece w = db::allOf({{QStringLiteral("t.KOD <> 0"), {}}, ownerCondition(owner, QStringLiteral("t"), true),
                                    taskVisibility(s, QStringLiteral("t"))});
  // The recursive part yields one row a day, from `first` up to and including `last`. The
  // half-open range from d to the next day catches both "yyyy-MM-dd" and the same day with a time.
  // The condition text stands in the statement twice, so its binds are appended twice, after the
  // two dates and in this order.
  QSqlQuery q = s.database().exec(
      QStringLiteral("WITH RECURSIVE days(d) AS (SELECT ? UNION ALL SELECT date(d, '+1 day') FROM days WHERE d < ?) "
                     "SELECT d FROM days WHERE "
                     "EXISTS (SELECT 1 FROM TASKS t WHERE t.DATE_TASK >= d AND t.DATE_TASK < date(d, '+1 day') AND ") +
          w.sql +
          QStringLiteral(") OR EXISTS (SELECT 1 FROM TASKS_NAP n JOIN TASKS t ON t.KOD = n.TASK_ID "
                         "WHERE n.NAP_DATE >= d AND n.NAP_DATE < date(d, '+1 day') AND ") +
          w.sql + QLatin1Char(')'),
      QVariantList{toDbDate(first), toDbDate(last)} + w.binds + w.binds);
  QSet<QDate> out;
  while (q.next()) out.insert(QDate::fromString(q.value(0).toString(), Qt::ISODate));
  return out;
}

TaskColour taskColour(const QDate& due, int dayTask, bool done, const QDateTime& now) {
  // A finished task and one without a due date have no colour, whatever the clock says.
  if (done || !due.isValid()) return TaskColour::None;
  // Compares days, so the due day itself is not overdue yet. This test goes first, because the
  // start of the warning period also lies in the past by then.
  if (now.date() > due) return TaskColour::Overdue;
  // The warning starts at midnight `dayTask` days before the due day. Due on the 10th with 3 days
  // gives Expiring from just after 00:00 on the 7th to the end of the 10th, and Overdue from the
  // 11th.
  if (dayTask > 0 && QDateTime(due.addDays(-dayTask), QTime(0, 0)) < now) return TaskColour::Expiring;
  return TaskColour::None;
}

// ---------------------------------------------------------------- rights

QString taskEditRefusal(const Session& s, const QString& kind) {
  // Administrators pass before roles and bans are looked at.
  if (s.isAdmin()) return {};
  if (s.role.trimmed().isEmpty() || s.role == kRoleApprover) return kNoRightMessage;
  // IS_TASK bars tasks of every kind; the tests after it only add bans for contracts, letters and
  // documents. Other kinds, and a task without owner, depend on IS_TASK alone.
  if (s.rights.banned(QStringLiteral("IS_TASK"))) return kNoRightMessage;
  if (kind == kTaskOfContract && s.rights.banned(QStringLiteral("IS_DOG_TASK"))) return kNoRightMessage;
  if (kind == kTaskOfLetter && s.rights.banned(QStringLiteral("IS_LET_TASK"))) return kNoRightMessage;
  if (kind == kTaskOfDocument && s.rights.banned(QStringLiteral("IS_DOC_TASK"))) return kNoRightMessage;
  return {};
}

// The kind is read from the stored row, not taken from the caller, so a card opened earlier cannot
// be judged by an outdated kind.
void requireTaskEdit(const Session& s, qint64 taskId) { requireTaskKind(s, taskKind(s.database(), taskId)); }

// ---------------------------------------------------------------- side lists

int addTaskContacts(const Session& s, qint64 taskId, const QList<TaskContact>& contacts) {
  requireTaskEdit(s, taskId);
  const db::Database& db = s.database();
  db::Transaction t(db);
  int added = 0;
  for (const TaskContact& c : contacts) {
    // The test sees rows added earlier in this loop, so a name that comes twice in `contacts` is
    // added once. Only the name counts: two agents with the same name but different keys give one
    // row.
    if (db.hasRows(QStringLiteral("SELECT 1 FROM TASKS_CONTACT_LIST WHERE TASK_ID = ? AND AGENT_NAME = ?"), {taskId, c.name}))
      continue;
    addTaskContact(db, taskId, c.agentId, c.name, c.type, c.mail);
    ++added;
  }
  t.commit();
  return added;
}

void removeTaskContact(const Session& s, qint64 taskId, qint64 rowId) {
  requireTaskEdit(s, taskId);
  // A row that is already gone, or belongs to another task, matches nothing and raises no error;
  // the wanted state is reached anyway.
  s.database().exec(QStringLiteral("DELETE FROM TASKS_CONTACT_LIST WHERE ID = ? AND TASK_ID = ?"), {rowId, taskId});
}

void toggleContactMail(const Session& s, qint64 taskId, qint64 rowId) {
  requireTaskEdit(s, taskId);
  // An UPDATE that matches no row would pass in silence, so the row is asked for first and the
  // user learns that it has gone.
  requireRow(s.database(), "TASKS_CONTACT_LIST", taskId, rowId);
  // Flips the flag within SQL, from the stored value and not from what the card shows: 1 becomes
  // 0, and 0 or NULL becomes 1.
  s.database().exec(QStringLiteral("UPDATE TASKS_CONTACT_LIST SET AGENT_CHECK_POST = 1 - COALESCE(AGENT_CHECK_POST, 0) "
                                   "WHERE ID = ? AND TASK_ID = ?"),
                    {rowId, taskId});
}

void addTaskAccess(const Session& s, qint64 taskId, qint64 userId) {
  requireTaskEdit(s, taskId);
  const db::Database& db = s.database();
  db::Transaction t(db);
  QSqlQuery q = db.exec(QStringLiteral("SELECT NAME_US, LOG FROM USERS WHERE \"Код\" = ?"), {userId});
  if (!q.next()) throw db::DbError(tU("Пользователь не найден."));
  const QString name = q.value(0).toString();
  // Duplicates go by name, as with contacts, so a second user with the same NAME_US is refused
  // although his key differs.
  if (db.hasRows(QStringLiteral("SELECT 1 FROM TASKS_ACCESS WHERE TASK_ID = ? AND USER_NAME = ?"), {taskId, name}))
    throw Refusal(kTaskAccessDuplicate);
  db.insert(QStringLiteral("TASKS_ACCESS"), {{QStringLiteral("TASK_ID"), taskId},
                                            {QStringLiteral("USER_ID"), userId},
                                            {QStringLiteral("USER_NAME"), name},
                                            {QStringLiteral("USER_MAIL"), q.value(1)},
                                            {QStringLiteral("CHECK_POST"), 1}});
  t.commit();
}

void removeTaskAccess(const Session& s, qint64 taskId, qint64 rowId) {
  requireTaskEdit(s, taskId);
  const db::Database& db = s.database();
  db::Transaction t(db);
  // The last row is kept because a task without access rows is open to users not limited to their
  // own tasks, so removing it would widen access instead of closing it. The count and the delete
  // share one transaction.
  if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM TASKS_ACCESS WHERE TASK_ID = ?"), {taskId}).toInt() <= 1)
    throw Refusal(kTaskAccessLast);
  db.exec(QStringLiteral("DELETE FROM TASKS_ACCESS WHERE ID = ? AND TASK_ID = ?"), {rowId, taskId});
  t.commit();
}

void toggleAccessMail(const Session& s, qint64 taskId, qint64 rowId) {
  requireTaskEdit(s, taskId);
  // Same order as in toggleContactMail: rights on the task, then the row's existence, then the
  // flip.
  requireRow(s.database(), "TASKS_ACCESS", taskId, rowId);
  s.database().exec(QStringLiteral("UPDATE TASKS_ACCESS SET CHECK_POST = 1 - COALESCE(CHECK_POST, 0) WHERE ID = ? AND TASK_ID = ?"),
                    {rowId, taskId});
}

int addReminderDates(const Session& s, qint64 taskId, const QDate& from, const QDate& to) {
  requireTaskEdit(s, taskId);
  // The days are gathered before the transaction opens. From the 3rd to the 5th gives three rows,
  // equal ends give one, and two invalid dates or an end before the start give none and return 0.
  QList<QDate> days;
  if (from.isValid() && to.isValid()) {
    for (QDate d = from; d <= to; d = d.addDays(1)) days << d;
  } else if (from.isValid() || to.isValid()) {
    days << (from.isValid() ? from : to);
  }
  const db::Database& db = s.database();
  db::Transaction t(db);
  // Days the task already has are not looked up, so adding a range again writes its rows again and
  // counts them.
  for (const QDate& d : days)
    db.insert(QStringLiteral("TASKS_NAP"), {{QStringLiteral("TASK_ID"), taskId},
                                           {QStringLiteral("NAP_DATE"), toDbDate(d)},
                                           {QStringLiteral("SEND_CHECK"), 0}});
  t.commit();
  return int(days.size());
}

void removeReminderDate(const Session& s, qint64 taskId, qint64 rowId) {
  requireTaskEdit(s, taskId);
  s.database().exec(QStringLiteral("DELETE FROM TASKS_NAP WHERE ID = ? AND TASK_ID = ?"), {rowId, taskId});
}

void clearReminderDates(const Session& s, qint64 taskId) {
  requireTaskEdit(s, taskId);
  // Works on TASKS_NAP alone; the due date stays, so the task can still mark its due day in the
  // calendar.
  s.database().exec(QStringLiteral("DELETE FROM TASKS_NAP WHERE TASK_ID = ?"), {taskId});
}

// ---------------------------------------------------------------- save

TaskEdit storedTask(const db::Database& db, qint64 taskId) {
  // The values below are read by position, so a column added or moved here shifts the indexes that
  // follow it.
  QSqlQuery q = db.exec(QStringLiteral("SELECT NOMER_TASK, NOMER_PREF, TYPE_TASK, DATE_TASK, DATE_START_TASK, DAY_TASK, USER_TASK, "
                                       "COMMENT_TASK, USE_TASK, NOMERDOC_TASK, ID_DOC_TASK, NOTSEND, SEND_TODATE, SEND_TODATES, IS_EXIST "
                                       "FROM TASKS WHERE KOD = ?"),
                        {taskId});
  if (!q.next()) throw db::DbError(tU("Задача не найдена. Возможно, её удалил другой пользователь."));
  TaskEdit e;
  e.number = q.value(0).toString();
  e.prefix = q.value(1).toString();
  e.type = q.value(2).toString();
  e.due = dateOfValue(q.value(3));
  e.start = dateOfValue(q.value(4));
  e.dayTask = q.value(5).toInt();
  e.user = q.value(6).toString();
  e.comment = q.value(7).toString();
  e.kind = q.value(8).toString();
  e.ownerNumber = q.value(9).toString();
  e.ownerId = q.value(10).toLongLong();
  // Must be set before `notSend`, which is derived from it.
  e.sendToDate = q.value(12).toBool();
  e.notSend = !e.sendToDate;  // "Не отправлять" whenever SEND_TODATE is off, whatever NOTSEND holds
  e.sendToDates = q.value(13).toBool();
  // Only the value 1 means done; NULL and other values read as not done.
  e.done = q.value(14).toInt() == 1;
  return e;
}

QStringList taskChangeLines(const TaskEdit& b, const TaskEdit& a, const QDateTime& now) {
  QStringList out;
  // Each label ends with an opening quote that this closes: 5 changed to 6 gives "Номер с '5' на
  // '6';". Equal texts add no line.
  auto line = [&](const char* label, const QString& o, const QString& n) {
    if (o != n) out << tU(label) + o + tU("' на '") + n + tU("';");
  };
  // Dates are compared as shown text and an invalid one as empty, so two missing dates are equal
  // and a removed date reads as ''.
  auto d = [](const QDate& x) { return x.isValid() ? toShownDate(x) : QString(); };
  line("Номер с '", b.number, a.number);
  line("Тип задачи с '", b.type, a.type);
  line("Дата выполнения с '", d(b.due), d(a.due));
  line("Дата постановки с '", d(b.start), d(a.start));
  line("Пользователь с '", b.user, a.user);
  line("Описание с '", b.comment, a.comment);
  line("Отношение к документу с '", b.kind, a.kind);
  line("Номер документа с '", b.ownerNumber, a.ownerNumber);
  // The done state is told in words with the time of the save, not as an old and a new value. The
  // prefix, the warning days, the mail settings and the owner's key add no lines, so a save that
  // changes just these writes no journal entry.
  if (a.done != b.done)
    out << (a.done ? tU("Задача выполнена ") : tU("Задача не выполнена ")) + now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
               QLatin1Char(';');
  return out;
}

void saveTask(const Session& s, qint64 taskId, const TaskEdit& e) {
  // Tested before the database is touched, so a missing due date leaves the stored task as it was.
  if (!e.due.isValid()) throw Refusal(kTaskNoDueDate);
  const db::Database& db = s.database();
  db::Transaction t(db);
  // Read inside the transaction, so the journal compares with the row as stored now, not as it was
  // when the card was opened. It also throws when the task has been deleted.
  const TaskEdit before = storedTask(db, taskId);
  // Both the old and the new kind need the right: otherwise a user barred from contract tasks
  // could move one to another kind, or turn another task into a contract task.
  requireTaskKind(s, before.kind);
  requireTaskKind(s, e.kind);
  const QDateTime now = s.now();
  const QStringList lines = taskChangeLines(before, e, now);
  // Stays null when the task is not done, so reopening a task clears DATE_EXIST. A task that was
  // done before keeps its stored time, and one that becomes done now gets the current time.
  QVariant doneAt;
  if (e.done)
    doneAt = before.done ? db.scalar(QStringLiteral("SELECT DATE_EXIST FROM TASKS WHERE KOD = ?"), {taskId}) : QVariant(toDbDateTime(now));
  // A task already marked done but stored without a time gets the time of this save.
  if (e.done && before.done && (doneAt.isNull() || doneAt.toString().isEmpty())) doneAt = toDbDateTime(now);
  // The binds follow the order of the columns, with the key last. The prefix is cut to ten
  // characters. The owner fields are written but the contact and access lists are left alone;
  // after a change of owner they are remade by rebuildTaskContacts.
  db.exec(QStringLiteral("UPDATE TASKS SET NOMER_TASK = ?, NOMER_PREF = ?, TYPE_TASK = ?, DATE_TASK = ?, DATE_START_TASK = ?, "
                         "DAY_TASK = ?, USER_TASK = ?, ID_USER_TASK = ?, COMMENT_TASK = ?, USE_TASK = ?, NOMERDOC_TASK = ?, "
                         "ID_DOC_TASK = ?, NOTSEND = ?, SEND_TODATE = ?, SEND_TODATES = ?, IS_EXIST = ?, DATE_EXIST = ? WHERE KOD = ?"),
          {e.number, e.prefix.left(10), e.type, dbDate(e.due), dbDate(e.start), e.dayTask, e.user, s.userId, e.comment, e.kind,
           e.ownerNumber, e.ownerId, int(e.notSend), int(e.sendToDate), int(e.sendToDates), e.done ? 1 : 0, doneAt, taskId});
  // Written before the commit, so the change and its journal entry belong to the same transaction.
  // The heading uses the new number; an old one appears in the lines when it changed.
  if (!lines.isEmpty()) {
    const QString head = tU("Для задачи № '") + e.number + tU("' изменены следующие параметры : ");
    AddJournalEntry(s, tU("Изменение задачи"), head + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  }
  t.commit();
}

// ---------------------------------------------------------------- deletion

namespace {

// Checks no rights and opens no transaction: both are up to the caller. The side rows go before
// the task itself, and the returned keys are those of files whose rows are deleted here while
// their bodies still exist.
QList<qint64> deleteTaskRows(const Session& s, qint64 taskId) {
  const db::Database& db = s.database();
  for (const char* table : {"TASKS_ACCESS", "TASKS_CONTACT_LIST", "TASKS_NAP"})
    db.exec(QStringLiteral("DELETE FROM %1 WHERE TASK_ID = ?").arg(QLatin1String(table)), {taskId});
  const QList<qint64> files = files::deleteObjectFileRows(s, kTaskFileKind, QString::number(taskId));
  db.exec(QStringLiteral("DELETE FROM TASKS WHERE KOD = ?"), {taskId});
  return files;
}

}  // namespace

void removeBodiesAfterCommit(const Session& s, const QList<qint64>& files) {
  if (files.isEmpty()) return;
  // The callback runs later and keeps only a pointer, so the session must outlive the open
  // transaction; the keys are copied into it. Deleting the bodies at once would lose them if the
  // transaction were rolled back.
  const Session* session = &s;
  s.database().afterTransaction([session, files] { files::removeObjectFileBodies(*session, files); }, {});
}

void deleteTask(const Session& s, qint64 taskId) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireTaskEdit(s, taskId);
  // Read before the rows go, because the journal entry needs the number afterwards.
  const QString number = db.scalar(QStringLiteral("SELECT NOMER_TASK FROM TASKS WHERE KOD = ?"), {taskId}).toString();
  const QList<qint64> files = deleteTaskRows(s, taskId);
  AddJournalEntry(s, tU("Удаление задачи"), tU("Удалена задача № '") + number + QLatin1Char('\''));
  // Has to be registered while the transaction is still open, hence before commit().
  removeBodiesAfterCommit(s, files);
  t.commit();
}

QList<qint64> deleteTasksOf(const Session& s, const TaskOwner& owner) {
  const db::Database& db = s.database();
  const db::SqlPiece w = ownerCondition(owner, QStringLiteral("t"), true);
  // An owner without a kind gives no condition, and without this return the delete would not be
  // limited to one owner.
  if (w.isEmpty()) return {};
  // The keys are read to the end before the first delete, so the query does not run over a table
  // that is being changed.
  QList<qint64> keys;
  QSqlQuery q = db.exec(QStringLiteral("SELECT t.KOD FROM TASKS t WHERE ") + w.sql, w.binds);
  while (q.next()) keys << q.value(0).toLongLong();
  QList<qint64> files;
  // No rights are tested and no journal entry is written in this loop. The file keys of the tasks
  // are joined into one list, which the caller can pass to removeBodiesAfterCommit.
  for (qint64 k : keys) files += deleteTaskRows(s, k);
  return files;
}

}  // namespace kv::workflow
