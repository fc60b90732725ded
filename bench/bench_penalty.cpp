// Figures of the penalty recalculation over every contract: 10,000 contracts with 20 monthly
// payments each (paid in time, late, in part or not at all; the four methods in turn) and 30
// key-rate periods (target < 5 s, contracts per second printed). The reference is the least such
// a run writes: each payment's total and date, one journal row per contract, in the same
// batches; the ratio of the two is printed.
// Usage: bench_penalty [contracts, default 10000] [work folder, default a temporary one]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

#include "benchcommon.h"
#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/util/dates.h"
#include "contractregister/penalty.h"

using namespace kv;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

const QDate kToday(2026, 3, 20);

void fill(db::Database& db, int contracts) {
  db::Transaction t(db);
  // 30 periods of about 40 days up to an open one.
  QDate from(2022, 10, 1);
  for (int i = 0; i < 30; ++i) {
    const QDate to = i == 29 ? QDate() : from.addDays(39 + i % 5);
    db.insert(u("SPR_STAVKA_CB"), {{u("DEF_VALUE"), 7.5 + (i % 9) * 0.5}, {u("SDATE"), toDbDate(from)},
                                   {u("EDATE"), to.isValid() ? QVariant(toDbDate(to)) : QVariant()}});
    from = to.addDays(1);
  }
  QSqlQuery contract(db.connection()), payment(db.connection());
  contract.prepare(u("INSERT INTO Dogovor (Noner_doc, Sost, Summa, Papka, NEUST_TYPE, STAVKA_CB, KOF_NEUST, NEUST_PERCENT,"
                     " NEUST_SUMM) VALUES (?, 'Открыт', '1000000', 'Все', ?, 1, 300, 5, 100)"));
  payment.prepare(u("INSERT INTO Grafic_Plat (DOG_ID, nom_plat, Data_graf, Summa_graf, data_plat, plat_Sum, sosot)"
                    " VALUES (?, ?, ?, '50 000,00', ?, ?, ?)"));
  for (int c = 0; c < contracts; ++c) {
    contract.addBindValue(u("П-%1").arg(c));
    contract.addBindValue(c % 4);
    if (!contract.exec()) std::abort();
    const qint64 id = contract.lastInsertId().toLongLong();
    for (int p = 0; p < 20; ++p) {
      const QDate due = QDate(2024, 6, 10).addMonths(p);
      const int kind = (c * 20 + p) % 10;  // 6 in time, 2 late, 1 in part, 1 unpaid
      QString paidOn, paid = u("0"), state = u("Открыт");
      if (kind < 6) paidOn = toShownDate(due), paid = u("50 000,00"), state = u("Закрыт");
      else if (kind < 8) paidOn = toShownDate(due.addDays(1 + (c + p) % 60)), paid = u("50 000,00"), state = u("Закрыт");
      else if (kind == 8) paidOn = toShownDate(due.addDays(10)), paid = u("20 000,00");
      payment.addBindValue(id);
      payment.addBindValue(QString::number(p + 1));
      payment.addBindValue(toDbDate(due));
      payment.addBindValue(paidOn);
      payment.addBindValue(paid);
      payment.addBindValue(state);
      if (!payment.exec()) std::abort();
    }
  }
  t.commit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int contracts = argc > 1 ? std::max(100, atoi(argv[1])) : 10000;
  kvbench::OpenBench bench(argc, argv);
  db::Database& db = bench.db;
  Session& session = bench.session;
  fill(db, contracts);
  const QDateTime now(kToday, QTime(10, 0));

  contractreg::PenaltyRunResult result;
  QElapsedTimer run;
  run.start();
  result = contractreg::recalculatePenalties(db, session.userName, now, contractreg::visiblePenaltyScope(session));
  const double runMs = run.nsecsElapsed() / 1e6;
  if (result.contracts != contracts) std::abort();
  const int lines = db.scalar(u("SELECT COUNT(*) FROM NEUST_HISTORY")).toInt();

  // The reference: the payments read, and each one's total, date and its contract's journal row
  // written, in batches of the same length.
  QElapsedTimer ref;
  ref.start();
  {
    QSqlQuery read(db.connection());
    read.setForwardOnly(true);
    if (!read.exec(u("SELECT \"Код\", DOG_ID FROM Grafic_Plat ORDER BY DOG_ID, \"Код\""))) std::abort();
    QList<std::pair<qint64, qint64>> rows;
    while (read.next()) rows.append({read.value(0).toLongLong(), read.value(1).toLongLong()});
    QSqlQuery write(db.connection());
    write.prepare(u("UPDATE Grafic_Plat SET NEUST_VALUE = ?, NEUST_DATE = ? WHERE \"Код\" = ?"));
    qsizetype i = 0;
    while (i < rows.size()) {
      db::Transaction t(db);
      QElapsedTimer batch;
      batch.start();
      while (i < rows.size() && batch.elapsed() < 150) {
        const qint64 contract = rows[i].second;
        for (; i < rows.size() && rows[i].second == contract; ++i) {
          write.bindValue(0, 0.0);
          write.bindValue(1, toDbDate(kToday));
          write.bindValue(2, rows[i].first);
          if (!write.exec()) std::abort();
        }
        writeJournalRow(db, now, session.userName, u("Расчет неустойки"), u("ссылка"), contract, u("Dogovor"));
      }
      t.commit();
    }
  }
  const double refMs = ref.nsecsElapsed() / 1e6;

  std::printf("penalty recalculation, %d contracts, %d payments, 30 rate periods: %.0f ms (target < 5000 ms), "
              "%.0f contracts/s, %d history lines, total %s\n",
              result.contracts, result.payments, runMs, result.contracts / (runMs / 1000.0), lines,
              qPrintable(result.total.toText(true)));
  std::printf("reference, totals and journal rows only: %.0f ms\n", refMs);
  std::printf("ratio %.2f\n", refMs > 0 ? runMs / refMs : 0.0);
  return 0;
}
