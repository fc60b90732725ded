/*
 * Keeps the approvals of a contract, the lists they are grouped in and the reusable approver
 * groups, with a journal entry for most changes. Loaders fill plain rows by column position, and
 * the writing functions check rights, open a transaction, load the old row, change it, write the
 * journal and commit. An approval is inserted almost empty by insertNewApproval and then either
 * filled by saveApproval or taken back by discardNewApproval. Changes that affect the contract's
 * approval state call recomputeState before the commit. Groups are templates: addGroupApprovals
 * copies their members into approvals, which afterwards have no tie to the group.
 */
#include "contract/approvals.h"

#include <QSqlQuery>

#include "contract/contractjournal.h"
#include "contract/derivedcolumns.h"
#include "core/contracts/cardtabs.h"
#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/db/queryhelpers.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/dates.h"

namespace kv::contract {

namespace {

QString sogUtf8(const char* s) { return QString::fromUtf8(s); }

// An invalid date is shown as an empty text, so two missing dates compare as equal in the journal
// comparison of saveApproval.
QString sogShown(const QDate& d) { return d.isValid() ? toShownDate(d) : QString(); }
// An invalid date becomes a typed null, which is bound as SQL NULL and not as an empty text.
QVariant sogStored(const QDate& d) { return d.isValid() ? QVariant(toDbDate(d)) : QVariant(QMetaType(QMetaType::QString)); }
// Keys of 0 or less mean "none" in the forms and are stored as NULL. Reading goes the other way:
// toLongLong turns the NULL back into 0.
QVariant keyOrNull(qint64 key) { return key > 0 ? QVariant(key) : QVariant(QMetaType(QMetaType::LongLong)); }

// The column order is a contract with approvalFrom, which reads positions 0 to 25; a new column
// belongs at the end. There is no WHERE, so callers append their own. For the user and the creator
// the present name from USERS is preferred, and the name kept in the row serves when that user is
// gone.
const QString kApprovalSelect = QStringLiteral(
    "SELECT s.\"Код\", s.DOG_ID, s.N_PP, s.data_soglas, s.TIME_SOGLAS, s.name_sog, s.ID_ISPOL, i.dop1, i.DOLJN,"
    " s.sost_soglas, s.LIST_ID, l.NAME_TEXT, s.DOP_SOG_ID, p.Name_Post, s.Coment, s.DATE_PEREDACHI, s.DATE_SROK_SOG,"
    " s.TIME_PEREDACHI, s.DATE_VOZRAT, s.Fact_sog, s.Dop5, s.Dop6, COALESCE(u.NAME_US, s.dop1), s.USER_ID,"
    " COALESCE(c.NAME_US, s.CREATE_USER), s.CREATE_USER_ID"
    " FROM Soglas_tab s LEFT JOIN ispoln i ON i.\"Код\" = s.ID_ISPOL LEFT JOIN LIST_SOG l ON l.ID = s.LIST_ID"
    " LEFT JOIN Postavshik p ON p.\"Код\" = s.DOP_SOG_ID LEFT JOIN USERS u ON u.\"Код\" = s.USER_ID"
    " LEFT JOIN USERS c ON c.\"Код\" = s.CREATE_USER_ID");

// Reads by position from kApprovalSelect. Missing keys come out as 0 and missing texts as empty,
// which the rest of the code takes as "none".
ApprovalRow approvalFrom(const QSqlQuery& q) {
  ApprovalRow r;
  r.key = q.value(0).toLongLong();
  r.contractId = q.value(1).toLongLong();
  r.order = q.value(2).toInt();
  r.due = dateOfValue(q.value(3));
  r.factTime = q.value(4).toString();
  r.approver = q.value(5).toString();
  r.approverId = q.value(6).toLongLong();
  r.department = q.value(7).toString();
  r.post = q.value(8).toString();
  r.state = q.value(9).toString();
  r.listId = q.value(10).toLongLong();
  r.listName = q.value(11).toString();
  r.agreementId = q.value(12).toLongLong();
  r.agreementName = q.value(13).toString();
  r.comment = q.value(14).toString();
  r.handedOver = dateOfValue(q.value(15));
  r.term = dateOfValue(q.value(16));
  r.plannedTime = q.value(17).toString();
  r.returned = dateOfValue(q.value(18));
  r.approvedOn = dateOfValue(q.value(19));
  r.stageText = q.value(20).toString();
  r.stageKey = q.value(21).toString();
  r.userName = q.value(22).toString();
  r.userId = q.value(23).toLongLong();
  r.creator = q.value(24).toString();
  r.creatorId = q.value(25).toLongLong();
  return r;
}

// No user gives an empty name, but a key that is no longer in USERS is refused. Callers use it
// before or while building the row to write, so the refusal comes before the statement runs.
QString userNameOf(const db::Database& db, qint64 userId) {
  if (userId <= 0) return {};
  const QVariant v = db.scalar(QStringLiteral("SELECT NAME_US FROM USERS WHERE \"Код\" = ?"), {userId});
  if (!v.isValid()) throw Refusal(sogUtf8("Пользователь не найден: возможно, его удалили."));
  return v.toString();
}

// The approval of this contract, or nothing.
std::optional<ApprovalRow> contractApproval(const db::Database& db, qint64 contractId, qint64 key) {
  std::optional<ApprovalRow> row = loadApproval(db, key);
  // An approval of another contract is treated like one that does not exist, so a mixed-up key
  // cannot change or delete a row outside the contract the caller works in.
  if (row && row->contractId != contractId) return std::nullopt;
  return row;
}

// Files rows of the approval, deleted with their journal entries; the keys for the file store.
QList<qint64> deleteApprovalFileRows(const Session& session, qint64 contractId, qint64 key, const QString& number) {
  const db::Database& db = session.database();
  QList<qint64> keys;
  QStringList names;
  // is_sog is compared with the approval key written as text, hence QString::number. The names are
  // collected here because the journal entries are written after the rows are gone.
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", file FROM Files WHERE is_sog = ? AND DOG_ID = ?"),
                        {QString::number(key), contractId});
  while (q.next()) {
    keys << q.value(0).toLongLong();
    names << q.value(1).toString();
  }
  db.check(q);
  // Closes the SELECT before the DELETE with the same condition runs on this connection.
  q.finish();
  db.exec(QStringLiteral("DELETE FROM Files WHERE is_sog = ? AND DOG_ID = ?"), {QString::number(key), contractId});
  // One entry for each file. They are written within the caller's transaction, so they disappear
  // together with the deletion if it is not committed.
  for (const QString& name : names)
    journalContract(session, contractId, sogUtf8("Удаление файла"),
                    sogUtf8("Удален файл ' ") + name + QLatin1Char('\'') + kForContractNo + number + QLatin1Char('.'));
  // The bodies are still in the store at this point; the caller removes them with these keys after
  // its commit.
  return keys;
}

