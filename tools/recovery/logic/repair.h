#pragma once
#include <QString>
#include <functional>
#include <optional>

namespace kv::recovery {

// The safety copy's name from the save dialog: ".RBC" is appended in every case.
QString safetyCopyPath(const QString& chosen);

// The checks before the safety-copy dialog and before a repair: the Russian message of the
// first that fails, or nothing.
std::optional<QString> checkDatabaseChoice(const QString& database);
std::optional<QString> checkRepairInput(const QString& database, const QString& copy);

struct RepairOptions {
  // The sqlite3 program that reads what is left of a damaged file.
  QString sqliteProgram = QStringLiteral("sqlite3");
  int recoverTimeoutMs = 60 * 60 * 1000;
  // The safety copy; ShellCopyFile unless a test puts a failing copier here.
  std::function<bool(const QString& source, const QString& destination)> copyFile;
  // Told the compaction's temporary file once it is reserved (tests stop a run there).
  std::function<void(const QString& temp)> tempReserved;
};

enum class RepairOutcome { Done, CopyMissing, Failed };

struct RepairResult {
  RepairOutcome outcome = RepairOutcome::Failed;
  QString error;           // the Russian reason of a failure
  bool recovered = false;  // the file was damaged; its readable data were recovered
};

// Safety copy of the closed database to `copy`, checked to be this run's and the source's size,
// then the compaction in place. The database must not be in use by another program, before or
// during the work. A change cut off by a crash is rolled back first. On any failure the database
// file (and its journal mode) and the safety copy stay as they were.
RepairResult repairDatabase(const QString& database, const QString& copy, const RepairOptions& options = {});

// Compacts the database file in place: integrity check, VACUUM INTO a temporary file in the
// same folder (or, for a damaged file, what the sqlite3 program reads of `recoverSource`, a
// byte-identical copy of it), the result checked, then an atomic rename over the original. The
// original is never removed before its replacement is in place. False with the reason in *error.
bool CompactDatabaseFile(const QString& path, const RepairOptions& options, QString* error,
                         bool* recovered = nullptr, const QString& recoverSource = {});

// True when a process other than this one has the file open (read from /proc, so only
// processes this user may see; others are caught by the database's locks).
bool openedByOtherProcess(const QString& path);

}  // namespace kv::recovery
