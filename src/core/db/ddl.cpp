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

namespace {

QString name(const char* n) { return quoteName(QString::fromUtf8(n)); }

// The index's columns and the folded values of `row`'s ("new" or the table itself).
QString indexColumns(const TextIndex& i) {
  QStringList cols{QStringLiteral("rowid")};
  for (const char* c : i.columns) cols << name(c);
  return cols.join(QStringLiteral(", "));
}

QString foldedValues(const TextIndex& i, const QString& row) {
  QStringList vals{row + name(i.key)};
  for (const char* c : i.columns) vals << QStringLiteral("FOLD(%1%2)").arg(row, name(c));
  return vals.join(QStringLiteral(", "));
}

}  // namespace

QString createTextIndexSql(const TextIndex& i) {
  QStringList cols;
  for (const char* c : i.columns) cols << name(c);
  // Case-sensitive: the values are folded already, as LIKE folds them.
  return QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram case_sensitive 1')")
      .arg(name(i.name), cols.join(QStringLiteral(", ")));
}

QString textIndexStaleTable(const QString& index) { return index + QStringLiteral("_stale"); }
QString textIndexStaleTable(const TextIndex& i) { return textIndexStaleTable(QString::fromUtf8(i.name)); }

QString createTextIndexStaleSql(const TextIndex& i) {
  return QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY)").arg(quoteName(textIndexStaleTable(i)));
}

QStringList textIndexTriggerNames(const TextIndex& i) {
  const QString n = QString::fromUtf8(i.name);
  return {n + QStringLiteral("_insert"), n + QStringLiteral("_update"), n + QStringLiteral("_delete")};
}

QStringList createTextIndexTriggersSql(const TextIndex& i) {
  const QStringList names = textIndexTriggerNames(i);
  const QString stale = quoteName(textIndexStaleTable(i)), table = name(i.table), key = name(i.key);
  QStringList watched{key};
  for (const char* c : i.columns) watched << name(c);
  // Only SQLite's own SQL: the folding needs the program, which does it when it next writes.
  const auto list = [&](const char* row) {
    return QStringLiteral("INSERT OR IGNORE INTO %1 (id) VALUES (%2.%3);").arg(stale, QLatin1String(row), key);
  };
  return {
      QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END").arg(quoteName(names[0]), table, list("new")),
      QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
          .arg(quoteName(names[1]), watched.join(QStringLiteral(", ")), table, list("old"), list("new")),
      QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END").arg(quoteName(names[2]), table, list("old")),
  };
}

QStringList refreshTextIndexSql(const TextIndex& i) {
  const QString index = name(i.name), table = name(i.table), key = name(i.key);
  const QString stale = quoteName(textIndexStaleTable(i));
  return {
      QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT id FROM %2)").arg(index, stale),
      QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 WHERE %5 IN (SELECT id FROM %6)")
          .arg(index, indexColumns(i), foldedValues(i, QString()), table, key, stale),
      QStringLiteral("DELETE FROM %1").arg(stale),
  };
}

QStringList mendTextIndexSql(const TextIndex& i) {
  const QString index = name(i.name), table = name(i.table), key = name(i.key);
  return {
      QStringLiteral("DELETE FROM %1 WHERE rowid NOT IN (SELECT %2 FROM %3)").arg(index, key, table),
      QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 WHERE %5 NOT IN (SELECT rowid FROM %1)")
          .arg(index, indexColumns(i), foldedValues(i, QString()), table, key),
  };
}

}  // namespace kv::db

namespace kv::db {

QString textKeyEquals(const QString& textColumn, const QString& keyExpression) {
  return QStringLiteral("CAST(%1 AS INTEGER) = %2").arg(textColumn, keyExpression);
}

}  // namespace kv::db
