// Figures of the reminder scan, the reminder window and the register's search over N contracts
// (default 100000), each with two planned payments, an approval, a stage, an agreement and a
// party, seven in ten of them ending within their days:
//  1. the reminder window (made once a run, as the program keeps it) opened by the scan: from the
//     tick until its first rows are in the grid and until the last, the longest stall of the
//     window's thread meanwhile (the longest gap between the ticks of a 5 ms timer; target
//     < 50 ms), and the memory it added from the counts' coming against the text of the columns
//     it shows (target < 2x);
//     then its "Обновить";
//  2. one timer tick of the scan on the window's thread (target < 5 ms, the ratio is of the
//     target), beside the whole scan read on the worker (what the tick no longer waits for);
//  3. "Найти" by a contract number and by a party, from the click until the first rows are in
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
  c.prepare("INSERT INTO Dogovor (Noner_doc, Papka, Sost, Data_z, Data_o, Dney_do_okonchan, Summa, Predmet, agent1, "
            "Ispoln, Dop_nomer) VALUES (?, 'Все', 'Открыт', ?, ?, 30, '1000', ?, ?, ?, ?)");
  p.prepare("INSERT INTO Grafic_Plat (DOG_ID, Data_graf, sosot, Summa_graf) VALUES (?, ?, 'Открыт', '100')");
  s.prepare("INSERT INTO Soglas_tab (DOG_ID, data_soglas, sost_soglas) VALUES (?, ?, 'Не согласовано')");
  st.prepare("INSERT INTO Plateg (DOG_ID, data_plat_e) VALUES (?, ?)");
  a.prepare("INSERT INTO Postavshik (DOG_ID, DOP_END) VALUES (?, ?)");
  ag.prepare("INSERT INTO Spisok_agent (DOG_ID, Name_ag) VALUES (?, ?)");
  const QDate today = QDate::currentDate();
  auto day = [&] { return today.addDays(int(rng.bounded(1500)) - 750); };
  for (int i = 0; i < contracts; ++i) {
    // Seven in ten end within their 30 days or have ended; the rest end later.
    const QDate end = i % 10 < 7 ? today.addDays(int(rng.bounded(430)) - 400) : today.addDays(31 + int(rng.bounded(720)));
    run(c, {QStringLiteral("Д-%1").arg(i), day().toString("dd.MM.yyyy"), end.toString("dd.MM.yyyy"),
            QStringLiteral("Поставка товаров и оказание услуг по заявке %1").arg(i), QStringLiteral("Контрагент %1").arg(i % 5000),
            QStringLiteral("Петров П.П. / отдел %1").arg(i % 40), QStringLiteral("ДН-%1").arg(i)});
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

  const QList<int> horizons{10, 10, 10, 10, 10, 10, 10};
  reminders::ReminderScanner scanner;

  // 1. The reminder window the scan opens, its rows read to the last; then "Обновить".
  {
    using reminders::ReminderKind;
    // The window is made once a run, as the program keeps it: made and shown by the user's
    // "Открыть напоминания", hidden at once (its reads stop).
    QElapsedTimer made;
    made.start();
    scanner.openByUser(session, horizons);
    const double madeMs = made.nsecsElapsed() / 1e6;
    scanner.window()->hide();
    QCoreApplication::processEvents();
    kvbench::StallWatch stall;
    // From the counts' coming, as the window's own: the scan has read the same pages before.
    qint64 before = 0;
    const QMetaObject::Connection counted = QObject::connect(
        &scanner, &reminders::ReminderScanner::scanned, [&] { before = kvbench::procStatus("VmRSS:"); });
    stall.start();
    QElapsedTimer e;
    e.start();
    scanner.tick(session, horizons);
    auto ending = [&] { return scanner.window()->grid(ReminderKind::EndingContracts)->model()->rowCount(); };
    if (!spin([&] { return scanner.windowShowing() && ending() > 0; })) std::abort();
    const double first = e.nsecsElapsed() / 1e6;
    if (!spin([&] { return !scanner.window()->reading(); })) std::abort();
    const double all = e.nsecsElapsed() / 1e6;
    const double longest = stall.stop();
    QObject::disconnect(counted);
    QCoreApplication::processEvents();
    const qint64 added = (kvbench::procStatus("VmRSS:") - before) * 1024;
    reminders::TFormNap* w = scanner.window();
    qint64 text = 0;
    int rows = 0;
    for (int k = 0; k < reminders::kReminderKinds; ++k) {
      const QAbstractItemModel* m = w->grid(ReminderKind(k))->model();
      rows += m->rowCount();
      for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) text += m->index(r, c).data().toString().toUtf8().size();
    }
    std::printf("reminder window made and shown once a run: %.1f ms\n", madeMs);
    std::printf("reminder window opened by the scan, %d rows (%d ending contracts): first rows in the grid %.1f ms, the "
                "last %.1f ms; longest stall of the window's thread %.1f ms (target < 50 ms): ratio %.2f of the target\n",
                rows, ending(), first, all, longest, longest / 50);
    std::printf("reminder window memory added %.1f MB, the shown columns' text %.1f MB: ratio %.2f (target < 2.00)\n",
                added / 1048576.0, text / 1048576.0, text > 0 ? double(added) / double(text) : 0.0);
    std::vector<double> again, stalls;
    for (int i = 0; i < 3; ++i) {
      stall.start();
      QElapsedTimer r;
      r.start();
      w->refresh();
      if (!spin([&] { return !w->reading(); })) std::abort();
      again.push_back(r.nsecsElapsed() / 1e6);
      stalls.push_back(stall.stop());
    }
    std::printf("\"Обновить\" of the window to its last row %.1f ms; longest stall %.1f ms (target < 50 ms): ratio %.2f "
                "of the target\n",
                median(again), median(stalls), median(stalls) / 50);
    w->close();
  }

  // 2. The tick and the whole scan (the window it opens closed again at once).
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

  // 3. The search by number and by party, to the first rows in the grid.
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
