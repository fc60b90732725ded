#pragma once
// The contract register's list: its query with the user-parameter columns and the computed sums,
// its columns and its folder tree over Papki. Which contracts the user sees comes from the one
// visibility function (core/contracts/visibility.h); every value is a bound parameter.
#include <QList>
#include <QString>

#include "core/db/sqlpiece.h"
#include "core/shapes/listdeclaration.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contractreg {

// A contract user parameter (DopParam) as the list shows it.
struct ContractParam {
  qint64 id = 0;
  QString name;
  QString type;  // "TEXT", "FLOAT", "DATE", "SPR", "CALC" (trimmed, in capitals)
  QString column() const { return QStringLiteral("val_") + QString::number(id); }
};
// Every DopParam row in table order.
QList<ContractParam> contractParams(const db::Database& db);

// Setings.OPTIN_DOG_LIST: "Ускорение реестра договоров (откл. суммирования данных)".
bool fastRegisterOption(const db::Database& db);

// What the parameters and the sums add to the register's statement: select items (each ending
// in ",", for the head of the select list) and the grouped sub-queries they read, each child
// table aggregated once over the contracts of the page `page(lo, hi)` that registerListSql
// declares, and joined by the contract's key.
struct RegisterColumns {
  QString select;
  QString joins;
};
// With `fast` the sums are left out: the shortened texts and our side's name and taxpayer
// number only.
// Narrowed, the sub-queries read the contracts of the statement's `keys` alone (registerListSql).
RegisterColumns buildUserParamColumns(const QList<ContractParam>& params, bool fast, bool narrowed = false);

// The register's statement for the session: every current contract it may see in any folder,
// with the columns above, Dogovor.*, sumdoh, sumras, cursum and CHECK_FIELD. The folder, the
// "Удалённые" rule and the period are the list's own conditions (below). Its first two binds
// are the contract keys of a page (above the first, up to the second), the whole range here.
// With `keys` (a sub-select of contract keys) the statement holds only those contracts and reads
// their sums alone: for a search whose matches are among them, the same rows at a fraction of
// the cost.
db::SqlPiece registerListSql(const Session& session, const QList<ContractParam>& params, bool fast,
                             const db::SqlPiece& keys = {});

// The contracts of the page `page(lo, hi)` that pass `condition` (over the register's fields,
// "q."...), as `keys` for registerListSql: found over the contract's own columns and its
// parameters, so the sums are read for those contracts alone and the list still reads in key
// pages. The condition may name no sum.
db::SqlPiece registerFilterKeys(const Session& session, const QList<ContractParam>& params, const db::SqlPiece& condition);

// The list with its eight hidden service columns first, then the contract columns, the
// parameters and the sums; "Сумма" and "Относится к" hidden by the user's rights.
shapes::ListDeclaration registerListDeclaration(const Session& session, const QList<ContractParam>& params, bool fast);

// The service columns, in the order the row colours read them.
const QStringList& serviceColumns();

// The contract folder tree: Papki with its system folders, the user's denials (SETPAPK), the
// allowed-user lists (in_user), counts by the visibility function, and the rules for
// new, renamed and deleted folders with their journal entries.
const shapes::FolderTable& contractFolders();

// The register's search by a part of the contract's number and by a part of the name of any of
// its parties (Spisok_agent.Name_ag), looked up in their text indexes first; LIKE still decides,
// so the rows are those LIKE gives. The party's field is a picker's when `picker` is named.
shapes::SearchField numberSearchField(QString name, QString caption);
shapes::SearchField partySearchField(QString name, QString caption, QString picker = {});
// The contracts the text indexes give for a part of the number and of a party's name, both
// when both are given: a sub-select of keys among which every match of those two fields is
// (LIKE then decides). Empty when neither text is long enough for the indexes.
db::SqlPiece searchedContractKeys(const QString& number, const QString& party);

}  // namespace kv::contractreg