// A member's approver and its group's name.
std::optional<std::pair<QString, QString>> memberNames(const db::Database& db, qint64 memberId) {
  // The LEFT JOIN keeps a member whose group row is missing; its group name is then empty. Only a
  // missing member gives nullopt.
  QSqlQuery q = db.exec(QStringLiteral("SELECT m.NAMESOG, g.NAMEGROUP FROM SOG_GROUP_LIST m LEFT JOIN SOG_GROUP g"
                                       " ON g.ID = m.IDGROUP WHERE m.ID = ?"),
                        {memberId});
  if (!q.next()) {
    db.check(q);
    return std::nullopt;
  }
  return std::pair{q.value(0).toString(), q.value(1).toString()};
}

// Has to be called after the approval rows were changed and before the commit, so that the state
// on the contract is derived from the new rows and saved along with them.
void recomputeState(const Session& session, qint64 contractId) {
  writeApprovalState(session.database(), contractId, session.now().date());
}

// A listId of 0 or less means no list and passes. Otherwise the list has to exist and either
// belong to this contract or be the shared one; a list of another contract gets the same message
// as a deleted one.
void requireListOfContract(const db::Database& db, qint64 contractId, qint64 listId) {
  if (listId <= 0) return;
  const std::optional<ApprovalList> l = loadApprovalList(db, listId);
  if (!l || (l->contractId != contractId && !l->shared()))
    throw Refusal(sogUtf8("Лист согласования не найден: возможно, его удалил другой пользователь."));
}

// An approval joins a list of its contract; the shared list "Все" stands for no list.
qint64 ownListOrNone(const db::Database& db, qint64 contractId, qint64 listId) {
  // Has to come first: it throws for a missing list, which is what allows the loaded value below
  // to be used without a test.
  requireListOfContract(db, contractId, listId);
  if (listId <= 0) return 0;
  // Choosing the shared list therefore ends up as 0, which keyOrNull stores as NULL, the same as
  // choosing no list.
  return loadApprovalList(db, listId)->shared() ? 0 : listId;
}

}  // namespace

// The empty first entry lets the user leave an approval without a state, as it is right after
// insertNewApproval.
QStringList approvalStates() { return {QString(), kApprovedState, kApprovalRejected, kApprovalInProgress}; }

// Users without a name are left out, since the choice would show them as blank lines.
QList<UserChoice> userChoices(const db::Database& db) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", NAME_US FROM USERS WHERE NAME_US IS NOT NULL AND NAME_US <> ''"
                                       " ORDER BY \"Код\""));
  QList<UserChoice> out;
  while (q.next()) out << UserChoice{q.value(0).toLongLong(), q.value(1).toString()};
  db.check(q);
  return out;
}

// ---------------------------------------------------------------- approvals

QList<ApprovalRow> loadApprovals(const db::Database& db, qint64 contractId, qint64 listId) {
  QString sql = kApprovalSelect + QStringLiteral(" WHERE s.DOG_ID = ?");
  QVariantList binds{contractId};
  // A listId of 0 gives the approvals of the whole contract, with or without a list. SQL and binds
  // grow together here, so that the placeholders and values stay in step.
  if (listId > 0) {
    sql += QStringLiteral(" AND s.LIST_ID = ?");
    binds << listId;
  }
  // Sorted by key, that is by the order of adding; the order number N_PP does not influence the
  // sequence.
  QSqlQuery q = db.exec(sql + QStringLiteral(" ORDER BY s.\"Код\""), binds);
  QList<ApprovalRow> out;
  while (q.next()) out << approvalFrom(q);
  db.check(q);
  return out;
}

