// User documents and goods schedules at scale:
//  1. 100,000 user documents with 60 parameter columns: a kind's grid to its first rows
//     (target < 100 ms), a parameter added (< 100 ms), one deleted (DROP COLUMN rewrites the
//     table, < 5 s);
//  2. 10,000 goods schedules of a type with 20 header parameters: the list to its first rows
//     (< 200 ms), and its whole query read against the same SQL in the sqlite3 program (<= 1.50);
//  3. a goods schedule of 2,000 lines of 15 parameters opened in its card (< 500 ms) and saved (< 1 s).
// Each figure is printed with its ratio to the target. Argument: the folder of the database
// (default: a temporary one).
#include <QApplication>
#include <QSqlQuery>
#include <QTableWidget>
#include <cstdio>

#include "benchcommon.h"
#include "core/dialogs.h"
#include "core/ui/shapes/listform.h"
#include "userdocs/ui/userdocwindows.h"
#include "userdocs/ui/userspecwindows.h"
#include "userdocs/userdocs.h"
#include "userdocs/userspecs.h"

using namespace kv;
using namespace kv::userdocs;
using kvbench::medianOf;

namespace {

void figure(const char* what, double ms, double target) {
  std::printf("%s: %.1f ms (target < %.0f ms), ratio %.2f of the target\n", what, ms, target, ms / target);
}

// The list is made anew by `start`; `list` finds it.
double firstRows(const std::function<ui::ListForm*()>& list, const std::function<void()>& start) {
  QElapsedTimer t;
  t.start();
  start();
  if (!kvbench::spin([&] { return list() && list()->rowCount() > 0; }, 60000)) std::abort();
  return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kvbench::OpenBench b(argc, argv);
  Session& s = b.session;
  const db::Database& db = b.db;

  // ---- 1. user documents
  QList<Param> params;
  for (int i = 0; i < 60; ++i) {
    const int type = i % 5 == 4 ? int(ParamType::Number) : i % 5 == 1 ? int(ParamType::Date) : int(ParamType::Text);
    params << *readParam(db, createParam(s, {QStringLiteral("Параметр %1").arg(i), type, 0, {}}));
  }
  const qint64 kind = addKind(s, QStringLiteral("Акт"));
  for (const Param& p : params) addParamToKind(s, kind, p.id);
  {
    db::Transaction t(db);
    QStringList cols{QStringLiteral("TYPE_DOC"), QStringLiteral("NOMER_DOC"), QStringLiteral("AGENT1")}, marks{"?", "?", "?"};
    for (const Param& p : params) {
      cols << p.field;
      marks << QStringLiteral("?");
    }
    QSqlQuery q(db.connection());
    q.prepare(QStringLiteral("INSERT INTO DOC_USER (%1) VALUES (%2)").arg(cols.join(','), marks.join(',')));
    for (int d = 0; d < 100000; ++d) {
      q.addBindValue(kind);
      q.addBindValue(QStringLiteral("Д-%1").arg(d));
      q.addBindValue(QStringLiteral("Контрагент %1").arg(d % 300));
      for (const Param& p : params)
        q.addBindValue(p.type == int(ParamType::Number) ? QVariant(d * 1.5)
                       : p.type == int(ParamType::Date) ? QVariant(QStringLiteral("2026-01-%1").arg(1 + d % 28, 2, 10, QLatin1Char('0')))
                                                        : QVariant(QStringLiteral("значение %1").arg(d % 1000)));
      if (!q.exec()) std::abort();
    }
    t.commit();
  }
  {
    UserDocumentsWindow w(s, {}, nullptr);
    w.resize(1200, 700);
    w.show();
    std::vector<double> runs, freed;
    for (int i = 0; i < 3; ++i) {
      // The grid of the kind before is freed at once, as the application's event loop does on
      // switching kinds (processEvents here would leave it taking rows); its cost is printed below.
      w.loadKind(0);
      QElapsedTimer f;
      f.start();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (i > 0) freed.push_back(f.nsecsElapsed() / 1e6);
      runs.push_back(firstRows([&] { return w.list(); }, [&] { w.loadKind(kind); }));
    }
    figure("100,000 documents of 60 parameters, the kind's grid to its first rows", kvbench::median(runs), 100);
    std::printf("  of which the grid of 66 columns made and its read started: %.1f ms\n", medianOf(3, [&] {
                  w.loadKind(0);
                  w.loadKind(kind);
                }));
    const db::SqlPiece dq = documentsQuery(s, kind, 0);
    std::printf("  the documents' query to its first 200 rows alone: %.1f ms\n", medianOf(3, [&] {
                  QSqlQuery r(db.connection());
                  r.setForwardOnly(true);
                  r.prepare(dq.sql + QStringLiteral(" ORDER BY d.KOD LIMIT 200"));
                  for (const QVariant& v : dq.binds) r.addBindValue(v);
                  r.exec();
                  while (r.next()) {
                  }
                }));
    std::printf("  the grid of the kind before freed on switching kinds: %.1f ms\n", kvbench::median(freed));
  }
  qint64 added = 0;
  figure("a parameter added (row and column)", medianOf(3, [&] {
           added = createParam(s, {QStringLiteral("Новый %1").arg(added), int(ParamType::Text), 0, {}});
         }),
         100);
  QElapsedTimer drop;
  drop.start();
  deleteParam(s, params.last().id);
  figure("a parameter deleted (its column dropped from 100,000 documents)", drop.nsecsElapsed() / 1e6, 5000);

  // ---- 2. goods schedules
  const QString type = addSpecType(s, QStringLiteral("Поставка"));
  QList<SpecParam> header;
  QString after;
  for (int i = 0; i < 20; ++i) {
    after = addSpecParam(s, type, true, {QStringLiteral("реквизит %1").arg(i), i % 4 == 3 ? QStringLiteral("FLOAT") : QStringLiteral("TEXT"), {}, false}, after);
  }
  header = specParams(db, type, true);
  {
    db::Transaction t(db);
    QSqlQuery row(db.connection()), val(db.connection());
    row.prepare(QStringLiteral("INSERT INTO SPECIF_USER (TYPE_ID, DOC_NUM, DOC_DATE, DOG_ID) VALUES (?, ?, '2026-12-01', 0)"));
    val.prepare(QStringLiteral("INSERT INTO SPECIF_USER_VAL (DOC_ID, ITEM_ID, IDPARAM, TEXTVALUE, CURVALUE) VALUES (?, 0, ?, ?, ?)"));
    for (int d = 0; d < 10000; ++d) {
      row.addBindValue(type);
      row.addBindValue(QStringLiteral("С-%1").arg(d));
      if (!row.exec()) std::abort();
      const qint64 id = row.lastInsertId().toLongLong();
      for (const SpecParam& p : header) {
        val.addBindValue(id);
        val.addBindValue(p.id);
        val.addBindValue(p.kind == QLatin1String("FLOAT") ? QVariant() : QVariant(QStringLiteral("текст %1").arg(d % 500)));
        val.addBindValue(p.kind == QLatin1String("FLOAT") ? QVariant(d * 2.5) : QVariant());
        if (!val.exec()) std::abort();
      }
    }
    t.commit();
  }
  {
    TLIST_SPECIF_USER w(s, {}, nullptr);
    w.resize(1200, 700);
    w.show();
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
      w.LoadSpecificationsOfType({});
      runs.push_back(firstRows([&] { return w.list(); }, [&] { w.LoadSpecificationsOfType(type); }));
    }
    figure("10,000 specifications of 20 header parameters, the list to its first rows", kvbench::median(runs), 200);
  }
  const db::SqlPiece q = specListQuery(db, type, 0);
  int rows = 0;
  const double ours = medianOf(5, [&] { rows = kvbench::readAll(db, q.sql, q.binds); });
  // The same statement with the keys written in, as the stored list holds them.
  const QString stored = QStringLiteral("SELECT (SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = SPECIF_USER.DOG_ID) AS NDOC, ") +
                         generateLists(header, {}).tableSql.replace(QStringLiteral("\r\n"), QStringLiteral("\n")) +
                         QStringLiteral(" SPECIF_USER.ID, TYPE_ID, DOG_ID, DOC_NUM, DOC_DATE FROM SPECIF_USER WHERE TYPE_ID = '") + type +
                         QStringLiteral("'");
  std::printf("the list's whole query (%d rows): ours %.1f ms\n", rows, ours);
  const double shell = kvbench::shellMs(b.path, stored);
  if (shell > 0) std::printf("sqlite3 program, the same SQL: %.1f ms; ratio %.2f (target <= 1.50)\n", shell, ours / shell);
  else std::printf("sqlite3 program not found or failed: no ratio\n");

