#pragma once
// Statements of a long write (an import of many rows) prepared once each and run again with new
// values, so a row costs its steps and not the parse of its statements.
#include <QHash>
#include <QSqlQuery>
#include <QVariantList>

namespace kv::db {
class Database;
}

namespace kv::goods {

class PreparedStatements {
 public:
  explicit PreparedStatements(const db::Database& db) : db_(db) {}
  // Runs `sql` (fixed text chosen by the program) with the values bound; throws DbError.
  QSqlQuery& run(const QString& sql, const QVariantList& binds);

 private:
  const db::Database& db_;
  QHash<QString, QSqlQuery> cache_;
};

}  // namespace kv::goods
