#pragma once
// A contract as a whole: whether it is still there, and deleting it with everything that
// belongs to it.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contracts {

// True when a Dogovor row with that "Код" exists. Throws DbError.
bool ContractExists(const db::Database& db, qint64 contractId);

// Everything that belongs to a contract, as its deletion finds it: the contract and its snapshot
// copies (under "Dogovor") and every owned row, by table, as keys.
struct ContractRows {
  QString number;         // Noner_doc of the contract
  bool byNumber = false;  // older rows tied by the number alone are included (no other contract has it)
  QHash<QString, QSet<qint64>> keys;
};
// Throws DbError when the contract is not there or a statement fails.
ContractRows collectContractRows(const db::Database& db, qint64 contractId);

// One way a table's rows belong to a contract: `link` of `table` holds the key of a row of
// `owner` ("Dogovor" or a table listed before); `number` is the contract number column that older
// rows with an empty link are tied by (empty: none); `where` a fixed further condition on the
// table's rows (empty: none), `numberWhere` that of the number match.
struct OwnedLink {
  QString table, key, owner, link, where, number, numberWhere;
};
// Every such way, owners first.
void forEachOwnedLink(const std::function<void(const OwnedLink&)>& visit);
// The object files' kind codes (FILES_OTHE.IS_FILES, KOD_OBJ = the row's key) of owned tables.
const QHash<QString, QStringList>& ownedObjectFileKinds();

struct ContractDeletion {
  QString number;            // Noner_doc of the deleted contract
  bool bodiesRemoved = true;  // false: the rows are gone but some file bodies stayed in the store
  QString bodiesError;        // Russian text of why
};

// Deletes the contract, its snapshot copies (ORIGIN_ID = the contract) and every row that
// belongs to them, and unlinks the objects of other registers that only refer to it (letters,
// court cases, powers of attorney, passes, permits, requests, tenders, estimates, relations,
// sub-contracts), with the journal entry "Удаление договора" naming it by its number, all in one
// transaction. Rows of older files that name the contract only by its number text go too, unless
// another contract has the same number. The bodies of the deleted files are removed from the file
// store after the commit. No question is asked here. Throws RightError when the user may not edit
// contracts (IS_DOG), DbError when the contract is not there or a statement fails (nothing is
// then deleted).
ContractDeletion DeleteContractCascade(const Session& session, qint64 contractId);

// Deletes one row of a table that belongs to a contract (an act, an invoice-facture, ...) with
// every row that belongs to it, as the contract's deletion does, and its attached files' rows,
// inside the caller's transaction; no right is checked and no journal written here. Returns the
// file keys whose bodies files::removeObjectFileBodies removes after the commit. Throws DbError
// (a table the contract does not own, a failed statement).
QList<qint64> DeleteOwnedRow(const Session& session, const QString& table, qint64 key);

}  // namespace kv::contracts
