#include "core/files/bodystore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/filestore/firebird.h"
#include "core/session.h"

namespace kv::files {

const FileTableInfo& fileTableInfo(FileTable t) {
  static const FileTableInfo contract{QStringLiteral("Files"),    QStringLiteral("Код"),
                                      QStringLiteral("file"),     QStringLiteral("name_file"),
                                      QStringLiteral("Dopf2"),    QStringLiteral("FILE_TAB"),
                                      QStringLiteral("SP_GEN_FILE_TAB_ID")};
  static const FileTableInfo object{QStringLiteral("FILES_OTHE"), QStringLiteral("KOD"),
                                    QStringLiteral("NAME_FILES"), QStringLiteral("COMMENT"),
                                    QStringLiteral("FILE"),       QStringLiteral("FILE_TAB_OTHE"),
                                    QStringLiteral("SP_GEN_FILE_TAB_OTHE_ID")};
  return t == FileTable::Contract ? contract : object;
}

FileStoreError::FileStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}

// ---- blob column ----

StagedBody RowBodyStore::stage(FileTable t, qint64 key, const QByteArray& body) {
  const FileTableInfo& f = fileTableInfo(t);
  QSqlQuery q = db_.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                             .arg(db::quoteName(f.table), db::quoteName(f.body), db::quoteName(f.key)),
                         {body, key});
  if (q.numRowsAffected() != 1) throw FileStoreError(QStringLiteral("Запись файла не найдена в базе данных."));
  return {t, key, 0};
}

std::optional<QByteArray> RowBodyStore::read(FileTable t, qint64 key) {
  const FileTableInfo& f = fileTableInfo(t);
  QSqlQuery q = db_.exec(QStringLiteral("SELECT %1 IS NULL, %1 FROM %2 WHERE %3 = ?")
                             .arg(db::quoteName(f.body), db::quoteName(f.table), db::quoteName(f.key)),
                         {key});
  if (!q.next() || q.value(0).toBool()) return std::nullopt;
  return q.value(1).toByteArray();
}

// ---- Firebird file store ----

namespace {

QString fbText(const QSqlError& e) {
  const QString t = (e.databaseText().isEmpty() ? e.driverText() : e.databaseText()).trimmed();
  return t.isEmpty() ? QStringLiteral("неизвестная ошибка") : t;
}

QSqlDatabase storeConnection(const QString& name) {
  QSqlDatabase fb = QSqlDatabase::database(name, false);
  if (!fb.isValid() || !fb.isOpen())
    throw FileStoreError(QStringLiteral("Нет подключения к базе файлов."));
  return fb;
}

// One short transaction on the store: `work` runs inside it, then it is committed; any failure
// rolls it back and is thrown with `what` before the driver's words.
template <typename Work>
auto inStoreTransaction(const QString& connection, const QString& what, Work work) {
  QSqlDatabase fb = storeConnection(connection);
  if (!fb.transaction()) throw FileStoreError(what + fbText(fb.lastError()));
  try {
    auto result = work(fb);
    if (!fb.commit()) {
      const QString why = fbText(fb.lastError());
      fb.rollback();
      throw FileStoreError(what + why);
    }
    return result;
  } catch (...) {
    fb.rollback();
    throw;
  }
}

void execOrThrow(QSqlQuery& q, const QString& what) {
  if (!q.exec()) throw FileStoreError(what + fbText(q.lastError()));
}

}  // namespace

StagedBody FirebirdBodyStore::stage(FileTable t, qint64 key, const QByteArray& body) {
  const FileTableInfo& f = fileTableInfo(t);
  const QString what = QStringLiteral("Не удалось записать файл в базу файлов: ");
  const qint64 id = inStoreTransaction(connection_, what, [&](QSqlDatabase& fb) {
    QSqlQuery q(fb);
    if (!q.prepare(QStringLiteral("EXECUTE PROCEDURE ") + f.storeIdProcedure))
      throw FileStoreError(what + fbText(q.lastError()));
    execOrThrow(q, what);
    if (!q.next()) throw FileStoreError(what + QStringLiteral("процедура не вернула номер записи."));
    const qint64 newId = q.value(0).toLongLong();
    q.finish();
    QSqlQuery ins(fb);
    if (!ins.prepare(QStringLiteral("INSERT INTO %1 (ID, ID_FILE, IS_FILE) VALUES (?, ?, ?)").arg(f.storeTable)))
      throw FileStoreError(what + fbText(ins.lastError()));
    ins.addBindValue(newId);
    ins.addBindValue(key);
    ins.addBindValue(body);
    execOrThrow(ins, what);
    return newId;
  });
  return {t, key, id};
}

void FirebirdBodyStore::finish(const StagedBody& s) {
  if (s.storeId == 0) return;
  try {
    inStoreTransaction(connection_, QString(), [&](QSqlDatabase& fb) {
      QSqlQuery q(fb);
      q.prepare(QStringLiteral("DELETE FROM %1 WHERE ID_FILE = ? AND ID <> ?").arg(fileTableInfo(s.table).storeTable));
      q.addBindValue(s.key);
      q.addBindValue(s.storeId);
      execOrThrow(q, QString());
      return 0;
    });
  } catch (const FileStoreError&) {
    // An older body left behind is unused space: readers take the newest body of a key.
  }
}

void FirebirdBodyStore::undo(const StagedBody& s) {
  if (s.storeId == 0) return;
  try {
    inStoreTransaction(connection_, QString(), [&](QSqlDatabase& fb) {
      QSqlQuery q(fb);
      q.prepare(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(fileTableInfo(s.table).storeTable));
      q.addBindValue(s.storeId);
      execOrThrow(q, QString());
      return 0;
    });
  } catch (const FileStoreError&) {
    // The store went away: the body has no row pointing at it now and only takes space. A row
    // added later under the same key replaces it (finish drops the older bodies of a key).
  }
}

std::optional<QByteArray> FirebirdBodyStore::read(FileTable t, qint64 key) {
  const QString what = QStringLiteral("Не удалось прочитать файл из базы файлов: ");
  return inStoreTransaction(connection_, what, [&](QSqlDatabase& fb) -> std::optional<QByteArray> {
    QSqlQuery q(fb);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT FIRST 1 IS_FILE FROM %1 WHERE ID_FILE = ? ORDER BY ID DESC")
                       .arg(fileTableInfo(t).storeTable)))
      throw FileStoreError(what + fbText(q.lastError()));
    q.addBindValue(key);
    execOrThrow(q, what);
    if (!q.next()) return std::nullopt;
    QByteArray body = q.value(0).toByteArray();
    q.finish();
    return body;
  });
}

void FirebirdBodyStore::remove(FileTable t, const QList<qint64>& keys) {
  if (keys.isEmpty()) return;
  const QString what = QStringLiteral("Не удалось удалить содержимое файлов из базы файлов: ");
  inStoreTransaction(connection_, what, [&](QSqlDatabase& fb) {
    QSqlQuery q(fb);
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE ID_FILE = ?").arg(fileTableInfo(t).storeTable)))
      throw FileStoreError(what + fbText(q.lastError()));
    for (qint64 key : keys) {
      q.bindValue(0, key);
      execOrThrow(q, what);
    }
    return 0;
  });
}

std::unique_ptr<BodyStore> bodyStoreFor(const Session& session) {
  if (session.install.fileStoreEnabled)
    return std::make_unique<FirebirdBodyStore>(filestore::fileStoreConnectionName);
  return std::make_unique<RowBodyStore>(session.database());
}

}  // namespace kv::files
