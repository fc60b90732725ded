#pragma once
#include <QString>

#include "backuprun.h"

namespace kv::backup {

struct DeflatedFile {
  qint64 size = 0;            // bytes read
  qint64 compressedSize = 0;  // bytes of the raw deflate stream
  quint32 crc = 0;            // CRC-32 of what was read
};

// Writes `source` as one raw deflate stream (the form a ZIP entry holds) to `output`. The file is
// cut into pieces that the processor's cores deflate side by side, each primed with the 32 KB
// before it, and joined in order into one valid stream; only a few pieces are in memory at once.
CopyResult deflateFile(const QString& source, const QString& output, int level, const ProgressFn& progress,
                       const CancelFn& cancelled, DeflatedFile* info, QString* error);

}  // namespace kv::backup