// Does not look at which contract the approval belongs to. Code that changes a row goes through
// contractApproval instead.
std::optional<ApprovalRow> loadApproval(const db::Database& db, qint64 key) {
  QSqlQuery q = db.exec(kApprovalSelect + QStringLiteral(" WHERE s.\"Код\" = ?"), {key});
  if (!q.next()) {
    db.check(q);
    return std::nullopt;
  }
  return approvalFrom(q);
}

// Admins may change any approval, and so may everyone when no user is named in it. Otherwise it
// takes the assigned user or the creator: with userId 7 and creatorId 3, users 7 and 3 pass and
// user 5 does not.
bool mayChangeApproval(const Session& session, const ApprovalRow& row) {
  if (session.isAdmin()) return true;
  // Both parts are needed: a row can carry a user's name without a key, and such a row does count
  // as assigned.
  if (row.userId == 0 && row.userName.trimmed().isEmpty()) return true;
  const qint64 me = session.userId;
  // The test for a positive key keeps a session without a user key from matching rows whose userId
  // or creatorId is 0.
  return me > 0 && (row.userId == me || row.creatorId == me);
}

// Makes the row the card then works on, so that files can be attached to its key before the first
// save. Approver, dates and state stay unset, and no journal entry is written; saveApproval with
// isNew does that.
qint64 insertNewApproval(const Session& session, const contracts::ContractContext& contract, qint64 listId) {
  requireRight(session, kApprovalsBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QString number = contractNumberNow(db, contract.id);
  const qint64 key = db.insert(QStringLiteral("Soglas_tab"),
                               {{QStringLiteral("Doc_kod_s"), number},
                                {QStringLiteral("LIST_ID"), keyOrNull(ownListOrNone(db, contract.id, listId))},
                                {QStringLiteral("CREATE_USER"), session.userName},
                                {QStringLiteral("CREATE_USER_ID"), keyOrNull(session.userId)},
                                {QStringLiteral("DOG_ID"), contract.id}});
  t.commit();
  return key;
}

// Takes back the row of insertNewApproval with its file rows. Unlike deleteApproval it writes
// nothing to the journal, as the approval was never announced there.
void discardNewApproval(const Session& session, const contracts::ContractContext& contract, qint64 key) {
  const db::Database& db = session.database();
  QList<qint64> bodies;
  {
    db::Transaction t(db);
    // Leaves the whole function, so no bodies are removed when the approval is already gone or
    // belongs to another contract.
    if (!contractApproval(db, contract.id, key)) return;
    // The file keys have to be read before the rows are deleted, since the bodies are found by
    // them afterwards.
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\" FROM Files WHERE is_sog = ? AND DOG_ID = ?"),
                          {QString::number(key), contract.id});
    while (q.next()) bodies << q.value(0).toLongLong();
    q.finish();
    db.exec(QStringLiteral("DELETE FROM Files WHERE is_sog = ? AND DOG_ID = ?"), {QString::number(key), contract.id});
    db.exec(QStringLiteral("DELETE FROM Soglas_tab WHERE \"Код\" = ?"), {key});
    recomputeState(session, contract.id);
    t.commit();
  }
  // Outside the transaction block on purpose: a removed body could not be brought back if the
  // commit failed.
  files::removeContractFileBodies(session, bodies);
}

ApprovalForm approvalFormOf(const ApprovalRow& r) {
  ApprovalForm f;
  f.order = r.order;
  f.approver = r.approver;
  f.approverId = r.approverId;
  f.state = r.state;
  f.handedOver = r.handedOver;
  f.plannedTime = r.plannedTime;
  f.due = r.due;
  f.factTime = r.factTime;
  f.returned = r.returned;
  f.term = r.term;
  f.userId = r.userId;
  // Derived from the stored key, not from the text: a row with a stage text but a blank key opens
  // as "without stage".
  f.withoutStage = r.stageKey.trimmed().isEmpty();
  f.stageKey = r.stageKey;
  f.stageText = r.stageText;
  f.listId = r.listId;
  f.agreementId = r.agreementId;
  f.comment = r.comment;
  return f;
}

