#include "core/files/objectfiles.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/filestore/firebird.h"
#include "core/session.h"

namespace kv::files {

QList<qint64> deleteObjectFileRows(const Session& session, const QString& kindCode, const QString& objectKey) {
  const db::Database& db = session.database();
  QList<qint64> keys;
  QSqlQuery q = db.exec(QStringLiteral("SELECT KOD FROM FILES_OTHE WHERE IS_FILES = ? AND KOD_OBJ = ?"),
                        {kindCode, objectKey});
  while (q.next()) keys << q.value(0).toLongLong();
  q.finish();
  db.exec(QStringLiteral("DELETE FROM FILES_OTHE WHERE IS_FILES = ? AND KOD_OBJ = ?"), {kindCode, objectKey});
  return keys;
}

namespace {

bool removeBodies(const Session& session, const char* table, const QList<qint64>& keys, QString* error) {
  if (!session.install.fileStoreEnabled || keys.isEmpty()) return true;
  QSqlDatabase fb = QSqlDatabase::database(filestore::fileStoreConnectionName, false);
  if (!fb.isValid() || !fb.isOpen()) {
    if (error) *error = QStringLiteral("Нет подключения к базе файлов: содержимое удалённых файлов осталось в ней.");
    return false;
  }
  if (!fb.transaction()) {
    if (error) *error = fb.lastError().text();
    return false;
  }
  QSqlQuery q(fb);
  q.prepare(QStringLiteral("DELETE FROM %1 WHERE ID_FILE = ?").arg(QLatin1String(table)));
  for (qint64 key : keys) {
    q.bindValue(0, key);
    if (!q.exec()) {
      if (error) *error = QStringLiteral("Не удалось удалить содержимое файлов из базы файлов: ") + q.lastError().text();
      fb.rollback();
      return false;
    }
  }
  return fb.commit();
}

}  // namespace

bool removeObjectFileBodies(const Session& session, const QList<qint64>& keys, QString* error) {
  return removeBodies(session, "FILE_TAB_OTHE", keys, error);
}

bool removeContractFileBodies(const Session& session, const QList<qint64>& keys, QString* error) {
  return removeBodies(session, "FILE_TAB", keys, error);
}

}  // namespace kv::files
