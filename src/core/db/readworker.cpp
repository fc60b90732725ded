#include "core/db/readworker.h"

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kv::db {

namespace {

// SQLite asks this every few thousand steps of a statement; non-zero interrupts it.
int stopRequested(void* flag) { return static_cast<const std::atomic_bool*>(flag)->load() ? 1 : 0; }

}  // namespace

struct ReadWorker::Private {
  QString path;
  OpenOptions options;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Entry> queue;
  bool stopping = false;
  std::thread thread;

  void loop() {
    // The connection belongs to this thread from its open to its close.
    Database db;
    for (;;) {
      Entry entry;
      {
        std::unique_lock<std::mutex> hold(lock);
        wake.wait(hold, [this] { return stopping || !queue.empty(); });
        if (stopping) break;
        entry = std::move(queue.front());
        queue.pop_front();
      }
      if (entry.stop && *entry.stop) {
        if (entry.dropped) entry.dropped(nullptr);
        continue;
      }
      std::exception_ptr openFailed;
      if (!db.isOpen() || db.damaged()) {
        try {
          db.open(path, options);
        } catch (...) {
          openFailed = std::current_exception();  // tried again with the next read
        }
      }
      sqlite3* h = openFailed ? nullptr : db.handle();
      if (h && entry.stop) sqlite3_progress_handler(h, 4000, stopRequested, const_cast<std::atomic_bool*>(entry.stop.get()));
      const bool again = entry.job(openFailed ? nullptr : &db, openFailed);
      if (h && entry.stop) sqlite3_progress_handler(h, 0, nullptr, nullptr);
      if (!again) continue;
      std::lock_guard<std::mutex> hold(lock);
      queue.push_back(std::move(entry));
    }
    // Reads left unfinished are told so before the connection goes.
    std::deque<Entry> left;
    {
      std::lock_guard<std::mutex> hold(lock);
      left.swap(queue);
    }
    for (Entry& e : left)
      if (e.dropped) e.dropped(nullptr);
    left.clear();
    db.close();
  }
};

ReadWorker::ReadWorker(const QString& path, const OpenOptions& options) : d_(std::make_unique<Private>()) {
  d_->path = path;
  d_->options = options;
  d_->thread = std::thread([p = d_.get()] { p->loop(); });
}

ReadWorker::~ReadWorker() {
  {
    std::lock_guard<std::mutex> hold(d_->lock);
    d_->stopping = true;
  }
  d_->wake.notify_all();
  // The worker drops what is queued (their promises go unfinished, which cancels the futures).
  d_->thread.join();
}

void ReadWorker::post(Entry entry) {
  {
    std::lock_guard<std::mutex> hold(d_->lock);
    d_->queue.push_back(std::move(entry));
  }
  d_->wake.notify_one();
}

void ReadWorker::stream(std::function<bool(const Database&)> step, std::function<void(std::exception_ptr)> ended,
                        std::shared_ptr<const std::atomic_bool> stop) {
  auto end = std::make_shared<std::function<void(std::exception_ptr)>>(std::move(ended));
  post({[step = std::move(step), end](const Database* db, const std::exception_ptr& openFailed) {
          try {
            if (!db) std::rethrow_exception(openFailed);
            return step(*db);
          } catch (...) {
            if (*end) (*end)(std::current_exception());
            return false;
          }
        },
        [end](std::exception_ptr e) {
          if (*end) (*end)(e);
        },
        std::move(stop)});
}

}  // namespace kv::db
