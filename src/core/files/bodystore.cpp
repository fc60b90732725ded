/*
 * Moves file bodies between disk files, a blob column of the main database and the Firebird store.
 * Both stores take a source path, check it with checkSourceFile, and return a StagedBody that
 * finish() or undo() later settles. The blob side works through SQLite's incremental blob handles
 * in chunks, sharing one lookup between full reads and head reads; the Firebird side holds a body
 * whole in memory and wraps each operation in inStoreTransaction. StagedBodies settles on
 * destruction what a caller staged, and copyBody joins two stores through a temporary file.
 * Failures travel as FileReadError for disk files and output, FileStoreError for the stores.
 */
#include "core/files/bodystore.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include "core/db/database.h"
#include "core/filestore/firebird.h"
#include "core/session.h"

#include <sqlite3.h>

#include <algorithm>

namespace kv::files {

// The initialisers are positional, so their order has to follow the fields of FileTableInfo. The
// two tables use similar words differently: in Files the column `file` is the file name and the
// blob is Dopf2, while in FILES_OTHE the column FILE is the blob. The statics live until the
// program ends, so callers may keep the reference.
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


namespace {

// SQLite keeps at most a billion bytes in one value.
constexpr qint64 kMaxBodyBytes = 1000 * 1000 * 1000 - 1;
// 1,048,576 bytes: the most that a blob-column write or read holds in its buffer at a time.
constexpr qint64 kChunk = 1 << 20;

// A short write counts as a failure too, so a full disk cannot pass for a complete file.
void writeOut(QIODevice& out, const char* data, qint64 n) {
  if (out.write(data, n) != n)
    throw FileReadError(QStringLiteral("Не удалось записать файл: %1").arg(out.errorString()));
}

QByteArray readWholeFile(const QString& path) {
  checkSourceFile(path);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw FileReadError(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, f.errorString()));
  QByteArray bytes = f.readAll();
  // readAll() returns whatever it got before an error, so without this check a truncated body
  // would be stored as if whole.
  if (f.error() != QFileDevice::NoError)
    throw FileReadError(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, f.errorString()));
  return bytes;
}

// An open incremental blob handle, closed on every way out.
struct BlobHandle {
  sqlite3_blob* h = nullptr;
  ~BlobHandle() {
    if (h) sqlite3_blob_close(h);
  }
};

}  // namespace

// Existence is tested first because the later tests would give a misleading message for a missing
// path. A file of 999,999,999 bytes passes and one of 1,000,000,000 is refused. The answer holds
// only for this moment; the file can still change before it is opened, so the callers check their
// own reads as well.
qint64 checkSourceFile(const QString& path) {
  const QFileInfo fi(path);
  if (!fi.exists()) throw FileReadError(QStringLiteral("Файл «%1» не найден.").arg(path));
  if (fi.isDir()) throw FileReadError(QStringLiteral("«%1» — папка, а не файл.").arg(path));
  if (fi.size() > kMaxBodyBytes)
    throw FileReadError(QStringLiteral("Файл «%1» слишком велик для сохранения в базе (больше 1 ГБ).").arg(path));
  if (!fi.isReadable()) throw FileReadError(QStringLiteral("Нет доступа к файлу «%1».").arg(path));
  return fi.size();
}

// Collects readTo()'s output in a memory buffer. An existing body of zero length comes back as an
// empty array, not as nullopt.
std::optional<QByteArray> BodyStore::read(FileTable t, qint64 key) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  if (!readTo(t, key, buf)) return std::nullopt;
  return bytes;
}

// ---- blob column ----

