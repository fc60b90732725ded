#pragma once
// The export of stored files into a folder tree: one folder per contract, counterparty or other
// object under a root the user chose, and for a contract one subfolder per kind of related
// document that has files. Bodies come from the installation's body store (bodystore.h).
//
// Every name built from stored data stays inside the root: folder names lose the separators and
// never come out as "." or ".."; file names are reduced to a safe base name. A file already there
// is never overwritten: the new one gets a free name with a number in front.
#include <QList>
#include <QString>
#include <functional>

namespace kv {
struct Session;
}

namespace kv::files {

enum class ExportMode { Contract, Counterparty, Other };

// An object kind of its own register, exported in the other-object mode. The names are the
// program's own (a table and columns of the schema); they are checked against it before use.
struct OtherExportKind {
  QString caption;      // "Выгрузка файлов доверенностей": the window's caption and the group label
  QString table;        // "DOVER"
  QString keyColumn;    // "KOD"
  QString nameColumn;   // "NOMER": names the object's folder
  QString name2Column;  // a second naming column; empty for none
  QString fileKind;     // FILES_OTHE.IS_FILES of its files: "7"
};
// Powers of attorney.
const OtherExportKind& powerOfAttorneyExportKind();

// The window's progress as the export goes on; every hook may be empty.
struct ExportHooks {
  std::function<void(int done, int total)> objectStep;        // before each object
  std::function<void(const QString& label, int total)> groupStarted;
  std::function<void(int done)> fileStep;                     // before each file of the group
  std::function<void()> groupFinished;
};

struct FolderExportResult {
  int objects = 0;  // objects whose folder was made
  int written = 0;  // files written
  int missing = 0;  // stored files whose body the store does not hold (left out)
};

// Writes the files of every key in turn under `root` (an existing folder). A folder or file that
// cannot be written stops the export with a FileReadError naming it and the system's reason;
// what was written stays. A failing store throws FileStoreError, the database DbError.
FolderExportResult exportFilesToFolders(const Session& session, ExportMode mode, const QList<qint64>& keys,
                                        const QString& root, const ExportHooks& hooks = {},
                                        const OtherExportKind* other = nullptr);

// The folder name of an object: the text without double quotes, slashes, backslashes, vertical
// bars and NUL; "_" when that leaves nothing usable ("", ".", "..").
QString exportFolderName(const QString& text);

// Makes the folder `name` in `parent` (and any missing parents) and returns its path. A name with
// a slash, a backslash or NUL, or "." or "..", would leave `parent`: refused with a FileReadError,
// as is a folder that cannot be made. A blank name is the caller's to leave out.
QString makeExportFolder(const QString& parent, const QString& name);

// A name not yet taken in `folder`: `name` itself, else `prefixed(n)` for random n in 0..99999
// until one is free.
QString freeExportName(const QString& folder, const QString& name, const std::function<QString(int)>& prefixed);

// The name a stored file is written under in `folder`: its stored name reduced to a safe file name
// when no file there has it, else that name with a free number in front ("N_ name" for a contract
// file, "Nname" for the others), so no written file ever replaces another.
QString freeStoredFileName(const QString& folder, const QString& storedName, bool contractFile);

// The message at the end: "Экспорт завершен!" and, when some files were missing, how many.
QString exportDoneMessage(const FolderExportResult& r);

}  // namespace kv::files
