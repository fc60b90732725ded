#include "core/db/database.h"
#include "core/db/ddl.h"
#include "core/db/heapbudget.h"
#include "core/db/schema.h"

#include <sqlite3.h>
#include <sys/vfs.h>

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QScopeGuard>
#include <QSet>
#include <QDir>
#include <atomic>
#include <cstring>
#include <vector>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

#include "core/db/readworker.h"
#include "core/db/sqlfunctions.h"
#include "core/util/sqliteheader.h"

namespace kv::db {

namespace {

QAtomicInt connectionCounter;

// Russian text for the SQLite result codes a user can meet.
QString messageForCode(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return QStringLiteral("База данных занята другим пользователем или программой. Повторите действие позже.");
    case SQLITE_NOTADB:
      return QStringLiteral("Файл не является базой данных.");
    case SQLITE_CORRUPT:
      return QStringLiteral("Файл базы данных повреждён.");
    case SQLITE_READONLY:
      return QStringLiteral("Нет прав на запись в базу данных.");
    case SQLITE_CANTOPEN:
      return QStringLiteral("Не удалось открыть файл базы данных.");
    case SQLITE_FULL:
      return QStringLiteral("Недостаточно места на диске.");
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return QStringLiteral("Нет доступа к базе данных.");
    default:
      return QStringLiteral("Ошибка базы данных.");
  }
}

bool isDamageCode(int code) { return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB; }

QString causeOf(const QSqlError& e, const QString& sql) {
  QString cause = e.databaseText().isEmpty() ? e.text() : e.databaseText();
  if (!sql.isEmpty()) cause += QStringLiteral(" [") + sql.left(300) + QLatin1Char(']');
  return cause;
}

// WAL needs shared memory that network file systems do not give reliably.
bool onLocalDisk(const QString& path) {
  struct statfs st {};
  if (statfs(QFile::encodeName(path).constData(), &st) != 0) return false;
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0x6969UL:       // NFS
    case 0x517BUL:       // SMB
    case 0xFF534D42UL:   // CIFS
    case 0xFE534D42UL:   // SMB2
    case 0x65735546UL:   // FUSE (sshfs and the like)
    case 0x01021997UL:   // 9P
    case 0x5346414FUL:   // AFS
    case 0x73757245UL:   // Coda
      return false;
    default:
      return true;
  }
}

}  // namespace

struct Database::Damage {
  std::atomic_bool seen{false};
  sqlite3* handle = nullptr;
  bool readingOnly = false;  // OpenOptions::readingOnly: refuse all but reads from the start
};

struct Database::BusyWait {
  int limitMs = 0;
  QElapsedTimer since;
};

namespace {

// SQLite's own wait sleeps up to 100 ms between tries, so a writer that lost the lock can miss it
// again and again while others take it in between. Naps of a random 0.1 to 1.5 ms, shorter the
// longer the writer has waited, give every waiter its turn within the same bounded time.
int retryAfterNap(void* state, int attempt) {
  auto* w = static_cast<Database::BusyWait*>(state);
  if (attempt == 0) w->since.start();
  const qint64 waited = w->since.elapsed();
  const qint64 left = w->limitMs - waited;
  if (left <= 0) return 0;
  const int longest = int(qMax<qint64>(200, 1500 - waited * 10));
  QThread::usleep(qMin<qint64>(left * 1000, QRandomGenerator::global()->bounded(50, longest)));
  return 1;
}

}  // namespace

