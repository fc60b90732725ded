#pragma once
// The main database connection: one named QSqlDatabase over SQLite, with the functions, collation
// and pragmas every query of the program relies on.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>

#include "core/refusal.h"

struct sqlite3;

namespace kv::db {

// A database failure with a Russian message for the user and the driver's text for the cause.
class DbError : public Refusal {
 public:
  explicit DbError(const QString& message, const QString& cause = {}) : Refusal(message, cause) {}
  const QString& cause() const { return detail(); }
};

// The database file is damaged (the engine met corruption, or the file is not a database): the
// program says so, names the repair tool, and writes nothing more to it.
class DatabaseDamaged : public DbError {
 public:
  explicit DatabaseDamaged(const QString& cause = {});
  static QString text();
};

// Makes every connection notice damage that SQLite meets anywhere, also in the middle of reading
// rows, and lets statements be held to a memory budget (heapbudget.h). Called once at program
// start, before any database is opened (the engine takes both only then); opening a database tries
// it too.
void watchForDamage();

class ReadWorker;

struct OpenOptions {
  bool readOnly = false;
  // Several users on one file: a statement that finds the file locked by another writer tries
  // again after a few random milliseconds, for at most this long, before it fails.
  int busyTimeoutMs = 10000;
  // For SQL the program did not write (the stored queries of print forms): the connection runs
  // nothing but reads (SELECT, functions, recursive queries), and none of the schema's secret
  // columns; everything else is refused before it runs. Goes with readOnly.
  bool readingOnly = false;
};

class Database {
 public:
  // A connection of its own name; an empty name gets a unique one.
  explicit Database(const QString& connectionName = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens an existing database file; never creates one. Throws DbError when the file is missing,
  // unreadable, locked, or not an SQLite database.
  void open(const QString& path, const OpenOptions& options = {});
  // Creates a new empty database file (refuses to overwrite an existing one).
  static void createFile(const QString& path);
  // WAL when the file is on a local disk (it needs shared memory that network shares do not
  // give), the rollback journal elsewhere. Changes the file: call it once the file is accepted.
  void configureJournal(bool allowWal = true);
  void close();
  bool isOpen() const;
  QString path() const { return path_; }
  QString connectionName() const { return name_; }
  QSqlDatabase connection() const;
  sqlite3* handle() const;

  // Runs a statement with bound values; throws DbError on failure.
  QSqlQuery exec(const QString& sql, const QVariantList& binds = {}) const;
  // First column of the first row, or an invalid QVariant when there is no row.
  QVariant scalar(const QString& sql, const QVariantList& binds = {}) const;
  bool hasRows(const QString& sql, const QVariantList& binds = {}) const;
  // Inserts one row into `table` with these columns set (names the program chose, values bound;
  // none: the defaults) and returns the new row's key. Throws DbError.
  qint64 insert(const QString& table, const QVariantMap& values = {}) const;
  // Runs an INSERT the program wrote (values bound) and returns the new row's key.
  qint64 insertSql(const QString& sql, const QVariantList& binds = {}) const;

  // Work outside the database that follows a transaction's fate (a body in another store, say).
  // Inside a Transaction: `committed` runs once the outermost one has committed, `rolledBack`
  // once the work is undone (the outermost transaction rolled back, or the savepoint open at the
  // call). Outside any, `committed` runs at once. Neither may throw; either may be empty.
  void afterTransaction(std::function<void()> committed, std::function<void()> rolledBack) const;

  bool tableExists(const QString& table) const;          // without regard to case
  QStringList columns(const QString& table) const;       // as stored
  QStringList tables() const;                            // user tables, as stored (no text index's)
  QStringList indexes() const;

  int busyTimeoutMs() const { return busyTimeoutMs_; }

  // The schema's text indexes (schema.h) in step with their tables: the rows their triggers
  // listed as changed, by this program or by any other SQLite tool, are folded into the index, in
  // a transaction of its own (a savepoint inside an open one). Cheap when none are listed. An
  // outermost commit on this connection runs it first when the connection wrote anything, and so
  // does the next statement after a write outside any transaction.
  void refreshTextIndexes() const;

  // The connection of this one's file for reads off the window's thread (core/db/readworker.h):
  // made on first use, closed with this connection.
  ReadWorker& reader() const;

  // SQLite's quick check of these tables and their indexes (those the file has), in this order,
  // before anything is written: throws DatabaseDamaged, and marks the connection damaged, when one
  // is not sound. Tables not reached within `budgetMs` stay unchecked.
  void checkTables(const QStringList& tables, int budgetMs = 1500) const;

  // Damage seen on this connection: from then on every statement is refused with DatabaseDamaged
  // (only rolling back goes through), and nothing else reaches the file through it either.
  bool damaged() const;
  // Throws DatabaseDamaged once damage was seen; else the failure a stepped query ended with,
  // if any (rows read in a loop stop at an error without a word).
  void check(const QSqlQuery& q) const;
  // Throws what an SQLite result code `code` of this connection means (DatabaseDamaged, the
  // connection marked, for damage), with `cause` for the log.
  [[noreturn]] void fail(int code, const QString& cause) const;

  struct Damage;
  struct BusyWait;
  struct TxHooks;
  struct TextIndexes;

 private:
  friend class ShortWaitScope;
  friend class Transaction;
  void setBusyWaitMs(int ms) const;
  // refreshTextIndexes() when this connection changed rows since it last ran.
  void foldChangedTexts() const;

  QString name_;
  QString path_;
  int busyTimeoutMs_ = 0;
  bool readOnly_ = false;
  bool readingOnly_ = false;
  std::shared_ptr<Damage> damage_;
  std::shared_ptr<BusyWait> busy_;
  std::shared_ptr<TxHooks> hooks_;
  std::shared_ptr<TextIndexes> textIndexes_;
  mutable std::unique_ptr<ReadWorker> reader_;
};

// For background work on the window's thread (timer ticks): while it lives, a statement that
// meets another user's lock gives up after `ms` instead of waiting the connection's full busy
// timeout, so the window never stalls on a tick.
class ShortWaitScope {
 public:
  ShortWaitScope(const Database& db, int ms);
  ~ShortWaitScope();
  ShortWaitScope(const ShortWaitScope&) = delete;
  ShortWaitScope& operator=(const ShortWaitScope&) = delete;

 private:
  const Database& db_;
};

// Begins a write transaction (BEGIN IMMEDIATE, so number counters taken inside are never shared);
// rolls back in the destructor unless commit() was called. Inside another transaction it is a
// savepoint, so a helper that saves can be called from a larger save.
class Transaction {
 public:
  explicit Transaction(const Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  const Database& db_;
  QString savepoint_;
  bool open_ = false;
  int depth_ = 0;  // 1 for the outermost
};

// Quotes a name that the program itself chose (table and column names from the schema list).
QString quoteName(const QString& name);

}  // namespace kv::db
