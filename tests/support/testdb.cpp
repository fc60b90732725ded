#include "testdb.h"

#include <sqlite3.h>

#include <QFile>
#include <stdexcept>

#include "core/db/upgrade.h"

namespace kvtest {

QString makeMainDatabase(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  kv::db::createDatabaseFile(path);
  return path;
}

void execRaw(const QString& path, const QStringList& statements) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open fixture");
  // Plain SQLite, as any other tool writes the file: none of the program's functions.
  for (const QString& s : statements) {
    char* err = nullptr;
    if (sqlite3_exec(h, s.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "error";
      sqlite3_free(err);
      sqlite3_close(h);
      throw std::runtime_error(msg + " in: " + s.toStdString());
    }
  }
  sqlite3_close(h);
}

}  // namespace kvtest
