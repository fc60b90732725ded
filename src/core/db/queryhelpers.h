#pragma once
// Thin wrappers over a query of the main database that many windows use.
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QSqlQuery;

namespace kv::db {

// Closes the query, gives it the statement and opens it with the values bound. Throws DbError.
void ReopenQuery(QSqlQuery& query, const QString& sql, const QVariantList& binds = {});
// The same for statements without a result (updates, inserts, deletes). Throws DbError.
void RunSql(QSqlQuery& query, const QString& sql, const QVariantList& binds = {});
// True when the query exists, is open and holds a row; its position is kept (a forward-only
// query before its first row is run again for that, and throws DbError if that fails).
bool QueryHasRows(QSqlQuery* query);

class Database;
// Sets these columns (names the program chose, values bound) of the row of `table` whose
// `keyColumn` is `key`; nothing for no columns. Throws DbError.
void updateRow(const Database& db, const QString& table, const QVariant& key, const QVariantMap& values,
               const QString& keyColumn = QStringLiteral("Код"));

}  // namespace kv::db
