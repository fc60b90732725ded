#pragma once
struct sqlite3;

namespace kv::db {

// Registers on one connection: Unicode-aware LIKE, UPPER and LOWER (SQLite's own fold ASCII only),
// CCUR, CDATE, ISDATE and NZ reading Russian-formatted text, AMOUNT_IN_WORDS, MONEY_TEXT,
// COUNT_IN_WORDS, DATE_TEXT and NUMBER_TEXT for printed documents, and the collation RUSSIAN.
void registerFunctions(sqlite3* handle);

}  // namespace kv::db
