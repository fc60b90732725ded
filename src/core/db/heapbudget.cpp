#include "core/db/heapbudget.h"

#include <sqlite3.h>

namespace kv::db {

namespace {

sqlite3_mem_methods g_engine{};
bool g_counting = false;
thread_local HeapBudget* t_budget = nullptr;

}  // namespace

// SQLite's own allocator with the thread's budget, when there is one, counted around it.
struct HeapCounting {
  static bool fits(HeapBudget* b, qint64 more) {
    if (b->used_ + more <= b->limit_) return true;
    b->exceeded_ = true;
    return false;
  }
  static void* malloc(int n) {
    HeapBudget* b = t_budget;
    if (b && !fits(b, n)) return nullptr;
    void* p = g_engine.xMalloc(n);
    if (p && b) b->used_ += g_engine.xSize(p);
    return p;
  }
  static void free(void* p) {
    if (HeapBudget* b = t_budget; b && p) b->used_ -= g_engine.xSize(p);
    g_engine.xFree(p);
  }
  static void* realloc(void* p, int n) {
    HeapBudget* b = t_budget;
    if (!b) return g_engine.xRealloc(p, n);
    const qint64 before = p ? g_engine.xSize(p) : 0;
    if (n > before && !fits(b, n - before)) return nullptr;
    void* q = g_engine.xRealloc(p, n);
    if (q) b->used_ += g_engine.xSize(q) - before;
    return q;
  }
  static int size(void* p) { return g_engine.xSize(p); }
  static int roundup(int n) { return g_engine.xRoundup(n); }
  static int init(void* app) { return g_engine.xInit(app); }
  static void shutdown(void* app) { g_engine.xShutdown(app); }
};

bool installHeapBudgets() {
  static const bool installed = [] {
    sqlite3_mem_methods engine{};
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &engine) != SQLITE_OK || !engine.xMalloc) return false;
    g_engine = engine;
    sqlite3_mem_methods counted{&HeapCounting::malloc, &HeapCounting::free,  &HeapCounting::realloc,
                                &HeapCounting::size,   &HeapCounting::roundup, &HeapCounting::init,
                                &HeapCounting::shutdown, engine.pAppData};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &counted) == SQLITE_OK;
  }();
  g_counting = installed;
  return installed;
}

HeapBudget::HeapBudget(qint64 bytes) : limit_(bytes), outer_(t_budget) { t_budget = this; }

HeapBudget::~HeapBudget() { t_budget = outer_; }

bool HeapBudget::counting() { return g_counting; }

bool HeapBudget::take(qint64 bytes) {
  used_ += bytes;
  if (used_ > limit_) exceeded_ = true;
  return !exceeded_;
}

}  // namespace kv::db
