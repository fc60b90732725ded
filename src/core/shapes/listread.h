#pragma once
// One read of a list's rows on the session's read worker (db.reader()), handed to the window in
// chunks as they come: the worker steps the statement into the compact row store, a slice at a
// time, so the window's thread only takes finished chunks and other reads (sums, folder counts)
// run between the slices. A list declared in key pages is read page after page; a sorted one
// reads its first screens apart.
#include <QElapsedTimer>
#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/shapes/compactrows.h"
#include "core/shapes/listdeclaration.h"
#include "core/util/chunkqueue.h"

namespace kv::db {
class ReadWorker;
}

namespace kv::shapes {

class ListRead {
 public:
  struct Plan {
    QString sql;
    QVariantList binds;
    // Read in pages of keys: the statement's first two binds are a page's range (see
    // ListDeclaration::keyPages).
    std::optional<ListDeclaration::KeyPages> pages;
    QString keyColumn;  // a result field; each row's key is kept beside it
    // The first screens by the statement with a LIMIT, the rest by it with an OFFSET (see
    // readsFirstRowsApart); not with pages.
    bool firstRowsApart = false;
  };
  struct Chunk {
    CompactRows rows;
    std::vector<qint64> keys;  // each row's key, 0 where the list has none
  };

  // Starts the read. `arrived` is called on the worker's thread when rows or the end are there
  // to take and the window was not told of earlier ones still waiting; never after cancel().
  static std::shared_ptr<ListRead> start(db::ReadWorker& worker, Plan plan, std::function<void()> arrived);
  ~ListRead();

  // No more rows and no more calls of `arrived`; the statement under way is interrupted.
  void cancel();
  // Until rows are there to take or the read has ended, at most `ms` (-1: no limit); true when
  // either came.
  bool wait(int ms);
  // The chunks that came since the last take, in order, at most `most` of them; `ended` tells
  // whether they are the last (the last row was read, the read failed or was dropped).
  std::vector<Chunk> take(bool* ended = nullptr, size_t most = SIZE_MAX);
  bool ended() const;
  // What stopped the read, when it failed; the rows read before stay good.
  std::exception_ptr failure() const;
  // The result's fields, known with the first chunk or the end.
  QStringList fields() const;

 private:
  ListRead() = default;
  struct Stepper;

  std::shared_ptr<std::atomic_bool> stop_ = std::make_shared<std::atomic_bool>(false);
  ChunkQueue<Chunk> queue_;
  mutable std::mutex fieldsLock_;
  QStringList fields_;
};

}  // namespace kv::shapes