// Returns false when the approval no longer exists in this contract; missing rights and invalid
// choices throw. Either way the function leaves before its commit.
bool saveApproval(const Session& session, const contracts::ContractContext& contract, qint64 key, bool isNew,
                  const ApprovalForm& f) {
  // An input error is reported before the rights are checked and before a transaction is opened.
  if (!f.withoutStage && f.stageKey.trimmed().isEmpty()) throw Refusal(sogUtf8("Не выбран этап!!!"));
  requireRight(session, kApprovalsBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
  // Loaded inside the transaction; this one row serves the rights test and supplies the "before"
  // values of the journal, so it must be read before the update.
  const std::optional<ApprovalRow> old = contractApproval(db, contract.id, key);
  if (!old) return false;
  if (!mayChangeApproval(session, *old)) throw RightError(kNoApprovalRightMessage);
  const QString number = contractNumberNow(db, contract.id);
  // The name is stored in dop1 beside USER_ID, so that kApprovalSelect can still show it once the
  // user is deleted.
  const QString user = userNameOf(db, f.userId);
  // With withoutStage set, a text left over in the form is dropped, and the key is emptied in the
  // same way below.
  const QString stageText = f.withoutStage ? QString() : f.stageText;
  // Rewrites the editable columns whether they changed or not; which of them really changed is
  // sorted out only for the journal. The creator columns and DOG_ID are not in the list and keep
  // their values.
  db::updateRow(db, QStringLiteral("Soglas_tab"), key,
                {{QStringLiteral("data_soglas"), sogStored(f.due)},
                 {QStringLiteral("Fact_sog"), sogStored(f.due)},
                 {QStringLiteral("name_sog"), f.approver},
                 {QStringLiteral("ID_ISPOL"), keyOrNull(f.approverId)},
                 {QStringLiteral("dop1"), user},
                 {QStringLiteral("USER_ID"), keyOrNull(f.userId)},
                 {QStringLiteral("DATE_PEREDACHI"), sogStored(f.handedOver)},
                 {QStringLiteral("DATE_SROK_SOG"), sogStored(f.term)},
                 {QStringLiteral("DATE_VOZRAT"), sogStored(f.returned)},
                 {QStringLiteral("sost_soglas"), f.state},
                 {QStringLiteral("Coment"), f.comment},
                 {QStringLiteral("TIME_PEREDACHI"), f.plannedTime},
                 {QStringLiteral("TIME_SOGLAS"), f.factTime},
                 {QStringLiteral("N_PP"), f.order},
                 {QStringLiteral("Dop6"), f.withoutStage ? QString() : f.stageKey},
                 {QStringLiteral("Dop5"), stageText},
                 {QStringLiteral("LIST_ID"), keyOrNull(ownListOrNone(db, contract.id, f.listId))},
                 {QStringLiteral("DOP_SOG_ID"), keyOrNull(f.agreementId)},
                 {QStringLiteral("Doc_kod_s"), number}});
  const QString tail = kForContractNo + number + QLatin1Char('.');
  // A new approval gets one entry that sums up the filled fields. An edited one gets an entry for
  // each changed field, so one save can write several.
  if (isNew) {
    QString details;
    // Appends one quoted field and its closing "';", provided the condition holds. A state "X"
    // adds " Состояние 'X';".
    auto part = [&](const char* lead, const QString& v, bool when) {
      if (when) details += sogUtf8(lead) + v + sogUtf8("';");
    };
    part(" Согласователь '", f.approver, !f.approver.isEmpty());
    part(" Дата согласования '", sogShown(f.due), f.due.isValid());
    // The state is named even when it is empty, unlike the other fields.
    part(" Состояние '", f.state, true);
    part(" Этап '", stageText, !f.withoutStage);
    part(" Комментарий '", f.comment, !f.comment.isEmpty());
    part(" Пользователь '", user, !user.isEmpty());
    journalContract(session, contract.id, sogUtf8("Добавление согласования"),
                    sogUtf8("Добавлено согласование : ") + details + QLatin1Char('.') + tail);
  } else {
    const QString type = sogUtf8("Изменение согласования");
    // Stands apart from the helper below, because there the approver is the subject of the
    // sentence and here it is the value that changed.
    if (old->approver != f.approver)
      journalContract(session, contract.id, type,
                      sogUtf8("Изменен согласователь ' ") + old->approver + sogUtf8(" ' на ' ") + f.approver + sogUtf8(" '. ") + tail);
    // Compares the values as shown and writes nothing when they are equal. The sentence names the
    // new approver, also when the approver was replaced in the same save. The order number, the
    // two times, the list and the agreement are not passed through it and so leave no entry.
    auto changed = [&](const char* lead, const QString& before, const QString& now) {
      if (before == now) return;
      journalContract(session, contract.id, type,
                      sogUtf8(lead) + f.approver + sogUtf8("' с ' ") + before + sogUtf8(" ' на ' ") + now +
                          sogUtf8(" '. Для договора № : ") + number + QLatin1Char('.'));
    };
    changed("Изменена дата согласования для '", sogShown(old->due), sogShown(f.due));
    // The old name is the user's present name when that user still exists, so renaming a user does
    // not look like a change of the assignment.
    changed("Изменен пользователь для '", old->userName, user);
    changed("Изменен этап для '", old->stageText, stageText);
    changed("Изменен комментарий для '", old->comment, f.comment);
    changed("Изменена дата передачи на согласование для '", sogShown(old->handedOver), sogShown(f.handedOver));
    changed("Изменен срок согласования для '", sogShown(old->term), sogShown(f.term));
    changed("Изменена дата возврата с согласования для '", sogShown(old->returned), sogShown(f.returned));
    changed("Изменено состояние для '", old->state, f.state);
  }
  // The new state or dates may change the contract's overall state, so it is worked out after the
  // update and before the commit.
  recomputeState(session, contract.id);
  t.commit();
  return true;
}

// The contract is the owner of the task, while objectKind and objectId point to the approval
// itself. deleteAgreement clears tasks with the same kind word and the approval's key. Without a
// valid due date the offer carries an invalid date and the comment an empty one.
TaskOffer approvalTaskOffer(const contracts::ContractContext& contract, qint64 key, const ApprovalForm& f) {
  TaskOffer o;
  o.ownerKind = sogUtf8("Договор");
  o.ownerNumber = contract.number;
  o.ownerId = contract.id;
  o.taskType = sogUtf8("Согласование");
  o.objectKind = o.taskType;
  o.objectId = key;
  o.date = f.due;
  o.comment = sogUtf8("Согласование договора ") + contract.number + QLatin1Char('\n') + sogUtf8("Согласователь: ") + f.approver +
              sogUtf8("; Дата согласования: ") + sogShown(f.due) + QLatin1Char('\n') + f.comment;
  return o;
}

// Returns true once the rows are gone. Trouble with removing the bodies is reported through
// bodyError and does not change the result.
bool deleteApproval(const Session& session, const contracts::ContractContext& contract, qint64 key, QString* bodyError) {
  requireRight(session, kApprovalsBan);
  const db::Database& db = session.database();
  // Declared outside the block so that the keys outlive the transaction and are at hand after the
  // commit.
  QList<qint64> bodies;
  {
    db::Transaction t(db);
    const std::optional<ApprovalRow> old = contractApproval(db, contract.id, key);
    if (!old) return false;
    // Beyond the general right, the approval's own rule applies, the same one as for saving.
    if (!mayChangeApproval(session, *old)) throw RightError(kNoApprovalRightMessage);
    const QString number = contractNumberNow(db, contract.id);
    // File rows go first, and their journal entries come before the one for the approval.
    bodies = deleteApprovalFileRows(session, contract.id, key, number);
    db.exec(QStringLiteral("DELETE FROM Soglas_tab WHERE \"Код\" = ?"), {key});
    journalContract(session, contract.id, sogUtf8("Удаление согласования"),
                    sogUtf8("Удален согласователь ' ") + old->approver + sogUtf8(" '. Для договора : ") + number);
    recomputeState(session, contract.id);
    t.commit();
  }
  QString error;
  // The database part is already committed here, so a failure can only be passed on as a text. A
  // caller that gives no bodyError does not learn of it.
  if (!files::removeContractFileBodies(session, bodies, &error) && bodyError) *bodyError = error;
  return true;
}

// Creates one approval for each member and returns how many. All of them share one transaction, so
// a failure halfway adds none. Approvals the contract already has are not looked at.
int addGroupApprovals(const Session& session, const contracts::ContractContext& contract, qint64 groupId,
                      qint64 listId) {
  requireRight(session, kApprovalsBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QVariant group = db.scalar(QStringLiteral("SELECT NAMEGROUP FROM SOG_GROUP WHERE ID = ?"), {groupId});
  if (!group.isValid()) throw Refusal(sogUtf8("Группа согласователей не найдена: возможно, её удалил другой пользователь."));
  const QString number = contractNumberNow(db, contract.id);
  // Resolved once before the loop, so an unknown list is refused before the first insert.
  const qint64 list = ownListOrNone(db, contract.id, listId);
  QStringList names;
  // The members arrive as a finished list sorted by their order number, so no query is open during
  // the inserts, and the new keys follow that order. Loading approvals by key thus shows them in
  // the group's sequence.
  for (const GroupMember& m : loadGroupMembers(db, groupId)) {
    // The member's values are copied, not referenced: later changes to the group leave these
    // approvals as they are. Unlike a row from insertNewApproval they start with the "in progress"
    // state.
    db.insert(QStringLiteral("Soglas_tab"), {{QStringLiteral("Doc_kod_s"), number},
                                             {QStringLiteral("LIST_ID"), keyOrNull(list)},
                                             {QStringLiteral("name_sog"), m.approver},
                                             {QStringLiteral("ID_ISPOL"), keyOrNull(m.approverId)},
                                             {QStringLiteral("dop1"), m.userName},
                                             {QStringLiteral("USER_ID"), keyOrNull(m.userId)},
                                             {QStringLiteral("sost_soglas"), kApprovalInProgress},
                                             {QStringLiteral("CREATE_USER"), session.userName},
                                             {QStringLiteral("CREATE_USER_ID"), keyOrNull(session.userId)},
                                             {QStringLiteral("DOG_ID"), contract.id},
                                             {QStringLiteral("N_PP"), m.order}});
    names << m.approver;
  }
  // An empty group adds nothing, so there is no journal entry and no new state, and the result is
  // 0.
  if (!names.isEmpty()) {
    journalContract(session, contract.id, sogUtf8("Добавление согласования"),
                    sogUtf8("Добавлены согласователи группы ' ") + group.toString() + sogUtf8(" ' : ") +
                        names.join(QStringLiteral("; ")) + QLatin1Char('.') + kForContractNo + number + QLatin1Char('.'));
    recomputeState(session, contract.id);
  }
  t.commit();
  return int(names.size());
}

// ---------------------------------------------------------------- files

QList<ApprovalFile> approvalFiles(const db::Database& db, qint64 approvalKey) {
  // The approval key is bound as text, the form in which is_sog holds it. Files are sorted by the
  // file column in descending order.
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", name_file, file FROM Files WHERE is_sog = ? ORDER BY file DESC"),
                        {QString::number(approvalKey)});
  QList<ApprovalFile> out;
  while (q.next()) out << ApprovalFile{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
  db.check(q);
  return out;
}

// A gate before a file is used: it throws if the file does not belong to the approval or the user
// may not see the contract.
void requireApprovalFile(const Session& session, qint64 approvalKey, qint64 fileKey) {
  const db::Database& db = session.database();
  // File, approval and contract have to agree: the file is marked with this approval, and both
  // carry the same DOG_ID. The binds follow the text of the query, so the approval key comes first
  // for the join and again, as text, at the end.
  const QVariant contract = db.scalar(QStringLiteral("SELECT f.DOG_ID FROM Files f JOIN Soglas_tab s ON s.\"Код\" = ?"
                                                     " AND s.DOG_ID = f.DOG_ID WHERE f.\"Код\" = ? AND f.is_sog = ?"),
                                      {approvalKey, fileKey, QString::number(approvalKey)});
  if (!contract.isValid()) throw Refusal(sogUtf8("Файл не найден: возможно, его удалил другой пользователь."));
  // The contract key comes from the database row and not from the caller, so the visibility test
  // is made for the contract the file really belongs to.
  if (!contracts::mayViewContract(session, contract.toLongLong())) throw RightError(kNoRightMessage);
}

// ---------------------------------------------------------------- lists

QList<ApprovalList> loadApprovalLists(const db::Database& db, qint64 contractId) {
  // Rows with DOG_ID -1 are offered to each contract in addition to its own. Sorting by DOG_ID
  // puts -1 before a positive contract key, so they head the list.
  QSqlQuery q = db.exec(QStringLiteral("SELECT l.ID, l.DOG_ID, l.NUMS, l.NAME_TEXT, l.COMMENT, l.DOP_SOG_ID, p.Name_Post"
                                       " FROM LIST_SOG l LEFT JOIN Postavshik p ON p.\"Код\" = l.DOP_SOG_ID"
                                       " WHERE l.DOG_ID = ? OR l.DOG_ID = -1 ORDER BY l.DOG_ID, l.NUMS, l.ID"),
                        {contractId});
  QList<ApprovalList> out;
  while (q.next())
    out << ApprovalList{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toInt(), q.value(3).toString(),
                        q.value(4).toString(),   q.value(5).toLongLong(), q.value(6).toString()};
  db.check(q);
  return out;
}

// Finds a list by its key, whichever contract it belongs to; callers have to compare contractId or
// ask shared() themselves. The columns and their order repeat loadApprovalLists, as both fill
// ApprovalList by position.
std::optional<ApprovalList> loadApprovalList(const db::Database& db, qint64 id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT l.ID, l.DOG_ID, l.NUMS, l.NAME_TEXT, l.COMMENT, l.DOP_SOG_ID, p.Name_Post"
                                       " FROM LIST_SOG l LEFT JOIN Postavshik p ON p.\"Код\" = l.DOP_SOG_ID WHERE l.ID = ?"),
                        {id});
  if (!q.next()) {
    db.check(q);
    return std::nullopt;
  }
  return ApprovalList{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toInt(), q.value(3).toString(),
                      q.value(4).toString(),   q.value(5).toLongLong(), q.value(6).toString()};
}

