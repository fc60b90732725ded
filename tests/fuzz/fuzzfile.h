#pragma once
// The input of a fuzz target written to a file of this process, for readers that take a path.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace kvfuzz {

inline QString inputFile(const char* extension, const uint8_t* data, size_t size) {
  static const QString base = QDir::tempPath() + QStringLiteral("/kalvero-fuzz-%1").arg(getpid());
  const QString path = base + QLatin1String(extension);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(reinterpret_cast<const char*>(data), qint64(size));
  return path;
}

}  // namespace kvfuzz
