#pragma once
#include <QString>

namespace kv {

// Makes the folder, and every missing folder above it, readable by its owner only (0700), as the
// database is. A folder that is there already is left as it is. True when the folder is there.
bool makeOwnerOnlyFolder(const QString& path);

}  // namespace kv
