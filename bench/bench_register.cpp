// Figures of the contract register over N contracts in 200 folders with five user parameters,
// and acts, invoices, payments and parties for a tenth of them, each as the window does it (the
// list form with its own timers and read worker, the event loop running):
//  1. the register made and shown until the grid first paints its rows, for an administrator
//     and for a user with folder denials (target < 100 ms), and until the folder counts are in
//     the pane after them;
//  2. the whole list from the reload to its last row in the grid, against the sqlite3 program
//     running the same statement on the same file, taken in turns (target: ratio <= 1.30), with
//     the longest stall of the window's thread meanwhile (the longest gap between the ticks of a
//     5 ms timer; target < 50 ms), the longest hand-over of rows to the grid (target < 50 ms) and
//     the grid's repaints; beside it the tight loop (the rows
//     waited for without the event loop). The shell lacks our functions, so it runs the plain
//     form (CCUR and CDATE as SQLite's own conversions);
//  3. a sort by "Порядковый номер" with the last row current: until the first rows of the new
//     order are in the grid, against the sqlite3 program's run of the sorted statement to its
//     first rows (taken in turns), then until that row is current again where the new order
//     puts it, and the longest stall meanwhile (target < 100 ms);
//  4. the folder counts themselves, read on the worker (for reference: the pane no longer waits
//     for them);
//  5. the register's search by a part of the number and of a party's name as its search panel
//     runs it (through the text indexes): until the first rows are in the grid (target < 100 ms)
//     and until the last, beside the same by LIKE alone; and by the subject (a filter without an
//     index, narrowed page by page) beside LIKE over the whole statement in its pages;
//  6. a contract card opened by key until its first paint (target < 150 ms);
//  7. "Вход" to the main window with the register docked (target < 150 ms), the main window
//     built behind the login window beforehand and the user's lists as the password's check
//     starts, as the program does; the window's longest stall while the check runs, and from the
//     check's end until the main window has painted (target < 50 ms).
//  8. "Печать" of the register of 10,000 contracts with the columns it shows: from the command
//     to the preview's first page, to the last page made, and through the preview's "Экспорт" ->
//     "PDF" to the file written (target < 5 s), with the longest stall of the window's thread
//     meanwhile (target < 100 ms).
// Usage: bench_register [number of contracts, at least 1000, default 100000] [work folder,
// default a temporary one; the database stays there]
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "benchcommon.h"
#include "contract/ui/contractcard.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/shapes/foldertree.h"
#include "core/shapes/search.h"
#include "contractregister/ui/contractsearchpanel.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/listform.h"
#include "core/shell/maintabs.h"
#include "core/ui/shell/mainwindow.h"
#include "core/users/login.h"
#include "core/users/passwords.h"
#include "counterparties/ui/counterparties.h"
#include "contractregister/contractlist.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "templates/ui/printdoc.h"
#include "templates/ui/reportview.h"

using namespace kv;
using kvbench::median;
using kvbench::plainForm;
using kvbench::PaintWatch;
using kvbench::medianOf;
using kvbench::spin;
using kvbench::StallWatch;

