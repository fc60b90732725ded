// Figures of the contract card's save: a contract with 20 user parameters and 10 parties (each
// with its counterparty and bank), five approvals and payments, in a register of 2,000
// contracts. One save changes two fields and the 20 parameter values, and recomputes every derived column (remainder,
// approval state, party columns, amounts in words) with its journal entry, in one transaction
// (target < 50 ms). The reference is the least such a save writes: the same two fields and one
// journal row in one transaction; the ratio of the two is printed.
// Usage: bench_contractsave [runs, default 50] [work folder, default a temporary one]
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "benchcommon.h"
#include "benchcontract.h"
#include "contract/contractsave.h"
#include "contract/userparams.h"
#include "core/db/database.h"
#include "core/journal/journal.h"

using namespace kv;
using kvbench::medianOf;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

qint64 fill(db::Database& db) {
  db::Transaction t(db);
  qint64 contract = 0;
  for (int i = 0; i < 2000; ++i)
    contract = db.insert(u("Dogovor"), {{u("Noner_doc"), u("Д-%1").arg(i)}, {u("Summa"), u("150000")},
                                        {u("Sost"), u("Открыт")}, {u("Predmet"), u("Поставка оборудования")}});
  for (int p = 0; p < 20; ++p) {
    const qint64 param = db.insert(u("DopParam"), {{u("Name"), u("Параметр %1").arg(p)}, {u("TypeParam"), u("TEXT")}, {u("POS"), p}});
    db.insert(u("DopParamVal"), {{u("dopparam_id"), param}, {u("DOG_ID"), contract}, {u("dopparam_val"), u("значение %1").arg(p)}});
  }
  for (int a = 0; a < 10; ++a) {
    const qint64 agent = db.insert(u("ContrAgent"), {{u("name_agent"), u("ООО Контрагент %1").arg(a)},
                                                     {u("INN"), u("77000000%1").arg(a)}, {u("MYORG"), a == 0 ? 1 : 0}});
    const qint64 bank = db.insert(u("BANK"), {{u("Contr_nom"), agent}, {u("name_ba"), u("Банк %1").arg(a)},
                                              {u("RAS_ba"), u("4070281000000000000%1").arg(a)}, {u("BIK_ba"), u("04452522%1").arg(a)}});
    db.insert(u("Spisok_agent"), {{u("DOG_ID"), contract}, {u("AGENT_ID"), agent}, {u("BANK_ID"), bank},
                                  {u("Name_ag"), u("Контрагент %1").arg(a)}, {u("Kod_doc"), u("Д-1999")}});
  }
  for (int s = 0; s < 5; ++s)
    db.insert(u("Soglas_tab"), {{u("DOG_ID"), contract}, {u("sost_soglas"), s ? u("Согласовано") : u("На согласовании")},
                                {u("data_soglas"), u("2030-01-01")}});
  for (int p = 0; p < 12; ++p)
    db.insert(u("Grafic_Plat"), {{u("DOG_ID"), contract}, {u("plat_Sum"), u("1 000,50")}, {u("sosot"), u("Открыт")}});
  t.commit();
  return contract;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 50;
  kvbench::OpenBench bench(argc, argv);
  db::Database& db = bench.db;
  Session& session = bench.session;
  const qint64 id = fill(db);

  int n = 0;
  const double save = medianOf(runs, [&] {
    contract::ContractSave s = kvbench::saveOfStoredRow(db, id);
    s.form.values[u("Predmet")] = u("Поставка оборудования, редакция %1").arg(++n);
    s.form.values[u("Summa")] = u("%1,50").arg(150000 + n);
    s.userParams = contract::loadUserParams(db, id);
    for (contract::UserParamRow& p : s.userParams) p.value = u("значение %1 / %2").arg(p.paramId).arg(n);
    if (!contract::saveContract(session, s).written) std::abort();
  });
  const double reference = medianOf(runs, [&] {
    db::Transaction t(db);
    ++n;
    db.exec(u("UPDATE Dogovor SET Predmet = ?, Summa = ? WHERE \"Код\" = ?"),
            {u("Поставка оборудования, редакция %1").arg(n), u("%1,50").arg(150000 + n), id});
    AddContractJournalEntry(session, contract::kContractChangeType, u("Предмет договора с '' на '';"), id, kJournalContract);
    t.commit();
  });
  std::printf("contract save, 20 user parameters, 10 parties: %.2f ms (target < 50 ms)\n", save);
  std::printf("reference, two fields and a journal row: %.2f ms\n", reference);
  std::printf("ratio %.2f\n", reference > 0 ? save / reference : 0.0);
  return 0;
}
