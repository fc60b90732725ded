// Makes the shipped empty main database from the declared schema.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "core/db/database.h"
#include "core/db/upgrade.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: schemagen OUTPUT.BKV\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString tmp = out + QStringLiteral(".tmp");
  QFile::remove(tmp);
  try {
    kv::db::createShippedDatabase(tmp);
  } catch (const kv::db::DbError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  QFile::remove(out);
  if (!QFile::rename(tmp, out)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
