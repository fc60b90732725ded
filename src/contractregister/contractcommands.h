#pragma once
// The register's commands on whole contracts: state, the deleted folder, deletion, new and copied
// contracts and the access list of a folder. Each command takes its keys once, checks the user's
// right and that the user may see every contract it touches, and writes its rows with one journal
// entry per contract (naming it by its number) in one transaction.
#include <QList>
#include <QString>
#include <functional>

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contractreg {

inline const QString kContractOpen = QStringLiteral("Открыт");
inline const QString kContractClosed = QStringLiteral("Закрыт");

inline const QString kOpenQuestion = QStringLiteral("Открыть договор");
inline const QString kCloseQuestion = QStringLiteral("При закрытии договора все платежи закрываются. Продолжить?");
// The help page the two state questions offer.
inline const QString kStateHelpTopic = QStringLiteral("reestr_dogovor_modul.htm");
inline const QString kMoveToDeletedQuestion = QStringLiteral("Поместить договоры в папку 'Удалённые'?");
inline const QString kNotInDeletedMessage = QStringLiteral("Договор не находится в папке 'Удалённые'.");

// Called after each contract of a long command; false cancels it (nothing is then written).
using CommandProgress = std::function<bool(int done, int total)>;
// Commands over more rows than this show a progress window.
inline constexpr int kProgressThreshold = 200;

// A contract as the commands read it. RightError when the user may not see it, DbError when it is
// gone or is a snapshot copy.
struct ContractRow {
  qint64 id = 0;
  QString number;
  QString folder;
  QString state;
};
ContractRow commandContract(const Session& session, qint64 id);

// "Закрыть": the contract and every payment of it closed. "Открыть": the contract opened and the
// payments it closed reopened, never one that is paid in full. IS_DOG guards both.
void closeContract(const Session& session, qint64 id);
void openContract(const Session& session, qint64 id);
// "Востановить из удалённых": back to "Все" (its state kept), the unpaid payments reopened. Only
// for a contract in "Удалённые" (RightError with kNotInDeletedMessage otherwise).
void restoreContract(const Session& session, qint64 id);

// The contracts into "Удалённые" (their state kept); those already there are skipped. Returns how
// many were moved.
int moveContractsToDeleted(const Session& session, const QList<qint64>& ids, const CommandProgress& progress = {});

// The folder tree's hook when contracts are filed into another folder ("Переместить в папку...",
// a drag): every contract must be one the user may see; one journal entry each.
void contractsMovedToFolder(const Session& session, const QList<qint64>& ids, qint64 folderId, const QString& folderName);
// The folder tree's hook when a deleted folder's contracts went to "Удалённые" and were closed:
// one journal entry each.
void contractsClosedWithFolder(const Session& session, const QList<qint64>& ids, const QString& folderName);

// What a deletion takes with it, for the one question asked before it.
struct DeletionSummary {
  int contracts = 0;
  int parties = 0;
  int payments = 0;
  int files = 0;
  int agreements = 0;
  int snapshots = 0;
  QString question() const;
};
DeletionSummary deletionSummary(const db::Database& db, const QList<qint64>& ids);

struct DeletionOutcome {
  int deleted = 0;
  QString bodiesError;  // file bodies the store kept, when any
};
// Each contract with everything that belongs to it, through DeleteContractCascade. Every contract
// is checked first, so a refused one stops the command before anything is deleted. Each deletion
// is its own transaction, because the file bodies leave the store when it commits; a failure
// stops the loop and is thrown with the count already deleted in the message.
DeletionOutcome deleteContracts(const Session& session, const QList<qint64>& ids, const CommandProgress& progress = {});

// The number rule of a new contract (which of the four numbers may repeat), given by the
// contract subsystem at start-up. Unset, every number is free.
using NumberFreeCheck = std::function<bool(const db::Database& db, int kind, const QString& value)>;
void setNumberFreeCheck(NumberFreeCheck check);
bool newContractNumberFree(const db::Database& db, int kind, const QString& value);

struct NewContract {
  QString number;
  QString type;
  qint64 folderId = 0;          // 0: "Все"
  bool concludedToday = false;  // Data_z today as well (bulk creation)
  // A sub-contract: DOG_ID and DOC_SUB_NUM name its parent, and the journal entry "Добавлен
  // договор субподряда № ..." is the parent's.
  qint64 parentId = 0;
  QString parentNumber;
  // Made from a received e-mail message: its text as the note (Primech) and its identifier.
  QString note;
  QString mailId;
  // Set: the journal entry written in place of "Добавлен договор № ..." (an import's own).
  QString journalType, journalText;
};
// "Добавить": the new Dogovor row with its journal entry, in one transaction that also takes its
// ordinal number and ID_DOC and checks the number once more. Refusal with the dialog's text when
// the number is empty or taken. Returns the new key.
qint64 createContract(const Session& session, const NewContract& c);
// The refusal createContract gives for the number, nothing when it may be taken.
void requireFreeNumber(const db::Database& db, const QString& number);
// The same row and journal entry inside the caller's open write transaction, for callers that
// settle the number themselves: the right and the folder are checked, the number is not.
qint64 insertNewContract(const Session& session, const NewContract& c);
// The refusal insertNewContract gives a user who may not add contracts, asked ahead of work.
void requireNewContractRight(const Session& session);
// The folder a new contract goes to: the given one when it exists (RightError when the user may
// not file contracts there), else "Все".
struct NewContractFolder {
  qint64 id = 0;
  QString name;
};
NewContractFolder newContractFolder(const Session& session, qint64 folderId);

struct CopyOptions {
  bool parties = true;  // "Контрагенты"
  bool other = true;    // "Прочее"
};
// "Копир.": a copy of the contract under the new number, in the same folder and state, with new
// ordinal number, ID_DOC and stamps (type and the rest as the source has them), the additional and registration numbers left empty where the
// rule refuses repeats, and never a snapshot's link; parties and other values as chosen. One
// transaction with its journal entry; returns the new key.
qint64 copyContract(const Session& session, qint64 sourceId, const QString& number, const CopyOptions& options);

// "Права доступа".
inline const QString kSystemFolderAccessMessage =
    QStringLiteral("Данная папка является системной и ей нельзя назначить права доступа");
// Refuses a system folder, a user without the folder right (IS_PAPK) and, for a user who is not an
// administrator, a folder whose list does not admit them.
void checkFolderAccessEdit(const Session& session, qint64 folderId);
struct AccessUser {
  qint64 id = 0;
  QString name;
  bool admitted = false;
};
// Every user, those on the folder's list ticked.
QList<AccessUser> folderAccessUsers(const db::Database& db, qint64 folderId);
// "Принять": the folder's list and the same list on every contract in the folder (by its key),
// with a journal entry, in one transaction. An empty list opens the folder to everyone.
void setFolderAccess(const Session& session, qint64 folderId, const QList<qint64>& userIds);

}  // namespace kv::contractreg
