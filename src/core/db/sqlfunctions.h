#pragma once
struct sqlite3;

namespace kv::db {

// Registers on one connection: Unicode-aware LIKE, UPPER and LOWER (SQLite's own fold ASCII only),
// CCUR, CDATE, ISDATE and NZ reading Russian-formatted text, and the collation RUSSIAN.
void registerFunctions(sqlite3* handle);

// The case-insensitive LIKE match itself (for tests and benchmarks).
bool unicodeLike(const char* pattern, const char* text, char32_t escape = 0);

}  // namespace kv::db
