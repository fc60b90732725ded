// The twenty register reports over N contracts (two payments, an approval and a party each;
// claims, court cases and agreements for a tenth, files for half, a sub-contract for every
// twentieth), each run from its button as the reports sub-tab does it until its first rows are
// in the grid (each run after the one before has read all its rows and footer sums, as when a
// user reads one report before choosing the next), for an administrator and for a user with
// folder denials. Beside each, the grid's statement to as many rows on our own connection and
// in the sqlite3 program (its binds written in, our SQL functions spelled as the shell knows
// them). Prints every report, then the slowest three with their ratio to the shell.
// Usage: bench_registerreports [number of contracts, at least 1000, default 100000] [work folder]
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchcommon.h"
#include "core/db/database.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/registerreports.h"
#include "contractregister/ui/registerreportswindow.h"

using namespace kv;
using namespace kv::contractreg;

namespace {

void fill(db::Database& db, int n) {
  auto run = [&db](const QString& sql) { db.exec(sql); };
  {
    db::Transaction tx(db);
    run(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 50) "
                       "INSERT INTO Papki (name_papka, NAME_STR) SELECT 'Папка ' || i, 'Папка ' || i FROM k"));
    run(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) "
                       "INSERT INTO ContrAgent (name_agent, NAME_SHORT, INN, MYORG) SELECT 'ООО Контрагент ' || i, 'Контрагент ' || i, "
                       "printf('%010d', i), CASE WHEN i = 1 THEN 1 ELSE 0 END FROM k"));
    run(QStringLiteral("INSERT INTO ispoln (AGENT_ID, name_ispoln, EMAIL) SELECT \"Код\", 'Лицо ' || \"Код\", 'x@y' FROM ContrAgent"));
    run(QStringLiteral(
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
            "INSERT INTO Dogovor (Noner_doc, PAPK_ID, Papka, Sost, Summa, Data_z, Data_o, Dop_d3, Bessroch, Prolong, DOG_ID, Ispoln, "
            "agent1, Predmet) SELECT 'Д-' || i, p.\"Код\", p.name_papka, CASE WHEN i % 4 = 1 THEN 'Закрыт' ELSE 'Открыт' END, "
            "CAST(1000 + i % 997 AS TEXT), printf('%02d.%02d.%04d', 1 + i % 28, 1 + i % 12, 2020 + i % 6), "
            "printf('%02d.%02d.%04d', 1 + i % 28, 1 + i % 12, 2027 + i % 3), "
            "CASE i % 3 WHEN 0 THEN 'Доходный' WHEN 1 THEN 'Расходный' ELSE '' END, i % 5 = 0, i % 3 = 0, "
            "CASE WHEN i % 20 = 0 THEN i - 1 ELSE 0 END, 'Исполнитель ' || (i % 40), 'Контрагент ' || (i % 1000), "
            "'Поставка по договору ' || i FROM k JOIN Papki p ON p.name_papka = 'Папка ' || (1 + i % 50)")
            .arg(n));
    const QString each = QStringLiteral("SELECT \"Код\" AS id FROM Dogovor");
    run(QStringLiteral("INSERT INTO Grafic_Plat (DOG_ID, Summa_graf, plat_sum, Data_graf, kontr, nom_plat) "
                       "SELECT id, '500', CASE WHEN id % 2 = 0 THEN '500' ELSE NULL END, "
                       "printf('%04d-%02d-10 00:00:00', 2020 + id % 6, 1 + id % 12), 'Контрагент ' || (id % 1000), '1' FROM (%1) "
                       "UNION ALL SELECT id, '300', NULL, printf('%04d-%02d-20 00:00:00', 2020 + id % 6, 1 + id % 12), "
                       "'Контрагент ' || (id % 1000), '2' FROM (%1)")
            .arg(each));
    run(QStringLiteral("INSERT INTO Soglas_tab (DOG_ID, name_sog, sost_soglas, data_soglas) SELECT id, 'Согласователь ' || (id % 30), "
                       "'Согласовано', printf('%04d-%02d-05 00:00:00', 2020 + id % 6, 1 + id % 12) FROM (%1)")
            .arg(each));
    run(QStringLiteral("INSERT INTO Spisok_agent (DOG_ID, AGENT_ID, Name_ag, rol_contr) SELECT id, 1 + id % 1000, "
                       "'Контрагент ' || (id % 1000), 'Заказчик' FROM (%1)")
            .arg(each));
    run(QStringLiteral("INSERT INTO pretenz (DOG_ID, NUMBERS, STATUS, PERIOD_S) SELECT id, 'П-' || id, 'Открыта', "
                       "printf('%04d-03-01 00:00:00', 2020 + id % 6) FROM (%1) WHERE id % 10 = 0")
            .arg(each));
    run(QStringLiteral("INSERT INTO sud_del (DOG_ID, NOMER, DATE_SUD) SELECT id, 'А-' || id, printf('%04d-05-01 00:00:00', 2020 + id % 6) "
                       "FROM (%1) WHERE id % 10 = 1")
            .arg(each));
    run(QStringLiteral("INSERT INTO Postavshik (DOG_ID, Name_Post, Contact_post) SELECT id, 'ДС-' || id, "
                       "printf('%04d-06-01 00:00:00', 2020 + id % 6) FROM (%1) WHERE id % 10 = 2")
            .arg(each));
    run(QStringLiteral("INSERT INTO Files (DOG_ID) SELECT id FROM (%1) WHERE id % 2 = 0").arg(each));
    tx.commit();
  }
  db.exec(QStringLiteral("ANALYZE"));
}

