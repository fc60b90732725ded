#pragma once
// A contract moved whole from one database file to another (the working database and a contract
// archive, either way): the contract with its snapshot copies and every row its deletion knows as
// its own, their attached files and the bodies of all files, from whichever body store each side
// uses.
//
// A move spans two files, so it takes their write locks in one order whatever its direction (the
// working database first: two moves the opposite way never wait for each other) and leaves a
// record in each file (CONTRACT_MOVES): the target's with the copy, the source's with the
// deletion. The copy commits first. A kill between the two commits leaves the contract in both
// files and a copy record whose source record is missing; the next open of either file then
// keeps the working database's side (a move into an archive is undone, a move back finished), so
// the contract is in exactly one file again.
#include <QHash>
#include <QString>
#include <functional>

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contracts {

struct ContractMove {
  qint64 targetId = 0;         // the contract's key in the target file
  QString number;              // its Noner_doc
  QHash<QString, int> counts;  // rows copied, by table (FILES_OTHE: the attached files)
  int bodies = 0;              // file bodies copied
  bool sourceDeleted = false;
  bool bodiesRemoved = true;  // false: the source's rows are gone but some bodies stayed in its store
  QString bodiesError;
};

enum class MoveWay {
  IntoArchive,  // `from` is the working database
  FromArchive,  // `to` is the working database
};

// Copies the contract `contractId` of `from` into `to` in one transaction of `to`: every row gets a
// new key there, and every key inside the contract that points to another of its rows (owners,
// snapshot origins, the approval, agreement, claim and stage a row belongs to, the owners of
// attached files) is turned to the new keys; keys outside it are kept. The copy is counted table
// by table against the source before the commit (a difference is a DbError). With `deleteSource`
// the contract is then removed from `from` by DeleteContractCascade, recoverably as said above.
// Any failure leaves both files as they were and is thrown (DbError, FileStoreError,
// FileReadError, RightError).
ContractMove moveContract(const Session& from, const Session& to, qint64 contractId, bool deleteSource, MoveWay way);

// The moves between these two files that a kill left half done, finished or undone. Run when an
// archive is opened (the working session and the archive's). Throws DbError.
void recoverContractMoves(const Session& working, const Session& archive);
// The same at the working database's open, for every archive it exchanged contracts with whose
// file is there; an archive that cannot be read now is tried at the next open. Returns how many
// moves were put right.
int recoverContractMovesAt(const db::Database& working);

// For tests: called at the steps of a move that deletes its source ("locked", "copied" once both
// files hold their changes uncommitted, "between" after the copy's commit, "committed" after
// the source's).
void setContractMoveHook(std::function<void(const char* step)> hook);

}  // namespace kv::contracts
