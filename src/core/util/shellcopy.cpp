/*
 * Streams a file in blocks of 1 MiB into a QSaveFile, so memory use does not grow with the file
 * size. The checks on both paths come first, and the target folder is made before the source is
 * opened.
 */
#include "core/util/shellcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kv {

bool ShellCopyFile(const QString& source, const QString& destination) {
  if (source.isEmpty() || destination.isEmpty()) return false;
  const QFileInfo src(source);
  if (!src.isFile()) return false;
  const QFileInfo dst(destination);
  // Copying a file onto itself would only replace it by the same bytes; treat it as a mistake.
  if (dst.exists() && dst.canonicalFilePath() == src.canonicalFilePath()) return false;
  if (!QDir().mkpath(dst.absolutePath())) return false;

  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QSaveFile out(destination);
  if (!out.open(QIODevice::WriteOnly)) return false;

  constexpr qint64 kBlock = 1 << 20;
  QByteArray buffer(kBlock, Qt::Uninitialized);
  for (;;) {
    const qint64 n = in.read(buffer.data(), kBlock);
    if (n < 0) {
      out.cancelWriting();
      return false;
    }
    if (n == 0) break;
    if (out.write(buffer.constData(), n) != n) {
      out.cancelWriting();
      return false;
    }
  }
  in.close();
  if (!out.commit()) return false;
  // Set after the commit, when the new file bears the final name. A failure here does not change
  // the result.
  QFile::setPermissions(destination, src.permissions());
  return true;
}

}  // namespace kv
