#include "core/util/sqliteheader.h"

#include <sqlite3.h>

#include <cstring>

namespace kv {

bool hasSqliteHeader(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods)
    return false;
  char head[16] = {};
  // A short read (an empty file) fills the rest with zeros: no header.
  const int rc = file->pMethods->xRead(file, head, sizeof head, 0);
  return (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ) && std::memcmp(head, "SQLite format 3", 16) == 0;
}

}  // namespace kv