namespace {

const QString kUser = QStringLiteral("Иванов");
const QString kPassword = QStringLiteral("пароль-для-замера");

void run(QSqlQuery& s, const QVariantList& v) {
  for (const QVariant& x : v) s.addBindValue(x);
  if (!s.exec()) std::abort();
}

void fill(db::Database& db, int contracts) {
  QRandomGenerator rng(11);
  db::Transaction t(db);
  QSqlQuery q(db.connection());
  QList<qint64> folders;
  QStringList names;
  q.prepare("INSERT INTO Papki (name_papka, NAME_STR, IS_PARENT) VALUES (?, ?, ?)");
  for (int i = 0; i < 200; ++i) {
    const QString name = QStringLiteral("Папка %1").arg(i);
    run(q, {name, name, i < 20 || folders.isEmpty() ? QVariant() : QVariant(folders.at(rng.bounded(folders.size())))});
    folders << q.lastInsertId().toLongLong();
    names << name;
  }
  db.exec("INSERT INTO DopParam (ID, Name, TypeParam) VALUES (1, 'Примечание', 'TEXT'), (2, 'Лимит', 'FLOAT'), "
          "(3, 'Срок', 'DATE'), (4, 'Отрасль', 'SPR'), (5, 'Коэффициент', 'CALC')");
  db.exec("INSERT INTO ContrAgent (name_agent, NAME_SHORT, INN, MYORG) VALUES ('ООО «Наша»', 'Наша', '7701000001', 1), "
          "('АО «Заказчик»', 'Заказчик', '7701000002', 0)");
  QSqlQuery dog(db.connection()), val(db.connection()), act(db.connection()), shet(db.connection()),
      plat(db.connection()), party(db.connection());
  dog.prepare("INSERT INTO Dogovor (Noner_doc, N_PP, Papka, PAPK_ID, Sost, Summa, Data_z, Data_o, Predmet, agent1, "
              "is_sog, Dney_do_okonchan, Dop_d3) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  val.prepare("INSERT INTO DopParamVal (DOG_ID, dopparam_id, dopparam_val) VALUES (?, ?, ?)");
  act.prepare("INSERT INTO ACT (DOC_ID, TYPE_ACT, SUMM_ACT, CHECK_ACT, SUM_OPLAT) VALUES (?, ?, ?, ?, ?)");
  shet.prepare("INSERT INTO SHET (DOC_ID, SUMM_SHET, PLAT_YES, SUM_OPLAT) VALUES (?, ?, ?, ?)");
  plat.prepare("INSERT INTO Grafic_Plat (DOG_ID, Summa_graf, plat_Sum) VALUES (?, ?, ?)");
  party.prepare("INSERT INTO Spisok_agent (DOG_ID, AGENT_ID, Name_ag) VALUES (?, ?, ?)");
  for (int i = 0; i < contracts; ++i) {
    const int f = rng.bounded(folders.size());
    const QDate z = QDate(2020, 1, 1).addDays(rng.bounded(2400));
    run(dog, {QStringLiteral("Д-%1").arg(i), 1 + rng.bounded(contracts), names.at(f), folders.at(f),
              rng.bounded(4) ? "Открыт" : "Закрыт", QString::number(rng.bounded(10000000)), z.toString("dd.MM.yyyy"),
              z.addDays(365).toString("dd.MM.yyyy"), QStringLiteral("Поставка товаров и оказание услуг по заявке %1").arg(i),
              "АО «Заказчик»", rng.bounded(3), rng.bounded(30), rng.bounded(2) ? "Доходный" : "Расходный"});
    const qint64 id = dog.lastInsertId().toLongLong();
    for (int p = 1; p <= 5; ++p) {
      if (rng.bounded(10) >= 8) continue;
      QString v;
      switch (p) {
        case 1: v = QStringLiteral("Примечание %1").arg(rng.bounded(1000)); break;
        case 2: case 5: v = QStringLiteral("%1,%2").arg(rng.bounded(100000)).arg(rng.bounded(100)); break;
        case 3: v = z.addDays(rng.bounded(100)).toString("dd.MM.yyyy"); break;
        default: v = rng.bounded(2) ? "Строительство" : "Торговля"; break;
      }
      run(val, {id, p, v});
    }
    if (i % 10 != 0) continue;
    for (int k = 0; k < 3; ++k)
      run(act, {id, k == 0 ? 0 : (k == 1 ? 1 : 2), 1000 + rng.bounded(100000), rng.bounded(2) ? "подписан" : "не подписан",
                rng.bounded(1000)});
    for (int k = 0; k < 2; ++k) run(shet, {id, 500 + rng.bounded(50000), rng.bounded(2) ? "Да" : "Нет", rng.bounded(500)});
    for (int k = 0; k < 4; ++k) run(plat, {id, QString::number(rng.bounded(100000)), QString::number(rng.bounded(100000))});
    run(party, {id, 1, "ООО «Наша»"});
    run(party, {id, 2, QStringLiteral("АО «Заказчик %1»").arg(i % 997)});
  }
  db.exec("INSERT INTO USERS (NAME_US, PAROL_US, PRAVA) VALUES (?, ?, ?)",
          {kUser, hashPassword(kPassword), QStringLiteral("Администратор")});
  t.commit();
}

struct FirstRows {
  double rows = 0, counts = 0;
};

// The register made and shown: until its first rows paint, then until the folder counts are in.
FirstRows firstRows(Session& session) {
  FirstRows out;
  QElapsedTimer e;
  e.start();
  contractreg::ContractRegisterWindow w(session);
  w.resize(1400, 800);
  PaintWatch watch;
  w.list()->grid()->viewport()->installEventFilter(&watch);
  bool counted = false;
  QObject::connect(w.list()->folderPane(), &ui::FolderPane::countsRead, [&] { counted = true; });
  w.show();
  if (!spin([&] { return watch.paints > 0 && w.list()->rowCount() > 0; }, 30000)) std::abort();
  out.rows = e.nsecsElapsed() / 1e6;
  if (!spin([&] { return counted; })) std::abort();
  out.counts = e.nsecsElapsed() / 1e6;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int contracts = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
  kvbench::OpenBench b(argc, argv);
  db::Database& db = b.db;
  QElapsedTimer t;
  t.start();
  fill(db, contracts);
  std::printf("%d contracts in 200 folders with 5 parameters made in %.1f s (QPA %s)\n", contracts,
              t.nsecsElapsed() / 1e9, qgetenv("QT_QPA_PLATFORM").constData());

  Session& session = b.session;
  Session user = session;
  user.userId = 2;
  user.role = kRoleUser;
  user.rights = UserRights::restricted({});
  db.exec("INSERT INTO SETPAPK (IDPAPK, USER_ID) SELECT \"Код\", 2 FROM Papki WHERE \"Код\" % 10 = 3");

  // 1. First rows, and the folder counts after them.
  for (Session* s : {&session, &user}) {
    std::vector<double> rows, counts;
    for (int i = 0; i < 5; ++i) {
      const FirstRows f = firstRows(*s);
      rows.push_back(f.rows);
      counts.push_back(f.counts);
    }
    std::printf("register made and shown, first rows painted (%s): %.1f ms (target < 100 ms): ratio %.2f of the "
                "target; folder counts in the pane %.1f ms after the start\n",
                s == &session ? "administrator" : "user with denials", median(rows), median(rows) / 100, median(counts));
  }

  contractreg::ContractRegisterWindow w(session);
  w.resize(1400, 800);
  w.show();
  ui::ListForm* list = w.list();
  if (!spin([&] { return !list->reading(); })) std::abort();
  PaintWatch paints;
  list->grid()->viewport()->installEventFilter(&paints);
  StallWatch stall;

  // 2. The whole list into the grid, as the window reads it, in turns with the shell.
  const QString plain = plainForm(list->lastSql(), list->lastBinds());
  const QString shell = QStandardPaths::findExecutable("sqlite3");
  std::vector<double> window, stalls, handOvers, repaints, tight, shellRuns;
  // Each hand-over of rows to the grid: from the model's announcement to the view's last word on it.
  QElapsedTimer handOver;
  double longestHandOver = 0;
  QAbstractItemModel* model = list->grid()->model();
  QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, [&] { handOver.start(); });
  QObject::connect(model, &QAbstractItemModel::rowsInserted,
                   [&] { longestHandOver = std::max(longestHandOver, handOver.nsecsElapsed() / 1e6); });
  for (int i = 0; i < 5; ++i) {
    paints.paints = 0;
    longestHandOver = 0;
    stall.start();
    QElapsedTimer e;
    e.start();
    list->reload();
    if (!spin([&] { return !list->reading(); })) std::abort();
    window.push_back(e.nsecsElapsed() / 1e6);
    stalls.push_back(stall.stop());
    handOvers.push_back(longestHandOver);
    repaints.push_back(paints.paints);
    tight.push_back(medianOf(1, [&] {
      list->reload();
      list->readToEnd();
    }));
    if (!shell.isEmpty()) {
      const double ms = kvbench::shellRunMs(shell, {"-readonly", b.path}, ".output /dev/null\n" + plain, 600000);
      if (ms >= 0) shellRuns.push_back(ms);
    }
  }
  const int rows = list->rowCount();
  std::printf("whole list (%d rows, %d columns) from the reload to the last row in the grid: %.1f ms; longest stall "
              "of the window's thread %.1f ms (target < 50 ms): ratio %.2f of the target; %.0f repaints of the grid; "
              "tight loop %.1f ms\n",
              rows, int(list->definition().columns.size()), median(window), median(stalls), median(stalls) / 50,
              median(repaints), median(tight));
  std::printf("longest hand-over of rows to the grid %.1f ms (target < 50 ms): ratio %.2f of the target\n",
              median(handOvers), median(handOvers) / 50);
  if (shellRuns.size() == window.size()) {
    std::printf("sqlite3 program, same plain statement: %.1f ms\n", median(shellRuns));
    std::printf("list into the grid / sqlite3: ratio %.2f (target <= 1.30); tight loop / sqlite3: ratio %.2f\n",
                median(window) / median(shellRuns), median(tight) / median(shellRuns));
  } else {
    std::printf("sqlite3 program not found or failed: no ratio\n");
  }

  // 3. A sort with the last row current: until the first rows of the new order are in the grid.
  const QList<shapes::ListColumn>& cols = list->definition().columns;
  int ordinal = 0;
  while (cols[ordinal].field != QLatin1String("N_PP")) ++ordinal;
  std::vector<double> sorted, sortStalls, currentBack, shellSorted;
  for (int i = 0; i < 4; ++i) {
    // From the list's own order each time, the last contract current.
    if (i > 0) {
      list->grid()->sortByColumn(-1, Qt::AscendingOrder);
      if (!spin([&] { return !list->lastSql().contains(QLatin1String("ORDER BY")); })) std::abort();
    }
    if (!spin([&] { return !list->reading(); })) std::abort();
    const qint64 last = list->value(list->rowCount() - 1, QStringLiteral("Код")).toLongLong();
    list->selectKey(last);
    bool shown = false;
    const QMetaObject::Connection c = QObject::connect(list, &ui::ListForm::reloaded, [&] { shown = true; });
    stall.start();
    QElapsedTimer e;
    e.start();
    list->grid()->sortByColumn(ordinal, i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (!spin([&] { return shown; })) std::abort();
    sorted.push_back(e.nsecsElapsed() / 1e6);
    if (!spin([&] { return list->currentKey() == last; })) std::abort();
    currentBack.push_back(e.nsecsElapsed() / 1e6);
    if (!spin([&] { return !list->reading(); })) std::abort();
    sortStalls.push_back(stall.stop());
    QObject::disconnect(c);
    if (!shell.isEmpty())
      shellSorted.push_back(kvbench::shellMs(b.path, plainForm(list->lastSql(), list->lastBinds()) + " LIMIT 256"));
  }
  std::printf("sort by \"Порядковый номер\", the last row current: first rows of the new order %.1f ms, the current "
              "row current again %.1f ms; longest stall %.1f ms (target < 100 ms): ratio %.2f of the target\n",
              median(sorted), median(currentBack), median(sortStalls), median(sortStalls) / 100);
  if (!shellSorted.empty() && median(shellSorted) > 0)
    std::printf("sqlite3 program, the sorted statement to its first 256 rows: %.1f ms: ratio %.2f\n",
                median(shellSorted), median(sorted) / median(shellSorted));

  // 4. The folder counts alone, read as the pane's worker reads them.
  for (Session* s : {&session, &user}) {
    const db::SqlPiece counted = shapes::countedBy(*s, contractreg::contractFolders());
    const double ms = medianOf(5, [&] { shapes::countFolderMembers(db, contractreg::contractFolders(), counted); });
    std::printf("folder counts of all folders (%s): %.1f ms, off the window's thread\n",
                s == &session ? "administrator" : "user with denials", ms);
  }

  // 5. The register's search by a part of the number and of a party's name, typed into its
  // search panel and "Найти", in the list's own order; beside it the same by LIKE alone.
  list->grid()->sortByColumn(-1, Qt::AscendingOrder);
  if (!spin([&] { return !list->lastSql().contains(QLatin1String("ORDER BY")) && !list->reading(); })) std::abort();
  // The last contract's number: its one match is in the last page of keys.
  const QString lastNumber = QStringLiteral("д-%1").arg(contracts - 1);
  // 3: by the subject, a filter without an index: narrowed page by page to the contracts it keeps.
  for (const int which : {0, 1, 2, 3}) {
    const bool party = which == 1, subject = which == 3;
    const QString needle = party     ? QStringLiteral("заказчик 12")
                           : subject ? QStringLiteral("заявке 1234")
                           : which == 0 ? QStringLiteral("д-1234")
                                        : lastNumber;
    QLineEdit* edit = party     ? w.searchPanel()->findChild<QLineEdit*>(QStringLiteral("cxButtonEdit1"))
                      : subject ? w.searchPanel()->findChild<QLineEdit*>(QStringLiteral("dxEdit2"))
                                : w.searchPanel()->numberEdit();
    double first[2], all[2];
    int found = 0;
    for (int k = 0; k < 2; ++k) {
      if (k == 1) {
        // The whole statement again, as before the search.
        w.resetSearch();
        if (!spin([&] { return !list->reading(); })) std::abort();
      }
      std::vector<double> firstRuns, allRuns;
      for (int i = 0; i < 5; ++i) {
        bool shown = false;
        const QMetaObject::Connection c = QObject::connect(list, &ui::ListForm::reloaded, [&] { shown = true; });
        QElapsedTimer e;
        e.start();
        if (k == 0) {
          edit->setText(needle);
          w.runSearch();
        } else {
          // What the search gave before the text indexes and the narrowing: LIKE over the whole
          // statement, in its key pages.
          const QString p = shapes::containsPattern(needle);
          list->setCondition(party     ? QStringLiteral("EXISTS (SELECT 1 FROM Spisok_agent sa WHERE sa.DOG_ID = q.\"Код\" "
                                                        "AND sa.Name_ag LIKE ? ESCAPE '\\')")
                             : subject ? QStringLiteral("q.\"Predmet\" LIKE ? ESCAPE '\\'")
                                       : QStringLiteral("q.\"Noner_doc\" LIKE ? ESCAPE '\\'"),
                             {p});
          list->reload();
        }
        if (!spin([&] { return shown; })) std::abort();
        firstRuns.push_back(e.nsecsElapsed() / 1e6);
        if (!spin([&] { return !list->reading(); })) std::abort();
        allRuns.push_back(e.nsecsElapsed() / 1e6);
        QObject::disconnect(c);
        if (k == 0) found = list->rowCount();
      }
      first[k] = median(firstRuns);
      all[k] = median(allRuns);
    }
    edit->clear();
    std::printf("search by %s \"%s\" (%d contracts found): first rows in the grid %.1f ms (target < 100 ms): ratio "
                "%.2f of the target; all of them %.1f ms; by LIKE alone %.1f / %.1f ms\n",
                party ? "party" : subject ? "subject" : which == 0 ? "number" : "the last contract's number",
                qPrintable(needle), found,
                first[0], first[0] / 100, all[0], first[1], all[1]);
  }
  w.resetSearch();
  if (!spin([&] { return !list->reading(); })) std::abort();

  // 8. "Печать" of 10,000 contracts through the report layer, to PDF.
  {
    report::registerPrintLayer();
    list->setCondition(QStringLiteral("q.\"Код\" <= ?"), {10000});
    list->reload();
    if (!spin([&] { return !list->reading(); })) std::abort();
    // Beside the database: kept when the work folder is given.
    const QString pdf = QFileInfo(b.path).absoluteDir().filePath(QStringLiteral("register.pdf"));
    report::ReportCommands::choosePath() = [&](QWidget*, report::ReportCommands::Export, const QString&) { return pdf; };
    QAction* print = list->findChild<QAction*>(QStringLiteral("actPrint"));
    if (!print) std::abort();
    std::vector<double> firstPage, made, written, stalls;
    int pages = 0;
    // The question about the small text, answered "Да" as a user printing it would.
    ui::ScriptedDialogs yes;
    ui::setDialogs(&yes);
    for (int i = 0; i < 3; ++i) {
      yes.answer(ui::kYes);
      QFile::remove(pdf);
      int state = 0;
      bool done = false;
      QElapsedTimer e;
      QTimer drive;
      drive.setInterval(2);
      QObject::connect(&drive, &QTimer::timeout, [&] {
        report::PreviewWindow* preview = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* p = qobject_cast<report::PreviewWindow*>(top); p && p->isVisible()) preview = p;
        if (state == 0 && preview) {
          firstPage.push_back(e.nsecsElapsed() / 1e6);
          state = 1;
        }
        if (state == 1 && preview && !preview->making()) {
          made.push_back(e.nsecsElapsed() / 1e6);
          pages = preview->view()->pageCount();
          state = 2;
          preview->findChild<QAction*>(QStringLiteral("actExportPdf"))->trigger();
          written.push_back(e.nsecsElapsed() / 1e6);
          stalls.push_back(stall.stop());
          state = 3;
          preview->close();
        }
      });
      drive.start();
      stall.start();
      e.start();
      QTimer::singleShot(0, [&] {
        print->trigger();
        done = true;
      });
      if (!spin([&] { return done; }) || state != 3 || QFileInfo(pdf).size() == 0) {
        std::printf("the register's print did not come to its PDF\n");
        return 1;
      }
    }
    std::printf("\"Печать\" of the register, %d contracts, %d columns: the preview's first page %.1f ms, all %d pages "
                "%.1f ms, the PDF written %.1f ms (target < 5000 ms): ratio %.2f of the target; longest stall of the "
                "window's thread %.1f ms (target < 100 ms): ratio %.2f of the target\n",
                list->rowCount(), int(ui::readGridTable(list->grid()).columns.size()), median(firstPage), pages,
                median(made), median(written), median(written) / 5000, median(stalls), median(stalls) / 100);
    ui::setDialogs(nullptr);
    list->setCondition({}, {});
    list->reload();
    if (!spin([&] { return !list->reading(); })) std::abort();
  }

  // 6. A card opened by key until it first paints.
  {
    const qint64 id = db.scalar("SELECT \"Код\" FROM Dogovor WHERE \"Код\" % 10 = 0 ORDER BY \"Код\" LIMIT 1 OFFSET ?",
                                {contracts / 20})
                          .toLongLong();
    std::vector<double> open;
    for (int i = 0; i < 7; ++i) {
      QElapsedTimer e;
      e.start();
      contract::TForm2 card(session);
      card.contractId = id;
      if (!card.openContract()) std::abort();
      PaintWatch watch;
      card.installEventFilter(&watch);
      card.show();
      if (!spin([&] { return watch.paints > 0; }, 5000)) std::abort();
      open.push_back(e.nsecsElapsed() / 1e6);
    }
    std::printf("contract card opened to its first paint: %.1f ms (target < 150 ms): ratio %.2f of the target\n",
                median(open), median(open) / 150);
  }

  // 7. "Вход" to the main window with the register docked and its first rows painted, as the
  // login window does it: the lists built as the check starts, the window's events going on
  // while it runs, the rest once it has ended.
  {
    contractreg::registerContractRegister();
    counterparties::registerCounterpartyServices();
    std::vector<double> toMain, check, prepared, checkStalls, session, mainShown, afterCheck;
    for (int i = 0; i < 5; ++i) {
      db.exec(QStringLiteral("UPDATE USERS SET SESSION_MARK = NULL"));
      shell::TForm1 main(b.temp.path(), InstallSettings::load(b.temp.path()));
      main.prepare();  // as the program does behind the login window
      // The register's tab in front, as the user lands on it (the department chosen at start).
      main.mainTabs()->setCurrentWidget(main.tabPage(shell::kRegisterTab));
      QElapsedTimer e;
      e.start();
      std::atomic<qint64> endedAt{-1};
      LoginAttempt attempt(db, kUser, kPassword, [&] { endedAt = e.nsecsElapsed(); });
      if (!attempt.candidate()) {
        std::printf("login failed: no such user\n");
        return 1;
      }
      Session s = *attempt.candidate();
      s.programFolder = b.temp.path();
      main.prepareSession(s);
      prepared.push_back(e.nsecsElapsed() / 1e6);
      stall.start();
      if (!spin([&] { return endedAt >= 0; })) std::abort();
      checkStalls.push_back(stall.stop());
      check.push_back(endedAt / 1e6);
      LoginResult r = attempt.finish(QDateTime::currentDateTime());
      if (!r.ok()) {
        std::printf("login failed: %s\n", qPrintable(r.message));
        return 1;
      }
      s = r.session;
      s.programFolder = b.temp.path();
      main.beginSession(s, nullptr);
      session.push_back(e.nsecsElapsed() / 1e6 - check.back());
      PaintWatch mainPaints;
      main.installEventFilter(&mainPaints);
      main.show();
      if (!spin([&] { return mainPaints.paints > 0; }, 30000)) std::abort();
      mainShown.push_back(e.nsecsElapsed() / 1e6 - check.back());
      auto* docked = qobject_cast<contractreg::ContractRegisterWindow*>(main.dockedList(shell::DockSlot::ContractRegister));
      if (!docked) {
        std::printf("the register is not docked\n");
        return 1;
      }
      PaintWatch watch;
      docked->list()->grid()->viewport()->installEventFilter(&watch);
      if (!spin([&] { return watch.paints > 0 && docked->list()->rowCount() > 0; }, 30000)) {
        std::printf("the docked register never painted its rows (%d paints, %d rows, visible %d)\n", watch.paints,
                    docked->list()->rowCount(), int(docked->isVisible()));

        return 1;
      }
      toMain.push_back(e.nsecsElapsed() / 1e6);
      afterCheck.push_back(toMain.back() - check.back());
      main.hide();
      endSession(db, s.userId);
    }
    std::printf("\"Вход\" to the main window, the register docked and its first rows painted: %.1f ms (target < "
                "150 ms): ratio %.2f of the target\n",
                median(toMain), median(toMain) / 150);
    std::printf("  of which (medians) the lists built as the check starts %.1f ms, the check's end %.1f ms (the "
                "window's longest stall meanwhile %.1f ms), the rest of the loader %.1f ms, then the rows painted %.1f ms "
                "after the check\n",
                median(prepared), median(check), median(checkStalls), median(session), median(afterCheck));
    std::printf("main window painted after the check %.1f ms (target < 50 ms): ratio %.2f of the target\n",
                median(mainShown), median(mainShown) / 50);
  }
  return 0;
}
