#pragma once
// A bound on the memory one statement may take, for SQL the program did not write (the stored
// queries of print forms). While a HeapBudget lives, SQLite's allocations on its thread are
// counted against it and fail past it (the statement ends with SQLITE_NOMEM); the caller counts
// what it keeps of the rows against the same budget.
#include <QtGlobal>

namespace kv::db {

// Puts the counting in front of SQLite's allocator. Only takes effect before SQLite starts, so
// watchForDamage() calls it at program start; false when that moment has passed.
bool installHeapBudgets();

class HeapBudget {
 public:
  explicit HeapBudget(qint64 bytes);
  ~HeapBudget();
  HeapBudget(const HeapBudget&) = delete;
  HeapBudget& operator=(const HeapBudget&) = delete;

  // Whether SQLite's allocations are counted at all (installHeapBudgets() took effect).
  static bool counting();
  // Counts bytes the caller holds itself; false once the budget is spent.
  bool take(qint64 bytes);
  // An allocation was refused, or take() went past the budget.
  bool exceeded() const { return exceeded_; }
  qint64 limit() const { return limit_; }

 private:
  friend struct HeapCounting;
  qint64 limit_ = 0;
  qint64 used_ = 0;
  bool exceeded_ = false;
  HeapBudget* outer_ = nullptr;
};

}  // namespace kv::db
