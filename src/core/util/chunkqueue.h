#pragma once
// Rows read on a thread of their own, handed to the window's thread in chunks as they come: the
// reader pushes finished chunks, the window takes what is there when told, or waits a moment for
// the first ones. A list's read (shapes::ListRead) and the mail window's read both go through it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

namespace kv {

template <class Chunk>
class ChunkQueue {
 public:
  // Called on the reader's thread when chunks or the end are there to take and the window was
  // not told of earlier ones still waiting; never after cancel().
  void setArrived(std::function<void()> arrived) {
    std::lock_guard<std::mutex> hold(lock_);
    arrived_ = std::move(arrived);
  }
  // No more calls of `arrived`.
  void cancel() {
    std::lock_guard<std::mutex> hold(lock_);
    arrived_ = nullptr;
  }

  // A chunk (dropped when `empty`), and whether it is the last.
  void push(Chunk&& chunk, bool empty, bool last) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!empty) ready_.push_back(std::move(chunk));
    if (last) ended_ = true;
    changed_.notify_all();
    // The end is told even when earlier chunks wait untaken: the window takes it at once.
    if ((!told_ || last) && arrived_ && (!ready_.empty() || ended_)) {
      told_ = true;
      arrived_();
    }
  }
  // The end without a further chunk: failed, dropped, or simply done.
  void finish(std::exception_ptr failure) {
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
    failure_ = failure;
    changed_.notify_all();
    if (arrived_) {
      told_ = true;
      arrived_();
    }
  }

  // Until chunks are there to take or the read has ended, at most `ms` (-1: no limit); true when
  // either came.
  bool wait(int ms) {
    std::unique_lock<std::mutex> hold(lock_);
    auto there = [this] { return !ready_.empty() || ended_; };
    if (ms < 0) {
      changed_.wait(hold, there);
      return true;
    }
    return changed_.wait_for(hold, std::chrono::milliseconds(ms), there);
  }
  // The chunks that came since the last take, in order, at most `most` of them; `ended` tells
  // whether they are the last (the last row was read, the read failed or was dropped).
  std::vector<Chunk> take(bool* ended = nullptr, size_t most = SIZE_MAX) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Chunk> out;
    if (most >= ready_.size()) {
      out.swap(ready_);
    } else {
      out.assign(std::make_move_iterator(ready_.begin()), std::make_move_iterator(ready_.begin() + std::ptrdiff_t(most)));
      ready_.erase(ready_.begin(), ready_.begin() + std::ptrdiff_t(most));
    }
    // What is left waiting is told again.
    told_ = false;
    if (!ready_.empty() && arrived_) {
      told_ = true;
      arrived_();
    }
    if (ended) *ended = ended_ && ready_.empty();
    return out;
  }
  bool ended() const {
    std::lock_guard<std::mutex> hold(lock_);
    return ended_;
  }
  // What stopped the read, when it failed; the chunks read before stay good.
  std::exception_ptr failure() const {
    std::lock_guard<std::mutex> hold(lock_);
    return failure_;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Chunk> ready_;
  bool ended_ = false;
  bool told_ = false;  // `arrived` was called for what is waiting
  std::exception_ptr failure_;
  std::function<void()> arrived_;
};

}  // namespace kv
