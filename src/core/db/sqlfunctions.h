#pragma once
struct sqlite3;

namespace kv::db {

// Registers on one connection: Unicode-aware LIKE, UPPER and LOWER (SQLite's own fold ASCII only),
// CCUR, CDATE, ISDATE and NZ reading Russian-formatted text, and the collation RUSSIAN.
void registerFunctions(sqlite3* handle);

}  // namespace kv::db
