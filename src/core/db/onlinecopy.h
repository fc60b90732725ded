#pragma once
// Whole-file copies of an open database through SQLite's online backup: consistent while other
// users write, never by copying the file itself.
#include <QString>
#include <functional>

namespace kv::db {

class Database;

using CopyProgress = std::function<void(qint64 doneBytes, qint64 totalBytes)>;

// Copies the database open on `db` into the new file `destination` (owner-only; refused when it
// exists). Under WAL the copy reads one snapshot while writers go on. Throws DbError; a failed copy
// leaves no file behind.
void copyDatabaseTo(const Database& db, const QString& destination, const CopyProgress& progress = {});

// Replaces the content of the database open on `db` with the database file `source`, in one
// write of SQLite's own (other connections then read the new content). Throws DbError; on failure
// the database is as it was.
void replaceDatabaseFrom(const Database& db, const QString& source);

}  // namespace kv::db
