// Figures of the reminder scan and of the register's search over N contracts (default 100000),
// each with two planned payments, an approval, a stage, an agreement and a party:
//  1. one timer tick of the scan on the window's thread (target < 5 ms, the ratio is of the
//     target), beside the whole scan read on the worker (what the tick no longer waits for);
//  2. "Найти" by a contract number and by a party, from the click until the first rows are in
//     the grid (target < 100 ms), against the sqlite3 program running the same kind of
//     statement on the same file to its first rows.
// Usage: bench_reminders [number of contracts, at least 1000] [work folder]
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "benchcommon.h"
#include "core/db/database.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "contractregister/ui/contractsearchpanel.h"
#include "reminders/reminders.h"
#include "reminders/ui/reminderwindow.h"

using namespace kv;
using kvbench::median;
using kvbench::spin;

namespace {

void run(QSqlQuery& s, const QVariantList& v) {
  for (const QVariant& x : v) s.addBindValue(x);
  if (!s.exec()) std::abort();
}

void fill(db::Database& db, int contracts) {
  QRandomGenerator rng(7);
  db::Transaction t(db);
  QSqlQuery c(db.connection()), p(db.connection()), s(db.connection()), st(db.connection()), a(db.connection()),
      ag(db.connection());
  c.prepare("INSERT INTO Dogovor (Noner_doc, Papka, Sost, Data_z, Data_o, Dney_do_okonchan, Summa) VALUES (?, 'Все', 'Открыт', ?, ?, ?, '1000')");
  p.prepare("INSERT INTO Grafic_Plat (DOG_ID, Data_graf, sosot, Summa_graf) VALUES (?, ?, 'Открыт', '100')");
  s.prepare("INSERT INTO Soglas_tab (DOG_ID, data_soglas, sost_soglas) VALUES (?, ?, 'Не согласовано')");
  st.prepare("INSERT INTO Plateg (DOG_ID, data_plat_e) VALUES (?, ?)");
  a.prepare("INSERT INTO Postavshik (DOG_ID, DOP_END) VALUES (?, ?)");
  ag.prepare("INSERT INTO Spisok_agent (DOG_ID, Name_ag) VALUES (?, ?)");
  const QDate today = QDate::currentDate();
  auto day = [&] { return today.addDays(int(rng.bounded(1500)) - 750); };
  for (int i = 0; i < contracts; ++i) {
    run(c, {QStringLiteral("Д-%1").arg(i), day().toString("dd.MM.yyyy"), day().toString("dd.MM.yyyy"), int(rng.bounded(30))});
    const qint64 id = c.lastInsertId().toLongLong();
    run(p, {id, day().toString(Qt::ISODate)});
    run(p, {id, day().toString(Qt::ISODate)});
    run(s, {id, day().toString(Qt::ISODate)});
    run(st, {id, day().toString("dd.MM.yyyy")});
    run(a, {id, day().toString(Qt::ISODate)});
    run(ag, {id, QStringLiteral("Контрагент %1").arg(i % 5000)});
  }
  t.commit();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int contracts = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
  kvbench::OpenBench b(argc, argv);
  db::Database& db = b.db;
  Session& session = b.session;
  QElapsedTimer t;
  t.start();
  fill(db, contracts);
  std::printf("%d contracts with their payments, approvals, stages, agreements and parties made in %.1f s\n", contracts,
              t.nsecsElapsed() / 1e9);

  // 1. The tick and the whole scan.
  const QList<int> horizons{10, 10, 10, 10, 10, 10, 10};
  reminders::ReminderScanner scanner;
  std::vector<double> tick, whole;
  for (int i = 0; i < 7; ++i) {
    bool done = false;
    QElapsedTimer e;
    e.start();
    const QMetaObject::Connection conn =
        QObject::connect(&scanner, &reminders::ReminderScanner::scanned, [&] { done = true; });
    scanner.tick(session, horizons);
    tick.push_back(e.nsecsElapsed() / 1e6);
    if (!spin([&] { return done; })) std::abort();
    whole.push_back(e.nsecsElapsed() / 1e6);
    QObject::disconnect(conn);
    if (scanner.window()) {
      scanner.window()->close();
      scanner.schedule() = {};
    }
  }
  const reminders::ReminderCounts counts = reminders::countReminders(db, reminders::reminderScope(session, horizons));
  std::printf("reminder scan: %d items due; tick on the window's thread %.2f ms (target < 5 ms): ratio %.2f of the "
              "target; whole scan on the worker %.1f ms (reference: what the tick no longer waits for)\n",
              counts.total(), median(tick), median(tick) / 5, median(whole));

  // 2. The search by number and by party, to the first rows in the grid.
  contractreg::ContractRegisterWindow w(session);
  w.resize(1400, 800);
  w.show();
  if (!spin([&] { return !w.list()->reading() && w.list()->rowCount() > 0; })) std::abort();
  struct Case {
    const char* what;
    std::function<void()> fill;
    QString sql;
  };
  auto* number = w.findChild<QLineEdit*>(QStringLiteral("dxEdit3"));
  auto* party = w.findChild<QLineEdit*>(QStringLiteral("cxButtonEdit1"));
  const QList<Case> cases = {
      {"by number", [&] { party->clear(); number->setText(QStringLiteral("Д-4242")); },
       QStringLiteral("SELECT * FROM Dogovor WHERE Noner_doc LIKE '%Д-4242%' LIMIT 50;")},
      {"by party", [&] { number->clear(); party->setText(QStringLiteral("Контрагент 77")); },
       QStringLiteral("SELECT * FROM Dogovor d WHERE EXISTS (SELECT 1 FROM Spisok_agent s WHERE s.DOG_ID = d.\"Код\" AND "
                      "s.Name_ag LIKE '%Контрагент 77%') LIMIT 50;")},
  };
  for (const Case& c : cases) {
    c.fill();
    std::vector<double> ours, shell;
    for (int i = 0; i < 5; ++i) {
      QElapsedTimer e;
      e.start();
      w.runSearch();
      if (!spin([&] { return w.list()->rowCount() > 0; }, 60000)) std::abort();
      ours.push_back(e.nsecsElapsed() / 1e6);
      spin([&] { return !w.list()->reading(); });
      shell.push_back(kvbench::shellMs(b.path, c.sql));
    }
    std::printf("register search %s: first rows in the grid %.1f ms (target < 100 ms), the sqlite3 program %.1f ms: "
                "ratio %.2f\n",
                c.what, median(ours), median(shell), median(shell) > 0 ? median(ours) / median(shell) : 0.0);
  }
  return 0;
}
