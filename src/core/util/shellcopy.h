#pragma once
#include <QString>

namespace kv {

// Copies one file to Destination, overwriting it and creating its folder when missing.
// The copy is written under a temporary name beside Destination and renamed at the end, so a
// failed copy leaves neither a half file nor a damaged old one. True on success; nothing is
// reported on failure, callers test the result.
bool ShellCopyFile(const QString& source, const QString& destination);

}  // namespace kv
