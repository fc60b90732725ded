#pragma once
#include <QString>

#include "backuprun.h"

struct sqlite3;

namespace kv::backup {

// A consistent copy of a database under the rollback journal that never holds writers for the
// whole copy. The file is read in pieces, each under a read lock of its own that is released
// between pieces so that writers commit; pages are written to `destination` only where they
// differ from what it holds. A pass that saw no commit from its first piece to its last is a
// snapshot, and the copy ends; after `freePasses` passes that were not, one last pass reads the
// file under a single read lock (writers wait only for that read, not for the whole copy).
// `src` is a read-only connection to the source without an open transaction.
struct RollbackCopyStats {
  int passes = 0;
  qint64 pagesWritten = 0;
  bool heldPass = false;  // the last pass held the read lock throughout
};
CopyResult copyUnderRollbackJournal(sqlite3* src, const QString& source, const QString& destination,
                                    const ProgressFn& progress, const CancelFn& cancelled, QString* error,
                                    int freePasses = 2, RollbackCopyStats* stats = nullptr);

}  // namespace kv::backup
