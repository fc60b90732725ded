// Figures of the counterparty list over 50,000 counterparties with five user parameters (values
// for most rows), a main bank, addresses and an e-mail for most of them:
//  1. the list made and shown until its first rows are in the grid (target < 100 ms);
//  2. a search by a part of the name over all of them (through the name index), as the window
//     runs it: to the first rows in the grid (target < 100 ms) and to the last matching row
//     (target < 200 ms), beside the sqlite3 program running the plain list statement over the
//     rows the index gives; again at 200,000 counterparties;
//  3. the list's query read to its last row and value, ours against the sqlite3 program on the
//     same file. The shell lacks our functions, so both run the plain form of the query (the
//     parameter values as stored); the ratio is printed (target <= 1.5);
//  4. the footer's sums ("Итого") after a reload: until they are shown, and their aggregate
//     against the sqlite3 program running the plain form (target <= 1.2);
//  5. with the register topped up to 200,000 counterparties, the memory the list takes read to
//     its last row, its late columns included (the growth of the peak resident size), against the
//     size of the text of every value it then holds (target <= 2).
// Usage: bench_counterparties [number of counterparties, default 50000] [work folder, default a
// temporary one; the database stays there]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <vector>

#include "benchcommon.h"
#include "core/db/database.h"
#include "core/db/upgrade.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "core/rights.h"
#include "core/shapes/foldertree.h"
#include "core/shapes/listquery.h"
#include "counterparties/agentfolders.h"
#include "counterparties/counterpartylist.h"
#include "counterparties/ui/counterpartylistwindow.h"

using namespace kv;
using kvbench::median;
using kvbench::medianOf;
using kvbench::readAll;
using kvbench::shellMs;
using kvbench::procStatus;
using kvbench::restartPeak;

