#pragma once
// Reads that must not hold up the window (sums of a long list, its rows) run on a connection of
// their own, on a thread of their own. One such connection serves a whole session: opening one
// per read costs an open each time and, done carelessly, can drop the process's locks on the file.
#include <QFuture>
#include <QPromise>
#include <atomic>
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
  // result, or with the exception it (or opening the connection) threw. Once `stop` is set, a job
  // not started yet is dropped (its future cancelled) and a statement under way is interrupted.
  template <class T>
  QFuture<T> run(std::function<T(const Database&)> job, std::shared_ptr<const std::atomic_bool> stop = {}) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    post({[promise, job = std::move(job)](const Database* db, const std::exception_ptr& openFailed) {
            try {
              if (!db) std::rethrow_exception(openFailed);
              promise->addResult(job(*db));
            } catch (...) {
              promise->setException(std::current_exception());
            }
            promise->finish();
            return false;
          },
          {}, std::move(stop)});
    return future;
  }

  // A long read in steps: `step` runs again while it returns true, each time after the jobs
  // posted meanwhile, so a short read never waits behind a long one. Once `stop` is set the read
  // gets no further step and a statement under way is interrupted. `ended` is called on the
  // worker's thread when a step (or opening the connection) threw, with what it threw, or with
  // nothing when the read was dropped unfinished (stopped, or the worker closing).
  void stream(std::function<bool(const Database&)> step, std::function<void(std::exception_ptr)> ended,
              std::shared_ptr<const std::atomic_bool> stop);

 private:
  // True: run it again after what is queued now.
  using Job = std::function<bool(const Database*, const std::exception_ptr&)>;
  struct Entry {
    Job job;
    std::function<void(std::exception_ptr)> dropped;
    std::shared_ptr<const std::atomic_bool> stop;
  };
  void post(Entry entry);
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace kv::db
