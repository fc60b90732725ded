// Figures of the contract card's payments tab over a contract with 2,000 payments (each with a
// due date, half of them paid, some in part) and 20 key-rate periods:
//  1. the tab entered on an open card until its schedule first paints its rows (target < 100 ms);
//  2. "Рассчитать неустойки" over the 2,000 payments by the key rate (target < 1 s).
// Usage: bench_paymentstab [payments, default 2000] [work folder, default a temporary one]
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <cstdio>
#include <vector>

#include "benchcommon.h"
#include "contract/ui/contractcard.h"
#include "contract/ui/paymentstab.h"
#include "core/ui/shapes/listform.h"
#include "core/util/dates.h"
#include "contractregister/penalty.h"

using namespace kv;
using kvbench::median;
using kvbench::PaintWatch;

namespace {

QString payBenchUtf8(const char* s) { return QString::fromUtf8(s); }

qint64 fill(db::Database& db, int payments) {
  db::Transaction t(db);
  QDate from(2022, 1, 1);
  for (int i = 0; i < 20; ++i) {
    const QDate to = i == 19 ? QDate() : from.addDays(60);
    db.insert(payBenchUtf8("SPR_STAVKA_CB"), {{payBenchUtf8("DEF_VALUE"), 7.5 + i % 5}, {payBenchUtf8("SDATE"), toDbDate(from)},
                                              {payBenchUtf8("EDATE"), to.isValid() ? QVariant(toDbDate(to)) : QVariant()}});
    from = to.addDays(1);
  }
  const qint64 id = db.insert(payBenchUtf8("Dogovor"), {{payBenchUtf8("Noner_doc"), payBenchUtf8("П-1")}, {payBenchUtf8("Sost"), payBenchUtf8("Открыт")},
                                                        {payBenchUtf8("Summa"), payBenchUtf8("100 000 000,00")}, {payBenchUtf8("Papka"), payBenchUtf8("Все")},
                                                        {payBenchUtf8("NEUST_TYPE"), 1}, {payBenchUtf8("STAVKA_CB"), 1}, {payBenchUtf8("KOF_NEUST"), 300}});
  QSqlQuery q(db.connection());
  q.prepare(payBenchUtf8("INSERT INTO Grafic_Plat (DOG_ID, nom_plat, Data_graf, Summa_graf, data_plat, plat_Sum, sosot, kontr, user_name)"
                         " VALUES (?, ?, ?, '50 000,00', ?, ?, ?, 'ООО Ромашка', 'Иванов')"));
  for (int p = 0; p < payments; ++p) {
    const QDate due = QDate(2022, 2, 1).addDays(p);
    const bool paid = p % 2 == 0, part = p % 7 == 0;
    q.addBindValue(id);
    q.addBindValue(QString::number(p + 1));
    q.addBindValue(toDbDate(due));
    q.addBindValue(paid || part ? toShownDate(due.addDays(p % 20)) : QString());
    q.addBindValue(part ? payBenchUtf8("20 000,00") : paid ? payBenchUtf8("50 000,00") : payBenchUtf8("0"));
    q.addBindValue(paid && !part ? payBenchUtf8("Закрыт") : payBenchUtf8("Открыт"));
    if (!q.exec()) std::abort();
  }
  t.commit();
  return id;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const int payments = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
  kvbench::OpenBench b(argc, argv);
  const qint64 id = fill(b.db, payments);
  b.session.fixedNow = QDateTime(QDate(2026, 3, 20), QTime(12, 0));
  contract::registerPaymentsTab();

  // 1. The tab entered until the schedule first paints.
  std::vector<double> shown;
  for (int i = 0; i < 7; ++i) {
    contract::TForm2 card(b.session);
    card.contractId = id;
    if (!card.openContract()) std::abort();
    card.show();
    QCoreApplication::processEvents();
    QWidget* page = card.tabPage(payBenchUtf8("TabSheet3"));
    QElapsedTimer e;
    e.start();
    card.tabs()->setCurrentWidget(page);
    auto* tab = page->findChild<contract::PaymentsTab*>();
    if (!tab) std::abort();
    PaintWatch watch;
    tab->list()->grid()->viewport()->installEventFilter(&watch);
    while (watch.paints == 0 && e.elapsed() < 5000) QCoreApplication::processEvents();
    if (watch.paints == 0 || tab->list()->rowCount() == 0) std::abort();
    shown.push_back(e.nsecsElapsed() / 1e6);
  }
  std::printf("payments tab of %d payments entered, first rows painted: %.1f ms (target < 100 ms): ratio %.2f of the target\n",
              payments, median(shown), median(shown) / 100);

  // 2. The penalty of every payment by the key rate of each day.
  std::vector<double> calc;
  int lines = 0;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer e;
    e.start();
    contractreg::calculatePenalty(b.session, id);
    calc.push_back(e.nsecsElapsed() / 1e6);
    lines = b.db.scalar(payBenchUtf8("SELECT COUNT(*) FROM NEUST_HISTORY")).toInt();
  }
  std::printf("penalties of %d payments by the key rate: %.1f ms, %d history lines (target < 1000 ms): ratio %.2f of the target\n",
              payments, median(calc), lines, median(calc) / 1000);
  return 0;
}