// An id above 0 changes that list, otherwise a new one is added. The key is returned in both
// cases.
qint64 saveApprovalList(const Session& session, const contracts::ContractContext& contract, qint64 id,
                        const ApprovalListForm& f) {
  requireRight(session, kApprovalsBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QString number = contractNumberNow(db, contract.id);
  // Numbers start at 1: an entered 0 or -3 is stored as 1, and the journal text below uses the
  // same corrected value.
  const QVariantMap values{{QStringLiteral("NUMS"), std::max(1, f.number)},
                           {QStringLiteral("NAME_TEXT"), f.name},
                           {QStringLiteral("COMMENT"), f.comment},
                           {QStringLiteral("DOP_SOG_ID"), f.agreementId}};
  const QString what = sogUtf8(" лист согласования № ") + QString::number(std::max(1, f.number)) + sogUtf8(" ' ") + f.name +
                       sogUtf8(" '.") + kForContractNo + number + QLatin1Char('.');
  if (id > 0) {
    const std::optional<ApprovalList> old = loadApprovalList(db, id);
    if (!old || old->contractId != contract.id) {
      // A shared list also fails the contract test above, so it is picked out here to explain that
      // it cannot be changed instead of saying it was not found.
      if (old && old->shared()) throw Refusal(sogUtf8("Лист согласования «Все» общий для всех договоров: его нельзя изменить."));
      throw Refusal(sogUtf8("Лист согласования не найден: возможно, его удалил другой пользователь."));
    }
    // The key column is named because this table uses ID, while Soglas_tab is updated without
    // naming one.
    db::updateRow(db, QStringLiteral("LIST_SOG"), id, values, QStringLiteral("ID"));
    journalContract(session, contract.id, sogUtf8("Изменение листа согласования"), sogUtf8("Изменен") + what);
  } else {
    QVariantMap row = values;
    // The contract is set only on adding. An update leaves DOG_ID alone, so saving cannot move a
    // list to another contract.
    row.insert(QStringLiteral("DOG_ID"), contract.id);
    id = db.insert(QStringLiteral("LIST_SOG"), row);
    journalContract(session, contract.id, sogUtf8("Добавление листа согласования"), sogUtf8("Добавлен") + what);
  }
  t.commit();
  return id;
}

// False means there was nothing to delete for this contract; only the shared list is refused with
// a message.
bool deleteApprovalList(const Session& session, const contracts::ContractContext& contract, qint64 id) {
  requireRight(session, kApprovalsBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const std::optional<ApprovalList> old = loadApprovalList(db, id);
  if (!old) return false;
  // Tested before the comparison of contracts, so that the user gets the explanation and not a
  // bare false.
  if (old->shared()) throw Refusal(sogUtf8("Лист согласования «Все» общий для всех договоров: его нельзя удалить."));
  if (old->contractId != contract.id) return false;
  // Needed for the journal text only; the list's own number and name come from the row loaded
  // before the delete.
  const QString number = contractNumberNow(db, contract.id);
  db.exec(QStringLiteral("DELETE FROM LIST_SOG WHERE ID = ?"), {id});
  journalContract(session, contract.id, sogUtf8("Удаление листа согласования"),
                  sogUtf8("Удален лист согласования № ") + QString::number(old->number) + sogUtf8(" ' ") + old->name +
                      sogUtf8(" '.") + kForContractNo + number + QLatin1Char('.'));
  t.commit();
  return true;
}

QList<AgreementChoice> contractAgreements(const db::Database& db, qint64 contractId) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", Name_Post, OLD_SUMM, edit_summ, RAZ_SUMM, EDIT_SUMM_USE, Contact_post,"
                                       " DOP_START, DOP_END, DOP_STATUS, Dop1, DOP_COMMET, NOMER_SUB FROM Postavshik"
                                       " WHERE DOG_ID = ? ORDER BY \"Код\""),
                        {contractId});
  QList<AgreementChoice> out;
  // Sums are passed on as the stored text, so an empty one stays empty and does not become 0.
  // Dates are turned into their shown form, and a missing one gives an empty text.
  while (q.next()) {
    AgreementChoice a;
    a.id = q.value(0).toLongLong();
    a.number = q.value(1).toString();
    a.oldSum = q.value(2).toString();
    a.newSum = q.value(3).toString();
    a.difference = q.value(4).toString();
    a.sumChange = q.value(5).toString();
    a.date = sogShown(dateOfValue(q.value(6)));
    a.start = sogShown(dateOfValue(q.value(7)));
    a.end = sogShown(dateOfValue(q.value(8)));
    a.status = q.value(9).toString();
    a.description = q.value(10).toString();
    a.note = q.value(11).toString();
    a.subContracts = q.value(12).toString();
    out << a;
  }
  db.check(q);
  return out;
}

