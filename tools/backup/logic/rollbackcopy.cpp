/*
 * Copies a live SQLite database page by page while other connections may commit to it. Each pass
 * walks the file in pieces, hashes the pages and writes those whose hash differs from the one kept
 * for the output, so later passes write little. The data version read under each lock tells
 * whether a commit fell inside the pass; if so, another pass follows, and the last one permitted
 * keeps a single lock throughout. Once the output is open, each failure or cancel closes and
 * removes it.
 */
#include "rollbackcopy.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <cerrno>
#include <cstring>
#include <vector>

#include "backup/sqlite/sqlitefile.h"

namespace kv::backup {

namespace {

// Bytes read under one lock of a free pass: a writer waits for no more than one of these.
constexpr qint64 kPieceBytes = 1 << 20;

// The default value, both zero, stands for a page not yet written.
struct PageMark {
  size_t a = 0;
  size_t b = 0;
  bool operator==(const PageMark&) const = default;
};

// Two independent hashes of a page: a changed page passing for unchanged is out of reach.
PageMark markOf(const char* page, qint64 size) {
  // Setting the lowest bit keeps a real mark from ever equalling the default, so a page without a
  // mark always gets written.
  return {qHashBits(page, size_t(size), 0x9e3779b97f4a7c15ULL) | 1, qHashBits(page, size_t(size), 0x51ed270b2fULL)};
}

class ReadLock {
 public:
  explicit ReadLock(sqlite3* db) : db_(db) {}
  ~ReadLock() { release(); }
  // A read transaction that has read the schema holds the database's shared lock.
  bool take(QString* why) {
    if (!execSql(db_, "BEGIN", why)) return false;
    // Set before the query, so that its failure still closes the transaction through release().
    held_ = true;
    if (!queryColumn(db_, "SELECT count(*) FROM sqlite_schema", why)) {
      release();
      return false;
    }
    return true;
  }
  // May be called repeatedly; without a transaction it does nothing, which lets the destructor
  // call it after an explicit release.
  void release() {
    if (held_) execSql(db_, "COMMIT", nullptr);
    held_ = false;
  }

