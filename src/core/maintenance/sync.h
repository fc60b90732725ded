#pragma once
// "Синхронизация баз данных": a one-way merge of a master database file into a subordinate one.
// Rows are matched by their natural keys (numbers and names), never by keys, and every key a
// copied row holds is turned to the subordinate's own.
#include <QString>
#include <QStringList>
#include <functional>

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::maintenance {

struct SyncProgress {
  // Steps done of all (folders, directories and counterparties, contracts, registers), and the
  // current table's kind text with its rows done of all.
  std::function<void(int step, int steps)> overall;
  std::function<void(const QString& kind, int row, int rows)> table;
};

enum class SyncKind {
  Synchronise,  // "Синхронизация баз данных"
  LoadLocal,    // "Загрузка данных из локальной БД": also the main documents (DOC) with theirs
};

struct SyncResult {
  QStringList log;  // one line per copied row: "Добавлен ..." / "Изменен ..."
  int added = 0;
  int changed = 0;
  QString safetyCopy;  // the subordinate as it was, beside it (".RBC")
};

// Copies from `master` into `subordinate` in one transaction of the subordinate: directories and
// counterparties first, then folders, contracts with their rows (parties, stages, approvals,
// payments, other values, agreements, templates, users, claims, files with their bodies, tasks,
// movements), letters and court cases with their files, court stages, notarial copies with their
// movements (and with LoadLocal the main documents with their tasks, movements and files). Rows
// are matched by natural keys; every key a copied row holds is turned to the subordinate's row of
// the same natural key (a key of a row the subordinate has no counterpart of is emptied and
// logged). File bodies go from the master's store into the subordinate's: the installation's file
// store for the session's working database, the rows' blob columns for any other file. Rows are
// never deleted. Before the run the subordinate gets a safety copy beside it. Any failure rolls
// the run back (and drops the bodies staged in a file store) and is thrown with its cause
// (DbError, Refusal, FileStoreError); a refusal when the user may not run it (RightError).
SyncResult synchronise(const Session& session, const db::Database& master, const db::Database& subordinate,
                       const SyncProgress& progress = {}, SyncKind kind = SyncKind::Synchronise);

}  // namespace kv::maintenance
