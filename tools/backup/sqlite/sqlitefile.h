#pragma once
#include <QString>
#include <optional>

struct sqlite3;

namespace kv::backup {

// A Russian reason for a failed SQLite call, with the engine's own text in brackets.
QString sqliteErrorText(int rc, sqlite3* db);

// Nothing when `path` names a readable SQLite database file, else the Russian reason:
// missing, not a file, unreadable, or not a database.
std::optional<QString> checkDatabaseFile(const QString& path);

// Runs SQL with no result rows; false with the reason in *error.
bool execSql(sqlite3* db, const char* sql, QString* error);

// The rows of a one-column statement such as PRAGMA integrity_check; nullopt on failure.
std::optional<QStringList> queryColumn(sqlite3* db, const char* sql, QString* error);

}  // namespace kv::backup
