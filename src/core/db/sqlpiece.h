#pragma once
// A piece of SQL with `?` placeholders and the values to bind to them, in order: how the logic
// hands a condition to a list or a report without ever writing a value into SQL text.
#include <QList>
#include <QString>
#include <QVariantList>

namespace kv::db {

struct SqlPiece {
  QString sql;
  QVariantList binds;
  bool isEmpty() const { return sql.isEmpty(); }
};

// The pieces ANDed, each in brackets; empty ones left out.
SqlPiece allOf(const QList<SqlPiece>& pieces);
// `expr IN (?, ...)` over the keys; empty when there is no key.
SqlPiece keyIn(const QString& expr, const QList<qint64>& keys);

}  // namespace kv::db
