#pragma once
// "Резервирование и восстановление базы данных": a backup set of the working database (and of
// the file database when the file store is in use) and its way back over the working files.
#include <QString>

namespace kv {
struct Session;
}

namespace kv::maintenance {

struct BackupSet {
  QString mainCopy;  // N + ".BKV"
  QString fileCopy;  // N + ".GDB": the file database's backup by the Firebird backup program
};
// The set for the name the user chose: a ".BKV", ".GDB" or ".RBC" ending is dropped first, so
// "копия.BKV" is not made "копия.BKV.BKV".
BackupSet backupSetFor(const QString& chosen);

// Copies the working database with SQLite's online backup (consistent while others work) and,
// with the file store, the file database with gbak. Throws Refusal with the reason; nothing of a
// failed copy is left.
BackupSet makeBackup(const Session& session, const QString& chosen);

// The chosen file must be a database of this program of its schema version or an older one
// (which the next start upgrades); else a Refusal says what it is.
void checkBackupFile(const QString& path);

struct RestoreResult {
  QString safetyCopy;        // the working database as it was, beside it (".RBC")
  bool fileStoreRestored = false;
  QString missingFileCopy;   // with the file store: the ".GDB" copy that was not found
};
// After checkBackupFile: a safety copy of the working database, the file database restored from
// the set's ".GDB" when the file store is in use and the copy is there, then the working
// database's content replaced by the copy. Throws Refusal; the working database is then as it was.
RestoreResult restoreBackup(const Session& session, const QString& path);

// A free name for a safety copy of a database file beside it: its name, the date and time, ".RBC"
// (" (2)", " (3)", ... before it when taken).
QString safetyCopyPath(const QString& databasePath);

// The Firebird backup program's run over the file store's database (for tests: the database
// string and login the store uses); the message of a failure, empty on success.
QString runGbak(const QStringList& args, const QString& user, const QString& password);

}  // namespace kv::maintenance