  // ---- 3. a goods schedule of 2,000 lines of 15 parameters
  QString la;
  for (int i = 0; i < 15; ++i)
    la = addSpecParam(s, type, false, {QStringLiteral("столбец %1").arg(i), i % 3 == 2 ? QStringLiteral("FLOAT") : QStringLiteral("TEXT"), {}, false}, la);
  const QList<SpecParam> lineParams = specParams(db, type, false);
  const qint64 big = addSpecification(s, type, QStringLiteral("Большая"), 0);
  SpecData data = *readSpecification(db, big);
  for (int l = 0; l < 2000; ++l) {
    SpecValues line;
    for (const SpecParam& p : lineParams)
      line.insert(p.id, {p.kind == QLatin1String("FLOAT") ? QVariant(l * 1.25) : QVariant(QStringLiteral("строка %1").arg(l)), 0});
    data.lines << line;
  }
  saveSpecification(s, big, data);
  std::vector<double> opens;
  std::vector<double> saves;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    TEDIT_SPECIF_USER card(s, big);
    if (!card.opened() || card.linesGrid()->rowCount() != 2000) std::abort();
    opens.push_back(t.nsecsElapsed() / 1e6);
    QElapsedTimer w;
    w.start();
    if (!card.saveSpecification()) std::abort();
    saves.push_back(w.nsecsElapsed() / 1e6);
  }
  figure("a specification of 2,000 lines of 15 parameters opened in its card", kvbench::median(opens), 500);
  figure("the same saved", kvbench::median(saves), 1000);
  return 0;
}
