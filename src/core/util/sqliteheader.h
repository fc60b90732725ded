#pragma once
// Whether an open SQLite connection's main file starts with the SQLite header.
struct sqlite3;

namespace kv {

// Reads the first bytes through SQLite's own descriptor of the file. Opening the file a second
// way and closing it would drop every POSIX lock this process holds on it, SQLite's included,
// so another program could then take the file for unused and remove its WAL.
bool hasSqliteHeader(sqlite3* db);

}  // namespace kv
