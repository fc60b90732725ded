#pragma once
// Reads that must not hold up the window (sums of a long list, its rows) run on a connection of
// their own, on a thread of their own. One such connection serves a whole session: opening one
// per read costs an open each time and, done carelessly, can drop the process's locks on the file.
#include <QFuture>
#include <QPromise>
#include <exception>
#include <functional>
#include <memory>

#include "core/db/database.h"

namespace kv::db {

class ReadWorker {
 public:
  ReadWorker(const QString& path, const OpenOptions& options);
  // Waits for the read under way; reads still queued are dropped (their futures are cancelled).
  ~ReadWorker();
  ReadWorker(const ReadWorker&) = delete;
  ReadWorker& operator=(const ReadWorker&) = delete;

  // Runs `job` on the worker's connection, opened on first use. The future ends with the job's
  // result, or with the exception it (or opening the connection) threw.
  template <class T>
  QFuture<T> run(std::function<T(const Database&)> job) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    post([promise, job = std::move(job)](const Database* db, const std::exception_ptr& openFailed) {
      try {
        if (!db) std::rethrow_exception(openFailed);
        promise->addResult(job(*db));
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    });
    return future;
  }

 private:
  using Job = std::function<void(const Database*, const std::exception_ptr&)>;
  void post(Job job);
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace kv::db
