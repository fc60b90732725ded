#include "repair.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "backup/sqlite/sqlitefile.h"
#include "core/util/shellcopy.h"

namespace kv::recovery {

using backup::execSql;
using backup::queryColumn;
using backup::sqliteErrorText;

QString safetyCopyPath(const QString& chosen) { return chosen + QStringLiteral(".RBC"); }

std::optional<QString> checkDatabaseChoice(const QString& database) {
  if (database.isEmpty()) return QStringLiteral("Не выбран файл базы данных!");
  if (!QFileInfo(database).isFile()) return QStringLiteral("Выбранный файл БД не существует!");
  return std::nullopt;
}

std::optional<QString> checkRepairInput(const QString& database, const QString& copy) {
  if (auto m = checkDatabaseChoice(database)) return m;
  if (copy.isEmpty()) return QStringLiteral("Не выбран файл для резервной копии!");
  return std::nullopt;
}

namespace {

const QString kInUse = QStringLiteral(
    "Файл базы данных используется другой программой. Закройте программу \"Kalvero\" и повторите восстановление.");

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

struct FileState {
  bool valid = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
};

FileState fileState(const QString& path) {
  FileState s;
  struct stat st;
  if (::stat(nativePath(path).constData(), &st) != 0) return s;
  s.valid = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  return s;
}

bool sameState(const FileState& a, const FileState& b) {
  return a.valid && b.valid && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
         a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

bool walHasFrames(const QString& database) {
  return QFileInfo(database + QStringLiteral("-wal")).size() > 0;
}

bool fsyncPath(const QString& path) {
  const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The database opened alone: EXCLUSIVE locking mode keeps every other connection out for as long
// as this one stays open. Nothing else in this process may open and close the file meanwhile,
// since closing any descriptor of it would drop these locks.
class ExclusiveDb {
 public:
  ~ExclusiveDb() { close(); }

  bool open(const QString& path, QString* error) {
    path_ = path;
    // A journal left by a program cut off in mid-write is rolled back by the engine on the first
    // access below; one that a live writer holds keeps its lock, and BEGIN EXCLUSIVE is refused.
    if (openedByOtherProcess(path)) return fail(kInUse, error);
    int rc = sqlite3_open_v2(nativePath(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) return fail(QStringLiteral("Не удалось открыть файл базы данных: ") + sqliteErrorText(rc, db_), error);
    sqlite3_busy_timeout(db_, 0);
    if (sqlite3_db_readonly(db_, "main") == 1)
      return fail(QStringLiteral("Нет прав на запись в файл базы данных."), error);
    QString why;
    if (!execSql(db_, "PRAGMA locking_mode=EXCLUSIVE", &why)) return fail(why, error);
    rc = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return fail(kInUse, error);
    if (rc != SQLITE_OK) return fail(QStringLiteral("Не удалось открыть файл базы данных: ") + sqliteErrorText(rc, db_), error);
    if (!execSql(db_, "COMMIT", &why)) return fail(why, error);
    const auto mode = queryColumn(db_, "PRAGMA journal_mode", &why);
    if (!mode || mode->isEmpty()) return fail(QStringLiteral("Не удалось открыть файл базы данных: ") + why, error);
    wal_ = mode->first().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    return true;
  }

  // Out of WAL: the log is written into the file and removed, so the file alone is the whole database.
  bool leaveWal(QString* error) {
    if (!wal_) return true;
    QString why;
    const auto mode = queryColumn(db_, "PRAGMA journal_mode=DELETE", &why);
    if (!mode || mode->isEmpty() || mode->first().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
      return fail(QStringLiteral("Не удалось записать журнал базы данных в файл: ") + why, error);
    wal_ = false;
    // The shared-memory index of the log: nobody can be using it while this connection holds the file.
    QFile::remove(path_ + QStringLiteral("-shm"));
    return true;
  }

  void backToWal() { execSql(db_, "PRAGMA journal_mode=WAL", nullptr); }

  bool wal() const { return wal_; }
  sqlite3* handle() const { return db_; }

  void close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

 private:
  bool fail(const QString& why, QString* error) {
    if (error) *error = why;
    close();
    return false;
  }
  sqlite3* db_ = nullptr;
  bool wal_ = false;
  QString path_;
};

// The temporary file of a compaction: "mdb" + hex digits + "." + the database's file name + ".tmp",
// so that a later compaction of the same database knows the ones a killed run left.
QString tempFileName(const QString& hex, const QString& database) {
  return QStringLiteral("mdb") + hex + u'.' + QFileInfo(database).fileName() + QStringLiteral(".tmp");
}

// A free name in the folder, reserved by an empty owner-only file.
QString reserveTempFile(const QString& folder, const QString& database) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const QString hex = QString::number(QRandomGenerator::global()->bounded(0x10000), 16).toUpper();
    const QString path = QDir(folder).filePath(tempFileName(hex.rightJustified(4, u'0'), database));
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) break;
  }
  return {};
}

void removeTemp(const QString& temp) {
  if (temp.isEmpty()) return;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(temp + QLatin1String(suffix));
}

// What killed compactions of this database left in its folder. Called while the database is held
// alone, so no live compaction of it owns one of these.
void removeLeftoverTemps(const QString& folder, const QString& database) {
  const QString tail = tempFileName({}, database).mid(3);
  for (const QString& name : QDir(folder).entryList({QStringLiteral("mdb*")}, QDir::Files | QDir::Hidden)) {
    bool hex = name.size() > 7;
    for (int i = 3; hex && i < 7; ++i) hex = isxdigit(name.at(i).toLatin1());
    const QString rest = name.mid(7);
    if (!hex || !(rest == tail || rest == tail + QStringLiteral("-journal") || rest == tail + QStringLiteral("-wal") ||
                  rest == tail + QStringLiteral("-shm")))
      continue;
    const QString path = QDir(folder).filePath(name);
    if (!openedByOtherProcess(path)) QFile::remove(path);
  }
}

bool vacuumInto(sqlite3* db, const QString& temp, int* rcOut, QString* error) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    const QByteArray name = nativePath(temp);
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK && error) *error = sqliteErrorText(rc, db);
  sqlite3_finalize(stmt);
  *rcOut = rc;
  return rc == SQLITE_OK;
}

QString findProgram(const QString& name) {
  const QFileInfo fi(name);
  if (fi.isAbsolute()) return fi.isExecutable() ? name : QString();
  return QStandardPaths::findExecutable(name);
}

// One pass of the sqlite3 program over `source` (`command` is .recover or .dump), its SQL fed
// line by line into a second sqlite3 that builds `temp`. A dump that met damage ends with a
// ROLLBACK; it is committed instead, so that what could be read is kept.
bool pipeInto(const QString& program, const QString& source, const char* command, const QString& temp,
              const QDeadlineTimer& deadline, QString* error) {
  QProcess reader;
  QProcess writer;
  writer.setStandardOutputFile(QProcess::nullDevice());
  writer.start(program, {temp});
  reader.start(program, {QStringLiteral("-readonly"), source, QLatin1String(command)});
  auto stopBoth = [&] {
    reader.kill();
    writer.kill();
    reader.waitForFinished();
    writer.waitForFinished();
  };
  if (!writer.waitForStarted() || !reader.waitForStarted()) {
    stopBoth();
    *error = QStringLiteral("Не удалось запустить программу sqlite3 для восстановления.");
    return false;
  }
  bool ended = false;  // the script closed its transaction
  auto forward = [&](QByteArray line) {
    const QByteArray bare = line.trimmed();
    const bool dumpGaveUp = bare == "ROLLBACK; -- due to errors";
    if (dumpGaveUp) line = "COMMIT;\n";
    if (dumpGaveUp || bare == "COMMIT;") ended = true;
    writer.write(line);
    while (writer.bytesToWrite() > (4 << 20) && writer.state() == QProcess::Running && !deadline.hasExpired())
      writer.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
  };
  for (;;) {
    if (deadline.hasExpired()) {
      stopBoth();
      *error = QStringLiteral("Восстановление повреждённого файла не завершилось за отведённое время.");
      return false;
    }
    while (reader.canReadLine()) forward(reader.readLine());
    if (reader.state() == QProcess::NotRunning) break;
    reader.waitForReadyRead(200);
  }
  const QByteArray tail = reader.readAll();
  if (!tail.isEmpty()) forward(tail + '\n');
  // A reader cut off inside its transaction: keep what arrived.
  if (!ended) writer.write("COMMIT;\n");
  writer.closeWriteChannel();
  if (!writer.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())))) {
    stopBoth();
    *error = QStringLiteral("Восстановление повреждённого файла не завершилось за отведённое время.");
    return false;
  }
  if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
    const QString text = QString::fromLocal8Bit(reader.readAllStandardError()).trimmed();
    *error = QStringLiteral("Не удалось прочитать данные повреждённого файла") +
             (text.isEmpty() ? QString() : QStringLiteral(": ") + text.left(300));
    return false;
  }
  return true;
}

