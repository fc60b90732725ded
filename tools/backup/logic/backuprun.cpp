/*
 * Makes a backup archive from a SQLite database and, on request, a second file. runBackup locks a
 * work folder named by the run's stamp, copies the sources into it, packs the copies and leaves
 * the finished ZIP in the backup folder. The copying and packing stages return a CopyResult, which
 * runBackup turns into a RunOutcome. Order matters: the lock comes before the copies, and the
 * archive gets its final name only after it is synced to disk.
 */
#include "backuprun.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "backup/sqlite/sqlitefile.h"
#include "deflate.h"
#include "rollbackcopy.h"

namespace kv::backup {

namespace {

// Pages per backup step: large enough to be fast, small enough for live progress and cancel.
constexpr int kPagesPerStep = 1024;
constexpr qint64 kBlock = 1 << 20;
// Deflate's usual default level.
constexpr int kDeflateLevel = 6;

// Takes the side files along, since a stale journal or WAL beside a new database of the same name
// could be applied to it. A missing file is no error: the results are ignored.
void removeDatabaseFiles(const QString& path) {
  QFile::remove(path);
  QFile::remove(path + QStringLiteral("-journal"));
  QFile::remove(path + QStringLiteral("-wal"));
  QFile::remove(path + QStringLiteral("-shm"));
}

// Closes the connection on every return path, including a failed open, where SQLite usually still
// hands back a handle. Code that closes earlier sets db to null, so that it isn't closed twice.
struct Handle {
  sqlite3* db = nullptr;
  ~Handle() {
    if (db) sqlite3_close_v2(db);
  }
};

}  // namespace

// The source's journal mode decides the way: WAL is copied here with the online backup, other
// modes go to copyUnderRollbackJournal.
CopyResult copySqliteDatabase(const QString& source, const QString& destination,
                              const ProgressFn& progress, const CancelFn& cancelled, QString* error,
                              int busyTimeoutMs) {
  if (auto bad = checkDatabaseFile(source)) {
    if (error) *error = *bad;
    return CopyResult::Failed;
  }
  // Only reports: a path that has already created the destination has to remove it first.
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return CopyResult::Failed;
  };