// ---------------------------------------------------------------- groups

QList<ApproverGroup> loadApproverGroups(const db::Database& db) {
  // Sorted by key, so groups appear in the order they were created and renaming one does not move
  // it.
  QSqlQuery q = db.exec(QStringLiteral("SELECT ID, NAMEGROUP FROM SOG_GROUP ORDER BY ID"));
  QList<ApproverGroup> out;
  while (q.next()) out << ApproverGroup{q.value(0).toLongLong(), q.value(1).toString()};
  db.check(q);
  return out;
}

QList<GroupMember> loadGroupMembers(const db::Database& db, qint64 groupId) {
  // A member without an order number counts as 0 and comes before those numbered from 1; equal
  // numbers are settled by the member key. The present user name is preferred to the one saved
  // with the member.
  QSqlQuery q = db.exec(QStringLiteral("SELECT m.ID, m.IDGROUP, m.NAMESOG, m.IDSOG, COALESCE(u.NAME_US, m.USERNAME),"
                                       " m.USER_ID, m.N_PP, i.dop1, i.DOLJN FROM SOG_GROUP_LIST m"
                                       " LEFT JOIN ispoln i ON i.\"Код\" = m.IDSOG LEFT JOIN USERS u ON u.\"Код\" = m.USER_ID"
                                       " WHERE m.IDGROUP = ? ORDER BY COALESCE(m.N_PP, 0), m.ID"),
                        {groupId});
  QList<GroupMember> out;
  // Fills GroupMember by position, so the SELECT list and the field order of that type have to
  // change together.
  while (q.next())
    out << GroupMember{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toLongLong(),
                       q.value(4).toString(),   q.value(5).toLongLong(), q.value(6).toInt(),    q.value(7).toString(),
                       q.value(8).toString()};
  db.check(q);
  return out;
}

