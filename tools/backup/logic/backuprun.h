#pragma once
#include <QList>
#include <QString>
#include <functional>

class QFile;

namespace kv::backup {

enum class CopyResult { Ok, Cancelled, Failed };
// Bytes done of the step's total.
using ProgressFn = std::function<void(qint64 done, qint64 total)>;
// Asked before every block; true stops the step.
using CancelFn = std::function<bool()>;

// A consistent copy of a SQLite database that others may be writing: SQLite's online backup,
// page by page, from one read snapshot, through a read-only connection (the source is never
// changed). A cancelled or failed copy leaves no destination file.
// busyTimeoutMs: how long a writer may hold the database locked before the copy gives up.
CopyResult copySqliteDatabase(const QString& source, const QString& destination,
                              const ProgressFn& progress, const CancelFn& cancelled, QString* error,
                              int busyTimeoutMs = 30000);

// A byte copy in blocks, never holding the file whole. No destination is left on failure or cancel.
// Opens `in` for reading and `out` (created or emptied) for writing; false with the Russian
// message of whichever failed.
bool openSourceAndTarget(QFile& in, QFile& out, QString* error);

CopyResult copyFileWithProgress(const QString& source, const QString& destination,
                                const ProgressFn& progress, const CancelFn& cancelled, QString* error);

struct ZipEntry {
  QString file;        // what goes in
  QString name;        // the entry's name in the archive
  unsigned mode = 0;   // permissions the entry unpacks with; 0: those of `file`
};
// A standard ZIP (deflate, default level, no password; ZIP64 where a file needs it), owner-only,
// built under a temporary name in `workFolder` (empty: the archive's folder) and renamed at the
// end: a failed or cancelled build leaves no archive (and an older archive of that name stays
// until the new one is complete).
CopyResult zipBackup(const QList<ZipEntry>& entries, const QString& archivePath,
                     const ProgressFn& progress, const CancelFn& cancelled, QString* error,
                     const QString& workFolder = {});

// One backup run: copies, archive, clean-up.
enum class RunStep { MainCopy, FileCopy, Archive };
enum class RunOutcome { Done, Cancelled, MainCopyFailed, FileCopyFailed, ArchiveFailed };

struct RunParams {
  QString mainBD;
  QString fileBD;
  QString folder;
  QString stamp;
  bool includeFile = false;
  int busyTimeoutMs = 30000;
};

struct RunResult {
  RunOutcome outcome = RunOutcome::Cancelled;
  QString archivePath;
  QString error;  // Russian reason of a failure
};

struct RunCallbacks {
  std::function<void(RunStep)> step;
  ProgressFn progress;
  CancelFn cancelled;
};

// The files of a run: folder + stamp + ".BKV" / ".GDB" / ".ZIP".
QString runFilePath(const QString& folder, const QString& stamp, const char* extension);

// The work folder of a run in the backup folder: "sheltrum-work-" + stamp, owner-only, holding the
// copies, the partial archive and the run's lock.
inline constexpr char kWorkFolderPrefix[] = "sheltrum-work-";
QString workFolderPath(const QString& folder, const QString& stamp);
// Removes the work folders in `folder` that no live run holds (runs that were killed); how many.
int removeLeftoverWork(const QString& folder);

// The copies are removed in every outcome; only a completed archive stays. Work folders left by
// killed runs are removed first. A run whose stamp another run (another copy of the tool) holds is
// refused before it touches any file.
RunResult runBackup(const RunParams& params, const RunCallbacks& callbacks);

// Entry names inside every archive, whatever the sources are called.
inline constexpr char kMainEntry[] = "BaseDocKV.BKV";
inline constexpr char kFileEntry[] = "BASEFILE.GDB";

}  // namespace kv::backup
