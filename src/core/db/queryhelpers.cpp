#include "core/db/queryhelpers.h"

#include <QSqlError>
#include <QSqlQuery>

#include "core/db/database.h"

namespace kv::db {

namespace {
void prepareAndRun(QSqlQuery& q, const QString& sql, const QVariantList& binds) {
  q.finish();
  if (!q.prepare(sql)) throw DbError(QStringLiteral("Ошибка базы данных."), q.lastError().text());
  for (const QVariant& v : binds) q.addBindValue(v);
  if (!q.exec()) throw DbError(QStringLiteral("Ошибка базы данных."), q.lastError().text());
}
}  // namespace

void ReopenQuery(QSqlQuery& query, const QString& sql, const QVariantList& binds) {
  prepareAndRun(query, sql, binds);
}

void RunSql(QSqlQuery& query, const QString& sql, const QVariantList& binds) {
  prepareAndRun(query, sql, binds);
  query.finish();
}

bool QueryHasRows(QSqlQuery* query) {
  if (!query || !query->isActive() || !query->isSelect()) return false;
  const int at = query->at();
  if (at >= 0) return true;  // it stands on a row
  if (query->isForwardOnly()) {
    if (at == QSql::AfterLastRow || !query->next()) return false;
    // It cannot step back: run it again so that the caller's first next() is the first row.
    if (!query->exec()) throw DbError(QStringLiteral("Ошибка базы данных."), query->lastError().text());
    return true;
  }
  const bool any = query->first();
  if (at == QSql::AfterLastRow)
    query->last(), query->next();
  else
    query->seek(-1);
  return any;
}

void updateRow(const Database& db, const QString& table, const QVariant& key, const QVariantMap& values,
               const QString& keyColumn) {
  if (values.isEmpty()) return;
  QStringList sets;
  QVariantList binds;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    sets << quoteName(it.key()) + QStringLiteral(" = ?");
    binds << it.value();
  }
  binds << key;
  db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(quoteName(table), sets.join(QStringLiteral(", ")), quoteName(keyColumn)),
          binds);
}

}  // namespace kv::db
