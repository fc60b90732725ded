#include "core/db/sqlpiece.h"

#include <QStringList>

namespace kv::db {

SqlPiece allOf(const QList<SqlPiece>& pieces) {
  QStringList conds;
  QVariantList binds;
  for (const SqlPiece& p : pieces) {
    if (p.isEmpty()) continue;
    conds << QLatin1Char('(') + p.sql + QLatin1Char(')');
    binds << p.binds;
  }
  return {conds.join(QStringLiteral(" AND ")), binds};
}

SqlPiece keyIn(const QString& expr, const QList<qint64>& keys) {
  if (keys.isEmpty()) return {};
  QStringList marks;
  QVariantList binds;
  for (qint64 k : keys) {
    marks << QStringLiteral("?");
    binds << k;
  }
  return {QStringLiteral("%1 IN (%2)").arg(expr, marks.join(QLatin1Char(','))), binds};
}

}  // namespace kv::db