namespace {

// The connections open on this thread: SQLite reports damage on the thread whose statement met it.
thread_local std::vector<std::shared_ptr<Database::Damage>> t_open;

// SQLite's error log: a statement that stopped on damage is named by its text; the connection
// running it is marked.
void onEngineLog(void*, int code, const char* message) {
  if (!isDamageCode(code) || !message) return;
  Database::Damage* found = nullptr;
  int matches = 0;
  for (const auto& d : t_open) {
    if (!d->handle) continue;
    for (sqlite3_stmt* st = sqlite3_next_stmt(d->handle, nullptr); st; st = sqlite3_next_stmt(d->handle, st)) {
      const char* sql = sqlite3_sql(st);
      if (!sql || !sqlite3_stmt_busy(st)) continue;
      const QByteArray needle = QByteArray("[") + sql + "]";
      if (std::strstr(message, needle.constData())) {
        found = d.get();
        ++matches;
        break;
      }
    }
  }
  // Two connections running the same statement: the error the failing one returns tells which.
  if (matches == 1) found->seen = true;
}

// Once damage was seen, statements that would change the file are not even prepared. A connection
// for reading only gets nothing but reads from the start: no write, ATTACH, PRAGMA, CREATE, DROP
// (temporary ones too), savepoint or transaction, and no read of a secret column.
int guardWrites(void* state, int action, const char* what, const char* column, const char*, const char*) {
  const auto* d = static_cast<Database::Damage*>(state);
  if (d->readingOnly) {
    switch (action) {
      case SQLITE_READ:
        // Nor the secrets: the password hashes and protected passwords stay out of its reach.
        return mainSchema().isSecret(what, column) ? SQLITE_DENY : SQLITE_OK;
      case SQLITE_SELECT:
      case SQLITE_FUNCTION:
      case SQLITE_RECURSIVE: return SQLITE_OK;
      default: return SQLITE_DENY;
    }
  }
  if (!d->seen) return SQLITE_OK;
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
    case SQLITE_SAVEPOINT:
      return SQLITE_OK;
    case SQLITE_TRANSACTION:
      return what && qstrnicmp(what, "COMMIT", 6) == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

}  // namespace

void watchForDamage() {
  static const bool installed = sqlite3_config(SQLITE_CONFIG_LOG, onEngineLog, nullptr) == SQLITE_OK;
  Q_UNUSED(installed);
  // Taken at the same moment: the engine accepts its allocator only before it starts.
  installHeapBudgets();
}

DatabaseDamaged::DatabaseDamaged(const QString& cause) : DbError(text(), cause) {}

QString DatabaseDamaged::text() {
  return QStringLiteral(
      "База данных повреждена. Программа больше ничего не запишет в неё. Закройте программу и восстановите "
      "базу данных программой revenor («Восстановление БД»), затем запустите программу снова.");
}

// What follows the transactions of one connection: the hooks with the depth of the
// transaction they belong to.
struct Database::TxHooks {
  struct Hook {
    int depth = 0;
    std::function<void()> committed, rolledBack;
  };
  int depth = 0;
  std::vector<Hook> hooks;
};

// What this connection knows of the file's text indexes.
struct Database::TextIndexes {
  int schemaVersion = -1;                // the file's schema when `present` was read
  std::vector<const TextIndex*> present;  // the declared indexes the file has, with their lists
  QString probe;                          // whether any list holds a row
  qint64 foldedAt = 0;                    // the connection's count of changed rows when last folded
  bool running = false;
};

Database::Database(const QString& connectionName)
    : name_(connectionName.isEmpty()
                ? QStringLiteral("kv_db_%1").arg(connectionCounter.fetchAndAddRelaxed(1))
                : connectionName),
      damage_(std::make_shared<Damage>()),
      hooks_(std::make_shared<TxHooks>()),
      textIndexes_(std::make_shared<TextIndexes>()) {}

void Database::afterTransaction(std::function<void()> committed, std::function<void()> rolledBack) const {
  if (hooks_->depth == 0) {
    if (committed) committed();
    return;
  }
  hooks_->hooks.push_back({hooks_->depth, std::move(committed), std::move(rolledBack)});
}

Database::~Database() { close(); }

bool Database::damaged() const { return damage_->seen; }

void Database::check(const QSqlQuery& q) const {
  if (damaged()) throw DatabaseDamaged(QDir::toNativeSeparators(path_));
  const QSqlError e = q.lastError();
  if (e.type() == QSqlError::NoError) return;
  const int code = e.nativeErrorCode().toInt();
  if (isDamageCode(code)) {
    damage_->seen = true;
    throw DatabaseDamaged(QDir::toNativeSeparators(path_) + QStringLiteral(": ") + causeOf(e, q.lastQuery()));
  }
  throw DbError(messageForCode(code), causeOf(e, q.lastQuery()));
}

void Database::fail(int code, const QString& cause) const {
  if (isDamageCode(code)) {
    damage_->seen = true;
    throw DatabaseDamaged(QDir::toNativeSeparators(path_) + QStringLiteral(": ") + cause);
  }
  throw DbError(messageForCode(code), cause);
}

void Database::createFile(const QString& path) {
  if (QFileInfo::exists(path))
    throw DbError(QStringLiteral("Файл уже существует: %1").arg(path));
  sqlite3* h = nullptr;
  const QByteArray p = QFile::encodeName(path);
  int rc = sqlite3_open_v2(p.constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(h, "PRAGMA user_version=0; VACUUM;", nullptr, nullptr, nullptr);
  const QString cause = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
  sqlite3_close(h);
  if (rc != SQLITE_OK) {
    QFile::remove(path);
    throw DbError(QStringLiteral("Не удалось создать файл базы данных %1.").arg(path), cause);
  }
}

void Database::open(const QString& path, const OpenOptions& options) {
  close();
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile())
    throw DbError(QStringLiteral("Не найден файл базы данных: %1").arg(QDir::toNativeSeparators(path)));
  if (!info.isReadable())
    throw DbError(QStringLiteral("Нет доступа к файлу базы данных: %1").arg(QDir::toNativeSeparators(path)));

  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    // A URI with mode=rw refuses to create a missing file, which SQLite would otherwise do.
    QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    url.setQuery(options.readOnly ? QStringLiteral("mode=ro") : QStringLiteral("mode=rw"));
    db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    QString connectOptions = QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(options.busyTimeoutMs);
    if (options.readOnly) connectOptions += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(connectOptions);
    watchForDamage();
    if (!db.open()) {
      const QSqlError e = db.lastError();
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(name_);
      const int code = e.nativeErrorCode().toInt();
      if (isDamageCode(code)) throw DatabaseDamaged(QDir::toNativeSeparators(path) + QStringLiteral(": ") + causeOf(e, {}));
      throw DbError(messageForCode(code), causeOf(e, {}));
    }
  }
  damage_ = std::make_shared<Damage>();
  textIndexes_ = std::make_shared<TextIndexes>();
  path_ = info.absoluteFilePath();
  busyTimeoutMs_ = options.busyTimeoutMs;
  readOnly_ = options.readOnly;
  readingOnly_ = options.readingOnly;
  sqlite3* h = handle();
  if (!h) {
    close();
    throw DbError(QStringLiteral("Драйвер базы данных не поддерживается."));
  }
  if (!hasSqliteHeader(h)) {
    close();
    throw DbError(QStringLiteral("Файл %1 не является базой данных программы (повреждён или имеет другой формат).")
                      .arg(QDir::toNativeSeparators(path)));
  }
  // A misspelt quoted name must be an error, not a string literal.
  sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  registerFunctions(h);
  damage_->handle = h;
  damage_->readingOnly = options.readingOnly;
  sqlite3_set_authorizer(h, guardWrites, damage_.get());
  busy_ = std::make_shared<BusyWait>();
  busy_->limitMs = options.busyTimeoutMs;
  sqlite3_busy_handler(h, retryAfterNap, busy_.get());
  t_open.push_back(damage_);
  try {
    // Reading the schema is the first real access: it tells a locked or damaged file.
    exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!options.readingOnly) exec(QStringLiteral("PRAGMA foreign_keys=ON"));
  } catch (const DatabaseDamaged& e) {
    close();
    throw;
  } catch (const DbError& e) {
    close();
    throw DbError(e.message(), QDir::toNativeSeparators(path) + QStringLiteral(": ") + e.cause());
  }
}

