// Numbers issued from one contract type's template, each in its own write transaction, as the
// types window issues them:
//  1. by two writers at once on two connections of one file: the count issued, the distinct count
//     (must be equal: no number twice), the counter at the end and the time;
//  2. the same count by one writer alone, the reference: `ratio` is the two writers' time over it.
// Usage: bench_numbers [numbers, default 1000] [work folder, default a temporary one]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "benchcommon.h"
#include "contract/contracttypes.h"
#include "core/db/database.h"

using namespace kv;

namespace {

class Writer : public QThread {
 public:
  Writer(QString path, qint64 type, int count) : path_(std::move(path)), type_(type), count_(count) {}
  QStringList numbers;
  bool failed = false;

 protected:
  void run() override {
    try {
      db::Database db;
      db.open(path_);
      for (int i = 0; i < count_; ++i) numbers << contract::nextContractTypeNumber(db, {}, type_);
    } catch (const Refusal& e) {
      std::fprintf(stderr, "%s\n", qPrintable(e.fullText()));
      failed = true;
    }
  }

 private:
  QString path_;
  qint64 type_;
  int count_;
};

struct Outcome {
  int issued = 0, distinct = 0;
  qint64 counter = 0;
  double ms = 0;
  bool failed = false;
};

Outcome issue(const QString& path, int total, int writers) {
  qint64 type = 0;
  {
    db::Database db;
    db.open(path);
    db.configureJournal();
    type = db.insert(QStringLiteral("TYPE_DOG"), {{"TYPE_NAME", QStringLiteral("Подряд %1").arg(writers)},
                                                  {"NOMER_SH", "КР-"}, {"NOMER_PP", 0}, {"NOMER_RAZAD", 5},
                                                  {"PNOMER_SH", "/П-"}, {"N_GOD", 1}});
  }
  std::vector<std::unique_ptr<Writer>> ws;
  for (int i = 0; i < writers; ++i) ws.push_back(std::make_unique<Writer>(path, type, total / writers));
  QElapsedTimer t;
  t.start();
  for (auto& w : ws) w->start();
  for (auto& w : ws) w->wait();
  Outcome o;
  o.ms = t.nsecsElapsed() / 1e6;
  QSet<QString> seen;
  for (auto& w : ws) {
    o.failed = o.failed || w->failed;
    o.issued += int(w->numbers.size());
    for (const QString& n : w->numbers) seen.insert(n);
  }
  o.distinct = int(seen.size());
  db::Database db;
  db.open(path);
  o.counter = db.scalar(QStringLiteral("SELECT NOMER_PP FROM TYPE_DOG WHERE KOD = ?"), {type}).toLongLong();
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int total = argc > 1 ? qMax(2, QString::fromLocal8Bit(argv[1]).toInt()) & ~1 : 1000;
  QTemporaryDir temp;
  const QString path = kvbench::freshDatabase(argc, argv, temp);
  const Outcome two = issue(path, total, 2);
  const Outcome one = issue(path, total, 1);
  std::printf("two writers: %d numbers issued, %d distinct, counter %lld, %.1f ms\n", two.issued, two.distinct,
              static_cast<long long>(two.counter), two.ms);
  std::printf("one writer (reference): %d numbers issued, %d distinct, %.1f ms\n", one.issued, one.distinct, one.ms);
  std::printf("ratio %.2f\n", one.ms > 0 ? two.ms / one.ms : 0.0);
  const bool ok = !two.failed && !one.failed && two.issued == total && two.distinct == total && two.counter == total;
  std::printf("%s\n", ok ? "no number issued twice" : "FAILED: numbers lost or issued twice");
  return ok ? 0 : 1;
}
