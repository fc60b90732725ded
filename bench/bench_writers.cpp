// Several users saving at once: four writer processes on one database file, each making 1,000
// saves in a tight loop, in turn a contract card save, a number from a type's template and a new
// contract. Prints the saves that failed (target 0) and the longest wait of one save, next to the
// longest save of one writer alone on the same file; the ratio of the two is printed.
// Usage: bench_writers [saves per writer, default 1000] [work folder, default a temporary one]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "benchcommon.h"
#include "benchcontract.h"
#include "contract/contracttypes.h"
#include "core/db/database.h"
#include "contractregister/contractcommands.h"

using namespace kv;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

constexpr int kWriters = 4;

// One writer: `saves` saves on its own contract, the shared type's counter and new contracts.
// Prints "failures N longest MS".
int runWriter(const QString& path, int index, int saves) {
  db::watchForDamage();
  db::Database db;
  db.open(path);
  db.configureJournal();
  Session session = kvbench::adminSession(db);
  session.userName = u("Писатель %1").arg(index);
  const qint64 contract = db.scalar(u("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = ?"), {u("W-%1").arg(index)}).toLongLong();
  const qint64 type = db.scalar(u("SELECT KOD FROM TYPE_DOG")).toLongLong();
  int failures = 0;
  double longest = 0;
  for (int i = 0; i < saves; ++i) {
    QElapsedTimer t;
    t.start();
    try {
      switch (i % 3) {
        case 0: {
          contract::ContractSave s = kvbench::saveOfStoredRow(db, contract);
          s.form.values[u("Predmet")] = u("Поставка, редакция %1").arg(i);
          if (!contract::saveContract(session, s).written) ++failures;
          break;
        }
        case 1:
          contract::issueNumber(db, {type, {}, 0, {}});
          break;
        default:
          contractreg::createContract(session, {u("W-%1-%2").arg(index).arg(i), u("Подряд"), 0, false});
          break;
      }
    } catch (const Refusal& e) {
      ++failures;
      std::fprintf(stderr, "writer %d, save %d: %s (%s)\n", index, i, qPrintable(e.message()), qPrintable(e.detail()));
    }
    longest = std::max(longest, t.nsecsElapsed() / 1e6);
  }
  std::printf("failures %d longest %.1f\n", failures, longest);
  return 0;
}

struct Outcome {
  int failures = 0;
  double longest = 0;
  bool ok = true;
};

// Starts `count` writers at once and waits for them all.
Outcome runWriters(const QString& self, const QString& path, int count, int saves) {
  std::vector<std::unique_ptr<QProcess>> procs;
  for (int w = 0; w < count; ++w) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(self, {u("--writer"), path, QString::number(w), QString::number(saves)});
    procs.push_back(std::move(p));
  }
  Outcome o;
  for (auto& p : procs) {
    if (!p->waitForFinished(-1) || p->exitCode() != 0) o.ok = false;
    int failures = 0;
    double longest = 0;
    if (std::sscanf(p->readAllStandardOutput().constData(), "failures %d longest %lf", &failures, &longest) != 2) o.ok = false;
    o.failures += failures;
    o.longest = std::max(o.longest, longest);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 5 && QByteArray(argv[1]) == "--writer")
    return runWriter(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]));
  const int saves = argc > 1 ? std::max(3, atoi(argv[1])) : 1000;
  kvbench::OpenBench bench(argc, argv);
  const QString path = bench.path;
  {
    db::Transaction t(bench.db);
    bench.db.insert(u("TYPE_DOG"), {{u("TYPE_NAME"), u("Подряд")}, {u("NOMER_SH"), u("П-")}, {u("NOMER_PP"), 0}});
    for (int i = 0; i < 2000; ++i)
      bench.db.insert(u("Dogovor"), {{u("Noner_doc"), u("Д-%1").arg(i)}, {u("Summa"), u("150000")}, {u("Sost"), u("Открыт")},
                                     {u("Papka"), u("Все")}});
    for (int w = 0; w < kWriters; ++w)
      bench.db.insert(u("Dogovor"), {{u("Noner_doc"), u("W-%1").arg(w)}, {u("Summa"), u("1000")}, {u("Sost"), u("Открыт")},
                                     {u("Papka"), u("Все")}});
    t.commit();
  }
  const QString self = QCoreApplication::applicationFilePath();
  const Outcome alone = runWriters(self, path, 1, saves);
  const Outcome together = runWriters(self, path, kWriters, saves);
  if (!alone.ok || !together.ok) {
    std::fprintf(stderr, "a writer did not finish\n");
    return 1;
  }
  std::printf("%d writers x %d saves: %d failed (target 0), longest wait %.1f ms\n", kWriters, saves, together.failures,
              together.longest);
  std::printf("one writer alone: %d failed, longest save %.1f ms\n", alone.failures, alone.longest);
  std::printf("ratio %.2f\n", alone.longest > 0 ? together.longest / alone.longest : 0.0);
  return together.failures == 0 ? 0 : 1;
}