  Handle src;
  int rc = sqlite3_open_v2(QFile::encodeName(source).constData(), &src.db, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) return fail(QStringLiteral("Не удалось открыть %1: %2").arg(source, sqliteErrorText(rc, src.db)));
  // Set before the first query, so that even reading the journal mode waits for a lock instead of
  // failing at once.
  sqlite3_busy_timeout(src.db, busyTimeoutMs);
  QString why;
  const auto mode = queryColumn(src.db, "PRAGMA journal_mode", &why);
  if (!mode || mode->isEmpty()) return fail(QStringLiteral("Не удалось прочитать %1: %2").arg(source, why));
  removeDatabaseFiles(destination);
  // Under a rollback journal a reader holds every commit back: the copy goes in pieces instead.
  if (mode->first().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
    return copyUnderRollbackJournal(src.db, source, destination, progress, cancelled, error);
  // Under WAL one read transaction for the whole copy: every page comes from the same snapshot,
  // and writers go on meanwhile.
  if (!execSql(src.db, "BEGIN", &why) || !queryColumn(src.db, "SELECT count(*) FROM sqlite_schema", &why))
    return fail(QStringLiteral("Не удалось прочитать %1: %2").arg(source, why));
  // BEGIN alone takes no snapshot in SQLite; the query on sqlite_schema above is the first read
  // and fixes it. The page size turns the backup's page counts into bytes.
  const auto pageSize = queryColumn(src.db, "PRAGMA page_size", &why);
  if (!pageSize || pageSize->isEmpty()) return fail(QStringLiteral("Не удалось прочитать %1: %2").arg(source, why));
  const qint64 bytesPerPage = pageSize->first().toLongLong();

  // A scratch copy of the database is owner-only from its first byte.
  if (const int fd = ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      fd >= 0)
    ::close(fd);
  Handle dst;
  rc = sqlite3_open_v2(QFile::encodeName(destination).constData(), &dst.db,
                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    const QString reason = sqliteErrorText(rc, dst.db);
    removeDatabaseFiles(destination);
    return fail(QStringLiteral("Не удалось создать %1: %2").arg(destination, reason));
  }
  // A scratch file that is packed and removed: no journal, no syncs.
  execSql(dst.db, "PRAGMA journal_mode=OFF", nullptr);
  execSql(dst.db, "PRAGMA synchronous=OFF", nullptr);

  // The source side must be the connection that holds the read transaction: commits by other
  // connections then don't make the backup start over.
  sqlite3_backup* backup = sqlite3_backup_init(dst.db, "main", src.db, "main");
  if (!backup) {
    const QString reason = sqliteErrorText(sqlite3_errcode(dst.db), dst.db);
    sqlite3_close_v2(dst.db);
    dst.db = nullptr;
    removeDatabaseFiles(destination);
    return fail(QStringLiteral("Не удалось скопировать %1: %2").arg(source, reason));
  }
  bool stopped = false;
  for (;;) {
    if (cancelled && cancelled()) {
      stopped = true;
      break;
    }
    rc = sqlite3_backup_step(backup, kPagesPerStep);
    // The page counts are valid only after a step. With 4096-byte pages, 3000 in all and 1976
    // remaining after the first step, done is 12288000 - 8093696 = 4194304 bytes.
    const qint64 total = qint64(sqlite3_backup_pagecount(backup)) * bytesPerPage;
    const qint64 done = total - qint64(sqlite3_backup_remaining(backup)) * bytesPerPage;
    if (progress) progress(done, total);
    if (rc == SQLITE_DONE) break;
    if (rc == SQLITE_OK) continue;
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      QThread::msleep(20);
      continue;
    }
    break;
  }
  // Needed on each way out of the loop, cancel included: it frees the backup object and drops an
  // unfinished write to the destination.
  const int finishRc = sqlite3_backup_finish(backup);
  // A step error outranks the finish code; after good steps a late failure shows only in finishRc.
  // The text is taken while dst.db is still open.
  const QString reason = sqliteErrorText(rc == SQLITE_DONE || rc == SQLITE_OK ? finishRc : rc, dst.db);
  execSql(src.db, "COMMIT", nullptr);
  sqlite3_close_v2(dst.db);
  dst.db = nullptr;
  if (stopped) {
    removeDatabaseFiles(destination);
    return CopyResult::Cancelled;
  }
  if (rc != SQLITE_DONE || finishRc != SQLITE_OK) {
    removeDatabaseFiles(destination);
    return fail(QStringLiteral("Не удалось скопировать %1: %2").arg(source, reason));
  }
  return CopyResult::Ok;
}

// The source is opened first, so an unreadable one leaves an existing target untouched.
// Permissions are narrowed before any data are written.
bool openSourceAndTarget(QFile& in, QFile& out, QString* error) {
  if (!in.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Нет доступа к файлу %1: %2").arg(in.fileName(), in.errorString());
    return false;
  }
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    if (error) *error = QStringLiteral("Не удалось создать %1: %2").arg(out.fileName(), out.errorString());
    return false;
  }
  return true;
}

