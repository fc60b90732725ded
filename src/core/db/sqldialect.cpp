#include "core/db/sqldialect.h"

#include <sqlite3.h>

#include "core/db/database.h"
#include "core/db/ddl.h"

namespace kv::db {

bool inTransaction(const Database& db) {
  sqlite3* h = db.handle();
  return h && !sqlite3_get_autocommit(h);
}

QString shownMoneyText(const QString& expr) {
  return QStringLiteral("CASE WHEN ccur(%1) IS NULL THEN CAST(%1 AS TEXT) "
                        "ELSE replace(printf('%.2f', ccur(%1)), '.', ',') END")
      .arg(expr);
}

QString shownDecimalText(const QString& expr, int decimals) {
  return QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE replace(printf('%.%2f', %1), '.', ',') END").arg(expr).arg(decimals);
}

QString shownDateText(const QString& expr) {
  return QStringLiteral("COALESCE(strftime('%d.%m.%Y', %1), CAST(%1 AS TEXT))").arg(expr);
}

QString shownDateTimeText(const QString& expr) {
  return QStringLiteral("COALESCE(strftime('%d.%m.%Y %H:%M', %1), CAST(%1 AS TEXT))").arg(expr);
}

QString containsBound(const QString& haystack) {
  // lower() is the connection's Unicode-aware one, so Cyrillic folds as well.
  return QStringLiteral("instr(lower(%1), lower(?)) > 0").arg(haystack);
}

QString inTextIndex(const QString& index, const QString& keyExpr) {
  // The value folded as the index holds its text, looked up as one phrase of trigrams; with the
  // rows changed since the index was last folded (by another SQLite tool, say), which the
  // caller's own condition then decides.
  return QStringLiteral("%1 IN (SELECT rowid FROM %2 WHERE %2 MATCH '\"' || replace(fold(?), '\"', '\"\"') || '\"' "
                        "UNION ALL SELECT id FROM %3)")
      .arg(keyExpr, quoteName(index), quoteName(textIndexStaleTable(index)));
}

bool textIndexCovers(const QString& value) {
  qsizetype letters = 0;
  for (qsizetype i = 0; i < value.size(); ++i)
    if (!value[i].isLowSurrogate()) ++letters;
  return letters >= 3;
}

QString daysBetween(const QString& fromExpr, const QString& toExpr) {
  return QStringLiteral("(julianday(%2) - julianday(%1))").arg(fromExpr, toExpr);
}

}  // namespace kv::db
