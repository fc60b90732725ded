#include "core/db/onlinecopy.h"

#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "core/db/database.h"

namespace kv::db {

namespace {

constexpr int kPagesPerStep = 1024;

struct Handle {
  sqlite3* db = nullptr;
  ~Handle() {
    if (db) sqlite3_close_v2(db);
  }
};

QString errorOf(sqlite3* h, int rc) {
  return h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString::fromUtf8(sqlite3_errstr(rc));
}

// Runs a backup from `from` to `to` in steps, waiting on locks; the result code.
int runBackup(sqlite3* to, sqlite3* from, const CopyProgress& progress, int busyMs) {
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b) return sqlite3_errcode(to);
  int rc = SQLITE_OK;
  int waited = 0;
  const int pageSize = 4096;
  for (;;) {
    rc = sqlite3_backup_step(b, kPagesPerStep);
    if (progress) {
      const qint64 total = qint64(sqlite3_backup_pagecount(b)) * pageSize;
      progress(total - qint64(sqlite3_backup_remaining(b)) * pageSize, total);
    }
    if (rc == SQLITE_DONE) break;
    if (rc == SQLITE_OK) continue;
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < busyMs) {
      QThread::msleep(20);
      waited += 20;
      continue;
    }
    break;
  }
  const int finish = sqlite3_backup_finish(b);
  return rc == SQLITE_DONE ? finish : rc;
}

}  // namespace

void copyDatabaseTo(const Database& db, const QString& destination, const CopyProgress& progress) {
  const QByteArray path = QFile::encodeName(destination);
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw DbError(QStringLiteral("Не удалось создать файл %1 (он уже есть или папка недоступна).").arg(destination));
  ::close(fd);
  const auto drop = [&] {
    for (const char* side : {"", "-journal", "-wal", "-shm"}) QFile::remove(destination + QLatin1String(side));
  };
  Handle to;
  int rc = sqlite3_open_v2(path.constData(), &to.db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    const QString why = errorOf(to.db, rc);
    drop();
    throw DbError(QStringLiteral("Не удалось создать файл %1.").arg(destination), why);
  }
  // Under WAL one read transaction holds the snapshot for the whole copy; the writers go on.
  sqlite3* from = db.handle();
  const bool reading = sqlite3_get_autocommit(from) != 0 &&
                       sqlite3_exec(from, "BEGIN; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr, nullptr) == SQLITE_OK;
  rc = runBackup(to.db, from, progress, db.busyTimeoutMs());
  if (reading) sqlite3_exec(from, "COMMIT", nullptr, nullptr, nullptr);
  const QString why = rc == SQLITE_OK ? QString() : errorOf(to.db, rc);
  sqlite3_close_v2(to.db);
  to.db = nullptr;
  if (rc != SQLITE_OK) {
    drop();
    throw DbError(QStringLiteral("Не удалось скопировать базу данных в %1.").arg(destination), why);
  }
}

void replaceDatabaseFrom(const Database& db, const QString& source) {
  Handle from;
  int rc = sqlite3_open_v2(QFile::encodeName(source).constData(), &from.db, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK)
    throw DbError(QStringLiteral("Не удалось открыть файл %1.").arg(source), errorOf(from.db, rc));
  rc = runBackup(db.handle(), from.db, {}, db.busyTimeoutMs());
  if (rc != SQLITE_OK)
    throw DbError(QStringLiteral("Не удалось восстановить базу данных из %1.").arg(source), errorOf(db.handle(), rc));
}

}  // namespace kv::db
