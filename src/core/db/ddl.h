#pragma once
// SQLite statements generated from the declared schema. All dialect-specific DDL lives here.
#include <QString>
#include <QStringList>

#include "core/db/schema.h"

namespace kv::db {

QString sqliteType(const Column& c);
QString columnDefinition(const Table& t, const Column& c);  // for CREATE TABLE
QString addColumnDefinition(const Column& c);                // for ALTER TABLE ADD COLUMN
QString createTableSql(const Table& t);
// Index names are per table in the older files but per database in SQLite: a name two tables
// share gets the table's name in front.
QString indexName(const Schema& s, const Table& t, const Index& i);
QString createIndexSql(const Schema& s, const Table& t, const Index& i);
// A text index's table (trigrams of the folded columns, the table's key as its row id), the
// table of the keys whose text changed since it was last folded, and the triggers that list them
// on every insert, change and deletion. The triggers are plain SQL, so any SQLite tool writes the
// indexed tables; the program folds the listed rows (refreshTextIndexSql, Database).
QString createTextIndexSql(const TextIndex& i);
QString textIndexStaleTable(const QString& index);
QString textIndexStaleTable(const TextIndex& i);
QString createTextIndexStaleSql(const TextIndex& i);
QStringList textIndexTriggerNames(const TextIndex& i);
QStringList createTextIndexTriggersSql(const TextIndex& i);
// The listed rows folded into the index (those deleted taken out) and the list emptied.
QStringList refreshTextIndexSql(const TextIndex& i);
// Puts the index right where it lacks rows of the table or holds rows the table no longer has
// (a file made before it, or put back together from a damaged one); cheap when it is complete.
QStringList mendTextIndexSql(const TextIndex& i);

}  // namespace kv::db

namespace kv::db {

// Several older tables keep an integer key in a TEXT column. Queries compare such a column with
// the key through this piece, so a backend that does not convert on its own can cast here.
QString textKeyEquals(const QString& textColumn, const QString& keyExpression);

}  // namespace kv::db
