// Figures of the in-program backup: a database of about 1 GB copied through SQLite's online
// backup while another connection keeps writing to it, against `cp` of the same file while it is
// idle; the ratio of the two times is printed.
// Usage: bench_backup [size in MB, default 1024] [work folder, default a temporary one]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <thread>

#include "core/db/database.h"
#include "core/db/onlinecopy.h"
#include "core/db/upgrade.h"

using namespace kv;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int megabytes = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 1024;
  QTemporaryDir temp;
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
  const QString path = QDir(folder).filePath(QStringLiteral("BaseDocKV.BKV"));
  for (const QString& f : {path, path + "-wal", path + "-shm", path + ".copy", path + ".cp"}) QFile::remove(f);
  db::createDatabaseFile(path);
  db::Database db;
  db.open(path);
  db.configureJournal();
  {
    db::Transaction t(db);
    const QByteArray mb(1024 * 1024, 'x');
    for (int i = 0; i < megabytes; ++i)
      db.insert(QStringLiteral("Files"), {{QStringLiteral("file"), QStringLiteral("f%1").arg(i)}, {QStringLiteral("Dopf2"), mb}});
    t.commit();
  }
  db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));

  // The reference: cp of the idle file.
  QElapsedTimer e;
  e.start();
  if (QProcess::execute(QStringLiteral("cp"), {path, path + ".cp"}) != 0) return 1;
  const double cp = e.nsecsElapsed() / 1e6;
  QFile::remove(path + ".cp");

  // A writer on a connection of its own, adding rows until the copy is done.
  std::atomic<bool> done{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    db::Database w;
    w.open(path);
    while (!done) {
      w.exec(QStringLiteral("INSERT INTO Dogovor (Noner_doc) VALUES (?)"), {QStringLiteral("W-%1").arg(written.load())});
      ++written;
    }
  });
  e.restart();
  db::copyDatabaseTo(db, path + ".copy");
  const double copy = e.nsecsElapsed() / 1e6;
  done = true;
  writer.join();
  QFile::remove(path + ".copy");

  std::printf("online backup of %d MB while a writer works: %.0f ms (%d rows written meanwhile)\n", megabytes, copy,
              written.load());
  std::printf("reference, cp of the idle file: %.0f ms\n", cp);
  std::printf("ratio %.2f\n", cp > 0 ? copy / cp : 0.0);
  return 0;
}
