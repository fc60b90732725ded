#pragma once
// The e-mail window's list read off the window's thread: a thread of its own with a connection of
// its own, made like the intake's connection (QSqlDatabase connections belong to their thread),
// hands the rows over in chunks as they come, so the first screens show while the rest is read.
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "core/util/chunkqueue.h"
#include "workflow/mailintake.h"

namespace kv::workflow::mail {

class MailListRead {
 public:
  // No more rows and no more calls of `arrived`; the read stops at its next row.
  void cancel();
  // Until rows are there to take or the read has ended, at most `ms` (-1: no limit).
  bool wait(int ms) { return queue_.wait(ms); }
  // The chunks that came since the last take; `ended` tells whether they are the last.
  std::vector<QList<MailRow>> take(bool* ended = nullptr) { return queue_.take(ended); }
  bool ended() const { return queue_.ended(); }
  // The Russian message of a failed read; empty when it did not fail.
  QString error() const;

 private:
  friend class MailListReader;
  std::atomic_bool stop_{false};
  ChunkQueue<QList<MailRow>> queue_;
};

class MailListReader {
 public:
  // Reads through a connection cloned from the named one (the intake's).
  explicit MailListReader(QString connectionName);
  // Stops the read under way and closes the reader's connection.
  ~MailListReader();
  MailListReader(const MailListReader&) = delete;
  MailListReader& operator=(const MailListReader&) = delete;

  // Starts reading the list of `filter`; a read still under way is cancelled. `arrived` is called
  // on the reader's thread when rows or the end are there to take. Call on the thread that owns
  // the intake's connection.
  std::shared_ptr<MailListRead> start(const MailFilter& filter, std::function<void()> arrived);

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace kv::workflow::mail