CopyResult copyFileWithProgress(const QString& source, const QString& destination,
                                const ProgressFn& progress, const CancelFn& cancelled, QString* error) {
  QFile in(source);
  if (!QFileInfo(source).isFile()) {
    if (error) *error = QStringLiteral("Файл %1 не найден.").arg(source);
    return CopyResult::Failed;
  }
  QFile out(destination);
  if (!openSourceAndTarget(in, out, error)) return CopyResult::Failed;
  // Closes before removing, and sets the error only for a failure, so a cancel leaves the caller's
  // text as it was.
  auto abandon = [&](CopyResult r, const QString& why) {
    out.close();
    QFile::remove(destination);
    if (error && r == CopyResult::Failed) *error = why;
    if (progress) progress(0, in.size());
    return r;
  };
  const qint64 total = in.size();
  qint64 done = 0;
  if (progress) progress(0, total);
  QByteArray buffer(kBlock, Qt::Uninitialized);
  // The end is a read of zero bytes, not done reaching total, so the size taken above serves only
  // for progress. A file of 2.5 MiB takes reads of 1, 1 and 0.5 MiB, then the empty one.
  for (;;) {
    if (cancelled && cancelled()) return abandon(CopyResult::Cancelled, {});
    const qint64 n = in.read(buffer.data(), kBlock);
    if (n < 0) return abandon(CopyResult::Failed, QStringLiteral("Ошибка чтения %1: %2").arg(source, in.errorString()));
    if (n == 0) break;
    if (out.write(buffer.constData(), n) != n)
      return abandon(CopyResult::Failed, QStringLiteral("Ошибка записи %1: %2").arg(destination, out.errorString()));
    done += n;
    if (progress) progress(done, total);
  }
  // QFile buffers writes, so a full disk may show only here; close() returns nothing to check.
  if (!out.flush()) return abandon(CopyResult::Failed, QStringLiteral("Ошибка записи %1: %2").arg(destination, out.errorString()));
  out.close();
  return CopyResult::Ok;
}

