/*
 * Reads the message list on a worker thread so that the caller's thread stays free. A started read
 * waits in a single slot; the worker takes it out, opens or reuses its own database connection and
 * pushes the rows chunk by chunk into the read's queue until the end or a stop. One mutex guards
 * the waiting job, the running read and the stop flag. A newer start displaces both the running
 * and the waiting read.
 */
#include "workflow/maillistread.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/refusal.h"

namespace kv::workflow::mail {

void MailListRead::cancel() {
  stop_ = true;
  queue_.cancel();
}

QString MailListRead::error() const {
  const std::exception_ptr failure = queue_.failure();
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const Refusal& e) {
    return e.message();
  } catch (...) {
    return QStringLiteral("Не удалось прочитать список писем.");
  }
}

namespace {

// What tells one connection of the intake from another: a new one (other settings, another
// login) is cloned again.
QString connectionKey(const QSqlDatabase& db) {
  // A zero character between the parts keeps neighbours apart: without it host "db1" with port
  // 3050 and host "db" with port 13050 would give the same text.
  return QStringList{db.driverName(), db.hostName(), QString::number(db.port()), db.databaseName(), db.userName(),
                     db.connectOptions()}
      .join(QChar(0));
}

std::atomic_int readerCount{0};

}  // namespace

struct MailListReader::Private {
  struct Job {
    std::shared_ptr<MailListRead> read;
    MailFilter filter;
    QString sourceKey;
  };
  QString source, own;
  std::mutex lock;
  std::condition_variable wake;
  std::optional<Job> pending;
  std::shared_ptr<MailListRead> running;
  bool stopping = false;
  std::thread thread;

  // Opens the reader's own connection when it is not the source's current one.
  QString ensureOpen(const QString& sourceKey, QString& ownKey) {
    if (ownKey == sourceKey && QSqlDatabase::database(own, false).isOpen()) return {};
    closeOwn();
    // Cleared before the attempt, so a failed open leaves no key and the next read tries again.
    ownKey.clear();
    QString error;
    {
      QSqlDatabase db = QSqlDatabase::cloneDatabase(source, own);
      if (!db.isValid())
        error = QStringLiteral("Нет подключения к базе данных сервиса приема почты.");
      else if (!db.open())
        error = QStringLiteral("Ошибка базы данных сервиса приема почты: ") +
                (db.lastError().databaseText().isEmpty() ? db.lastError().driverText() : db.lastError().databaseText());
    }
    if (error.isEmpty()) ownKey = sourceKey;
    return error;
  }
  void closeOwn() {
    if (!QSqlDatabase::contains(own)) return;
    { QSqlDatabase::database(own, false).close(); }
    // Qt wants no live handle to a connection when it is removed, hence the inner scopes here and
    // in ensureOpen.
    QSqlDatabase::removeDatabase(own);
  }

  void loop() {
    QString ownKey;
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> hold(lock);
        wake.wait(hold, [this] { return stopping || pending; });
        if (stopping) break;
        job = std::move(*pending);
        pending.reset();
        // Set under the same lock that empties the slot, so start and the destructor find the read
        // in one place or the other.
        running = job.read;
      }
      MailListRead& read = *job.read;
      if (read.stop_) {
        read.queue_.finish(nullptr);
        continue;
      }
      QString error = ensureOpen(job.sourceKey, ownKey);
      bool ok = error.isEmpty();
      if (ok) {
        const MailIntake intake(own);
        ok = intake.readList(
            job.filter,
            [&read](QList<MailRow>&& rows) {
              // Returning false makes readList end as done, so a cancelled read finishes without
              // an error.
              if (read.stop_) return false;
              read.queue_.push(std::move(rows), false, false);
              return !read.stop_;
            },
            &error);
        // A connection that broke is made again for the next read.
        if (!ok) ownKey.clear();
      }
      read.queue_.finish(ok ? nullptr : std::make_exception_ptr(Refusal(error)));
      std::lock_guard<std::mutex> hold(lock);
      running.reset();
    }
    // A read still waiting at shutdown is ended too, so that nobody waits on it for ever.
    if (pending) pending->read->queue_.finish(nullptr);
    closeOwn();
  }
};

MailListReader::MailListReader(QString connectionName) : d_(std::make_unique<Private>()) {
  d_->source = std::move(connectionName);
  d_->own = d_->source + QStringLiteral("_list") + QString::number(++readerCount);
  // The thread starts last because loop uses source and own without the lock.
  d_->thread = std::thread([p = d_.get()] { p->loop(); });
}

MailListReader::~MailListReader() {
  {
    std::lock_guard<std::mutex> hold(d_->lock);
    d_->stopping = true;
    if (d_->running) d_->running->cancel();
  }
  d_->wake.notify_all();
  d_->thread.join();
}

std::shared_ptr<MailListRead> MailListReader::start(const MailFilter& filter, std::function<void()> arrived) {
  auto read = std::make_shared<MailListRead>();
  read->queue_.setArrived(std::move(arrived));
  const QString key = connectionKey(QSqlDatabase::database(d_->source, false));
  std::lock_guard<std::mutex> hold(d_->lock);
  if (d_->running) d_->running->cancel();
  if (d_->pending) {
    // The slot is about to be overwritten and the worker will not see this read, so its end is
    // announced here.
    d_->pending->read->cancel();
    d_->pending->read->queue_.finish(nullptr);
  }
  d_->pending = Private::Job{read, filter, key};
  d_->wake.notify_all();
  return read;
}

}  // namespace kv::workflow::mail