namespace {

// How long the start-up's check may take: a large journal on a slow share is left unchecked rather
// than keep the user waiting (damage met later is still caught when it is read).
struct CheckBudget {
  QElapsedTimer clock;
  qint64 ms = 0;
  bool spent = false;
};

int checkOverBudget(void* state) {
  auto* b = static_cast<CheckBudget*>(state);
  if (b->clock.elapsed() <= b->ms) return 0;
  b->spent = true;
  return 1;
}

}  // namespace

void Database::checkTables(const QStringList& tables, int budgetMs) const {
  const QStringList present = this->tables();
  CheckBudget budget;
  budget.ms = budgetMs;
  budget.clock.start();
  sqlite3* h = handle();
  sqlite3_progress_handler(h, 10000, checkOverBudget, &budget);
  const auto stop = qScopeGuard([h] { sqlite3_progress_handler(h, 0, nullptr, nullptr); });
  for (const QString& t : tables) {
    if (!present.contains(t, Qt::CaseInsensitive)) continue;
    QStringList found;
    try {
      QSqlQuery q = exec(QStringLiteral("PRAGMA quick_check(%1)").arg(quoteName(t)));
      while (q.next()) found << q.value(0).toString();
      check(q);
    } catch (const DatabaseDamaged&) {
      throw;
    } catch (const DbError&) {
      if (budget.spent) return;
      throw;
    }
    if (found == QStringList{QStringLiteral("ok")}) continue;
    damage_->seen = true;
    throw DatabaseDamaged(QDir::toNativeSeparators(path_) + QStringLiteral(": ") + t + QStringLiteral(": ") +
                          found.join(QStringLiteral("; ")).left(500));
  }
}