// The body goes in as a zero-filled value of the file's size and is then filled a chunk at a
// time, so the program never holds the whole file in memory. (SQLite builds the row once in
// memory all the same: the body is not the row's last column.)
StagedBody RowBodyStore::stage(FileTable t, qint64 key, const QString& path, bool) {
  const FileTableInfo& f = fileTableInfo(t);
  checkSourceFile(path);
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly))
    throw FileReadError(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, in.errorString()));
  // The size is fixed here for the whole copy: it sets the length of the blob, and the loop and
  // the check after it measure the file against it.
  const qint64 size = in.size();
  // A blob handle can overwrite bytes but not change a value's length, so the full length has to
  // be in place before the handle is opened. A key without a row updates nothing here and is
  // caught by the rowid lookup below.
  db_.exec(QStringLiteral("UPDATE %1 SET %2 = zeroblob(?) WHERE %3 = ?")
               .arg(db::quoteName(f.table), db::quoteName(f.body), db::quoteName(f.key)),
           {size, key});
  // The blob interface addresses a row by rowid, not by the table's key column.
  const QVariant rowid = db_.scalar(
      QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?").arg(db::quoteName(f.table), db::quoteName(f.key)), {key});
  if (!rowid.isValid()) throw FileStoreError(QStringLiteral("Запись файла не найдена в базе данных."));
  // The UPDATE has already stored an empty, non-null value, so a zero-length file reads back as
  // present.
  if (size == 0) return {t, key, 0};
  BlobHandle blob;
  if (sqlite3_blob_open(db_.handle(), "main", f.table.toUtf8().constData(), f.body.toUtf8().constData(),
                        rowid.toLongLong(), 1, &blob.h) != SQLITE_OK)
    throw FileStoreError(QStringLiteral("Не удалось записать файл в базу данных: %1")
                             .arg(QString::fromUtf8(sqlite3_errmsg(db_.handle()))));
  QByteArray buffer(int(std::min(size, kChunk)), Qt::Uninitialized);
  qint64 done = 0;
  // A file of 2,621,440 bytes is written at offsets 0, 1,048,576 and 2,097,152, the last piece
  // being 524,288 bytes. A throw from inside the loop leaves the rest of the value zero-filled,
  // and undo() does nothing in this store, so the caller must roll its transaction back.
  while (done < size) {
    const qint64 n = in.read(buffer.data(), std::min<qint64>(buffer.size(), size - done));
    // Zero bytes before `size` is reached means the file has shrunk since it was measured; a
    // negative count is a read error.
    if (n <= 0)
      throw FileReadError(n < 0 ? QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, in.errorString())
                                : QStringLiteral("Файл «%1» изменился во время чтения.").arg(path));
    if (sqlite3_blob_write(blob.h, buffer.constData(), int(n), int(done)) != SQLITE_OK)
      throw FileStoreError(QStringLiteral("Не удалось записать файл в базу данных: %1")
                               .arg(QString::fromUtf8(sqlite3_errmsg(db_.handle()))));
    done += n;
  }
  // Bytes left over mean the file has grown, and the stored value would be only its beginning.
  if (!in.atEnd()) throw FileReadError(QStringLiteral("Файл «%1» изменился во время чтения.").arg(path));
  return {t, key, 0};
}

bool RowBodyStore::readTo(FileTable t, qint64 key, QIODevice& out) {
  const FileTableInfo& f = fileTableInfo(t);
  return readRowBlobTo(db_, f.table, f.key, f.body, key, out);
}

namespace {

// Opens the blob of one row; false when the row or its value is missing.
bool openRowBlob(const db::Database& db, const QString& table, const QString& keyColumn, const QString& blobColumn,
                 qint64 key, BlobHandle& blob) {
  // typeof() reads only the record header; "IS NULL" would load the whole body first.
  QSqlQuery q = db.exec(QStringLiteral("SELECT rowid, typeof(%1) = 'null' FROM %2 WHERE %3 = ?")
                            .arg(db::quoteName(blobColumn), db::quoteName(table), db::quoteName(keyColumn)),
                        {key});
  // A NULL has to be sorted out here: sqlite3_blob_open fails on one, which would turn "no body"
  // into an exception.
  if (!q.next() || q.value(1).toBool()) return false;
  const qint64 rowid = q.value(0).toLongLong();
  // Ends the SELECT before the blob is opened; the rowid is copied out first because the query's
  // values are gone afterwards.
  q.finish();
  if (sqlite3_blob_open(db.handle(), "main", table.toUtf8().constData(), blobColumn.toUtf8().constData(), rowid, 0,
                        &blob.h) != SQLITE_OK)
    throw FileStoreError(QStringLiteral("Не удалось прочитать файл из базы данных: %1")
                             .arg(QString::fromUtf8(sqlite3_errmsg(db.handle()))));
  return true;
}

}  // namespace

