#include "core/shapes/listread.h"

#include "core/db/readworker.h"
#include "core/db/rowcursor.h"
#include "core/shapes/listquery.h"

namespace kv::shapes {

namespace {

// The first chunk fills the first screens; later ones are what a slice of the worker's time
// reads, so sums and folder counts asked for meanwhile wait at most a slice.
constexpr int kFirstChunkRows = 256;
constexpr int kChunkRows = 16384;
constexpr int kSliceMs = 25;
// The first page of keys is the first screens; later pages grow so the whole list costs about
// one statement.
constexpr int kFirstKeyPage = 256;
constexpr int kLargestKeyPage = 16384;

}  // namespace

// The read's state on the worker's thread.
struct ListRead::Stepper {
  Plan plan;
  std::unique_ptr<db::RowCursor> cursor;
  int width = 0;
  int keyIndex = -1;
  bool started = false;
  bool firstPushed = false;
  // The page being read: keys above `after` up to `end`.
  qint64 end = kNoKeyAbove;
  int pageSize = 0;
  // Of a read with its first screens apart: their rows, and whether the rest is being read.
  qsizetype firstRows = 0;
  bool rest = false;

  void open(const db::Database& db, ListRead& read) {
    QVariantList binds = plan.binds;
    if (plan.pages) {
      const qint64 after = started ? end : kNoKeyBelow;
      pageSize = started ? std::min(pageSize * 2, kLargestKeyPage) : kFirstKeyPage;
      end = keyPageEnd(db, *plan.pages, after, pageSize).value_or(kNoKeyAbove);
      binds[0] = after;
      binds[1] = end;
    }
    QString sql = plan.sql;
    if (plan.firstRowsApart)
      sql += rest ? QStringLiteral(" LIMIT -1 OFFSET %1").arg(kFirstChunkRows) : QStringLiteral(" LIMIT %1").arg(kFirstChunkRows);
    cursor = std::make_unique<db::RowCursor>(db, sql, binds);
    if (!started) {
      started = true;
      width = cursor->columnCount();
      const QStringList names = cursor->columnNames();
      keyIndex = names.indexOf(plan.keyColumn);
      std::lock_guard<std::mutex> hold(read.fieldsLock_);
      read.fields_ = names;
    }
  }

  // Reads a slice; false once the last row is in.
  bool step(const db::Database& db, ListRead& read) {
    if (*read.stop_) {
      read.queue_.finish(nullptr);
      return false;
    }
    if (!cursor) open(db, read);
    Chunk chunk;
    const int target = firstPushed ? kChunkRows : kFirstChunkRows;
    QElapsedTimer spent;
    spent.start();
    bool last = false;
    for (;;) {
      if (cursor->next()) {
        chunk.rows.append(*cursor, width);
        chunk.keys.push_back(keyIndex >= 0 ? cursor->integer(keyIndex) : 0);
        if (plan.firstRowsApart && !rest) ++firstRows;
        if (chunk.rows.size() >= target) break;
        if ((chunk.rows.size() & 63) == 0 && spent.elapsed() >= kSliceMs) break;
        continue;
      }
      cursor.reset();
      if (plan.firstRowsApart && !rest && firstRows == kFirstChunkRows) {
        // The first screens are all there: the rest after them.
        rest = true;
        if (chunk.rows.size() > 0) break;
        open(db, read);
        continue;
      }
      if (!plan.pages || end == kNoKeyAbove) {
        last = true;
        break;
      }
      // The rows of this page go first; the next page's statement may take a while to start.
      if (chunk.rows.size() > 0) break;
      open(db, read);
    }
    chunk.rows.shrink();
    firstPushed = true;
    const bool empty = chunk.rows.size() == 0;
    read.queue_.push(std::move(chunk), empty, last);
    return !last;
  }
};

std::shared_ptr<ListRead> ListRead::start(db::ReadWorker& worker, Plan plan, std::function<void()> arrived) {
  std::shared_ptr<ListRead> read(new ListRead);
  read->queue_.setArrived(std::move(arrived));
  auto stepper = std::make_shared<Stepper>();
  stepper->plan = std::move(plan);
  // The worker's step holds the read until it is done with it, whoever else still does.
  worker.stream([read, stepper](const db::Database& db) { return stepper->step(db, *read); },
                [read](std::exception_ptr failure) { read->queue_.finish(failure); }, read->stop_);
  return read;
}

ListRead::~ListRead() = default;

void ListRead::cancel() {
  *stop_ = true;
  queue_.cancel();
}

bool ListRead::wait(int ms) { return queue_.wait(ms); }

std::vector<ListRead::Chunk> ListRead::take(bool* ended, size_t most) { return queue_.take(ended, most); }

bool ListRead::ended() const { return queue_.ended(); }

std::exception_ptr ListRead::failure() const { return queue_.failure(); }

QStringList ListRead::fields() const {
  std::lock_guard<std::mutex> hold(fieldsLock_);
  return fields_;
}

}  // namespace kv::shapes
