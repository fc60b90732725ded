#include "goods/preparedstatements.h"

#include "core/db/database.h"

namespace kv::goods {

QSqlQuery& PreparedStatements::run(const QString& sql, const QVariantList& binds) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    QSqlQuery q(db_.connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
      db_.check(q);
      throw db::DbError(QStringLiteral("Не удалось выполнить запрос к базе данных."), sql.left(300));
    }
    it = cache_.insert(sql, q);
  }
  QSqlQuery& q = *it;
  for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
  if (!q.exec()) {
    db_.check(q);
    throw db::DbError(QStringLiteral("Не удалось выполнить запрос к базе данных."), sql.left(300));
  }
  return q;
}

}  // namespace kv::goods