// An empty value gives true with nothing written. If a later chunk fails, `out` already holds the
// earlier ones, so the caller must discard it on an exception.
bool readRowBlobTo(const db::Database& db, const QString& table, const QString& keyColumn, const QString& blobColumn,
                   qint64 key, QIODevice& out) {
  BlobHandle blob;
  if (!openRowBlob(db, table, keyColumn, blobColumn, key, blob)) return false;
  const qint64 size = sqlite3_blob_bytes(blob.h);
  QByteArray buffer(int(std::min(std::max<qint64>(size, 1), kChunk)), Qt::Uninitialized);
  for (qint64 done = 0; done < size;) {
    const int n = int(std::min<qint64>(buffer.size(), size - done));
    if (sqlite3_blob_read(blob.h, buffer.data(), n, int(done)) != SQLITE_OK)
      throw FileStoreError(QStringLiteral("Не удалось прочитать файл из базы данных: %1")
                               .arg(QString::fromUtf8(sqlite3_errmsg(db.handle()))));
    writeOut(out, buffer.constData(), n);
    done += n;
  }
  return true;
}

// Asking for 16 bytes of a 10-byte body returns 10. An empty result does not tell a missing body
// from an empty one.
QByteArray readRowBlobHead(const db::Database& db, const QString& table, const QString& keyColumn,
                           const QString& blobColumn, qint64 key, int bytes) {
  BlobHandle blob;
  if (!openRowBlob(db, table, keyColumn, blobColumn, key, blob)) return {};
  QByteArray head(std::min(bytes, sqlite3_blob_bytes(blob.h)), Qt::Uninitialized);
  if (sqlite3_blob_read(blob.h, head.data(), int(head.size()), 0) != SQLITE_OK)
    throw FileStoreError(QStringLiteral("Не удалось прочитать файл из базы данных: %1")
                             .arg(QString::fromUtf8(sqlite3_errmsg(db.handle()))));
  return head;
}

// ---- Firebird file store ----

