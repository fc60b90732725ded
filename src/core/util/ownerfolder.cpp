/*
 * Climbs to the nearest existing ancestor, then creates the missing folders from the top down,
 * giving each one the owner-only mode.
 */
#include "core/util/ownerfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kv {

bool makeOwnerOnlyFolder(const QString& path) {
  QStringList missing;
  QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  while (!QFileInfo::exists(at)) {
    missing.prepend(at);
    const QString up = QFileInfo(at).path();
    if (up == at) break;
    at = up;
  }
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  // A failed mkdir is accepted when the folder exists by now, for instance because another process
  // made it.
  for (const QString& folder : missing)
    if (!QDir().mkdir(folder, ownerOnly) && !QFileInfo(folder).isDir()) return false;
  return QFileInfo(path).isDir();
}

}  // namespace kv
