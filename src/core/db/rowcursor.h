#pragma once
// The rows of a statement stepped straight through SQLite, for reads that hand every value on
// (a list's rows into its compact store): no QVariant and no UTF-16 copy per value. Values
// bound as Qt's driver binds them; failures and damage reported as Database::exec reports them.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <string_view>

struct sqlite3_stmt;

namespace kv::db {

class Database;

class RowCursor {
 public:
  // Prepares and binds on `db`'s connection; throws DbError (DatabaseDamaged once damage is seen).
  RowCursor(const Database& db, const QString& sql, const QVariantList& binds = {});
  ~RowCursor();
  RowCursor(const RowCursor&) = delete;
  RowCursor& operator=(const RowCursor&) = delete;

  int columnCount() const { return columns_; }
  QStringList columnNames() const;
  // The next row; false at the end. Throws DbError when the statement fails on the way (an
  // interrupted read included).
  bool next();

  enum class Type { Null, Integer, Real, Text, Blob };
  Type type(int column) const;
  qint64 integer(int column) const;
  double real(int column) const;
  // Text as UTF-8 or a blob's bytes, valid until the next step.
  std::string_view bytes(int column) const;

 private:
  const Database& db_;
  QString sql_;
  sqlite3_stmt* stmt_ = nullptr;
  int columns_ = 0;
};

}  // namespace kv::db