namespace {

// The server's text is preferred to the driver's; the choice is made before trimming, so a server
// text of blanks alone gives the "unknown error" wording.
QString fbText(const QSqlError& e) {
  const QString t = (e.databaseText().isEmpty() ? e.driverText() : e.databaseText()).trimmed();
  return t.isEmpty() ? QStringLiteral("неизвестная ошибка") : t;
}

// The `false` stops Qt from opening a closed connection by itself, so a closed one is reported
// instead.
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
  // `work` has to return a value, since the result is kept across the commit; callers with nothing
  // to return give 0. It must throw to signal failure, because a normal return leads to the
  // commit.
  QSqlDatabase fb = storeConnection(connection);
  if (!fb.transaction()) throw FileStoreError(what + fbText(fb.lastError()));
  try {
    auto result = work(fb);
    if (!fb.commit()) {
      // Taken before the rollback, which may replace the connection's last error.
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

// The file is read before the transaction opens, so a slow or unreadable file never holds one on
// the store. Suppose key 42 has body 7 and the procedure returns 9: with newRow, 7 is deleted and
// 9 inserted together; otherwise both stay, readers already get 9, and finish() later deletes 7 or
// undo() deletes 9.
StagedBody FirebirdBodyStore::stage(FileTable t, qint64 key, const QString& path, bool newRow) {
  const FileTableInfo& f = fileTableInfo(t);
  const QByteArray body = readWholeFile(path);
  const QString what = QStringLiteral("Не удалось записать файл в базу файлов: ");
  const qint64 id = inStoreTransaction(connection_, what, [&](QSqlDatabase& fb) {
    QSqlQuery q(fb);
    if (!q.prepare(QStringLiteral("EXECUTE PROCEDURE ") + f.storeIdProcedure))
      throw FileStoreError(what + fbText(q.lastError()));
    execOrThrow(q, what);
    if (!q.next()) throw FileStoreError(what + QStringLiteral("процедура не вернула номер записи."));
    const qint64 newId = q.value(0).toLongLong();
    q.finish();
    if (newRow) {
      QSqlQuery del(fb);
      if (!del.prepare(QStringLiteral("DELETE FROM %1 WHERE ID_FILE = ?").arg(f.storeTable)))
        throw FileStoreError(what + fbText(del.lastError()));
      del.addBindValue(key);
      execOrThrow(del, what);
    }
    QSqlQuery ins(fb);
    if (!ins.prepare(QStringLiteral("INSERT INTO %1 (ID, ID_FILE, IS_FILE) VALUES (?, ?, ?)").arg(f.storeTable)))
      throw FileStoreError(what + fbText(ins.lastError()));
    ins.addBindValue(newId);
    ins.addBindValue(key);
    ins.addBindValue(body);
    execOrThrow(ins, what);
    return newId;
  });
  return {t, key, id, !newRow};
}

// Acts only when older bodies were kept, and deletes every body of the key except the staged one.
// The error prefix is empty because the message is dropped below.
void FirebirdBodyStore::finish(const StagedBody& s) {
  if (s.storeId == 0 || !s.olderKept) return;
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

// Deletes by ID, not by ID_FILE, so the older bodies of a replaced file survive and the previous
// one is the newest again.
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

// The inner optional separates "no row" from an empty body. Output is written after the
// transaction has ended, so a slow or failing `out` does not keep it open.
bool FirebirdBodyStore::readTo(FileTable t, qint64 key, QIODevice& out) {
  const QString what = QStringLiteral("Не удалось прочитать файл из базы файлов: ");
  const std::optional<QByteArray> body =
      inStoreTransaction(connection_, what, [&](QSqlDatabase& fb) -> std::optional<QByteArray> {
        QSqlQuery q(fb);
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral("SELECT FIRST 1 IS_FILE FROM %1 WHERE ID_FILE = ? ORDER BY ID DESC")
                           .arg(fileTableInfo(t).storeTable)))
          throw FileStoreError(what + fbText(q.lastError()));
        q.addBindValue(key);
        execOrThrow(q, what);
        if (!q.next()) return std::nullopt;
        QByteArray bytes = q.value(0).toByteArray();
        q.finish();
        return bytes;
      });
  if (!body) return false;
  writeOut(out, body->constData(), body->size());
  return true;
}

// All keys share one transaction: if the third delete fails, the first two are rolled back as
// well. Once committed, a rollback of the main database does not bring these bodies back.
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

// `committed` is read only here, so it must be set after the main commit has succeeded, and this
// object must be destroyed after that transaction has ended. `store` is not owned and has to
// outlive it.
StagedBodies::~StagedBodies() {
  if (!store) return;
  for (const StagedBody& s : staged) committed ? store->finish(s) : store->undo(s);
}

bool copyBody(BodyStore& from, StagedBodies& into, FileTable t, qint64 fromKey, qint64 toKey, bool newRow) {
  QTemporaryFile tmp;
  if (!tmp.open()) throw FileReadError(QStringLiteral("Не удалось создать временный файл: ") + tmp.errorString());
  if (!from.readTo(t, fromKey, tmp)) return false;
  // stage() opens the file again by name, so bytes still in this object's buffer would be missing
  // from the copy.
  if (!tmp.flush()) throw FileReadError(QStringLiteral("Не удалось записать временный файл: ") + tmp.errorString());
  // The temporary file is deleted when `tmp` goes out of scope, which is fine because stage() has
  // finished reading it by then. If stage() throws, nothing is added to the list.
  into.staged.push_back(into.store->stage(t, toKey, tmp.fileName(), newRow));
  return true;
}

// RowBodyStore keeps a reference to the database, not a copy, so the session's database must
// outlive the returned store.
std::unique_ptr<BodyStore> bodyStoreFor(const Session& session) {
  if (session.install.fileStoreEnabled)
    return std::make_unique<FirebirdBodyStore>(filestore::fileStoreConnectionName);
  return std::make_unique<RowBodyStore>(session.database());
}

}  // namespace kv::files
