// Figures of the accounting documents:
//  1. an act with 2,000 goods lines: its card made, loaded and shown until the goods grid has
//     painted (target < 150 ms);
//  2. one goods line added with the act's totals, paid state and words recomputed in its
//     transaction (target < 30 ms);
//  3. the docked act list over 100,000 acts of 20,000 contracts: until its first rows are in the
//     grid (target < 100 ms);
//  4. the list's statement read to its last row and value, ours against the sqlite3 program on
//     the same file (the binds written in as literals for the shell; target <= 1.5).
// Usage: bench_accounting [acts, default 100000] [work folder, default a temporary one]
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTableView>
#include <cstdio>

#include "accounting/documents.h"
#include "accounting/ui/documentcard.h"
#include "accounting/ui/documentlist.h"
#include "benchcommon.h"
#include "core/shapes/rowwriter.h"
#include "core/ui/shapes/childrowstab.h"
#include "core/ui/shapes/listform.h"

using namespace kv;
using namespace kv::accounting;

namespace {

void run(QSqlQuery& q, const QVariantList& v) {
  for (const QVariant& x : v) q.addBindValue(x);
  if (!q.exec()) std::abort();
}

void fill(db::Database& db, int acts, int contracts) {
  db::Transaction t(db);
  QSqlQuery c(db.connection()), a(db.connection());
  c.prepare(QStringLiteral("INSERT INTO Dogovor (\"Код\", Noner_doc, Papka, Summa) VALUES (?, ?, ?, ?)"));
  for (int i = 1; i <= contracts; ++i)
    run(c, {i, QStringLiteral("Д-%1/2026").arg(i), i % 50 == 0 ? QStringLiteral("Удалённые") : QStringLiteral("Все"),
            QStringLiteral("1 000 000,00")});
  a.prepare(QStringLiteral("INSERT INTO ACT (NOMER_ACT, DATE_ACT, DOC_ID, DOC_NOMER, CHECK_ACT, PLAT_YES, CLIENT_ACT, "
                           "NAME_ACT, SUMM_ACT, SUM_OPLAT, SUM_DOLG, VIDDOC_ID, PODVID_ID) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  for (int i = 0; i < acts; ++i) {
    const int contract = 1 + i % contracts;
    run(a, {QStringLiteral("А-%1").arg(i), QDate(2026, 1, 1).addDays(i % 365).toString(Qt::ISODate), contract,
            QStringLiteral("Д-%1/2026").arg(contract), i % 3 ? QStringLiteral("подписан") : QStringLiteral("не подписан"),
            i % 2 ? QStringLiteral("Да") : QStringLiteral("Нет"), QStringLiteral("ООО «Ромашка»"),
            QStringLiteral("Монтаж, этап %1").arg(i % 12), 125000.5, 100000.0, 25000.5, 1 + i % 2, 0});
  }
  t.commit();
}

void spin(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The statement with its binds written in, for the shell.
QString plain(QString sql, const QVariantList& binds) {
  for (const QVariant& b : binds) {
    const int at = sql.indexOf(QLatin1Char('?'));
    if (at < 0) break;
    const QString lit = b.typeId() == QMetaType::QString ? QLatin1Char('\'') + b.toString().replace(u'\'', QStringLiteral("''")) + QLatin1Char('\'')
                                                          : b.toString();
    sql.replace(at, 1, lit);
  }
  return sql;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int acts = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
  kvbench::OpenBench b(argc, argv);
  ui::ListForm::setFirstRowsWait(0);

  // 1, 2: the act of 2,000 lines.
  const DocumentKind& act = documentKind(DocKind::Act);
  const qint64 id = addDocument(b.session, act, QStringLiteral("Б-1"), 0);
  {
    db::Transaction t(b.db);
    QSqlQuery g(b.db.connection());
    g.prepare(QStringLiteral("INSERT INTO DOC_GOODS (DOC_ID, GOOD_ID, GOOD_NAME, AMOUNT, PERCENT_SALE, PECENT_NDS, PRICE_DEF, "
                             "PRICE_SALE_NO_NDS, PRICE_NO_SALE_NDS, PRICE_SALE_NDS, SUMM_DEF, SUMM_SALE_NO_NDS, "
                             "SUMM_NO_SALE_NDS, SUMM_SALE_NDS, NDS_NO_SALE, NDS_SALE, NDS_CHECK) "
                             "VALUES (?, 0, ?, 3, 10, 20, 100, 90, 120, 108, 300, 270, 360, 324, 60, 54, 1)"));
    for (int i = 0; i < 2000; ++i) run(g, {id, QStringLiteral("Товар %1").arg(i)});
    recalcDocument(b.db, act, id);
    t.commit();
  }
  std::vector<double> paint;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer e;
    e.start();
    DocumentCard card(b.session, DocKind::Act);
    kvbench::PaintWatch watch;
    card.goodsTab()->grid()->viewport()->installEventFilter(&watch);
    card.open(id);
    card.show();
    spin([&] { return watch.paints > 0; });
    paint.push_back(e.nsecsElapsed() / 1e6);
  }
  std::printf("act of 2000 lines, card to the first paint of its goods: %.1f ms (target < 150 ms): ratio %.2f\n",
              kvbench::median(paint), kvbench::median(paint) / 150);
  const shapes::RowWriter goods(goodsRows(DocKind::Act));
  const double add = kvbench::medianOf(15, [&] {
    goods.add(b.session, id, {{QStringLiteral("GOOD_NAME"), QStringLiteral("Ещё")}, {QStringLiteral("AMOUNT"), QStringLiteral("2,5")},
                              {QStringLiteral("PRICE_DEF"), QStringLiteral("1 200,50")}, {QStringLiteral("PERCENT_SALE"), QStringLiteral("5")},
                              {QStringLiteral("PECENT_NDS"), 20}});
  });
  std::printf("one line added with the act's recomputation (2000 lines): %.1f ms (target < 30 ms): ratio %.2f\n", add,
              add / 30);

  // 3, 4: the docked list.
  fill(b.db, acts, std::max(1, acts / 5));
  std::vector<double> first;
  QString sql;
  QVariantList binds;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer e;
    e.start();
    DocumentList list(b.session, DocKind::Act);
    bool in = false;
    QObject::connect(list.list(), &ui::ListForm::reloaded, [&] { in = true; });
    list.resize(1200, 800);
    list.show();
    spin([&] { return in && list.list()->rowCount() > 0; });
    first.push_back(e.nsecsElapsed() / 1e6);
    sql = list.list()->lastSql();
    binds = list.list()->lastBinds();
  }
  std::printf("act list over %d acts of %d contracts, to its first rows: %.1f ms (target < 100 ms): ratio %.2f\n", acts,
              acts / 5, kvbench::median(first), kvbench::median(first) / 100);
  const shapes::ListDeclaration decl = documentList(b.session, act, 0);
  int rows = 0;
  const double ours = kvbench::medianOf(5, [&] { rows = kvbench::readAll(b.db, decl.selectSql, decl.selectBinds); });
  const double shell = kvbench::shellMs(b.path, plain(decl.selectSql, decl.selectBinds));
  if (shell > 0)
    std::printf("the list's statement read to the end (%d rows): ours %.1f ms, sqlite3 %.1f ms: ratio %.2f (target <= 1.5)\n",
                rows, ours, shell, ours / shell);
  else
    std::printf("the list's statement read to the end (%d rows): ours %.1f ms; the sqlite3 program is missing\n", rows, ours);
  return 0;
}
