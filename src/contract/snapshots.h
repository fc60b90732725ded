#pragma once
// Internal-format documents of a contract: frozen copies ("snapshots") of its Dogovor row, its
// parties and its user-parameter values, taken under a document name and date for the print
// forms of kind 27. A copy is a Dogovor row whose ORIGIN_ID names its contract; the visibility
// function keeps it out of every list, count, number check and report, and the contract's
// deletion takes it along. Taking and deleting a copy need the templates right (IS_DOG_SH) and a
// contract the user may see; each is one transaction.
#include <QDate>
#include <QList>
#include <QString>

#include "core/contracts/partychoice.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contract {

struct Snapshot {
  qint64 id = 0;
  QString name;  // DOC_NAME
  QDate date;    // DOC_DATE
};
// The copies of the contract, oldest first.
QList<Snapshot> contractSnapshots(const db::Database& db, qint64 contractId);

// "Добавить" after the choice: each named position (Контрагент1 ... 4) gives its party (by key
// when chosen from the list, else the first party of that name) AGENTn = 1 and the other three
// flags 0; the contract's DOC_NAME and DOC_DATE; then the copy with its parties and parameter
// values. Returns the copy's key. Refusal when the name is empty; DbError when the contract is
// gone.
qint64 takeSnapshot(const Session& session, qint64 contractId, const contracts::PartyChoice& choice);

// "Удалить": the copy with its parties and parameter values; only a copy of this contract.
void deleteSnapshot(const Session& session, qint64 contractId, qint64 snapshotId);

}  // namespace kv::contract