void Database::configureJournal(bool allowWal) {
  const QString mode = scalar(QStringLiteral("PRAGMA journal_mode")).toString().toLower();
  const bool wantWal = allowWal && onLocalDisk(path_);
  if (wantWal && mode != QLatin1String("wal"))
    scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
  else if (!wantWal && mode == QLatin1String("wal"))
    scalar(QStringLiteral("PRAGMA journal_mode=DELETE"));
  if (wantWal) exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

ReadWorker& Database::reader() const {
  if (!isOpen()) throw DbError(QStringLiteral("База данных не открыта."));
  if (!reader_) reader_ = std::make_unique<ReadWorker>(path_, OpenOptions{readOnly_, busyTimeoutMs_, readingOnly_});
  return *reader_;
}

void Database::close() {
  reader_.reset();
  std::erase(t_open, damage_);
  damage_->handle = nullptr;
  if (QSqlDatabase::contains(name_)) {
    {
      QSqlDatabase db = QSqlDatabase::database(name_, false);
      if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
  }
  path_.clear();
}

bool Database::isOpen() const {
  return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

QSqlDatabase Database::connection() const { return QSqlDatabase::database(name_, false); }

sqlite3* Database::handle() const {
  const QVariant v = connection().driver() ? connection().driver()->handle() : QVariant();
  if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0) return *static_cast<sqlite3* const*>(v.constData());
  return nullptr;
}

QSqlQuery Database::exec(const QString& sql, const QVariantList& binds) const {
  if (!isOpen()) throw DbError(QStringLiteral("База данных не открыта."));
  // After damage only a rollback may still run: it puts back what this connection began.
  if (damaged() && !sql.startsWith(QLatin1String("ROLLBACK")) && !sql.startsWith(QLatin1String("RELEASE")))
    throw DatabaseDamaged(QDir::toNativeSeparators(path_));
  // A write made outside a transaction: its rows reach the text indexes before anything else
  // runs. A failure leaves them listed for the next write; it never fails this statement.
  if (!readOnly_ && !textIndexes_->running) {
    sqlite3* h = handle();
    if (h && sqlite3_get_autocommit(h) && sqlite3_total_changes64(h) != textIndexes_->foldedAt) {
      const int wait = busy_ ? busy_->limitMs : 0;
      if (busy_) busy_->limitMs = qMin(wait, 200);
      const auto restore = qScopeGuard([&] {
        if (busy_) busy_->limitMs = wait;
      });
      try {
        refreshTextIndexes();
      } catch (const DatabaseDamaged&) {
        throw;
      } catch (const DbError&) {
      }
    }
  }
  QSqlQuery q(connection());
  q.setForwardOnly(true);
  auto failed = [&] {
    check(q);
    return DbError(messageForCode(0), sql.left(300));
  };
  if (!q.prepare(sql)) throw failed();
  for (const QVariant& v : binds) q.addBindValue(v);
  if (!q.exec()) throw failed();
  return q;
}

qint64 Database::insertSql(const QString& sql, const QVariantList& binds) const {
  QSqlQuery q = exec(sql, binds);
  const QVariant id = q.lastInsertId();
  if (!id.isValid()) throw DbError(QStringLiteral("Не удалось получить ключ новой записи."), sql);
  return id.toLongLong();
}

qint64 Database::insert(const QString& table, const QVariantMap& values) const {
  if (values.isEmpty()) return insertSql(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteName(table)));
  QStringList cols, marks;
  QVariantList binds;
  for (auto it = values.begin(); it != values.end(); ++it) {
    cols << quoteName(it.key());
    marks << QStringLiteral("?");
    binds << it.value();
  }
  return insertSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(quoteName(table), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                   binds);
}

QVariant Database::scalar(const QString& sql, const QVariantList& binds) const {
  QSqlQuery q = exec(sql, binds);
  QVariant v = q.next() ? q.value(0) : QVariant();
  q.finish();
  return v;
}

bool Database::hasRows(const QString& sql, const QVariantList& binds) const {
  QSqlQuery q = exec(sql, binds);
  const bool any = q.next();
  q.finish();
  return any;
}

QStringList Database::tables() const {
  static const QSet<QString> lists = [] {
    QSet<QString> out;
    for (const TextIndex& i : mainSchema().textIndexes) out.insert(textIndexStaleTable(i).toLower());
    return out;
  }();
  QStringList out;
  // Not the tables of a text index (a virtual table, its shadow tables, its list of changed rows).
  QSqlQuery q = exec(QStringLiteral("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                                    "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name"));
  while (q.next())
    if (const QString name = q.value(0).toString(); !lists.contains(name.toLower())) out << name;
  return out;
}

QStringList Database::indexes() const {
  QStringList out;
  QSqlQuery q = exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"));
  while (q.next()) out << q.value(0).toString();
  return out;
}

bool Database::tableExists(const QString& table) const {
  for (const QString& t : tables())
    if (t.compare(table, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QStringList Database::columns(const QString& table) const {
  QStringList out;
  QSqlQuery q = exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteName(table)));
  while (q.next()) out << q.value(1).toString();
  return out;
}

QString quoteName(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

Transaction::Transaction(const Database& db) : db_(db) {
  sqlite3* h = db_.handle();
  if (h && !sqlite3_get_autocommit(h)) {
    savepoint_ = QStringLiteral("kv_sp_%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    db_.exec(QStringLiteral("SAVEPOINT ") + savepoint_);
  } else {
    db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    db_.hooks_->depth = 0;  // a transaction begun otherwise left nothing that is still ours
    db_.hooks_->hooks.clear();
  }
  depth_ = ++db_.hooks_->depth;
  open_ = true;
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    if (savepoint_.isEmpty()) {
      db_.exec(QStringLiteral("ROLLBACK"));
    } else {
      db_.exec(QStringLiteral("ROLLBACK TO ") + savepoint_);
      db_.exec(QStringLiteral("RELEASE ") + savepoint_);
    }
  } catch (...) {
    // Nothing more can be done here; the connection rolls back when it closes.
  }
  // The work of this transaction and of those inside it is undone, the latest first.
  Database::TxHooks& t = *db_.hooks_;
  std::vector<Database::TxHooks::Hook> undone;
  for (auto it = t.hooks.begin(); it != t.hooks.end();)
    if (it->depth >= depth_) {
      undone.push_back(std::move(*it));
      it = t.hooks.erase(it);
    } else {
      ++it;
    }
  t.depth = depth_ - 1;
  for (auto it = undone.rbegin(); it != undone.rend(); ++it)
    if (it->rolledBack) it->rolledBack();
}

void Transaction::commit() {
  // The rows this transaction changed reach the text indexes in it.
  if (savepoint_.isEmpty()) db_.foldChangedTexts();
  db_.exec(savepoint_.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + savepoint_);
  open_ = false;
  Database::TxHooks& t = *db_.hooks_;
  t.depth = depth_ - 1;
  if (!savepoint_.isEmpty()) {
    // The work now stands or falls with the transaction around this one.
    for (Database::TxHooks::Hook& h : t.hooks)
      if (h.depth >= depth_) h.depth = depth_ - 1;
    return;
  }
  std::vector<Database::TxHooks::Hook> done;
  done.swap(t.hooks);
  for (Database::TxHooks::Hook& h : done)
    if (h.committed) h.committed();
}

namespace {

int schemaVersionOf(sqlite3* h) {
  sqlite3_stmt* st = nullptr;
  int v = -1;
  if (sqlite3_prepare_v2(h, "PRAGMA schema_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  return v;
}

}  // namespace

void Database::refreshTextIndexes() const {
  sqlite3* h = handle();
  TextIndexes& s = *textIndexes_;
  if (!h || readOnly_ || s.running || damaged()) return;
  s.running = true;
  const auto done = qScopeGuard([&] {
    s.running = false;
    s.foldedAt = sqlite3_total_changes64(h);
  });
  const int version = schemaVersionOf(h);
  if (version != s.schemaVersion) {
    s.present.clear();
    QSet<QString> have;
    QSqlQuery q = exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (q.next()) have.insert(q.value(0).toString().toLower());
    check(q);
    QStringList any;
    for (const TextIndex& i : mainSchema().textIndexes) {
      const QString stale = textIndexStaleTable(i);
      if (!have.contains(QString::fromUtf8(i.name).toLower()) || !have.contains(stale.toLower())) continue;
      s.present.push_back(&i);
      any << QStringLiteral("EXISTS (SELECT 1 FROM %1)").arg(quoteName(stale));
    }
    s.probe = any.isEmpty() ? QString() : QStringLiteral("SELECT ") + any.join(QStringLiteral(" OR "));
    s.schemaVersion = version;
  }
  if (s.probe.isEmpty() || scalar(s.probe).toInt() == 0) return;
  Transaction t(*this);
  for (const TextIndex* i : s.present)
    for (const QString& sql : refreshTextIndexSql(*i)) exec(sql);
  t.commit();
}

void Database::foldChangedTexts() const {
  sqlite3* h = handle();
  if (!h || readOnly_ || textIndexes_->running) return;
  if (sqlite3_total_changes64(h) != textIndexes_->foldedAt) refreshTextIndexes();
}

void Database::setBusyWaitMs(int ms) const {
  if (busy_) busy_->limitMs = ms;
}

ShortWaitScope::ShortWaitScope(const Database& db, int ms) : db_(db) { db_.setBusyWaitMs(ms); }

ShortWaitScope::~ShortWaitScope() { db_.setBusyWaitMs(db_.busyTimeoutMs()); }

}  // namespace kv::db
