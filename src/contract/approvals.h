#pragma once
// The approval route of a contract: its approvals (Soglas_tab), the approval lists that group
// them (LIST_SOG), the files attached to an approval (Files rows with is_sog) and the approver
// groups (SOG_GROUP, SOG_GROUP_LIST) an approval route is made from.
//
// The users an approval names are kept by key (USERS."Код"), so rights follow the key and a
// renamed user keeps them; the names are kept beside for showing. Every change runs in one
// transaction with its journal entry and recomputes the contract's approval state (is_sog).
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/refusal.h"
#include "core/taskoffer.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
namespace contracts {
struct ContractContext;
}
}  // namespace kv

namespace kv::contract {

inline const QString kApprovalsBan = QStringLiteral("IS_DOG_SOG");
inline const QString kApprovalInProgress = QStringLiteral("В процессе");
inline const QString kApprovalRejected = QStringLiteral("Не согласовано");
inline const QString kNoApprovalRightMessage = QStringLiteral("У Вас нет прав для редактирования данного согласования!");
// The choices of "Состояние"; free text is allowed too.
QStringList approvalStates();

// A program user as the choice lists offer them.
struct UserChoice {
  qint64 id = 0;
  QString name;
};
// Every user with a name, in key order.
QList<UserChoice> userChoices(const db::Database& db);

// ---- approvals

struct ApprovalRow {
  qint64 key = 0;
  qint64 contractId = 0;
  int order = 0;                 // N_PP
  QDate due;                     // data_soglas
  QString factTime;              // TIME_SOGLAS
  QString approver;              // name_sog
  qint64 approverId = 0;         // ID_ISPOL
  QString department, post;      // of the approver (ispoln)
  QString state;                 // sost_soglas
  qint64 listId = 0;             // LIST_ID
  QString listName;
  qint64 agreementId = 0;        // DOP_SOG_ID
  QString agreementName;
  QString comment;
  QDate handedOver;              // DATE_PEREDACHI
  QDate term;                    // DATE_SROK_SOG
  QString plannedTime;           // TIME_PEREDACHI
  QDate returned;                // DATE_VOZRAT
  QDate approvedOn;              // Fact_sog
  QString stageText, stageKey;   // Dop5, Dop6
  QString userName;              // dop1
  qint64 userId = 0;             // USER_ID
  QString creator;               // CREATE_USER
  qint64 creatorId = 0;          // CREATE_USER_ID
};
// The contract's approvals, of one list (0: all of them), in the order they were written.
QList<ApprovalRow> loadApprovals(const db::Database& db, qint64 contractId, qint64 listId = 0);
std::optional<ApprovalRow> loadApproval(const db::Database& db, qint64 key);

// Anyone while the approval names no user; else the user it names, its creator and an
// administrator, each by key.
bool mayChangeApproval(const Session& session, const ApprovalRow& row);

// "Добавить": the new row the approval card opens on, in the chosen list (none for the shared
// list "Все"), created by the session's user. Returns its key.
qint64 insertNewApproval(const Session& session, const contracts::ContractContext& contract, qint64 listId);
// The approval card closed without saving a new approval: the row and its files go.
void discardNewApproval(const Session& session, const contracts::ContractContext& contract, qint64 key);

// What the approval card holds.
struct ApprovalForm {
  int order = 0;
  QString approver;
  qint64 approverId = 0;
  QString state;
  QDate handedOver;
  QString plannedTime;
  QDate due;
  QString factTime;
  QDate returned;
  QDate term;
  qint64 userId = 0;  // 0: any user
  bool withoutStage = true;
  QString stageKey, stageText;
  qint64 listId = 0;
  qint64 agreementId = 0;
  QString comment;
};
ApprovalForm approvalFormOf(const ApprovalRow& row);

// "Сохранить и закрыть": refuses a missing stage ("Не выбран этап!!!") and a user without the
// right; a new approval gets one journal entry, an existing one an entry per changed field.
// False when the row is gone.
bool saveApproval(const Session& session, const contracts::ContractContext& contract, qint64 key, bool isNew,
                  const ApprovalForm& form);
// The task offered after an approval was saved ("Согласование", bound to the approval).
TaskOffer approvalTaskOffer(const contracts::ContractContext& contract, qint64 key, const ApprovalForm& form);
// "Удалить": the row, its files and the journal entry; the bodies in the file store follow the
// commit (`bodyError` says when they could not be removed). False when the row is gone.
bool deleteApproval(const Session& session, const contracts::ContractContext& contract, qint64 key,
                    QString* bodyError = nullptr);

// "Добавить группу согласователей": one approval "В процессе" per member of the group, in the
// group's order (its positions, then the order the members were added). Returns how many.
int addGroupApprovals(const Session& session, const contracts::ContractContext& contract, qint64 groupId,
                      qint64 listId);

// ---- files of an approval

struct ApprovalFile {
  qint64 key = 0;
  QString description;  // name_file
  QString fileName;     // file
};
// By file name, last first.
QList<ApprovalFile> approvalFiles(const db::Database& db, qint64 approvalKey);
// Throws RightError unless the file belongs to the approval of a contract the user may see:
// what a view of it is checked against before its body is read.
void requireApprovalFile(const Session& session, qint64 approvalKey, qint64 fileKey);

// ---- approval lists

struct ApprovalList {
  qint64 id = 0;
  qint64 contractId = 0;  // -1: the shared list "Все"
  int number = 0;         // NUMS
  QString name, comment;
  qint64 agreementId = 0;
  QString agreementName;
  bool shared() const { return contractId == -1; }
};
// The shared list first, then the contract's by number.
QList<ApprovalList> loadApprovalLists(const db::Database& db, qint64 contractId);
std::optional<ApprovalList> loadApprovalList(const db::Database& db, qint64 id);

struct ApprovalListForm {
  int number = 1;
  QString name, comment;
  qint64 agreementId = 0;
};
// Saves a new list (id 0) of the contract or changes one; the shared list is refused. Returns
// the list's id.
qint64 saveApprovalList(const Session& session, const contracts::ContractContext& contract, qint64 id,
                        const ApprovalListForm& form);
// The approvals that were in it stay, in no list. False when it is gone.
bool deleteApprovalList(const Session& session, const contracts::ContractContext& contract, qint64 id);

// The contract's supplementary agreements the pickers offer.
struct AgreementChoice {
  qint64 id = 0;
  QString number;  // Name_Post
  QString oldSum, newSum, difference, sumChange, date, start, end, status, description, note, subContracts;
};
QList<AgreementChoice> contractAgreements(const db::Database& db, qint64 contractId);

// ---- approver groups

struct ApproverGroup {
  qint64 id = 0;
  QString name;
};
QList<ApproverGroup> loadApproverGroups(const db::Database& db);

struct GroupMember {
  qint64 id = 0;
  qint64 groupId = 0;
  QString approver;
  qint64 approverId = 0;
  QString userName;
  qint64 userId = 0;
  int order = 0;
  QString department, post;
};
// In the group's order.
QList<GroupMember> loadGroupMembers(const db::Database& db, qint64 groupId);

qint64 createApproverGroup(const Session& session, const QString& name);
bool renameApproverGroup(const Session& session, qint64 groupId, const QString& name);
// The group and its members.
bool deleteApproverGroup(const Session& session, qint64 groupId);

struct MemberForm {
  QString approver;
  qint64 approverId = 0;
  qint64 userId = 0;
  int order = 0;
};
qint64 addGroupMember(const Session& session, qint64 groupId, const MemberForm& form);
bool replaceGroupMember(const Session& session, qint64 memberId, const MemberForm& form);
bool deleteGroupMember(const Session& session, qint64 memberId);

}  // namespace kv::contract
