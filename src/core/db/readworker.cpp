#include "core/db/readworker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kv::db {

struct ReadWorker::Private {
  QString path;
  OpenOptions options;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Job> queue;
  bool stopping = false;
  std::thread thread;

  void loop() {
    // The connection belongs to this thread from its open to its close.
    Database db;
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> hold(lock);
        wake.wait(hold, [this] { return stopping || !queue.empty(); });
        if (stopping) break;
        job = std::move(queue.front());
        queue.pop_front();
      }
      std::exception_ptr openFailed;
      if (!db.isOpen() || db.damaged()) {
        try {
          db.open(path, options);
        } catch (...) {
          openFailed = std::current_exception();  // tried again with the next read
        }
      }
      job(openFailed ? nullptr : &db, openFailed);
    }
    db.close();
  }
};

ReadWorker::ReadWorker(const QString& path, const OpenOptions& options) : d_(std::make_unique<Private>()) {
  d_->path = path;
  d_->options = options;
  d_->thread = std::thread([p = d_.get()] { p->loop(); });
}

ReadWorker::~ReadWorker() {
  std::deque<Job> dropped;
  {
    std::lock_guard<std::mutex> hold(d_->lock);
    d_->stopping = true;
    dropped.swap(d_->queue);
  }
  d_->wake.notify_all();
  d_->thread.join();
  // Their promises go unfinished, which cancels the futures.
  dropped.clear();
}

void ReadWorker::post(Job job) {
  {
    std::lock_guard<std::mutex> hold(d_->lock);
    d_->queue.push_back(std::move(job));
  }
  d_->wake.notify_one();
}

}  // namespace kv::db
