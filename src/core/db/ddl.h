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

}  // namespace kv::db

namespace kv::db {

// Several older tables keep an integer key in a TEXT column. Queries compare such a column with
// the key through this piece, so a backend that does not convert on its own can cast here.
QString textKeyEquals(const QString& textColumn, const QString& keyExpression);

}  // namespace kv::db