namespace {

QString randomName(QRandomGenerator& rng) {
  static const QStringList forms = {"ООО", "АО", "ПАО", "ИП", "ЗАО"};
  static const QStringList words = {"Ромашка", "Строй", "Техно", "Сервис", "Энерго", "Лес", "Волга", "Урал",
                                    "Север", "Проект", "Монтаж", "Торг", "Снаб", "Групп", "Альфа", "Дом"};
  QString s = forms.at(rng.bounded(forms.size())) + " «";
  const int n = 1 + rng.bounded(3);
  for (int i = 0; i < n; ++i) s += words.at(rng.bounded(words.size()));
  return s + "» №" + QString::number(rng.bounded(100000));
}

void fill(db::Database& db, int agents, bool first = true) {
  QRandomGenerator rng(7);
  db::Transaction t(db);
  QSqlQuery q(db.connection());
  QList<qint64> folders;
  q.prepare("INSERT INTO PAPKI_AGENT (NAMEPAPKA, PARENT, IMAGEINDEX) VALUES (?, ?, 0)");
  for (int i = 0; i < 30; ++i) {
    q.addBindValue(QStringLiteral("Папка %1").arg(i));
    q.addBindValue(i < 10 || folders.isEmpty() ? qint64(0) : folders.at(rng.bounded(folders.size())));
    q.exec();
    folders << q.lastInsertId().toLongLong();
  }
  if (first)
    db.exec("INSERT INTO PARAM_AGENT (ID, NAMEPARAM, TYPEPARAM, SELECTSPR) VALUES (1, 'Примечание', 'TEXT', ''), "
          "(2, 'Лимит', 'FLOAT', ''), (3, 'Дата договора', 'DATE', ''), (4, 'Отрасль', 'SPR', 'Отрасли'), "
          "(5, 'Куратор', 'TEXT', '')");
  static const QStringList types = {"Юридическое лицо", "ИП", "Физическое лицо", "Cамозанятый"};
  QSqlQuery agent(db.connection()), bank(db.connection()), adr(db.connection()), mail(db.connection()),
      val(db.connection());
  agent.prepare("INSERT INTO ContrAgent (name_agent, NAME_SHORT, Tip, INN, KPP, FIO_DIR, DEFROL, PAPKA, PREFIXDOC) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  bank.prepare("INSERT INTO BANK (Contr_nom, name_ba, RAS_ba, Krat_ba, BIK_ba, osn) VALUES (?, ?, ?, ?, ?, ?)");
  adr.prepare("INSERT INTO Adress (Contr_cod, Adress, IndexStr, ur_adr, fact_adr, kor_adr) VALUES (?, ?, ?, ?, ?, ?)");
  mail.prepare("INSERT INTO Contact (Contr_nom1, tip_cont, name_cont) VALUES (?, ?, ?)");
  val.prepare("INSERT INTO PARAM_AGENT_VAL (IDAGENT, IDPARAM, PARAMVALUE) VALUES (?, ?, ?)");
  auto run = [](QSqlQuery& s, const QVariantList& v) {
    for (const QVariant& x : v) s.addBindValue(x);
    if (!s.exec()) std::abort();
  };
  for (int i = 0; i < agents; ++i) {
    const QString name = randomName(rng);
    run(agent, {name, name.left(20), types.at(rng.bounded(types.size())),
                QString::number(7700000000LL + rng.bounded(99999999)), "770101001", "Иванов Иван Иванович",
                "Заказчик", folders.at(rng.bounded(folders.size())), "Д-"});
    const qint64 id = agent.lastInsertId().toLongLong();
    if (rng.bounded(10) < 8)
      run(bank, {id, "ПАО «Сбербанк»", "40702810000000012345", "30101810400000000225", "044525225", 1});
    if (rng.bounded(10) < 2) run(bank, {id, "АО «Альфа-Банк»", "40702810100000054321", "30101810200000000593", "044525593", 0});
    for (int k = 0; k < 3; ++k)
      if (rng.bounded(10) < 7)
        run(adr, {id, QStringLiteral("г. Москва, ул. Тверская, д. %1; офис %2").arg(i % 300).arg(k), "125009",
                  k == 0, k == 1, k == 2});
    if (rng.bounded(10) < 6) run(mail, {id, "E-MAIL", QStringLiteral("info%1@example.ru").arg(i)});
    if (rng.bounded(10) < 5) run(mail, {id, "Телефон", "+7 (495) 123-45-67"});
    for (int p = 1; p <= 5; ++p) {
      if (rng.bounded(10) >= 9) continue;
      QString v;
      switch (p) {
        case 1: v = QStringLiteral("Примечание %1").arg(rng.bounded(1000)); break;
        case 2: v = QStringLiteral("%1,%2").arg(rng.bounded(1000000)).arg(rng.bounded(100)); break;
        case 3: v = QDate(2020, 1, 1).addDays(rng.bounded(2000)).toString("dd.MM.yyyy"); break;
        case 4: v = rng.bounded(2) ? "Строительство" : "Торговля"; break;
        default: v = "Петров П. П."; break;
      }
      run(val, {id, p, v});
    }
  }
  t.commit();
}

// The list's query in the form the shell can run: the parameters as stored text.
QString plainListSql(const db::Database& db) {
  QList<counterparties::AgentParam> params = counterparties::agentParamDefinitions(db);
  for (auto& p : params) p.type = "TEXT";
  return counterparties::counterpartyListSql(params);
}

// The UTF-8 size of every value's text in the result.
qint64 resultTextBytes(const db::Database& db, const QString& sql) {
  QSqlQuery q(db.connection());
  q.setForwardOnly(true);
  if (!q.exec(sql)) std::abort();
  const int cols = q.record().count();
  qint64 bytes = 0;
  while (q.next())
    for (int c = 0; c < cols; ++c) bytes += q.value(c).toString().toUtf8().size();
  return bytes;
}

// Runs the event loop until `done` or a minute has passed.
void spin(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A search by a part of the name as the window runs it: until its first rows are in the grid and
// until its last; and the statement alone read to its last row.
void searchFigures(const db::Database& db, counterparties::CounterpartyListWindow& w, int agents, const QString& path) {
  auto* findName = w.findChild<QLineEdit*>("findName");
  const QStringList needles = {"ромашка", "техносервис", "№12345"};
  for (const QString& needle : needles) {
    findName->setText(needle);
    std::vector<double> toFirst, toLast;
    for (int i = 0; i < 5; ++i) {
      bool first = false, last = false;
      const auto a = QObject::connect(w.list(), &ui::ListForm::reloaded, [&] { first = true; });
      const auto b = QObject::connect(w.list(), &ui::ListForm::readFinished, [&] { last = true; });
      QElapsedTimer e;
      e.start();
      w.find();
      spin([&] { return first; });
      toFirst.push_back(e.nsecsElapsed() / 1e6);
      spin([&] { return last; });
      toLast.push_back(e.nsecsElapsed() / 1e6);
      QObject::disconnect(a);
      QObject::disconnect(b);
    }
    const QString sql = w.list()->lastSql();
    const QVariantList binds = w.list()->lastBinds();
    int found = 0;
    const double statement = medianOf(5, [&] { found = readAll(db, sql, binds); });
    std::printf("search \"%s\" over %d counterparties: first rows in the grid %.1f ms (target < 100 ms): ratio %.2f; "
                "all %d matches in the grid %.1f ms (target < 200 ms): ratio %.2f; the statement alone %.1f ms\n",
                needle.toUtf8().constData(), agents, median(toFirst), median(toFirst) / 100, found, median(toLast),
                median(toLast) / 200, statement);
    // What SQLite itself needs for the list's rows of those counterparties: the plain list
    // statement over the rows the index gives (the needles are folded already; the shell's LIKE
    // does not fold Cyrillic, so it is left out).
    const QString shellSql = QStringLiteral("SELECT * FROM (%1) AS q WHERE q.\"Код\" IN (SELECT rowid FROM ContrAgent_find "
                                            "WHERE ContrAgent_find MATCH '\"%2\"')")
                                 .arg(plainListSql(db), needle);
    const double shell = shellMs(path, shellSql, 120000);
    if (shell > 0)
      std::printf("  sqlite3 program, the plain list statement over the index's rows: %.1f ms; all matches in the grid / "
                  "sqlite3: ratio %.2f\n",
                  shell, median(toLast) / shell);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int agents = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
  QTemporaryDir dir;
  const QString path = kvbench::freshDatabase(argc, argv, dir);
  db::Database db;
  db.open(path);
  QElapsedTimer t;
  t.start();
  fill(db, agents);
  std::printf("%d counterparties with 5 parameters made in %.1f s\n", agents, t.nsecsElapsed() / 1e9);

  Session session = kvbench::adminSession(db);

  // 1. Made and shown until the first rows are in the grid.
  std::vector<double> firstRows;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer e;
    e.start();
    counterparties::CounterpartyListWindow w(session, {});
    w.resize(1200, 700);
    w.show();
    while (w.list()->rowCount() == 0 && e.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    firstRows.push_back(e.nsecsElapsed() / 1e6);
    if (w.list()->rowCount() == 0) std::abort();
  }
  std::printf("list made and shown, first rows in the grid: %.1f ms (target < 100 ms)\n", median(firstRows));
  {
    counterparties::CounterpartyListWindow w(session, {});
    w.show();
    std::printf("  of which: the list read again %.1f ms, the folder counts %.1f ms\n",
                medianOf(5, [&] { w.list()->reload(); }),
                medianOf(5, [&] { shapes::readFolderTree(db, counterparties::agentFolders()); }));
  }

  // 2. A search by name over all counterparties.
  counterparties::CounterpartyListWindow w(session, {});
  w.resize(1200, 700);
  w.show();
  searchFigures(db, w, agents, path);

  // 3. The list's own query (its columns over the list query) read to the end: ours with the
  // parameter conversions and in the plain form, against the shell in the plain form.
  w.resetSearch();
  const QString inner = counterparties::counterpartyListSql(counterparties::agentParamDefinitions(db));
  const QString full = w.list()->lastSql();
  if (!full.contains(inner) || !w.list()->lastBinds().isEmpty()) std::abort();
  const QString plain = QString(full).replace(inner, plainListSql(db));
  int rows = 0;
  const double oursFull = medianOf(5, [&] { rows = readAll(db, full); });
  const double oursPlain = medianOf(5, [&] { rows = readAll(db, plain); });
  QSqlQueryModel model;
  const double modelMs = medianOf(3, [&] {
    QSqlQuery q(db.connection());
    q.exec(full);
    model.setQuery(std::move(q));
    while (model.canFetchMore()) model.fetchMore();
  });
  std::printf("whole list (%d rows) read: ours %.1f ms with the parameter conversions, %.1f ms plain; "
              "through the grid's model %.1f ms\n",
              rows, oursFull, oursPlain, modelMs);
  const double shell = shellMs(path, plain, 120000);
  if (shell < 0) {
    std::printf("sqlite3 program not found or failed: no ratio\n");
    return 0;
  }
  std::printf("sqlite3 program, same plain query: %.1f ms\n", shell);
  std::printf("ratio ours / sqlite3: %.2f (target <= 1.50); with our parameter conversions %.2f\n",
              oursPlain / shell, oursFull / shell);

  // 4. The footer's sums after a reload, and their aggregate against the shell's.
  {
    auto* footer = w.findChild<QLabel*>(QStringLiteral("footerSums"));
    std::vector<double> toFooter, reloadOnly;
    for (int i = 0; i < 5; ++i) {
      footer->setText(QString());
      QElapsedTimer e;
      e.start();
      w.list()->reload();
      reloadOnly.push_back(e.nsecsElapsed() / 1e6);
      while (footer->text().isEmpty() && e.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      toFooter.push_back(e.nsecsElapsed() / 1e6);
    }
    const QString limit = QStringLiteral("SUM(q.\"val_2\")");
    const db::SqlPiece agg = shapes::buildListAggregate(w.list()->definition(), {}, {limit});
    const double aggFull = medianOf(5, [&] { db.exec(agg.sql, agg.binds).next(); });
    const QString aggPlain = QString(agg.sql).replace(inner, plainListSql(db));
    const double aggOursPlain = medianOf(5, [&] { db.exec(aggPlain).next(); });
    const double aggShell = shellMs(path, aggPlain);
    std::printf("footer sums: shown %.1f ms after the reload, which keeps the window's thread %.1f ms "
                "(%s)\n",
                median(toFooter), median(reloadOnly), qPrintable(footer->text()));
    std::printf("footer aggregate: ours %.1f ms with the parameter conversions, %.1f ms plain; sqlite3 %.1f ms\n",
                aggFull, aggOursPlain, aggShell);
    if (aggShell > 0) std::printf("ratio footer aggregate ours / sqlite3: %.2f (target <= 1.20)\n", aggOursPlain / aggShell);
  }

  // 5. Memory of the list read to its end at 200,000 counterparties.
  constexpr int kMemoryRows = 200000;
  if (agents < kMemoryRows) {
    QElapsedTimer e;
    e.start();
    fill(db, kMemoryRows - agents, false);
    std::printf("topped up to %d counterparties in %.1f s\n", kMemoryRows, e.nsecsElapsed() / 1e9);
    w.resetSearch();
    searchFigures(db, w, kMemoryRows, path);
  }
  {
    // The text of every value the list holds once read to its end: the late columns as well,
    // which the list's own statement leaves out.
    shapes::ListDeclaration whole = w.list()->definition();
    whole.lateFields.clear();
    const qint64 textBytes = resultTextBytes(db, shapes::buildListQuery(whole, {}).sql);
    const qint64 before = procStatus("VmRSS:");
    const bool peakRestarted = restartPeak();
    const qint64 peakBefore = procStatus("VmHWM:");
    {
      counterparties::CounterpartyListWindow big(session, {});
      big.resize(1200, 700);
      big.show();
      QAbstractItemModel* m = big.list()->grid()->model();
      big.list()->readToEnd();
      QCoreApplication::processEvents();
      const qint64 peak = procStatus("VmHWM:");
      const double grownMb = (peak - (peakRestarted ? before : peakBefore)) / 1024.0;
      std::printf("list of %d rows read to the end: peak memory grew %.1f MB%s; the result's text %.1f MB\n",
                  m->rowCount(), grownMb, peakRestarted ? "" : " (peak not restartable: from the earlier peak)",
                  textBytes / 1048576.0);
      std::printf("ratio list memory / result text: %.2f (target <= 2.00)\n", grownMb * 1048576.0 / textBytes);
    }
  }
  return 0;
}
