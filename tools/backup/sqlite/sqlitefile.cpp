/*
 * Thin helpers over the SQLite C interface that turn result codes into Russian messages, probe a
 * file and run simple statements. sqliteErrorText is the common end of the failure paths, and it
 * reads the connection's last error, so it has to run before anything else touches or closes that
 * connection.
 */
#include "backup/sqlite/sqlitefile.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/util/sqliteheader.h"

namespace kv::backup {

QString sqliteErrorText(int rc, sqlite3* db) {
  QString reason;
  // Extended codes keep the primary code in the low byte: SQLITE_IOERR_SHORT_READ is 522, and 522
  // & 0xff gives 10, SQLITE_IOERR.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: reason = QStringLiteral("файл базы данных занят другой программой"); break;
    case SQLITE_NOTADB: reason = QStringLiteral("файл не является базой данных"); break;
    case SQLITE_CORRUPT: reason = QStringLiteral("файл базы данных повреждён"); break;
    case SQLITE_CANTOPEN: reason = QStringLiteral("не удалось открыть файл"); break;
    case SQLITE_FULL: reason = QStringLiteral("недостаточно места на диске"); break;
    case SQLITE_IOERR: reason = QStringLiteral("ошибка чтения или записи файла"); break;
    case SQLITE_READONLY:
    case SQLITE_PERM: reason = QStringLiteral("нет прав на запись"); break;
    case SQLITE_NOMEM: reason = QStringLiteral("недостаточно памяти"); break;
    default: reason = QStringLiteral("ошибка базы данных"); break;
  }
  // Without a connection only the general text for the code is to be had.
  const char* engine = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return reason + QStringLiteral(" (") + QString::fromUtf8(engine) + u')';
}

std::optional<QString> checkDatabaseFile(const QString& path) {
  const QFileInfo fi(path);
  if (!fi.exists()) return QStringLiteral("Файл %1 не найден.").arg(path);
  if (!fi.isFile()) return QStringLiteral("%1 не является файлом.").arg(path);
  if (!fi.isReadable()) return QStringLiteral("Нет доступа к файлу %1.").arg(path);
  // Through SQLite, not a descriptor of our own: closing that would drop the locks of this
  // process's other connections to the file.
  sqlite3* db = nullptr;
  // Read-only without the create flag, so probing a path never makes a new file.
  const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  const bool database = rc == SQLITE_OK && hasSqliteHeader(db);
  // Taken before the close, because the message belongs to the connection.
  const QString why = rc == SQLITE_OK ? QString() : sqliteErrorText(rc, db);
  // A failed open can still leave a handle, which has to be closed as well.
  sqlite3_close(db);
  if (rc != SQLITE_OK) return QStringLiteral("Нет доступа к файлу %1: %2").arg(path, why);
  if (!database) return QStringLiteral("Файл %1 не является базой данных.").arg(path);
  return std::nullopt;
}

bool execSql(sqlite3* db, const char* sql, QString* error) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  // The message SQLite allocated is not used, as the text comes from the connection; freeing a
  // null pointer does nothing.
  sqlite3_free(message);
  if (rc == SQLITE_OK) return true;
  if (error) *error = sqliteErrorText(rc, db);
  return false;
}

std::optional<QStringList> queryColumn(sqlite3* db, const char* sql, QString* error) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = sqliteErrorText(rc, db);
    return std::nullopt;
  }
  QStringList rows;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
    rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  if (rc != SQLITE_DONE) {
    if (error) *error = sqliteErrorText(rc, db);
    // Finalised after the error text is taken and before returning, since an open statement would
    // keep the connection from closing.
    sqlite3_finalize(stmt);
    return std::nullopt;
  }
  sqlite3_finalize(stmt);
  return rows;
}

}  // namespace kv::backup