struct Timing {
  QString title;
  double ours = 0, shell = -1;
  double connection = 0;  // the grid's statement to as many rows on our own connection
  double backToBack = 0;  // chosen again at once, while the run before still reads its rows
  int rows = 0;
};

// The report from its button until its first rows are in the grid, then the shell over the
// statement the grid read, to as many rows.
Timing timeReport(Session& session, const QString& path, RegisterReportKind kind) {
  RegisterReportsWindow w(session);
  w.registerState = [] { return RegisterListState{}; };
  w.resize(1400, 800);
  w.show();
  kvbench::spin([] { return false; }, 20);
  Timing t;
  t.title = registerReport(kind).title;
  std::vector<double> runs;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer e;
    e.start();
    w.runReport(kind);
    bool shown = false, finished = false;
    QObject::connect(w.list(), &ui::ListForm::reloaded, [&] { shown = true; });
    QObject::connect(w.list(), &ui::ListForm::readFinished, [&] { finished = true; });
    if (!kvbench::spin([&] { return shown || w.list()->rowCount() > 0; }, 120000)) std::abort();
    runs.push_back(e.nsecsElapsed() / 1e6);
    t.rows = std::max(1, w.list()->rowCount());
    // As a user reads one report before the next: its rows and footer sums are in first, so
    // the next report does not wait behind them on the read worker.
    kvbench::spin([&] { return finished && (registerReport(kind).columns.isEmpty() || !w.footer()->text().isEmpty() ||
                                             reportSumColumns(session, registerReport(kind)).isEmpty()); },
                  120000);
    kvbench::spin([] { return false; }, 50);
  }
  t.ours = kvbench::median(runs);
  {
    w.runReport(kind);
    bool first = false;
    QObject::connect(w.list(), &ui::ListForm::reloaded, [&] { first = true; });
    kvbench::spin([&] { return first || w.list()->rowCount() > 0; }, 120000);
    QElapsedTimer e;
    e.start();
    w.runReport(kind);
    bool shown = false;
    QObject::connect(w.list(), &ui::ListForm::reloaded, [&] { shown = true; });
    if (!kvbench::spin([&] { return shown || w.list()->rowCount() > 0; }, 120000)) std::abort();
    t.backToBack = e.nsecsElapsed() / 1e6;
  }
  const QString limited = QStringLiteral("SELECT * FROM (%1) LIMIT %2").arg(w.list()->lastSql()).arg(t.rows);
  t.connection = kvbench::medianOf(3, [&] { kvbench::readAll(session.database(), limited, w.list()->lastBinds()); });
  const QString sql = kvbench::plainForm(w.list()->lastSql(), w.list()->lastBinds());
  t.shell = kvbench::shellMs(path, QStringLiteral("SELECT * FROM (%1) LIMIT %2").arg(sql).arg(t.rows));
  return t;
}

void runAll(Session& session, const QString& path, const char* who) {
  std::vector<Timing> all;
  for (const RegisterReport& r : registerReports()) {
    const Timing t = timeReport(session, path, r.kind);
    std::printf("  %-55s first %5d rows in %8.1f ms (back to back %8.1f ms; its statement on our connection %8.1f ms); "
                "sqlite3 %8.1f ms\n",
                qPrintable(t.title), t.rows, t.ours, t.backToBack, t.connection, t.shell);
    all.push_back(t);
  }
  std::sort(all.begin(), all.end(), [](const Timing& a, const Timing& b) { return a.ours > b.ours; });
  std::printf("slowest three (%s):\n", who);
  for (int i = 0; i < 3 && i < int(all.size()); ++i) {
    if (all[i].shell > 0)
      std::printf("  %s: %.1f ms, sqlite3 %.1f ms: ratio %.2f\n", qPrintable(all[i].title), all[i].ours, all[i].shell,
                  all[i].ours / all[i].shell);
    else
      std::printf("  %s: %.1f ms; the sqlite3 program is missing or failed: no ratio\n", qPrintable(all[i].title), all[i].ours);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int contracts = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
  kvbench::OpenBench b(argc, argv);
  QElapsedTimer t;
  t.start();
  fill(b.db, contracts);
  std::printf("%d contracts with their payments, approvals, parties, claims, cases, agreements and files made in %.1f s\n",
              contracts, t.nsecsElapsed() / 1e9);
  runAll(b.session, b.path, "administrator");
  // A user with two folders denied.
  Session user = b.session;
  user.userId = 2;
  user.userName = QStringLiteral("Петров");
  user.role = kRoleUser;
  user.rights = UserRights::restricted({});
  b.db.exec(QStringLiteral("INSERT INTO SETPAPK (IDPAPK, USER_ID) SELECT \"Код\", 2 FROM Papki WHERE name_papka IN ('Папка 1', 'Папка 2')"));
  runAll(user, b.path, "user with folder denials");
  return 0;
}
