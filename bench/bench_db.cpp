// Figures of the database layer: open and version check, upgrade of an empty file to the whole
// schema, and our Unicode LIKE against SQLite's own over 100,000 Cyrillic names.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "core/db/database.h"
#include "core/db/upgrade.h"

using namespace kv::db;

namespace {

template <typename F>
double bestOf(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }
  return best;
}

QString randomName(QRandomGenerator& rng) {
  static const QStringList forms = {"ООО", "АО", "ПАО", "ИП", "ЗАО"};
  static const QStringList words = {"Ромашка", "Строй", "Техно", "Сервис", "Энерго", "Лес", "Волга", "Урал",
                                    "Север", "Проект", "Монтаж", "Торг", "Снаб", "Групп", "Альфа", "Дом"};
  QString s = forms.at(rng.bounded(forms.size())) + " «";
  const int n = 1 + rng.bounded(3);
  for (int i = 0; i < n; ++i) s += words.at(rng.bounded(words.size()));
  return s + "» №" + QString::number(rng.bounded(100000));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString current = dir.filePath("current.BKV");
  createDatabaseFile(current);

  const double openMs = bestOf(20, [&] {
    Database db;
    db.open(current);
    if (checkSchemaVersion(db).state != VersionState::Current) std::abort();
  });
  std::printf("open + version check of a current database: %.2f ms (target < 50 ms)\n", openMs);

  int n = 0;
  const double upgradeMs = bestOf(5, [&] {
    const QString p = dir.filePath(QString("empty%1.BKV").arg(n++));
    Database::createFile(p);
    Database db;
    db.open(p);
    upgradeSchema(db);
  });
  std::printf("upgrade of an empty file to the full schema (%zu tables): %.2f ms (target < 1000 ms)\n",
              mainSchema().tables.size(), upgradeMs);

  const QString names = dir.filePath("names.db");
  Database::createFile(names);
  {
    Database db;
    db.open(names);
    db.exec("CREATE TABLE n(name TEXT)");
    Transaction tx(db);
    QRandomGenerator rng(42);
    for (int i = 0; i < 100000; ++i) db.exec("INSERT INTO n VALUES (?)", {randomName(rng)});
    tx.commit();
  }
  const char* sql = "SELECT count(*) FROM n WHERE name LIKE '%строй%'";
  int oursCount = 0, builtinCount = 0;
  Database ours;
  ours.open(names);
  const double oursMs = bestOf(5, [&] { oursCount = ours.scalar(sql).toInt(); });
  sqlite3* plain = nullptr;
  sqlite3_open_v2(QFile::encodeName(names).constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
  const double builtinMs = bestOf(5, [&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(plain, sql, -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) builtinCount = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  });
  sqlite3_close(plain);
  std::printf("LIKE over 100000 Cyrillic names: ours %.2f ms (%d rows), built-in %.2f ms (%d rows, ASCII case only)\n",
              oursMs, oursCount, builtinMs, builtinCount);
  std::printf("ratio ours / built-in: %.2f (target <= 3.00)\n", oursMs / builtinMs);
  return 0;
}
