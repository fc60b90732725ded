// Figures of the goods catalogue and its imports:
//  1. 100,000 goods in 1,000 categories six levels deep: a top category with its subtree, from
//     the folder's choice to the first rows in the grid (target < 100 ms), and the whole subtree
//     read into the list against the sqlite3 program on the same statement (target ratio <= 1.5);
//  2. "Рассчитать" of the price change over the 100,000 goods (target < 1 s);
//  3. a 20,000-row workbook imported into the catalogue (target < 10 s), in rows per second and
//     against reading the same workbook alone (target ratio <= 3);
//  4. a 50,000-record exchange file naming 10,000 contracts loaded (target < 10 s), in records per
//     second;
//  5. an exchange file of 100 MB read into its records and sorted for the preview (no target: the
//     figure shows the reader copes with a file that large).
// Usage: bench_goods [work folder, default a temporary one]
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

#include "benchcommon.h"
#include "core/office/sheetreader.h"
#include "core/ui/shapes/listform.h"
#include "goods/exchange1c.h"
#include "goods/goodsimport.h"
#include "goods/pricechange.h"
#include "goods/ui/goodswindows.h"
#include "officefixtures.h"

using namespace kv;
using namespace kv::goods;

namespace {

QString bq(const char* s) { return QString::fromUtf8(s); }

void run(QSqlQuery& q, const QVariantList& v) {
  for (const QVariant& x : v) q.addBindValue(x);
  if (!q.exec()) std::abort();
}

// Six levels of 4, 12, 36, 108, 240 and 600 categories; the goods spread over all of them.
// Returns the first top category.
qint64 fillCatalogue(db::Database& db, int goods) {
  db::Transaction t(db);
  QSqlQuery k(db.connection()), g(db.connection());
  k.prepare(bq("INSERT INTO GOODS_KATEGORY (ID, PARENT, NAME_KATEGORY, IMAGEINDEX) VALUES (?, ?, ?, 0)"));
  const int levels[] = {4, 12, 36, 108, 240, 600};
  QList<qint64> previous, ids;
  qint64 next = 1000;
  for (int level = 0; level < 6; ++level) {
    QList<qint64> current;
    for (int i = 0; i < levels[level]; ++i) {
      const qint64 parent = level == 0 ? 0 : previous[i % previous.size()];
      run(k, {next, parent, bq("Категория %1.%2").arg(level + 1).arg(i + 1)});
      current << next;
      ids << next++;
    }
    previous = current;
  }
  g.prepare(bq("INSERT INTO GOODS (CODE, NUM, GOOD_NAME, MEASURE, PERCENT_SALE, PECENT_NDS, PRICE, KATEGORY, NDS, "
               "PRICE_NDS, NUMBER_PP) VALUES (?, ?, ?, 'шт', '0,00', '20,00', ?, ?, ?, ?, ?)"));
  for (int i = 0; i < goods; ++i) {
    const Money price = Money::fromKopecks(10000 + i % 50000);
    const Money nds = Money::fromUnits(price.units() / 5);
    run(g, {bq("К-%1").arg(i), bq("%1").arg(i), bq("Товар номер %1").arg(i), price.toDouble(), ids[i % ids.size()],
            nds.toDouble(), (price + nds).toDouble(), i + 1});
  }
  t.commit();
  return ids.first();
}

QString writeWorkbook(const QString& folder, int rows) {
  QString data = bq("<row r=\"1\">%1%2%3%4</row>")
                     .arg(kvtest::strCell(bq("A1"), bq("Код")), kvtest::strCell(bq("B1"), bq("Наименование")),
                          kvtest::strCell(bq("C1"), bq("Цена")), kvtest::strCell(bq("D1"), bq("Ед.")));
  for (int r = 2; r <= rows + 1; ++r)
    data += bq("<row r=\"%1\">%2%3<c r=\"C%1\"><v>%4</v></c>%5</row>")
                .arg(r)
                .arg(kvtest::strCell(bq("A%1").arg(r), bq("Н-%1").arg(r % 2 ? r : r + 1000000)),
                     kvtest::strCell(bq("B%1").arg(r), bq("Загруженный товар %1").arg(r)))
                .arg(100 + r % 997)
                .arg(kvtest::strCell(bq("D%1").arg(r), bq("кг")));
  const QString path = QDir(folder).filePath(bq("goods.xlsx"));
  if (!kvtest::writeXlsx(path, {{bq("Лист1"), data}})) std::abort();
  return path;
}

QByteArray exchangeFile(int records, int contracts) {
  QByteArray out;
  for (int i = 0; i < records; ++i) {
    const int c = i % contracts;
    out += bq("name_doc=Договор %1;nom_doc=1С-%1;id_doc=%1;org_doc=ООО Ромашка;nom_shet=%2;id_shet=%2;"
              "date_shet=01.02.2026;fact_date=02.02.2026;nom_plat=%2;id_plat=%2;summa=1000,00;act_nom=0;id_act=;"
              "act_summa=;shet_facture=\r\n")
               .arg(c)
               .arg(i)
               .toUtf8();
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir temp;
  const kvbench::KeepAndDatabase kd = kvbench::keepAndFreshDatabase(argc, argv, temp);
  db::watchForDamage();
  db::Database db;
  db.open(kd.path);
  db.configureJournal();
  Session session = kvbench::adminSession(db);
  ui::ListForm::setFirstRowsWait(0);

  // 1. The catalogue.
  const int goods = 100000;
  const qint64 top = fillCatalogue(db, goods);
  TLIST_GOODS list(session, false);
  list.resize(1200, 800);
  list.show();
  QString sql;
  QVariantList binds;
  std::vector<double> first;
  for (int i = 0; i < 5; ++i) {
    list.list()->setFolder(0);
    kvbench::spin([&] { return list.list()->rowCount() > 0; });
    QElapsedTimer e;
    e.start();
    bool in = false;
    const auto c = QObject::connect(list.list(), &ui::ListForm::reloaded, [&] { in = true; });
    list.list()->setFolder(top);
    kvbench::spin([&] { return in && list.list()->rowCount() > 0; });
    first.push_back(e.nsecsElapsed() / 1e6);
    QObject::disconnect(c);
    sql = list.list()->lastSql();
    binds = list.list()->lastBinds();
  }
  std::printf("top category of %d goods in 1000 categories, its subtree to the first rows: %.1f ms (target < 100 ms): "
              "ratio %.2f\n",
              goods, kvbench::median(first), kvbench::median(first) / 100);
  // The window's own read of the whole subtree, against the shell over the same statement.
  const double ours = kvbench::medianOf(5, [&] {
    list.list()->reload();
    list.list()->readToEnd();
  });
  const int rows = list.list()->rowCount();
  const double shell = kvbench::shellMs(kd.path, kvbench::plainForm(sql, binds));
  if (shell > 0)
    std::printf("the whole subtree read into the list (%d rows): ours %.1f ms, sqlite3 %.1f ms: ratio %.2f against "
                "sqlite3 (target <= 1.5)\n",
                rows, ours, shell, ours / shell);
  else
    std::printf("the whole subtree read into the list (%d rows): ours %.1f ms; the sqlite3 program is missing\n", rows,
                ours);

  // 2. "Рассчитать" over every good.
  QList<qint64> keys;
  for (QSqlQuery q = db.exec(bq("SELECT ID FROM GOODS ORDER BY ID")); q.next();) keys << q.value(0).toLongLong();
  QList<PriceRow> priceRows = readPriceRows(db, keys);
  const double calc = kvbench::medianOf(5, [&] {
    QList<PriceRow> work = priceRows;
    recalcPrices(work, true, Money::fromUnits(105000), Rounding::Nearest);
  });
  std::printf("price change over %lld goods, \"Рассчитать\": %.1f ms (target < 1000 ms): ratio %.2f\n",
              static_cast<long long>(priceRows.size()), calc, calc / 1000);

  // 3. A workbook of 20,000 rows into the catalogue (half the codes known, half new).
  const int sheetRows = 20000;
  const QString book = writeWorkbook(temp.path(), sheetRows);
  const double readAlone = kvbench::medianOf(3, [&] {
    if (!office::readWorkbook(book)) std::abort();
  });
  db.exec(bq("UPDATE GOODS SET CODE = 'Н-' || (ID * 2 + 1) WHERE ID <= ?"), {sheetRows / 2});
  QElapsedTimer e;
  e.start();
  const auto tables = references::readImportWorkbook(book);
  if (!tables) std::abort();
  const GoodsImportResult imported = importGoods(db, tables->first(), ImportMapping{0, 1, 2, -1, 3}, {top, nullptr});
  const double importMs = e.nsecsElapsed() / 1e6;
  std::printf("workbook of %d rows imported (%d added, %d updated): %.1f ms (target < 10000 ms), %.0f rows/s: ratio %.2f\n",
              sheetRows, imported.added, imported.updated, importMs, sheetRows / (importMs / 1000), importMs / 10000);
  std::printf("the import against readWorkbook of the same file alone (%.1f ms): ratio %.2f against readWorkbook "
              "(target <= 3)\n",
              readAlone, importMs / readAlone);

  // 4. An exchange file of 50,000 records naming 10,000 new contracts.
  const int records = 50000, contracts = 10000;
  const QByteArray file = exchangeFile(records, contracts);
  e.restart();
  auto read = readExchangeFile(file);
  if (!read) std::abort();
  sortByContractNumber(*read);
  const ExchangeLoadResult loaded = loadExchangeRecords(session, *read);
  const double loadMs = e.nsecsElapsed() / 1e6;
  std::printf("exchange file of %d records, %d contracts created, %d rows loaded: %.1f ms (target < 10000 ms), "
              "%.0f records/s: ratio %.2f\n",
              records, loaded.contracts, loaded.loaded, loadMs, records / (loadMs / 1000), loadMs / 10000);

  // 5. 100 MB of records.
  QByteArray big;
  const QByteArray block = exchangeFile(1000, 1000);
  while (big.size() < (qint64(100) << 20)) big += block;
  e.restart();
  QString error;
  auto all = readExchangeFile(big, &error);
  if (!all) {
    std::printf("exchange file of %lld MB refused: %s\n", static_cast<long long>(big.size() >> 20), qPrintable(error));
    return 0;
  }
  sortByContractNumber(*all);
  const double bigMs = e.nsecsElapsed() / 1e6;
  std::printf("exchange file of %lld MB (%lld records) read and sorted: %.1f ms, %.0f MB/s\n",
              static_cast<long long>(big.size() >> 20), static_cast<long long>(all->size()), bigMs,
              (big.size() >> 20) / (bigMs / 1000));
  return 0;
}