namespace {

// Zero means that no mode was given, so the file's own is read; if that fails, the entry gets
// owner-only 0600.
unsigned entryMode(const ZipEntry& e) {
  if (e.mode != 0) return e.mode;
  struct stat st;
  return ::stat(QFile::encodeName(e.file).constData(), &st) == 0 ? unsigned(st.st_mode) : 0600u;
}

// Shared with the callback that libzip calls during zip_close, so it and the caller's function
// must outlive that call. Afterwards stopped tells a cancel from a write error.
struct ZipState {
  const CancelFn* cancelled;
  bool stopped = false;
};

int zipCancel(zip_t*, void* ud) {
  auto* s = static_cast<ZipState*>(ud);
  if (*s->cancelled && (*s->cancelled)()) s->stopped = true;
  return s->stopped ? 1 : 0;
}

// An entry whose data are already deflated: libzip writes them as they are, with the sizes and
// CRC given here, instead of compressing again on its single thread.
struct RawEntry {
  QFile file;
  zip_stat_t stat;
  zip_error_t error;
};

// Answers libzip's requests for one entry. ud is a heap RawEntry that belongs to the source once
// zip_source_function succeeds. Failures return -1 and leave the reason in error, which libzip
// fetches with ZIP_SOURCE_ERROR.
zip_int64_t rawEntry(void* ud, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* e = static_cast<RawEntry*>(ud);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      if (!e->file.open(QIODevice::ReadOnly)) {
        zip_error_set(&e->error, ZIP_ER_OPEN, 0);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: {
      const qint64 n = e->file.read(static_cast<char*>(data), qint64(length));
      if (n < 0) {
        zip_error_set(&e->error, ZIP_ER_READ, 0);
        return -1;
      }
      return n;
    }
    case ZIP_SOURCE_CLOSE:
      e->file.close();
      return 0;
    case ZIP_SOURCE_STAT:
      if (length < sizeof(zip_stat_t)) {
        zip_error_set(&e->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      *static_cast<zip_stat_t*>(data) = e->stat;
      return sizeof(zip_stat_t);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&e->error, data, length);
    // The last command for a source: the entry deletes itself here, so no other code may delete it
    // after the source exists.
    case ZIP_SOURCE_FREE:
      zip_error_fini(&e->error);
      delete e;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&e->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

// Deflates the entries into separate files, lets libzip join them into a temporary archive, then
// syncs and renames it. Renaming works only within one file system, so workFolder must be on the
// same one as the archive.
CopyResult zipBackup(const QList<ZipEntry>& entries, const QString& archivePath,
                     const ProgressFn& progress, const CancelFn& cancelled, QString* error,
                     const QString& workFolder) {
  const QString work = workFolder.isEmpty() ? QFileInfo(archivePath).absolutePath() : workFolder;
  const QString base = QDir(work).filePath(QFileInfo(archivePath).fileName());
  const QString temp = base + QStringLiteral(".part");
  QStringList deflated;
  auto cleanUp = [&] {
    QFile::remove(temp);
    for (const QString& d : deflated) QFile::remove(d);
  };
  auto fail = [&](const QString& why) {
    cleanUp();
    if (error) *error = QStringLiteral("Не удалось создать архив %1: %2").arg(archivePath, why);
    return CopyResult::Failed;
  };
  // The list is still empty here, so this only removes a .part left by an earlier build, which
  // would stand in the way of the exclusive create below.
  cleanUp();

  // The entries are deflated first, on all cores, each into a file beside the archive.
  qint64 total = 0;
  for (const ZipEntry& e : entries) {
    const QFileInfo fi(e.file);
    if (!fi.isFile()) return fail(QStringLiteral("файл %1 не найден").arg(e.file));
    total += fi.size();
  }
  qint64 before = 0;
  QList<DeflatedFile> infos;
  for (int i = 0; i < entries.size(); ++i) {
    const QString raw = base + QStringLiteral(".%1.deflate").arg(i + 1);
    // Recorded before the file is made, so that cleanUp also removes a half-written one.
    deflated << raw;
    DeflatedFile info;
    QString why;
    // Turns one file's progress into that of the whole: with files of 300 and 100 bytes, 40 bytes
    // into the second is reported as 340 of 400.
    const ProgressFn partProgress = [&](qint64 done, qint64) {
      if (progress) progress(before + done, total);
    };
    const CopyResult c = deflateFile(entries.at(i).file, raw, kDeflateLevel, partProgress, cancelled, &info, &why);
    if (c == CopyResult::Cancelled) {
      cleanUp();
      if (progress) progress(0, total);
      return CopyResult::Cancelled;
    }
    if (c == CopyResult::Failed) return fail(why);
    before += info.size;
    infos << info;
  }

  // Owner-only from the start; the archive keeps this mode.
  if (const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0)
    ::close(fd);
  int code = 0;
  zip_t* za = zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    const QString why = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return fail(why);
  }
  for (int i = 0; i < entries.size(); ++i) {
    auto* raw = new RawEntry;
    raw->file.setFileName(deflated.at(i));
    zip_error_init(&raw->error);
    zip_stat_init(&raw->stat);
    // The flags tell libzip which fields are filled in. Size and CRC describe the data before
    // compression, comp_size the deflated bytes.
    raw->stat.valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                      ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
    raw->stat.size = zip_uint64_t(infos.at(i).size);
    raw->stat.comp_size = zip_uint64_t(infos.at(i).compressedSize);
    raw->stat.comp_method = ZIP_CM_DEFLATE;
    raw->stat.encryption_method = ZIP_EM_NONE;
    raw->stat.crc = infos.at(i).crc;
    raw->stat.mtime = QFileInfo(entries.at(i).file).lastModified().toSecsSinceEpoch();
    zip_source_t* src = zip_source_function(za, rawEntry, raw);
    // Without a source nothing has taken over raw, so it is freed by hand; later error paths leave
    // that to ZIP_SOURCE_FREE.
    if (!src) {
      zip_error_fini(&raw->error);
      delete raw;
      const QString why = QString::fromUtf8(zip_strerror(za));
      zip_discard(za);
      return fail(why);
    }
    const zip_int64_t index =
        zip_file_add(za, entries.at(i).name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    // A successful zip_file_add hands src to the archive; after a failed one it is still ours, and
    // freeing it also deletes raw. The error text belongs to za, so it is copied before
    // zip_discard.
    if (index < 0) {
      const QString why = QString::fromUtf8(zip_strerror(za));
      zip_source_free(src);
      zip_discard(za);
      return fail(why);
    }
    // The entry unpacks with the permissions its file has on disk, never wider.
    const zip_uint32_t mode = S_IFREG | (entryMode(entries.at(i)) & 0777);
    // ZIP keeps a Unix mode in the upper 16 bits of the external attributes: permissions 0640
    // become octal 0100640, which is 0x81A0, stored as 0x81A00000.
    if (zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16) < 0) {
      const QString why = QString::fromUtf8(zip_strerror(za));
      zip_discard(za);
      return fail(why);
    }
  }
  ZipState state{&cancelled};
  zip_register_cancel_callback_with_state(za, zipCancel, nullptr, &state);
  // Only this call reads the deflated files and writes the archive, so they must exist until it
  // returns. On success it frees za; on failure za stays and has to be discarded.
  if (zip_close(za) < 0) {
    const QString why = QString::fromUtf8(zip_strerror(za));
    zip_discard(za);
    if (state.stopped || (cancelled && cancelled())) {
      cleanUp();
      if (progress) progress(0, total);
      return CopyResult::Cancelled;
    }
    return fail(why);
  }
  for (const QString& d : deflated) QFile::remove(d);
  // A cancel noted too late to stop zip_close still counts: the finished .part is dropped.
  if (state.stopped) {
    cleanUp();
    return CopyResult::Cancelled;
  }
  // By default libzip leaves no file for an archive without entries, so a successful zip_close
  // doesn't prove that there is one.
  if (!QFileInfo(temp).isFile()) return fail(QStringLiteral("архив не записан"));
  if (::chmod(QFile::encodeName(temp).constData(), 0600) != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
  // On disk before it takes the archive's name: a crash must not leave an empty file in place of an
  // older archive, or recorded as the last copy.
  const int fd = ::open(QFile::encodeName(temp).constData(), O_RDONLY | O_CLOEXEC);
  // errno is saved at once, because close() may overwrite it.
  const int syncError = fd < 0 || ::fsync(fd) != 0 ? errno : 0;
  if (fd >= 0) ::close(fd);
  if (syncError != 0) return fail(QString::fromLocal8Bit(std::strerror(syncError)));
  // rename(2) replaces an archive of the same name in one step.
  if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(archivePath).constData()) != 0)
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
  if (progress) progress(total, total);
  return CopyResult::Ok;
}

QString runFilePath(const QString& folder, const QString& stamp, const char* extension) {
  return QDir(folder).filePath(stamp + QLatin1String(extension));
}

QString workFolderPath(const QString& folder, const QString& stamp) {
  return QDir(folder).filePath(QLatin1String(kWorkFolderPrefix) + stamp);
}

namespace {

// The clean-up loops skip this name, because QLockFile removes the file itself when the lock is
// released.
constexpr char kRunLock[] = "run.lock";

}  // namespace

int removeLeftoverWork(const QString& folder) {
  int removed = 0;
  const QStringList names = QDir(folder).entryList({QLatin1String(kWorkFolderPrefix) + u'*'},
                                                    QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QString& name : names) {
    const QString work = QDir(folder).filePath(name);
    // A live run holds its lock; only a run that died (on this computer) lets it go.
    QLockFile lock(QDir(work).filePath(QLatin1String(kRunLock)));
    // Zero turns off expiry by age, so a run that lasts for hours keeps its folder.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) continue;
    for (const QString& f : QDir(work).entryList(QDir::Files | QDir::Hidden | QDir::System))
      if (f != QLatin1String(kRunLock)) QFile::remove(QDir(work).filePath(f));
    // Releasing the lock deletes its file, which lets rmdir find the folder empty.
    lock.unlock();
    // Nothing but our own files belongs in it.
    if (!QDir(folder).rmdir(name)) QDir(work).removeRecursively();
    if (!QFileInfo::exists(work)) ++removed;
  }
  return removed;
}

RunResult runBackup(const RunParams& p, const RunCallbacks& cb) {
  RunResult r;
  const QString archive = runFilePath(p.folder, p.stamp, ".ZIP");
  const QString work = workFolderPath(p.folder, p.stamp);
  const QString mainCopy = runFilePath(work, p.stamp, ".BKV");
  const QString fileCopy = runFilePath(work, p.stamp, ".GDB");
  std::unique_ptr<QLockFile> lock;
  // Cleans up only if this run holds the lock: a refused run must not delete the files of the run
  // that owns the folder. The lock is released after the files are gone but before rmdir, since
  // its own file would keep the folder from being empty.
  auto finish = [&](RunOutcome outcome, const QString& error) {
    if (lock) {
      removeDatabaseFiles(mainCopy);
      QFile::remove(fileCopy);
      for (const QString& f : QDir(work).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (f != QLatin1String(kRunLock)) QFile::remove(QDir(work).filePath(f));
      lock.reset();
      QDir(p.folder).rmdir(QFileInfo(work).fileName());
    }
    r.outcome = outcome;
    r.error = error;
    return r;
  };
  const bool folderOk = !p.folder.isEmpty() && QFileInfo(p.folder).isDir();
  const QString noFolder = QStringLiteral("Папка резервных копий %1 не найдена.").arg(p.folder);

  if (cb.step) cb.step(RunStep::MainCopy);
  if (!folderOk) return finish(RunOutcome::MainCopyFailed, noFolder);
  // What runs killed on the way left behind.
  removeLeftoverWork(p.folder);
  // The work files of a run are in a folder of its own, owner-only, named by its stamp: a second
  // copy of the tool on the same schedule would start in the same second, and its lock keeps it
  // out. Only the owner's death frees the lock, never its age.
  if (::mkdir(QFile::encodeName(work).constData(), 0700) != 0 && errno != EEXIST)
    return finish(RunOutcome::MainCopyFailed, QStringLiteral("Не удалось создать папку %1: %2")
                                                  .arg(work, QString::fromLocal8Bit(std::strerror(errno))));
  // An existing folder is accepted above, since the lock and not the folder decides who owns the
  // stamp. It stays in held until taken, so that finish leaves the folder alone on refusal.
  auto held = std::make_unique<QLockFile>(QDir(work).filePath(QLatin1String(kRunLock)));
  held->setStaleLockTime(0);
  if (!held->tryLock(0)) {
    // This error means that another process holds the lock; others, such as missing permission,
    // mean that the lock file couldn't be made.
    if (held->error() == QLockFile::LockFailedError)
      return finish(RunOutcome::MainCopyFailed,
                    QStringLiteral("Резервную копию %1 уже создаёт другая копия программы.").arg(archive));
    return finish(RunOutcome::MainCopyFailed, QStringLiteral("Не удалось создать файлы в папке %1.").arg(work));
  }
  lock = std::move(held);
  QString error;
  CopyResult c = copySqliteDatabase(p.mainBD, mainCopy, cb.progress, cb.cancelled, &error, p.busyTimeoutMs);
  if (c == CopyResult::Failed) return finish(RunOutcome::MainCopyFailed, error);
  if (c == CopyResult::Cancelled) return finish(RunOutcome::Cancelled, {});

  if (p.includeFile) {
    if (cb.step) cb.step(RunStep::FileCopy);
    c = copyFileWithProgress(p.fileBD, fileCopy, cb.progress, cb.cancelled, &error);
    if (c == CopyResult::Failed) return finish(RunOutcome::FileCopyFailed, error);
    if (c == CopyResult::Cancelled) return finish(RunOutcome::Cancelled, {});
  }
  // Catches a cancel that came after the last block of a copy, before packing starts.
  if (cb.cancelled && cb.cancelled()) return finish(RunOutcome::Cancelled, {});

  if (cb.progress) cb.progress(0, 1);
  if (cb.step) cb.step(RunStep::Archive);
  // Each entry unpacks with the mode of the file it was copied from.
  auto modeOf = [](const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode) : 0600u;
  };
  // The modes come from the sources because the work copies are owner-only: a source with 0640
  // gives an entry with 0640, not 0600.
  QList<ZipEntry> entries{{mainCopy, QLatin1String(kMainEntry), modeOf(p.mainBD)}};
  if (p.includeFile) entries.append({fileCopy, QLatin1String(kFileEntry), modeOf(p.fileBD)});
  c = zipBackup(entries, archive, cb.progress, cb.cancelled, &error, work);
  if (c == CopyResult::Failed) return finish(RunOutcome::ArchiveFailed, error);
  if (c == CopyResult::Cancelled) return finish(RunOutcome::Cancelled, {});
  // Set only on success. The archive already lies outside the work folder, so finish doesn't
  // remove it.
  r.archivePath = archive;
  return finish(RunOutcome::Done, {});
}

}  // namespace kv::backup
