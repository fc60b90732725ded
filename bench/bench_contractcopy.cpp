// Figures of the register's "Копир.": a contract with 50 parties, 200 payments and 20 files (and
// ten other values) copied with its parties and other values under a new number, in a register
// of 2,000 contracts (target < 200 ms). The reference is the least such a copy writes: the
// contract row, the 50 parties and 10 other values inserted from the source by plain
// INSERT ... SELECT, with one journal row, in one transaction; the ratio of the two is printed.
// Then 100 copies stamped within one second: the last ten against the first ten.
// Usage: bench_contractcopy [runs, default 30] [work folder, default a temporary one]
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "benchcommon.h"
#include "core/db/database.h"
#include "core/journal/journal.h"
#include "contractregister/contractcommands.h"

using namespace kv;
using kvbench::medianOf;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

qint64 fill(db::Database& db) {
  db::Transaction t(db);
  qint64 contract = 0;
  for (int i = 0; i < 2000; ++i)
    contract = db.insert(u("Dogovor"), {{u("Noner_doc"), u("Д-%1").arg(i)}, {u("Summa"), u("150000")}, {u("N_PP"), i + 1},
                                        {u("Sost"), u("Открыт")}, {u("Papka"), u("Все")}, {u("Predmet"), u("Поставка")}});
  for (int a = 0; a < 50; ++a)
    db.insert(u("Spisok_agent"), {{u("DOG_ID"), contract}, {u("AGENT_ID"), a + 1}, {u("Name_ag"), u("Контрагент %1").arg(a)},
                                  {u("rol_contr"), u("Поставщик")}, {u("Kod_doc"), u("Д-1999")}});
  for (int p = 0; p < 200; ++p)
    db.insert(u("Grafic_Plat"), {{u("DOG_ID"), contract}, {u("Summa_graf"), u("1 000,50")}, {u("sosot"), u("Открыт")}});
  for (int f = 0; f < 20; ++f)
    db.insert(u("Files"), {{u("DOG_ID"), contract}, {u("name_file"), u("файл %1.pdf").arg(f)}, {u("Doc_n_f"), u("Д-1999")}});
  for (int o = 0; o < 10; ++o)
    db.insert(u("Prochee"), {{u("DOG_ID"), contract}, {u("Dop_name"), u("Значение %1").arg(o)}, {u("Dop_kod_d"), u("Д-1999")}});
  t.commit();
  return contract;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 30;
  kvbench::OpenBench bench(argc, argv);
  db::Database& db = bench.db;
  Session& session = bench.session;
  const qint64 id = fill(db);

  int n = 0;
  const double copy = medianOf(runs, [&] {
    if (contractreg::copyContract(session, id, u("К-%1").arg(++n), {}) <= 0) std::abort();
  });
  const double reference = medianOf(runs, [&] {
    db::Transaction t(db);
    const qint64 c = db.insertSql(u("INSERT INTO Dogovor (Noner_doc, Summa, Sost, Papka, Predmet, N_PP) SELECT ?, Summa, Sost, "
                                    "Papka, Predmet, (SELECT MAX(N_PP) + 1 FROM Dogovor) FROM Dogovor WHERE \"Код\" = ?"),
                                  {u("Р-%1").arg(++n), id});
    db.exec(u("INSERT INTO Spisok_agent (DOG_ID, AGENT_ID, Name_ag, rol_contr, Kod_doc) SELECT ?, AGENT_ID, Name_ag, rol_contr, ? "
              "FROM Spisok_agent WHERE DOG_ID = ?"),
            {c, u("Р-%1").arg(n), id});
    db.exec(u("INSERT INTO Prochee (DOG_ID, Dop_name, Dop_kod_d) SELECT ?, Dop_name, ? FROM Prochee WHERE DOG_ID = ?"),
            {c, u("Р-%1").arg(n), id});
    AddContractJournalEntry(session, u("Добавление договора"), u("Добавлен договор № 'Р'"), c, kJournalContract);
    t.commit();
  });
  // 100 copies stamped with one second: each takes the next free identifier of that second, so
  // a late copy must cost what an early one does.
  session.fixedNow = QDateTime(QDate(2026, 3, 10), QTime(10, 0));
  std::vector<double> sameSecond;
  for (int i = 0; i < 100; ++i)
    sameSecond.push_back(medianOf(1, [&] {
      if (contractreg::copyContract(session, id, u("С-%1").arg(++n), {}) <= 0) std::abort();
    }));
  session.fixedNow = {};
  const double early = kvbench::median(std::vector<double>(sameSecond.begin(), sameSecond.begin() + 10));
  const double late = kvbench::median(std::vector<double>(sameSecond.end() - 10, sameSecond.end()));
  std::printf("contract copy, 50 parties, 200 payments, 20 files: %.2f ms (target < 200 ms)\n", copy);
  std::printf("100 copies within one second: the first ten %.2f ms, the last ten %.2f ms: ratio %.2f (target <= 1.10)\n",
              early, late, late / early);
  std::printf("reference, the same rows by INSERT ... SELECT: %.2f ms\n", reference);
  std::printf("ratio %.2f\n", reference > 0 ? copy / reference : 0.0);
  return 0;
}
