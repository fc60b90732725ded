#pragma once
// Small helpers for tests that need a database file.
#include <QString>
#include <QTemporaryDir>

#include "core/db/database.h"

namespace kvtest {

// A new database file with the full declared schema, in `dir`.
QString makeMainDatabase(const QTemporaryDir& dir, const QString& name = QStringLiteral("BaseDocKV.BKV"));

// A temporary folder holding a new main database, open on `db`.
struct MainDb {
  QTemporaryDir dir;
  QString path;
  kv::db::Database db;
  MainDb() : path(makeMainDatabase(dir)) { db.open(path); }
};

// Runs statements on a file through SQLite alone (no Qt, none of the program's SQL functions), as
// another SQLite tool would, for fixtures.
void execRaw(const QString& path, const QStringList& statements);

}  // namespace kvtest
