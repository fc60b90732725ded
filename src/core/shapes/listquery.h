#pragma once
// The statement of a list: its columns over the list's query as a sub-query, with the conditions
// of what the user chose (search box, filter row, period, folder, search panel) and the order.
// Values always go in as bound parameters; the names come from the list's declaration.
#include <QDate>
#include <QHash>

#include "core/db/sqlpiece.h"
#include "core/shapes/listdeclaration.h"

namespace kv::db {
class Database;
}

namespace kv::shapes {

struct ListQueryState {
  db::SqlPiece condition;  // a fixed extra condition of the window (an owner filter)
  db::SqlPiece search;     // the search panel's conditions
  QString searchText;      // the search box
  QHash<QString, QString> filters;  // field -> text of its filter editor
  QDate from, to;          // the period, when both are valid
  // The list's folder condition (folderCondition of the chosen folder), empty = every folder.
  db::SqlPiece folder;
  int sortColumn = -1;     // a column of ListDeclaration::columns the user ordered by, -1 = none
  bool sortDescending = false;
};

// The statement and its binds (the list query's own binds first).
db::SqlPiece buildListQuery(const ListDeclaration& decl, const ListQueryState& state);

// One row of aggregates (SQL over result fields, e.g. "SUM(q.\"val_3\")") over the rows the
// list shows: the same sub-query and conditions, without the columns and the order.
db::SqlPiece buildListAggregate(const ListDeclaration& decl, const ListQueryState& state, const QStringList& aggregates);

// Runs such a row (on the session's read worker, db.reader()); an empty list when it fails.
QVariantList readAggregateRow(const db::Database& db, const db::SqlPiece& query);

// Whether the declaration's late fields are read apart for `state`: none of them is filtered,
// ordered by or named in a condition.
bool readsLateApart(const ListDeclaration& decl, const ListQueryState& state);
// The late fields of the rows of `keys`: the key, then each late field in declaration order, from
// the declaration's own statement narrowed to those keys.
db::SqlPiece buildLateQuery(const ListDeclaration& decl, const QList<qint64>& keys);

// Whether the statement of `state` is read in key pages (the declaration asks and no order is set).
bool readsInPages(const ListDeclaration& decl, const ListQueryState& state);
// Whether the statement of `state` is read with its first screens apart: the user ordered the
// rows, so SQLite must sort them all before the first, and with a LIMIT it keeps only those
// screens while it sorts (the statement then ends its order with the key, so that the rest
// follows them in the same order).
bool readsFirstRowsApart(const ListDeclaration& decl, const ListQueryState& state);
// The key that ends a page of `size` records after `after` (std::nullopt: fewer remain, the
// page reaches the end).
std::optional<qint64> keyPageEnd(const db::Database& db, const ListDeclaration::KeyPages& pages, qint64 after, int size);

// The result field as written over the sub-query: q."field".
QString resultField(const QString& field);

}  // namespace kv::shapes
