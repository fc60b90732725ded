#pragma once
// Which contracts a user may see. Every contract list and report takes its conditions from here,
// so the folder denials, the access list, the department and the period mean the same everywhere.
// Each result is SQL text with `?` placeholders and the values to bind, in order.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

#include "core/db/sqlpiece.h"
#include "core/shell/shellsettings.h"

namespace kv {
struct Session;
}

namespace kv::contracts {

using SqlCondition = db::SqlPiece;

// The register's period filter.
struct ContractPeriod {
  shell::PeriodChoice choice = shell::PeriodChoice::All;
  QDate from, to;  // Range only
};

// The deleted-contracts folder and the root folder of the contract tree.
inline const QString kDeletedFolder = QStringLiteral("Удалённые");
inline const QString kAllFolder = QStringLiteral("Все");

// Where the contracts are looked for.
struct ContractScope {
  enum class Kind {
    AllFolder,  // "Все": every folder but "Удалённые" (by the contract's folder name)
    Folders,    // the folders `folderIds` (a folder and its subtree, "Удалённые" included)
    AnyFolder,  // no folder rule: the caller applies the folder itself (the register's list)
  };
  Kind kind = Kind::AllFolder;
  QList<qint64> folderIds;
  static ContractScope folders(QList<qint64> ids) { return {Kind::Folders, std::move(ids)}; }
  static ContractScope anyFolder() { return {Kind::AnyFolder, {}}; }
};

// The condition over Dogovor (columns written as Dogovor.<name>, so it also serves a join):
// current versions only (ORIGIN_ID 0 or empty), outside "Удалённые" (a contract without a folder
// name counts as outside), the period on Data_z, and for everyone but an administrator the folder
// denials of SETPAPK and the access list (Potrebitel), and the department when the session has
// one. Period: CurrentYear is 1 January to 31 December of today's year; Range needs both dates
// valid, otherwise it adds nothing; a contract whose Data_z is empty or not a date is outside any
// period.
SqlCondition contractVisibility(const Session& session, const ContractPeriod& period, const QDate& today);
SqlCondition contractVisibility(const Session& session, const ContractPeriod& period, const QDate& today,
                                const ContractScope& scope);
// The rights part alone (folder denials, access list, department): what decides whether the
// session's user may see one contract at all, whatever folder or period a list shows.
SqlCondition contractAccess(const Session& session);
// The period alone, on the contract's date of conclusion written as `dateExpr`.
SqlCondition contractPeriodCondition(const ContractPeriod& period, const QDate& today, const QString& dateExpr);
// Outside "Удалённые", on the contract's folder name written as `folderNameExpr`.
SqlCondition outsideDeletedFolder(const QString& folderNameExpr);
// True when the session's user may see the contract (a current version, any folder): the
// check a card makes before it reads anything of the contract.
bool mayViewContract(const Session& session, qint64 contractId);

// The register's select list: the user-parameter columns (program-built text, each item ending in a
// comma), Dogovor.*, the income and expense sums sumdoh and sumras, cursum and the user's own
// check mark CHECK_FIELD.
SqlCondition contractRegisterSelect(const QString& userParamColumns, const Session& session);

// The whole register query: "SELECT <select list> FROM Dogovor WHERE <visibility>".
SqlCondition contractRegisterQuery(const QString& userParamColumns, const Session& session,
                                   const ContractPeriod& period, const QDate& today);

// The contract folder tree: every Papki row with IMAGEINDEX and CNT (both 0); for everyone but an
// administrator only "Все", "Удалённые" and the folders not denied to the user.
SqlCondition contractFolderTreeQuery(const Session& session);

}  // namespace kv::contracts
