/*
 * Creates SQLite databases with random content and turns databases, plain files and ZIP archives
 * into values a test can compare directly. makeDatabase opens a connection, sets the journal mode
 * and lets fillRows write table t, which contentDigest later reads back. Helpers that take a path
 * open and close what they need themselves, except openDb, whose handle the caller must close.
 * Helpers that take a handle leave it open. A file that cannot be opened is reported through the
 * return value: null, false, empty or a marker text.
 */
#pragma once
// Small SQLite and archive helpers shared by the maintenance-tool tests.
#include <sqlite3.h>
#include <zip.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace kvtest {

inline sqlite3* openDb(const QString& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, and it must still be closed; closing
    // null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  // Waits up to ten seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db, 10000);
  return db;
}

inline bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Gives the first column of the first row as text. A failed statement, no row and an SQL NULL all
// come back as a null string.
inline QString scalar(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  QString v;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return v;
}

// Rows of random text and blobs in table t (and an index, so VACUUM has something to rebuild).
inline void fillRows(sqlite3* db, int rows, int blobBytes, int from = 0) {
  exec(db, "CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, name TEXT, body BLOB)");
  exec(db, "CREATE INDEX IF NOT EXISTS t_name ON t(name)");
  // One transaction for all rows spares a commit for each insert.
  exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t(id, name, body) VALUES(?1, ?2, ?3)", -1, &st, nullptr);
  QByteArray blob(blobBytes, Qt::Uninitialized);
  for (int i = from; i < from + rows; ++i) {
    // Random bytes hardly compress, so the requested size carries through to archives too.
    for (int k = 0; k < blobBytes; ++k) blob[k] = char(QRandomGenerator::global()->bounded(256));
    const QByteArray name = QStringLiteral("Договор №%1").arg(i).toUtf8();
    // Ids run from `from` to from + rows - 1. After 2000 rows from 0, ids 0 to 1999 are taken, so
    // a further call must start at 2000 or higher.
    sqlite3_bind_int(st, 1, i);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on `name`,
    // which ends with each pass.
    sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
}

// The result tells only whether the database could be opened.
inline bool makeDatabase(const QString& path, int rows, int blobBytes, const char* journalMode = "delete") {
  sqlite3* db = openDb(path);
  if (!db) return false;
  exec(db, QByteArray("PRAGMA journal_mode=").append(journalMode).constData());
  fillRows(db, rows, blobBytes);
  sqlite3_close(db);
  return true;
}

// A digest of every row of t, to compare contents across copies.
inline QByteArray contentDigest(const QString& path) {
  sqlite3* db = openDb(path, SQLITE_OPEN_READONLY);
  if (!db) return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  sqlite3_stmt* st = nullptr;
  // Ordering by id makes the digest independent of how rows lie in the file, so a rebuilt copy
  // gives the same one.
  sqlite3_prepare_v2(db, "SELECT id, name, body FROM t ORDER BY id", -1, &st, nullptr);
  qint64 n = 0;
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    h.addData(QByteArray::number(sqlite3_column_int64(st, 0)));
    h.addData(QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
    // The blob needs an explicit length because it may contain zero bytes; the text above is read
    // up to its terminator.
    h.addData(QByteArrayView(static_cast<const char*>(sqlite3_column_blob(st, 2)), sqlite3_column_bytes(st, 2)));
    ++n;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return h.result().toHex() + ':' + QByteArray::number(n);
}

inline QString integrity(const QString& path) {
  // Without the CREATE flag a missing file is an error, not a new empty database that would pass.
  // Write access lets SQLite roll back a leftover journal first.
  sqlite3* db = openDb(path, SQLITE_OPEN_READWRITE);
  if (!db) return QStringLiteral("cannot open");
  const QString r = scalar(db, "PRAGMA integrity_check");
  sqlite3_close(db);
  return r;
}

inline QByteArray fileHash(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(&f);
  return h.result().toHex();
}

inline QByteArray randomBytes(int n) {
  QByteArray b(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) b[i] = char(QRandomGenerator::global()->bounded(256));
  return b;
}

// Entry names of a ZIP file; each entry written to dir/<name> when dir is given.
inline QStringList unzipEntries(const QString& archive, const QString& dir = {}) {
  int err = 0;
  // ZIP_CHECKCONS adds libzip's stricter consistency checks, so a damaged archive yields the
  // marker entry.
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) return {QStringLiteral("<cannot open>")};
  QStringList names;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const QString name = QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    names << name;
    if (dir.isEmpty()) continue;
    zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
    QFile out(dir + u'/' + name);
    out.open(QIODevice::WriteOnly);
    // Entries are copied in pieces of up to 65536 bytes; the loop stops at 0 for the end or a
    // negative value for an error.
    QByteArray buf(1 << 16, Qt::Uninitialized);
    zip_int64_t got = 0;
    while (zf && (got = zip_fread(zf, buf.data(), zip_uint64_t(buf.size()))) > 0) out.write(buf.constData(), got);
    if (zf) zip_fclose(zf);
  }
  zip_close(za);
  return names;
}

}  // namespace kvtest
