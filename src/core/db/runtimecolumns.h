#pragma once
// Columns the program adds to a table and drops from it while it runs (one per user document
// parameter). Their names come from stored rows, so nothing here trusts them: a name must match
// the fixed pattern ("field" and up to nine digits), is checked against the table's real columns
// and quoted as an identifier; the type comes from a fixed list. The table is always a name the
// program chose.
#include <QString>
#include <QStringList>

#include "core/db/schema.h"

namespace kv::db {

class Database;

inline const QString kRuntimeColumnPrefix = QStringLiteral("field");

// "field" + 1 to 9 digits, nothing else (compared without regard to case).
bool isRuntimeColumnName(const QString& name);
// The number of such a name; -1 for any other name.
qint64 runtimeColumnNumber(const QString& name);
// The lowest number above every number in `takenNames` and in the table's own columns.
qint64 nextRuntimeColumnNumber(const Database& db, const QString& table, const QStringList& takenNames);

// "ALTER TABLE t ADD COLUMN "fieldN" TYPE". Throws DbError for a name outside the pattern, one the
// table already has, or a type other than Text, DateTime, Memo and Float.
QString addRuntimeColumnSql(const Database& db, const QString& table, const QString& name, ColType type);
// "ALTER TABLE t DROP COLUMN "fieldN"". Throws DbError for a name outside the pattern, one the
// table does not have, one of `fixedColumns`, or one an index, view or trigger uses.
QString dropRuntimeColumnSql(const Database& db, const QString& table, const QString& name,
                             const QStringList& fixedColumns);
// The table's column of that name as stored, or empty (without regard to case).
QString storedColumnName(const Database& db, const QString& table, const QString& name);

}  // namespace kv::db