// Group changes use the general journal, as a group belongs to no contract. The entry and the row
// are committed together.
qint64 createApproverGroup(const Session& session, const QString& name) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  const qint64 id = db.insert(QStringLiteral("SOG_GROUP"), {{QStringLiteral("NAMEGROUP"), name}});
  AddJournalEntry(session, sogUtf8("Добавление группы согласователей"), sogUtf8("Добавлена группа согласователей ' ") + name + sogUtf8(" '."));
  t.commit();
  return id;
}

bool renameApproverGroup(const Session& session, qint64 groupId, const QString& name) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  // Read before the update for two reasons: it shows whether the group still exists, and the
  // journal names the old title beside the new one.
  const QVariant old = db.scalar(QStringLiteral("SELECT NAMEGROUP FROM SOG_GROUP WHERE ID = ?"), {groupId});
  if (!old.isValid()) return false;
  db.exec(QStringLiteral("UPDATE SOG_GROUP SET NAMEGROUP = ? WHERE ID = ?"), {name, groupId});
  AddJournalEntry(session, sogUtf8("Изменение группы согласователей"),
                  sogUtf8("Группа согласователей ' ") + old.toString() + sogUtf8(" ' переименована в ' ") + name + sogUtf8(" '."));
  t.commit();
  return true;
}

