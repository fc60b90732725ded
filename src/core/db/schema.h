#pragma once
// The main database's schema as data: every table, column, index, seed row and data step.
// The DDL is generated from it (ddl.cpp) and the upgrade compares it with the file (upgrade.cpp).
#include <QVariant>
#include <initializer_list>
#include <utility>
#include <vector>

namespace kv::db {

// Column types as the stored schema names them; each maps to one SQLite type (ddl.cpp).
enum class ColType {
  Counter,   // INTEGER PRIMARY KEY AUTOINCREMENT (only as the table's single key)
  Integer,   // INTEGER
  Bit,       // INTEGER 0/1, default 0
  Float,     // REAL
  Currency,  // REAL
  DateTime,  // TEXT, ISO "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss"
  Text,      // TEXT, `size` is the stored limit
  Memo,      // TEXT
  Image,     // BLOB
};

struct Column {
  const char* name;
  ColType type;
  int size = 0;                     // TEXT(n)
  const char* defaultSql = nullptr;  // a fixed SQL literal, e.g. "0" or "''"
};

struct Index {
  const char* name;
  std::vector<const char*> columns;
  bool unique = false;
};

struct Table {
  const char* name;
  std::vector<Column> columns;
  std::vector<const char*> primaryKey;  // empty: none; one Counter column: the rowid key
  std::vector<Index> indexes;
};

// A row a new or upgraded database must hold: inserted when no row has the same values in
// the `match` columns (so repeated upgrades never duplicate it).
struct Seed {
  const char* table;
  std::vector<std::pair<const char*, QVariant>> values;
  std::vector<const char*> match;
};

// A data statement the upgrade runs every time, inside its transaction. It is skipped when a
// table or column it needs ("Table" or "Table.Column") is not declared.
struct DataStep {
  const char* what;  // short description for error messages
  const char* sql;   // fixed text, no outside values
  std::vector<const char*> needs;
  // What the user is told after the upgrade: a fixed count taken before the step runs and the
  // note ("%1" the count) when it is above 0; none when not set.
  const char* countSql = nullptr;
  const char* note = nullptr;
};

// A search by part of the text over some text columns of a table: an index of their trigrams,
// the columns held folded as the program's LIKE compares text, kept in step by triggers in the
// transaction of every write to the table. Writing the table needs the program's own functions.
struct TextIndex {
  const char* name;   // the index's table
  const char* table;  // the indexed table
  const char* key;    // its integer key, the index's row id
  std::vector<const char*> columns;
};

// A column that holds a secret (a password hash, a protected password): SQL the program did not
// write (the print forms' queries) never reads it.
struct SecretColumn {
  const char* table;
  const char* column;
};

struct SchemaPart {
  std::vector<Table> tables;
  std::vector<Seed> seeds;
  std::vector<DataStep> dataSteps;
  std::vector<TextIndex> textIndexes;
  std::vector<SecretColumn> secrets;
};

struct Schema {
  std::vector<Table> tables;
  std::vector<Seed> seeds;
  std::vector<DataStep> dataSteps;
  std::vector<TextIndex> textIndexes;
  std::vector<SecretColumn> secrets;
  void add(SchemaPart part);
  const Table* find(const QString& table) const;  // without regard to case
  bool hasColumn(const QString& table, const QString& column) const;
  // Without regard to case (ASCII letters, as SQLite compares names).
  bool isSecret(const char* table, const char* column) const;
};

// The whole declared schema of the main database (built once).
const Schema& mainSchema();

// The print-form file "data.print": its table PRINT_FORMS, the main database's table of that name
// with the forms' order SORTS.
const Schema& printFormsSchema();

// The program's schema version, kept in REG.REG5.
inline constexpr const char* kSchemaVersion = "34000406";

// One function per subsystem's tables (schema_<area>.cpp).
SchemaPart coreSchema();
SchemaPart counterpartySchema();
SchemaPart contractSchema();
SchemaPart templateSchema();
SchemaPart accountingSchema();
SchemaPart workflowSchema();
SchemaPart constructionSchema();
SchemaPart registersSchema();

}  // namespace kv::db