bool hasTables(const QString& path) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(nativePath(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  if (ok) {
    const auto n = queryColumn(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'", nullptr);
    ok = n && !n->isEmpty() && n->first().toLongLong() > 0;
  }
  sqlite3_close_v2(db);
  return ok;
}

// What the sqlite3 program can read of a damaged `source`, into `temp` (an empty file): its
// .recover first, and where that is not available in the installed build, its .dump.
bool recoverInto(const QString& source, const QString& temp, const RepairOptions& options, QString* error) {
  const QString program = findProgram(options.sqliteProgram);
  if (program.isEmpty()) {
    *error = QStringLiteral("Файл базы данных повреждён. Для восстановления нужна программа sqlite3 "
                            "(пакет sqlite3), она не найдена.");
    return false;
  }
  const QDeadlineTimer deadline(options.recoverTimeoutMs);
  QString why;
  for (const char* command : {".recover", ".dump"}) {
    removeTemp(temp);
    QFile(temp).open(QIODevice::WriteOnly);
    if (pipeInto(program, source, command, temp, deadline, &why) && hasTables(temp)) return true;
    if (deadline.hasExpired()) break;
  }
  *error = why.isEmpty() ? QStringLiteral("Не удалось восстановить данные повреждённого файла.") : why;
  return false;
}

// The compacted file must open, pass the full integrity check and hold a schema.
bool checkResult(const QString& temp, bool toWal, QString* error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(nativePath(temp).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  QString why;
  bool ok = rc == SQLITE_OK;
  if (!ok) why = sqliteErrorText(rc, db);
  if (ok) {
    const auto rows = queryColumn(db, "PRAGMA integrity_check", &why);
    ok = rows && rows->size() == 1 && rows->first() == u"ok";
    if (rows && !ok) why = rows->mid(0, 3).join(QStringLiteral("; "));
  }
  if (ok) {
    const auto tables = queryColumn(db, "SELECT count(*) FROM sqlite_schema", &why);
    ok = tables && !tables->isEmpty() && tables->first().toLongLong() > 0;
    if (tables && !ok) why = QStringLiteral("в результате нет ни одной таблицы");
  }
  // The main program finds its journal mode as it left it.
  if (ok && toWal) ok = execSql(db, "PRAGMA journal_mode=WAL", &why);
  sqlite3_close_v2(db);
  if (!ok) *error = QStringLiteral("Сжатая копия базы данных не прошла проверку: ") + why;
  return ok;
}

// The structure check of a closed file of its own connection: true when it reads "ok".
bool quickCheckFile(const QString& path) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(nativePath(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  if (ok) {
    const auto rows = queryColumn(db, "PRAGMA quick_check", nullptr);
    ok = rows && rows->size() == 1 && rows->first() == u"ok";
  }
  sqlite3_close_v2(db);
  return ok;
}

// The compaction proper, on a database this process holds alone. `copy`, when given, is this
// run's byte-identical safety copy: its check runs beside the VACUUM instead of before it.
bool compactLocked(ExclusiveDb& lock, const QString& path, bool toWal, const RepairOptions& options,
                   const QString& copy, QString* error, bool* recovered) {
  const QString folder = QFileInfo(path).absolutePath();
  removeLeftoverTemps(folder, path);
  QString temp = reserveTempFile(folder, path);
  if (!temp.isEmpty() && options.tempReserved) options.tempReserved(temp);
  if (temp.isEmpty()) {
    *error = QStringLiteral("Не удалось создать временный файл в папке %1.").arg(folder);
    return false;
  }
  QString why;
  bool damaged = false;
  bool copySound = true;
  std::thread checker;
  if (copy.isEmpty()) {
    damaged = !(queryColumn(lock.handle(), "PRAGMA quick_check", &why).value_or(QStringList()) == QStringList{QStringLiteral("ok")});
  } else {
    checker = std::thread([&] { copySound = quickCheckFile(copy); });
  }
  int rc = SQLITE_OK;
  const bool vacuumed = !damaged && vacuumInto(lock.handle(), temp, &rc, &why);
  if (checker.joinable()) checker.join();
  if (!copySound) damaged = true;
  if (!damaged && !vacuumed) {
    if ((rc & 0xff) != SQLITE_CORRUPT && (rc & 0xff) != SQLITE_NOTADB) {
      removeTemp(temp);
      *error = QStringLiteral("Не удалось сжать базу данных: ") + why;
      return false;
    }
    damaged = true;
  }
  if (damaged) {
    removeTemp(temp);
    if (copy.isEmpty()) {
      *error = QStringLiteral("Файл базы данных повреждён.");
      return false;
    }
    temp = reserveTempFile(folder, path);
    if (temp.isEmpty() || !recoverInto(copy, temp, options, error)) {
      removeTemp(temp);
      if (temp.isEmpty()) *error = QStringLiteral("Не удалось создать временный файл в папке %1.").arg(folder);
      return false;
    }
    if (recovered) *recovered = true;
  }
  if (!checkResult(temp, toWal, error)) {
    removeTemp(temp);
    return false;
  }
  // The replacement keeps the original's permissions (and owner, where allowed).
  struct stat st;
  if (::stat(nativePath(path).constData(), &st) == 0) {
    if (::chmod(nativePath(temp).constData(), st.st_mode & 07777) != 0) { /* keep the default mode */ }
    if (::chown(nativePath(temp).constData(), st.st_uid, st.st_gid) != 0) { /* only the owner's own */ }
  }
  if (!fsyncPath(temp)) {
    removeTemp(temp);
    *error = QStringLiteral("Не удалось записать сжатую копию на диск.");
    return false;
  }
  // A program that opened the file during the compaction (its reads wait on our lock) would go on
  // with the old file once it is renamed over: refuse instead.
  if (openedByOtherProcess(path)) {
    removeTemp(temp);
    *error = kInUse;
    return false;
  }
  // One rename puts the compacted file in place of the original: there is never a moment without one.
  if (std::rename(nativePath(temp).constData(), nativePath(path).constData()) != 0) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    removeTemp(temp);
    *error = QStringLiteral("Не удалось заменить файл базы данных сжатой копией: ") + reason;
    return false;
  }
  fsyncPath(folder);
  return true;
}

}  // namespace

bool openedByOtherProcess(const QString& path) {
  struct stat target;
  if (::stat(nativePath(path).constData(), &target) != 0) return false;
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  const QByteArray self = QByteArray::number(qint64(::getpid()));
  bool found = false;
  while (!found) {
    const dirent* e = ::readdir(proc);
    if (!e) break;
    const char* name = e->d_name;
    if (*name < '1' || *name > '9' || self == name) continue;
    const QByteArray fdDir = QByteArray("/proc/") + name + "/fd";
    DIR* fds = ::opendir(fdDir.constData());
    if (!fds) continue;
    while (const dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      struct stat st;
      const QByteArray link = fdDir + '/' + f->d_name;
      if (::stat(link.constData(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
        found = true;
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return found;
}

bool CompactDatabaseFile(const QString& path, const RepairOptions& options, QString* error, bool* recovered,
                         const QString& recoverSource) {
  QString why;
  if (recovered) *recovered = false;
  if (auto bad = backup::checkDatabaseFile(path)) {
    if (error) *error = *bad;
    return false;
  }
  ExclusiveDb lock;
  if (!lock.open(path, &why)) {
    if (error) *error = why;
    return false;
  }
  const bool wasWal = lock.wal();
  if (!lock.leaveWal(&why)) {
    if (error) *error = why;
    return false;
  }
  if (!compactLocked(lock, path, wasWal, options, recoverSource, &why, recovered)) {
    if (wasWal) lock.backToWal();
    if (error) *error = why;
    return false;
  }
  return true;
}

RepairResult repairDatabase(const QString& database, const QString& copy, const RepairOptions& options) {
  RepairResult r;
  auto fail = [&](const QString& why) {
    r.outcome = RepairOutcome::Failed;
    r.error = why;
    return r;
  };
  if (auto bad = backup::checkDatabaseFile(database)) return fail(*bad);
  const QFileInfo dbInfo(database);
  if (!QFileInfo(dbInfo.absolutePath()).isWritable())
    return fail(QStringLiteral("Нет прав на запись в папку базы данных %1.").arg(dbInfo.absolutePath()));
  const QFileInfo copyInfo(copy);
  if (copyInfo.exists() && copyInfo.canonicalFilePath() == dbInfo.canonicalFilePath())
    return fail(QStringLiteral("Резервная копия не может быть записана на место файла базы данных."));

  // First alone with the file: out of WAL, so that the safety copy of the one file is complete.
  QString why;
  bool wasWal = false;
  {
    ExclusiveDb lock;
    if (!lock.open(database, &why)) return fail(why);
    wasWal = lock.wal();
    if (!lock.leaveWal(&why)) return fail(why);
  }
  auto restoreWal = [&] {
    if (!wasWal) return;
    ExclusiveDb lock;
    if (lock.open(database, nullptr)) lock.backToWal();
  };
  const FileState before = fileState(database);
  const FileState oldCopy = fileState(copy);

  const bool copied = options.copyFile ? options.copyFile(database, copy) : ShellCopyFile(database, copy);
  const FileState made = fileState(copy);
  // The copy must be this run's own, not one left by an earlier run, and as long as the source.
  const bool fresh = !oldCopy.valid || oldCopy.ino != made.ino || oldCopy.dev != made.dev ||
                     oldCopy.mtime.tv_sec != made.mtime.tv_sec || oldCopy.mtime.tv_nsec != made.mtime.tv_nsec;
  if (!copied || !made.valid || !fresh || made.size != before.size) {
    restoreWal();
    r.outcome = RepairOutcome::CopyMissing;
    r.error = QStringLiteral("По указанному пути не найдена резервная копия БД!");
    return r;
  }

  ExclusiveDb lock;
  if (!lock.open(database, &why)) {
    restoreWal();
    return fail(why);
  }
  // Anything written between the two openings would be missing from the safety copy.
  if (!sameState(before, fileState(database)) || lock.wal() || walHasFrames(database)) {
    if (wasWal && !lock.wal() && !walHasFrames(database)) lock.backToWal();
    lock.close();
    return fail(QStringLiteral("Файл базы данных изменился во время создания резервной копии: "
                               "его использует другая программа. Закройте программу \"Kalvero\" и повторите восстановление."));
  }
  bool recovered = false;
  if (!compactLocked(lock, database, wasWal, options, copy, &why, &recovered)) {
    if (wasWal) lock.backToWal();
    return fail(why);
  }
  r.outcome = RepairOutcome::Done;
  r.recovered = recovered;
  return r;
}

}  // namespace kv::recovery
