#pragma once
// Shared routines of the register that other parts call: whether a table exists and the copy of
// rows from one table into another (the snapshot of a contract and its child rows).
#include <QString>
#include <QVariant>

#include "core/db/sqlpiece.h"

namespace kv::db {
class Database;
}

namespace kv::contractreg {

// A user table of that name, the letter case ignored.
bool tableExists(const db::Database& db, const QString& name);

// Copies every row the source selects into `targetTable`: each column of the same name but
// `keyField`, with `linkField` set to `linkValue` when given and ORIGIN_ID to `originId` when it
// is greater than 0; in one transaction. Returns the key of the last row written, 0 when the
// source had none. The table and column names are the program's own.
qint64 copyRows(const db::Database& db, const QString& keyField, const QString& linkField, const db::SqlPiece& source,
                const QString& targetTable, const QVariant& linkValue, qint64 originId);

}  // namespace kv::contractreg
