#include "core/db/ddl.h"

#include "core/db/database.h"

namespace kv::db {

namespace {
bool isRowidKey(const Table& t, const Column& c) {
  return c.type == ColType::Counter && t.primaryKey.size() == 1 &&
         QString::fromUtf8(t.primaryKey.front()).compare(QString::fromUtf8(c.name), Qt::CaseInsensitive) == 0;
}
QString defaultClause(const Column& c) {
  if (c.defaultSql) return QStringLiteral(" DEFAULT ") + QString::fromUtf8(c.defaultSql);
  if (c.type == ColType::Bit) return QStringLiteral(" DEFAULT 0");
  return {};
}
}  // namespace

QString sqliteType(const Column& c) {
  switch (c.type) {
    case ColType::Counter:
    case ColType::Integer:
    case ColType::Bit:
      return QStringLiteral("INTEGER");
    case ColType::Float:
    case ColType::Currency:
      return QStringLiteral("REAL");
    case ColType::DateTime:
    case ColType::Text:
    case ColType::Memo:
      return QStringLiteral("TEXT");
    case ColType::Image:
      return QStringLiteral("BLOB");
  }
  return QStringLiteral("TEXT");
}

QString columnDefinition(const Table& t, const Column& c) {
  QString s = quoteName(QString::fromUtf8(c.name)) + QLatin1Char(' ') + sqliteType(c);
  if (isRowidKey(t, c)) return s + QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
  return s + defaultClause(c);
}

QString addColumnDefinition(const Column& c) {
  // A counter cannot be added to a table that exists: it becomes a plain integer there.
  return quoteName(QString::fromUtf8(c.name)) + QLatin1Char(' ') + sqliteType(c) + defaultClause(c);
}

QString createTableSql(const Table& t) {
  QStringList parts;
  bool rowidKey = false;
  for (const Column& c : t.columns) {
    parts << columnDefinition(t, c);
    rowidKey = rowidKey || isRowidKey(t, c);
  }
  if (!t.primaryKey.empty() && !rowidKey) {
    QStringList key;
    for (const char* k : t.primaryKey) key << quoteName(QString::fromUtf8(k));
    parts << QStringLiteral("PRIMARY KEY (") + key.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  return QStringLiteral("CREATE TABLE ") + quoteName(QString::fromUtf8(t.name)) + QStringLiteral(" (") +
         parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString indexName(const Schema& s, const Table& t, const Index& i) {
  const QString name = QString::fromUtf8(i.name);
  for (const Table& other : s.tables) {
    if (&other == &t) continue;
    for (const Index& oi : other.indexes)
      if (name.compare(QString::fromUtf8(oi.name), Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(t.name) + QLatin1Char('_') + name;
  }
  return name;
}

QString createIndexSql(const Schema& s, const Table& t, const Index& i) {
  QStringList cols;
  for (const char* c : i.columns) cols << quoteName(QString::fromUtf8(c));
  return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
      .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), quoteName(indexName(s, t, i)),
           quoteName(QString::fromUtf8(t.name)), cols.join(QStringLiteral(", ")));
}

}  // namespace kv::db

namespace kv::db {

QString textKeyEquals(const QString& textColumn, const QString& keyExpression) {
  return QStringLiteral("CAST(%1 AS INTEGER) = %2").arg(textColumn, keyExpression);
}

}  // namespace kv::db
