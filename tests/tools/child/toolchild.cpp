// A backup run or a compaction that stops half way and waits to be killed, for the tests of what
// killed runs leave behind.
//   toolchild backup DATABASE FOLDER STAMP   prints "working" once the copy has begun
//   toolchild compact DATABASE               prints "working" once the temporary file exists
#include <QCoreApplication>
#include <QThread>
#include <cstdio>

#include "backup/logic/backuprun.h"
#include "recovery/logic/repair.h"

namespace {
[[noreturn]] void waitForKill() {
  std::printf("working\n");
  std::fflush(stdout);
  for (;;) QThread::sleep(60);
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 5 && args.at(1) == u"backup") {
    kv::backup::RunParams p{args.at(2), {}, args.at(3), args.at(4), false};
    kv::backup::RunCallbacks cb;
    cb.progress = [](qint64 done, qint64) {
      if (done > 0) waitForKill();
    };
    kv::backup::runBackup(p, cb);
    return 1;
  }
  if (args.size() == 3 && args.at(1) == u"compact") {
    kv::recovery::RepairOptions o;
    o.tempReserved = [](const QString&) { waitForKill(); };
    QString error;
    kv::recovery::CompactDatabaseFile(args.at(2), o, &error);
    return 1;
  }
  return 2;
}
