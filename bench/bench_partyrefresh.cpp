// Figures of "Обновить записи (контрагенты)": the party columns of 100,000 contracts (two or
// three parties each, the own organisation among them, with banks) rebuilt by the program's
// refresh, against one UPDATE ... FROM over the same tables run by the sqlite3 program on a copy
// of the same file (target: within 3 times of it); the ratio of the two is printed.
// Usage: bench_partyrefresh [contracts, default 100000] [work folder, default a temporary one]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "benchcommon.h"
#include "contract/partyrefresh.h"
#include "core/db/database.h"

using namespace kv;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

void fill(db::Database& db, int contracts) {
  db::Transaction t(db);
  const int agents = 5000;
  QList<qint64> agentIds, bankIds;
  for (int a = 0; a < agents; ++a) {
    const qint64 id = db.insert(u("ContrAgent"), {{u("name_agent"), u("Общество с ограниченной ответственностью Контрагент %1").arg(a)},
                                                  {u("NAME_SHORT"), a % 3 ? u("ООО Контрагент %1").arg(a) : QString()},
                                                  {u("INN"), u("77%1").arg(10000000 + a)}, {u("MYORG"), a < 5 ? 1 : 0}});
    agentIds << id;
    bankIds << db.insert(u("BANK"), {{u("Contr_nom"), id}, {u("name_ba"), u("Банк %1").arg(a % 50)},
                                     {u("RAS_ba"), u("407028100000%1").arg(10000000 + a)}, {u("BIK_ba"), u("0445%1").arg(10000 + a)}});
  }
  QSqlQuery dog(db.connection()), party(db.connection());
  dog.prepare(u("INSERT INTO Dogovor (Noner_doc, Summa, Sost, agent1) VALUES (?, '1000', 'Открыт', 'старое;')"));
  party.prepare(u("INSERT INTO Spisok_agent (DOG_ID, AGENT_ID, BANK_ID, Name_ag, Kod_doc) VALUES (?, ?, ?, ?, ?)"));
  for (int i = 0; i < contracts; ++i) {
    const QString number = u("Д-%1").arg(i);
    dog.addBindValue(number);
    if (!dog.exec()) std::abort();
    const qint64 id = dog.lastInsertId().toLongLong();
    const int n = 2 + i % 2;
    for (int p = 0; p < n; ++p) {
      const int a = p == 0 ? i % 5 : (i * 7 + p * 13) % agents;
      party.addBindValue(id);
      party.addBindValue(agentIds[a]);
      party.addBindValue(p == 2 ? QVariant(0) : QVariant(bankIds[a]));
      party.addBindValue(u("Контрагент %1").arg(a));
      party.addBindValue(number);
      if (!party.exec()) std::abort();
    }
  }
  t.commit();
}

// The same ten columns in one statement, without the length rule.
const char* kReference = R"(UPDATE Dogovor SET agent1 = x.a, agent1_inn = x.ai, agent1_bank = x.ab, agent1_bank_ras = x.ar,
 agent1_bank_bik = x.ak, CONTR_NASH = x.n, CONTR_NASH_INN = x.ni, CONTR_NASH_BANK = x.nb, CONTR_NASH_RAS = x.nr,
 CONTR_NASH_BIK = x.nk
FROM (SELECT s.DOG_ID AS id,
  group_concat(CASE WHEN COALESCE(c.MYORG, 0) = 0 THEN COALESCE(NULLIF(TRIM(c.NAME_SHORT), ''), NULLIF(TRIM(c.name_agent), ''), NULLIF(TRIM(s.Name_ag), '')) || ';' END, '') AS a,
  group_concat(CASE WHEN COALESCE(c.MYORG, 0) = 0 THEN NULLIF(TRIM(c.INN), '') || ';' END, '') AS ai,
  group_concat(CASE WHEN COALESCE(c.MYORG, 0) = 0 THEN NULLIF(TRIM(b.name_ba), '') || ';' END, '') AS ab,
  group_concat(CASE WHEN COALESCE(c.MYORG, 0) = 0 THEN NULLIF(TRIM(b.RAS_ba), '') || ';' END, '') AS ar,
  group_concat(CASE WHEN COALESCE(c.MYORG, 0) = 0 THEN NULLIF(TRIM(b.BIK_ba), '') || ';' END, '') AS ak,
  group_concat(CASE WHEN COALESCE(c.MYORG, 0) <> 0 THEN COALESCE(NULLIF(TRIM(c.NAME_SHORT), ''), NULLIF(TRIM(c.name_agent), ''), NULLIF(TRIM(s.Name_ag), '')) || ';' END, '') AS n,
  group_concat(CASE WHEN COALESCE(c.MYORG, 0) <> 0 THEN NULLIF(TRIM(c.INN), '') || ';' END, '') AS ni,
  group_concat(CASE WHEN COALESCE(c.MYORG, 0) <> 0 THEN NULLIF(TRIM(b.name_ba), '') || ';' END, '') AS nb,
  group_concat(CASE WHEN COALESCE(c.MYORG, 0) <> 0 THEN NULLIF(TRIM(b.RAS_ba), '') || ';' END, '') AS nr,
  group_concat(CASE WHEN COALESCE(c.MYORG, 0) <> 0 THEN NULLIF(TRIM(b.BIK_ba), '') || ';' END, '') AS nk
  FROM Spisok_agent s LEFT JOIN ContrAgent c ON c."Код" = s.AGENT_ID LEFT JOIN BANK b ON b."Код" = s.BANK_ID
  GROUP BY s.DOG_ID) AS x
WHERE Dogovor."Код" = x.id AND (Dogovor.ORIGIN_ID IS NULL OR Dogovor.ORIGIN_ID = 0))";

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int contracts = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
  QTemporaryDir temp;
  db::watchForDamage();
  const QString path = kvbench::freshDatabase(argc, argv, temp);
  double refresh = 0;
  {
    db::Database db;
    db.open(path);
    db.configureJournal();
    fill(db, contracts);
    db.exec(u("PRAGMA wal_checkpoint(TRUNCATE)"));
    refresh = kvbench::medianOf(3, [&] {
      const contract::PartyRefreshResult r = contract::refreshPartyNames(db);
      if (!r.failure.isEmpty() || r.refreshed != contracts) std::abort();
    });
    db.exec(u("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  const double reference = kvbench::shellWriteMs(path, QString::fromUtf8(kReference));
  std::printf("party-name refresh, %d contracts: %.1f ms (target: within 3x of the reference)\n", contracts, refresh);
  if (reference < 0) {
    std::printf("reference: the sqlite3 program is missing or failed\n");
    return 0;
  }
  std::printf("reference, one UPDATE ... FROM in the sqlite3 program: %.1f ms\n", reference);
  std::printf("ratio %.2f\n", reference > 0 ? refresh / reference : 0.0);
  return 0;
}
