// Figures of "Поиск по файлам" by content: 20,000 contract files of 2,000 contracts, each with
// about 2 KB of extracted text (TEXT_DATA), searched for a word that 20 of them hold. The figure
// is the time to the first page of results (50 rows, what the list shows first) of the search's
// own statement, rights and visibility included (target < 300 ms); then the whole result. The
// reference is the sqlite3 program's plain LIKE over the same column on the same file; the ratio
// of the two is printed.
// Usage: bench_filesearch [runs, default 15] [work folder, default a temporary one]
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

#include "benchcommon.h"
#include "core/db/database.h"
#include "contractregister/filesearch.h"

using namespace kv;
using kvbench::medianOf;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

const char* const kWords[] = {"договор", "поставка", "оплата",   "сумма",   "работы",  "акт",      "счёт",     "срок",
                              "сторона", "исполнитель", "заказчик", "объект", "этап",   "гарантия", "претензия", "качество",
                              "приёмка", "услуги",  "материалы", "график", "пеня",    "расчёт",   "объём",    "условия"};

void fill(db::Database& db) {
  QRandomGenerator rng(31);
  db::Transaction t(db);
  for (int c = 1; c <= 2000; ++c)
    db.insert(u("Dogovor"), {{u("Код"), c}, {u("Noner_doc"), u("Д-%1").arg(c)}, {u("Papka"), u("Все")},
                             {u("Data_z"), u("2026-01-15")}});
  const int words = int(sizeof kWords / sizeof *kWords);
  for (int i = 0; i < 20000; ++i) {
    QString text;
    text.reserve(2200);
    while (text.size() < 2000) {
      text += QString::fromUtf8(kWords[rng.bounded(words)]);
      text += QLatin1Char(' ');
      text += QString::number(rng.bounded(100000));
      text += QLatin1Char(' ');
    }
    if (i % 1000 == 500) text += u(" субподрядчикЮпитер ");
    db.insert(u("Files"), {{u("DOG_ID"), 1 + i % 2000}, {u("file"), u("скан %1.pdf").arg(i)},
                           {u("name_file"), u("документ %1").arg(i)}, {u("DATE_ADD"), u("2026-02-01 10:00:00")},
                           {u("TEXT_DATA"), text}});
  }
  t.commit();
}

// The search's statement read to its first `limit` rows (0: all); the rows read.
int firstRows(const db::Database& db, const db::SqlPiece& q, int limit) {
  QSqlQuery s(db.connection());
  s.setForwardOnly(true);
  s.prepare(q.sql);
  for (const QVariant& b : q.binds) s.addBindValue(b);
  if (!s.exec()) std::abort();
  int rows = 0;
  while ((limit == 0 || rows < limit) && s.next()) ++rows;
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 15;
  kvbench::OpenBench bench(argc, argv);
  fill(bench.db);
  contractreg::FileSearchFilter filter;
  filter.content = u("субподрядчикЮпитер");
  const db::SqlPiece q = contractreg::fileSearchQuery(bench.session, filter);
  if (firstRows(bench.db, q, 0) != 20) {
    std::printf("unexpected result count\n");
    return 1;
  }
  const double first = medianOf(runs, [&] { firstRows(bench.db, q, 50); });
  const double whole = medianOf(runs, [&] { firstRows(bench.db, q, 0); });
  const double like =
      kvbench::shellMs(bench.path, u("SELECT \"Код\", file, name_file FROM Files WHERE TEXT_DATA LIKE '%субподрядчикЮпитер%'"));
  std::printf("file search by content over 20,000 files with text: first results %.2f ms (target < 300 ms)\n", first);
  std::printf("the whole result (20 files): %.2f ms\n", whole);
  if (like < 0) {
    std::printf("reference: the sqlite3 program is missing, no ratio\n");
    return 0;
  }
  std::printf("reference, a plain LIKE over TEXT_DATA in the sqlite3 program: %.2f ms\n", like);
  std::printf("ratio %.2f\n", like > 0 ? first / like : 0.0);
  return 0;
}
