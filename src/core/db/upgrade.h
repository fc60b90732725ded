#pragma once
// Brings a database file to the declared schema and keeps its contract children linked.
#include <QString>
#include <QStringList>

#include "core/db/schema.h"

namespace kv::db {

class Database;

enum class VersionState { Current, Older, Newer, NoVersionTable };
struct VersionInfo {
  VersionState state = VersionState::Older;
  QString found;  // the highest version found in REG, empty when none
};

// Current when a REG row holds `version`; Newer when a row holds a later one.
VersionInfo checkSchemaVersion(const Database& db, const QString& version = QString::fromLatin1(kSchemaVersion));

// True when every declared table, column and index is in the file (a file of the current version
// made before one was added to the declaration is not).
bool schemaIsComplete(const Database& db, const Schema& schema = mainSchema());

struct UpgradeResult {
  QStringList createdTables;
  QStringList addedColumns;  // "Table.Column"
  int indexesCreated = 0;
  int seedsInserted = 0;
  QStringList notes;  // the data steps' notes for the user (DataStep::note)
};

// Creates the missing tables, columns and indexes, inserts the missing seed rows and runs the
// data steps, then writes the version into REG (a REG without rows gets one) — all in one
// transaction. Throws DbError and leaves the file as it was when any of it fails.
UpgradeResult upgradeSchema(const Database& db, const Schema& schema = mainSchema(),
                            const QString& version = QString::fromLatin1(kSchemaVersion));

struct RelinkResult {
  int linked = 0;
  QStringList notLinked;  // one line per table with rows whose contract could not be told
};

// Links child rows that carry only their contract's number to the contract's key. Only current
// contracts (not snapshot copies) with a unique number are used; the rest is reported.
RelinkResult RelinkContractChildren(const Database& db);

// Makes a new database file holding the declared schema.
void createDatabaseFile(const QString& path, const Schema& schema = mainSchema());
// The shipped empty database: the declared schema and the rows a first user finds in it (the
// currency «рубль», which new contracts get, in the currency book).
void createShippedDatabase(const QString& path);

// Safety copy beside the file, then compaction in place; the original is never removed.
// Returns the path of the safety copy. Throws DbError (the file stays as it was).
QString compactDatabase(const QString& path);

}  // namespace kv::db
