#include "contractregister/registertools.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "core/db/database.h"
#include "core/db/schema.h"

namespace kv::contractreg {

bool tableExists(const db::Database& db, const QString& name) {
  for (const QString& t : db.tables())
    if (t.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

qint64 copyRows(const db::Database& db, const QString& keyField, const QString& linkField, const db::SqlPiece& source,
                const QString& targetTable, const QVariant& linkValue, qint64 originId) {
  // Only columns the target has are copied; its own key is made anew.
  QSet<QString> targetColumns;
  {
    QSqlQuery probe = db.exec(QStringLiteral("SELECT * FROM %1 WHERE 0 = 1").arg(db::quoteName(targetTable)));
    const QSqlRecord r = probe.record();
    for (int i = 0; i < r.count(); ++i) targetColumns.insert(r.fieldName(i).toLower());
  }
  db::Transaction tr(db);
  QSqlQuery q = db.exec(source.sql, source.binds);
  const QSqlRecord rec = q.record();
  qint64 last = 0;
  while (q.next()) {
    QVariantMap values;
    for (int i = 0; i < rec.count(); ++i) {
      const QString f = rec.fieldName(i);
      if (f.compare(keyField, Qt::CaseInsensitive) == 0 || !targetColumns.contains(f.toLower())) continue;
      values.insert(f, q.value(i));
    }
    if (!linkField.isEmpty()) values.insert(linkField, linkValue);
    if (originId > 0) values.insert(QStringLiteral("ORIGIN_ID"), originId);
    last = db.insert(targetTable, values);
  }
  tr.commit();
  return last;
}

}  // namespace kv::contractreg
