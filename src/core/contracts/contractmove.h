#pragma once
// A contract moved whole from one database file to another (the working database and a contract
// archive, either way): the contract with its snapshot copies and every row its deletion knows as
// its own, their attached files and the bodies of all files, from whichever body store each side
// uses.
#include <QHash>
#include <QString>

namespace kv {
struct Session;
}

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

// Copies the contract `contractId` of `from` into `to` in one transaction of `to`: every row gets a
// new key there, and every key inside the contract that points to another of its rows (owners,
// snapshot origins, the approval, agreement, claim and stage a row belongs to, the owners of
// attached files) is turned to the new keys; keys outside it are kept. The copy is counted table
// by table against the source before the commit (a difference is a DbError). With `deleteSource`
// the contract is then removed from `from` by DeleteContractCascade; when that fails the copy is
// removed from `to` again. Any failure leaves both files as they were and is thrown (DbError,
// FileStoreError, FileReadError, RightError).
ContractMove moveContract(const Session& from, const Session& to, qint64 contractId, bool deleteSource);

}  // namespace kv::contracts
