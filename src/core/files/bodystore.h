#pragma once
// Where the bodies of attached files live: in the row's own blob column of the main database, or
// in the Firebird file store (FILE_TAB for contract files, FILE_TAB_OTHE for object files, keyed
// by the row's key in ID_FILE). The installation chooses one (fileStoreEnabled).
//
// A body is written in two steps around the caller's main-database transaction: stage() before
// the commit, then finish() after it, or undo() after a rollback. In the blob store the staged
// body is part of the transaction and the two steps do nothing. In the file store stage() adds a
// new body row in a short transaction of its own; finish() drops the older bodies of that key
// and undo() the staged one, so a failure never leaves a row without its body nor a replaced body
// lost. Readers take the newest body of a key. A new row has no body to keep: its staging drops
// whatever an earlier failure left under its key in the same transaction, and finish() has
// nothing left to do, so an attach is one store transaction.
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/refusal.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::files {

enum class FileTable {
  Contract,  // Files, key "Код", bodies in Dopf2 or FILE_TAB
  Object,    // FILES_OTHE, key KOD, bodies in FILE or FILE_TAB_OTHE
};

// The column names of a file table (fixed names, safe in SQL text).
struct FileTableInfo {
  QString table;
  QString key;
  QString name;     // file name without folder
  QString comment;  // description shown in the list
  QString body;     // blob column
  QString storeTable;
  QString storeIdProcedure;
};
const FileTableInfo& fileTableInfo(FileTable t);

// A file that could not be read or written (missing, a folder, locked, too large, the disk full),
// with a Russian message.
class FileReadError : public Refusal {
 public:
  explicit FileReadError(const QString& message) : Refusal(message) {}
};

// Checks that `path` is a file that can be stored and returns its size; throws FileReadError.
qint64 checkSourceFile(const QString& path);

// A failure of the body store, with a Russian message.
class FileStoreError : public Refusal {
 public:
  explicit FileStoreError(const QString& message) : Refusal(message) {}
};

struct StagedBody {
  FileTable table = FileTable::Object;
  qint64 key = 0;
  qint64 storeId = 0;  // the file store's new ID; 0 in the blob store
  bool olderKept = false;  // older bodies of the key stay until finish()
};

class BodyStore {
 public:
  virtual ~BodyStore() = default;
  // True for the blob store: the body is part of the row.
  virtual bool inRow() const = 0;
  // The body is read from the file at `sourcePath` (FileReadError when it cannot be). `newRow`:
  // the row was added in this transaction, so no body of its key is worth keeping.
  virtual StagedBody stage(FileTable t, qint64 key, const QString& sourcePath, bool newRow) = 0;
  virtual void finish(const StagedBody& staged) = 0;  // never throws
  virtual void undo(const StagedBody& staged) = 0;    // never throws
  // Writes the newest body of the key to `out`; false when there is none. A failure to write
  // `out` is a FileReadError.
  virtual bool readTo(FileTable t, qint64 key, QIODevice& out) = 0;
  // The same into memory; nullopt when there is none.
  std::optional<QByteArray> read(FileTable t, qint64 key);
  // Every body of these keys. The blob store leaves them to the row's deletion.
  virtual void remove(FileTable t, const QList<qint64>& keys) = 0;
};

// Bodies in the blob column, written on the main connection (inside the caller's transaction) and
// read back a chunk at a time.
class RowBodyStore : public BodyStore {
 public:
  explicit RowBodyStore(const db::Database& db) : db_(db) {}
  bool inRow() const override { return true; }
  StagedBody stage(FileTable t, qint64 key, const QString& sourcePath, bool newRow) override;
  void finish(const StagedBody&) override {}
  void undo(const StagedBody&) override {}
  bool readTo(FileTable t, qint64 key, QIODevice& out) override;
  void remove(FileTable, const QList<qint64>&) override {}

 private:
  const db::Database& db_;
};

// Bodies in the Firebird file store on the named QIBASE connection. Every change is a short
// transaction of its own, committed at once.
class FirebirdBodyStore : public BodyStore {
 public:
  explicit FirebirdBodyStore(QString connectionName) : connection_(std::move(connectionName)) {}
  bool inRow() const override { return false; }
  StagedBody stage(FileTable t, qint64 key, const QString& sourcePath, bool newRow) override;
  void finish(const StagedBody& staged) override;
  void undo(const StagedBody& staged) override;
  bool readTo(FileTable t, qint64 key, QIODevice& out) override;
  void remove(FileTable t, const QList<qint64>& keys) override;

 private:
  QString connection_;
};

// Writes the blob column of one row of the main database to `out` a chunk at a time; false when
// the row or its value is missing. The names are fixed ones of the program (safe in SQL text).
bool readRowBlobTo(const db::Database& db, const QString& table, const QString& keyColumn, const QString& blobColumn,
                   qint64 key, QIODevice& out);
// The first `bytes` bytes of that blob (fewer when it is shorter); empty when it is missing.
QByteArray readRowBlobHead(const db::Database& db, const QString& table, const QString& keyColumn,
                           const QString& blobColumn, qint64 key, int bytes);

// Bodies staged in a target store for one transaction of its database: finished when `committed`
// is set by then, otherwise undone.
struct StagedBodies {
  BodyStore* store = nullptr;
  std::vector<StagedBody> staged;
  bool committed = false;
  StagedBodies() = default;
  StagedBodies(const StagedBodies&) = delete;
  StagedBodies& operator=(const StagedBodies&) = delete;
  ~StagedBodies();
};

// The newest body of `fromKey` in `from`, staged in `into` under `toKey` (through an owner-only
// temporary file); false when `from` has none. `newRow` as for stage().
bool copyBody(BodyStore& from, StagedBodies& into, FileTable t, qint64 fromKey, qint64 toKey, bool newRow);

// The store the session's installation uses: the file store on its start-up connection when
// fileStoreEnabled, else the blob store on the session's connection.
std::unique_ptr<BodyStore> bodyStoreFor(const Session& session);

}  // namespace kv::files