 private:
  sqlite3* db_;
  bool held_ = false;
};

std::optional<qint64> pragmaNumber(sqlite3* db, const char* sql, QString* why) {
  const auto rows = queryColumn(db, sql, why);
  if (!rows || rows->isEmpty()) return std::nullopt;
  return rows->first().toLongLong();
}

}  // namespace

CopyResult copyUnderRollbackJournal(sqlite3* src, const QString& source, const QString& destination,
                                    const ProgressFn& progress, const CancelFn& cancelled, QString* error,
                                    int freePasses, RollbackCopyStats* stats) {
  RollbackCopyStats local;
  RollbackCopyStats& st = stats ? *stats : local;
  sqlite3_file* file = nullptr;
  // Reading goes through SQLite's own file handle. Closing a separate descriptor to the source
  // would drop this process's locks on it.
  if (sqlite3_file_control(src, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods) {
    if (error) *error = QStringLiteral("Не удалось прочитать %1.").arg(source);
    return CopyResult::Failed;
  }
  const int out = ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    if (error) *error = QStringLiteral("Не удалось создать %1: %2").arg(destination, QString::fromLocal8Bit(std::strerror(errno)));
    return CopyResult::Failed;
  }
  auto abandon = [&](CopyResult r, const QString& why) {
    ::close(out);
    QFile::remove(destination);
    if (error && r == CopyResult::Failed) *error = why;
    return r;
  };
  auto readFailed = [&](const QString& why) {
    return abandon(CopyResult::Failed, QStringLiteral("Не удалось прочитать %1: %2").arg(source, why));
  };

  // Index 0 is unused, which lets page numbers serve as indexes.
  std::vector<PageMark> marks(1);  // by page number; 1 is the first page
  QByteArray buffer;
  qint64 pageSize = 0;
  ReadLock lock(src);
  for (int pass = 0;; ++pass) {
    st.passes = pass + 1;
    // With freePasses = 2, passes 0 and 1 release the lock between pieces and pass 2 holds it.
    const bool held = pass >= freePasses;
    st.heldPass = held;
    QString why;
    if (held && !lock.take(&why)) return readFailed(why);
    qint64 version = -1;
    qint64 pages = 0;
    bool torn = false;
    for (qint64 first = 1;;) {
      if (cancelled && cancelled()) return abandon(CopyResult::Cancelled, {});
      if (!held && !lock.take(&why)) return readFailed(why);
      // data_version changes when another connection commits. Reading it under the same lock as
      // the piece ties that piece to one state of the file.
      const auto v = pragmaNumber(src, "PRAGMA data_version", &why);
      const auto count = pragmaNumber(src, "PRAGMA page_count", &why);
      const auto size = pragmaNumber(src, "PRAGMA page_size", &why);
      if (!v || !count || !size || *size <= 0) return readFailed(why);
      if (version < 0) version = *v;
      if (*v != version) torn = true;
      if (pageSize != *size) {
        // A new page size (the file was rebuilt): nothing copied so far is of use.
        pageSize = *size;
        // Clearing the marks makes the next pass write each page again. The current pass goes on
        // from where it stands, so it has to count as torn.
        marks.assign(1, PageMark{});
        if (pass > 0 || first > 1) torn = true;
      }
      pages = *count;
      // Tested after the lock and the version check, so a commit in the gap after the last piece
      // is still noticed, and pages added meanwhile are still copied.
      if (first > pages) {
        if (!held) lock.release();
        break;
      }
      // With 4096-byte pages a piece is 256 pages; in a file of 1000 pages the pieces start at 1,
      // 257, 513 and 769, and the last holds 232.
      const qint64 n = std::min<qint64>(std::max<qint64>(1, kPieceBytes / pageSize), pages - first + 1);
      buffer.resize(n * pageSize);
      const int rc = file->pMethods->xRead(file, buffer.data(), int(buffer.size()), (first - 1) * pageSize);
      // On a short read SQLite fills the rest of the buffer with zeros, so the whole buffer can be
      // used.
      if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return readFailed(sqliteErrorText(rc, nullptr));
      if (qint64(marks.size()) < first + n) marks.resize(size_t(first + n));
      for (qint64 i = 0; i < n; ++i) {
        const char* page = buffer.constData() + i * pageSize;
        const PageMark m = markOf(page, pageSize);
        PageMark& known = marks[size_t(first + i)];
        if (known == m) continue;
        const off_t at = off_t((first + i - 1) * pageSize);
        if (::pwrite(out, page, size_t(pageSize), at) != pageSize)
          return abandon(CopyResult::Failed, QStringLiteral("Ошибка записи %1: %2")
                                                 .arg(destination, QString::fromLocal8Bit(std::strerror(errno))));
        known = m;
        ++st.pagesWritten;
      }
      if (!held) lock.release();
      first += n;
      if (progress) progress(std::min(first - 1, pages) * pageSize, pages * pageSize);
    }
    if (held) lock.release();
    // Marks past the end go along with the pages cut from the output below; if the file grows
    // again, those pages are written anew.
    marks.resize(size_t(pages + 1));
    if (::ftruncate(out, off_t(pages * pageSize)) != 0)
      return abandon(CopyResult::Failed,
                     QStringLiteral("Ошибка записи %1: %2").arg(destination, QString::fromLocal8Bit(std::strerror(errno))));
    // A held pass is consistent by its lock, whatever the flag says.
    if (held || !torn) break;
  }
  // Some write errors surface only at close, so its result decides too.
  if (::close(out) != 0) {
    QFile::remove(destination);
    if (error) *error = QStringLiteral("Ошибка записи %1: %2").arg(destination, QString::fromLocal8Bit(std::strerror(errno)));
    return CopyResult::Failed;
  }
  return CopyResult::Ok;
}

}  // namespace kv::backup