// Approvals made from the group earlier stay, because addGroupApprovals copied the members' values
// into them.
bool deleteApproverGroup(const Session& session, qint64 groupId) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QVariant old = db.scalar(QStringLiteral("SELECT NAMEGROUP FROM SOG_GROUP WHERE ID = ?"), {groupId});
  if (!old.isValid()) return false;
  // Members go before their group, so that at no point do they refer to a group that is already
  // gone.
  db.exec(QStringLiteral("DELETE FROM SOG_GROUP_LIST WHERE IDGROUP = ?"), {groupId});
  db.exec(QStringLiteral("DELETE FROM SOG_GROUP WHERE ID = ?"), {groupId});
  AddJournalEntry(session, sogUtf8("Удаление группы согласователей"), sogUtf8("Удалена группа согласователей ' ") + old.toString() + sogUtf8(" '."));
  t.commit();
  return true;
}

qint64 addGroupMember(const Session& session, qint64 groupId, const MemberForm& f) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QVariant group = db.scalar(QStringLiteral("SELECT NAMEGROUP FROM SOG_GROUP WHERE ID = ?"), {groupId});
  // Covers both a group deleted in the meantime and no group chosen yet, which is why the message
  // asks to create or select one.
  if (!group.isValid())
    throw Refusal(sogUtf8("Перед добавлением согласователя необходимо создать новую \"группу согласования\" или выбрать "
                          "ранее созданную \"группу согласования\"!"));
  // userNameOf runs while the row is being put together, so an unknown user throws before the
  // insert. The name is kept beside the key, as loadGroupMembers falls back to it.
  const qint64 id = db.insert(QStringLiteral("SOG_GROUP_LIST"), {{QStringLiteral("IDGROUP"), groupId},
                                                                 {QStringLiteral("NAMESOG"), f.approver},
                                                                 {QStringLiteral("IDSOG"), f.approverId},
                                                                 {QStringLiteral("USERNAME"), userNameOf(db, f.userId)},
                                                                 {QStringLiteral("USER_ID"), keyOrNull(f.userId)},
                                                                 {QStringLiteral("N_PP"), f.order}});
  AddJournalEntry(session, sogUtf8("Изменение группы согласователей"),
                  sogUtf8("В группу согласователей ' ") + group.toString() + sogUtf8(" ' добавлен согласователь ' ") +
                      f.approver + sogUtf8(" '."));
  t.commit();
  return id;
}

// Puts another approver into the same member row: the key and the group stay, while the order
// number is taken from the form.
bool replaceGroupMember(const Session& session, qint64 memberId, const MemberForm& f) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  const std::optional<std::pair<QString, QString>> names = memberNames(db, memberId);
  if (!names) return false;
  // Bound to the values loaded before the update, so old still holds the previous approver when
  // the journal text is built.
  const auto& [old, group] = *names;
  db::updateRow(db, QStringLiteral("SOG_GROUP_LIST"), memberId,
                {{QStringLiteral("NAMESOG"), f.approver},
                 {QStringLiteral("IDSOG"), f.approverId},
                 {QStringLiteral("USERNAME"), userNameOf(db, f.userId)},
                 {QStringLiteral("USER_ID"), keyOrNull(f.userId)},
                 {QStringLiteral("N_PP"), f.order}},
                QStringLiteral("ID"));
  AddJournalEntry(session, sogUtf8("Изменение группы согласователей"),
                  sogUtf8("В группе согласователей ' ") + group + sogUtf8(" ' согласователь ' ") + old +
                      sogUtf8(" ' заменен на ' ") + f.approver + sogUtf8(" '."));
  t.commit();
  return true;
}

// False means the member was already gone; nothing is deleted and no entry is written in that
// case.
bool deleteGroupMember(const Session& session, qint64 memberId) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  // The names have to be read before the delete, since afterwards the member row that links
  // approver and group no longer exists.
  const std::optional<std::pair<QString, QString>> names = memberNames(db, memberId);
  if (!names) return false;
  const auto& [old, group] = *names;
  db.exec(QStringLiteral("DELETE FROM SOG_GROUP_LIST WHERE ID = ?"), {memberId});
  AddJournalEntry(session, sogUtf8("Изменение группы согласователей"),
                  sogUtf8("Из группы согласователей ' ") + group + sogUtf8(" ' удален согласователь ' ") + old + sogUtf8(" '."));
  t.commit();
  return true;
}

}  // namespace kv::contract
