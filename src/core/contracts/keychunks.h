#pragma once
// Statements over many keys, run in chunks of bound values (SQLite limits a statement's values).
#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>
#include <algorithm>

#include "core/db/database.h"

namespace kv::contracts::chunks {

inline constexpr qsizetype kChunk = 500;

// "?,?,...": n marks.
inline QString marks(qsizetype n) {
  QStringList m;
  for (qsizetype i = 0; i < n; ++i) m << QStringLiteral("?");
  return m.join(QLatin1Char(','));
}

inline QList<qint64> sorted(const QSet<qint64>& keys) {
  QList<qint64> l(keys.begin(), keys.end());
  std::sort(l.begin(), l.end());
  return l;
}

// Runs `sqlTemplate` (its %1 the marks) for the keys in chunks, `extra` bound after them, and
// hands every row to `row`. Throws DbError, also for a failure met while stepping.
template <typename Row>
void forKeys(const db::Database& db, const QString& sqlTemplate, const QList<qint64>& keys, const QVariantList& extra,
             Row row) {
  for (qsizetype at = 0; at < keys.size(); at += kChunk) {
    const QList<qint64> part = keys.mid(at, kChunk);
    QVariantList binds;
    for (qint64 k : part) binds << k;
    binds << extra;
    QSqlQuery q = db.exec(sqlTemplate.arg(marks(part.size())), binds);
    while (q.next()) row(q);
    db.check(q);
  }
}

}  // namespace kv::contracts::chunks
