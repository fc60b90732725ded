#include <QComboBox>
#include <QLocale>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "../files/badfiles.h"
#include "../files/officefixtures.h"
#include "core/refusal.h"
#include "core/ui/shapes/listform.h"
#include "goods/goods.h"
#include "goods/goodsimport.h"
#include "goods/ui/goodsimportwindow.h"
#include "goods/ui/goodswindows.h"
#include "screenroom.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::goods;

namespace goodsimporttest {

QString q(const char* s) { return QString::fromUtf8(s); }

// The sheet: a header row, then the rows as given (code | name | price | quantity | measure).
const QList<QStringList> kRows = {
    {"Код", "Наименование", "Цена", "Кол-во", "Ед."},
    {"A1", "Новое имя", "7,50", "2", "кг"},    // 2: an existing good
    {"B2", "Болт", "", "1,5", "шт"},           // 3: new, no price
    {"B2", "Болт оцинк.", "3", "", ""},        // 4: the same new code again
    {"C3", "Гайка", "дорого", "1", "шт"},      // 5: a price that is no number
    {"", "", "", "", ""},                      // 6: blank
    {"", "Без кода", "1", "1", "шт"},          // 7: no code
    {"A1", "", "", "много", ""},               // 8: empty cells; a quantity that is no number
};

ImportTable table() {
  ImportTable t;
  t.sheetName = q("Лист1");
  t.headers = kRows.first();
  for (const QStringList& r : kRows.mid(1)) t.rows << ImportRow(r);
  return t;
}

const ImportMapping kAll{0, 1, 2, 3, 4};

struct GoodsImportFixture : kvtest::SessionDb {
  qint64 all = 0, tools = 0, a1 = 0;
  GoodsImportFixture() {
    ui::ListForm::setFirstRowsWait(-1);
    all = value(q("SELECT ID FROM GOODS_KATEGORY WHERE NAME_KATEGORY = 'Все'")).toLongLong();
    tools = db.insert(q("GOODS_KATEGORY"), {{q("NAME_KATEGORY"), q("Инструмент")}, {q("PARENT"), 0}});
    a1 = db.insert(q("GOODS"), {{q("CODE"), q("A1")}, {q("GOOD_NAME"), q("Старое имя")}, {q("MEASURE"), q("шт")},
                               {q("PRICE"), q("5,00")}, {q("KATEGORY"), tools}, {q("NUMBER_PP"), 1}});
  }
  // "CODE|GOOD_NAME|MEASURE|PRICE|KATEGORY" of every good, by key.
  QStringList goods() const {
    QSqlQuery r = db.exec(q("SELECT CODE, GOOD_NAME, MEASURE, PRICE, KATEGORY FROM GOODS ORDER BY ID"));
    QStringList out;
    while (r.next()) {
      QStringList f;
      for (int i = 0; i < 5; ++i)
        f << (i == 3 && !r.value(i).isNull() ? storedMoney(r.value(i)).toText() : r.value(i).toString());
      out << f.join(QLatin1Char('|'));
    }
    return out;
  }
};

// The lines the goods schedule mode hands over, as "good id|name|quantity|price".
struct Lines {
  QStringList added;
  int finished = 0;
  SpecificationLines sink;
  Lines() {
    sink.add = [this](const db::Database&, const ImportedLine& l) {
      added << QStringLiteral("%1|%2|%3|%4")
                   .arg(l.goodId)
                   .arg(l.goodName, l.quantity ? l.quantity->toText() : q("-"), l.price.toText());
    };
    sink.finish = [this](const db::Database&) { ++finished; };
  }
};

QString writeBook(const QTemporaryDir& dir, const QList<QStringList>& rows) {
  const QString path = dir.filePath(q("товары.xlsx"));
  return kvtest::writeTextXlsx(path, q("Товары"), rows) ? path : QString();
}

// An .xls of one sheet: text cells as LABEL records.
QString writeXls(const QTemporaryDir& dir, const QList<QStringList>& rows) {
  QByteArray records = kvtest::biffDimensions(0, quint32(rows.size()), 0, 5);
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c) {
      if (rows[r][c].isEmpty()) continue;
      QByteArray b;
      kvtest::putLe(b, quint64(r), 2);
      kvtest::putLe(b, quint64(c), 2);
      kvtest::putLe(b, 0x0F, 2);
      kvtest::putLe(b, quint64(rows[r][c].size()), 2);
      b.append('\1').append(reinterpret_cast<const char*>(rows[r][c].utf16()), rows[r][c].size() * 2);
      records += kvtest::biffRecord(0x0204, b);
    }
  const QString path = dir.filePath(q("товары.xls"));
  return kvtest::writeBytes(path, kvtest::compoundFile(kvtest::biffWorkbook({{q("Товары"), records}}))) ? path
                                                                                                       : QString();
}

}  // namespace goodsimporttest

using namespace goodsimporttest;

class GoodsImportTest : public QObject {
  Q_OBJECT
 private slots:
  void catalogueMergesByCode();
  void specificationAddsLinesAndLeavesGoods();
  void refusalsAndFailuresWriteNothing();
  void windowImportsAWorkbook_data();
  void windowImportsAWorkbook();
  void workbookReadWithinBounds();
};

void GoodsImportTest::catalogueMergesByCode() {
  GoodsImportFixture f;
  const GoodsImportResult r = importGoods(f.db, table(), kAll, {f.tools, nullptr});
  // A1 takes the row's name, measure and price, and keeps them against row 8's empty cells;
  // B2 is one good, the second row overwriting the first where it has values; C3 and the row
  // without a code are reported by their sheet row.
  const QString tools = QString::number(f.tools);
  QCOMPARE(f.goods(), (QStringList{q("A1|Новое имя|кг|7,50|") + QString::number(f.tools),
                                   q("B2|Болт оцинк.|шт|3,00|") + tools}));
  QCOMPARE(r.added, 1);
  QCOMPARE(r.updated, 2);  // row 8 has nothing to write
  QCOMPARE(r.skipped.size(), 2);
  QVERIFY(r.skipped[0].startsWith(q("Строка 5:")) && r.skipped[0].contains(q("\"Цена\"")));
  QVERIFY(r.skipped[1].startsWith(q("Строка 7:")));
  // Without a category the new goods go under "Все"; with only the code mapped a new code is
  // added bare and a known one is left alone.
  ImportTable t = table();
  t.rows = {{"Z9", "Шуруп", "1", "1", "шт"}, {"A1", "Другое", "9", "1", "м"}};
  importGoods(f.db, t, ImportMapping{0}, {});
  QCOMPARE(f.goods().last(), q("Z9||||") + QString::number(f.all));
  QCOMPARE(f.goods().first(), q("A1|Новое имя|кг|7,50|") + tools);
}

void GoodsImportTest::specificationAddsLinesAndLeavesGoods() {
  struct Case {
    const char* name;
    ImportMapping mapping;
    QStringList lines;  // "code|name|quantity|price"
    int skipped;
  };
  const Case cases[] = {
      // Every column: the row's price (an empty cell is 0) and quantity; a bad quantity skips.
      {"all columns", kAll, {"A1|Старое имя|2,00|7,50", "B2|Болт|1,50|0,00", "B2|Болт|0,00|3,00"}, 3},
      // No quantity column: the card's quantity stays; no price column: the catalogue's price.
      {"code and name",
       {0, 1},
       {"A1|Старое имя|-|5,00", "B2|Болт|-|0,00", "B2|Болт|-|0,00", "C3|Гайка|-|0,00", "A1|Старое имя|-|5,00"},
       1},
  };
  for (const Case& c : cases) {
    GoodsImportFixture f;
    Lines lines;
    const QStringList before = f.goods();
    const GoodsImportResult r = importGoods(f.db, table(), c.mapping, {0, &lines.sink});
    // The lines by the code of their good.
    QStringList got;
    for (const QString& l : lines.added) {
      const qint64 id = l.section(QLatin1Char('|'), 0, 0).toLongLong();
      got << f.value(q("SELECT CODE FROM GOODS WHERE ID = ?"), {id}).toString() + q("|") +
                 l.section(QLatin1Char('|'), 1);
    }
    QVERIFY2(got == c.lines, qPrintable(q(c.name) + q(": ") + got.join(q("; "))));
    QCOMPARE(lines.finished, 1);
    QCOMPARE(r.skipped.size(), c.skipped);
    // A found good stays as it was.
    QCOMPARE(f.goods().first(), before.first());
  }
}

void GoodsImportTest::refusalsAndFailuresWriteNothing() {
  GoodsImportFixture f;
  const QStringList before = f.goods();
  // No rows, or no code column: the messages, nothing written.
  ImportTable blank = table();
  blank.rows = {{"", ""}};
  QCOMPARE(importRefusal(blank, kAll), std::optional<QString>(kGoodsImportNoFile));
  QCOMPARE(importRefusal(table(), ImportMapping{-1, 1}), std::optional<QString>(kGoodsImportNoCode));
  QVERIFY_THROWS_EXCEPTION(Refusal, importGoods(f.db, table(), ImportMapping{-1, 1}, {}));
  // Cancelled half-way, or the goods schedule's line logic failing at its end: all rolls back.
  const GoodsImportResult cancelled = importGoods(f.db, table(), kAll, {}, [](int done) { return done < 4; });
  QVERIFY(cancelled.cancelled);
  QCOMPARE(f.goods(), before);
  Lines lines;
  lines.sink.finish = [](const db::Database&) { throw db::DbError(q("Не удалось сохранить спецификацию.")); };
  QVERIFY_THROWS_EXCEPTION(db::DbError, importGoods(f.db, table(), kAll, {0, &lines.sink}));
  QCOMPARE(f.goods(), before);
}

void GoodsImportTest::windowImportsAWorkbook_data() {
  QTest::addColumn<bool>("xls");
  QTest::newRow("xlsx") << false;
  QTest::newRow("xls") << true;
}

void GoodsImportTest::windowImportsAWorkbook() {
  QFETCH(bool, xls);
  GoodsImportFixture f;
  QTemporaryDir dir;
  const QString path = xls ? writeXls(dir, kRows) : writeBook(dir, kRows);
  QVERIFY(!path.isEmpty());
  TLIST_GOODS list(f.session, false);
  list.list()->setFolder(f.tools);
  bool shown = false;
  list.showImport = [&](TSPECIF_IMPORT& w) {
    shown = true;
    QVERIFY2(kvtest::tooLargeFor(&w, {1024, 768}).isEmpty(), qPrintable(kvtest::tooLargeFor(&w, {1024, 768}).join(' ')));
    // Nothing read yet, then no code chosen: the messages, and the window stays.
    QVERIFY(!w.runImport());
    QCOMPARE(f.dialogs.calls().last().text, kGoodsImportNoFile);
    QVERIFY(w.openWorkbook(path));
    QCOMPARE(w.sheetBox()->currentText(), q("Товары"));
    QCOMPARE(w.grid()->model()->rowCount(), kRows.size() - 1);
    QCOMPARE(w.grid()->model()->headerData(1, Qt::Horizontal).toString(), q("Наименование"));
    QVERIFY(!w.runImport());
    QCOMPARE(f.dialogs.calls().last().text, kGoodsImportNoCode);
    const char* names[] = {"CODE", "PRODUCT", "PRICE", "AMOUNT", "AMOUNTNAME"};
    for (int i = 0; i < 5; ++i) w.mappingBox(q(names[i]))->setCurrentIndex(i + 1);
    QVERIFY(w.runImport());
    QVERIFY(f.dialogs.calls().last().text.startsWith(kGoodsImportDone));
    QVERIFY(f.dialogs.calls().last().detail.contains(q("Строка 5:")));
  };
  list.importGoods();
  QVERIFY(shown);
  QCOMPARE(f.count(q("SELECT COUNT(*) FROM GOODS")), 2);
  // The list is read again: the new good shows under the category it went to.
  QCOMPARE(list.list()->rowCount(), 2);
}

void GoodsImportTest::workbookReadWithinBounds() {
  QTemporaryDir dir;
  // One cell at the last column of each row: the table has the one column that holds values.
  const QString last = dir.filePath(q("последний столбец.xlsx"));
  QVERIFY(kvtest::writeLastColumnXlsx(last, 8000));
  QString error;
  const auto book = references::readImportWorkbook(last, &error);
  QVERIFY2(book, qPrintable(error));
  QCOMPARE(book->first().headers, QStringList{q("1")});
  QCOMPARE(book->first().rows.size(), 7999);
  QCOMPARE(book->first().rows.last().value(0), q("8000"));
  // More filled cells than the reader takes: refused whole, nothing imported, the window says so.
  // Numbers of their own in each cell: a package of repeated ones unpacks too far to be opened.
  QString rows;
  rows.reserve(100001 * 280);
  for (int r = 0; r < 100001; ++r) {
    rows += q("<row>");
    for (int c = 0; c < 20; ++c) rows += q("<c><v>%1</v></c>").arg(r * 20 + c);
    rows += q("</row>");
  }
  const QString big = dir.filePath(q("большая.xlsx"));
  QVERIFY(kvtest::writeXlsx(big, {{q("Товары"), rows}}));
  rows.clear();
  GoodsImportFixture f;
  TSPECIF_IMPORT w(f.session, {});
  QVERIFY(!w.openWorkbook(big));
  error = f.dialogs.calls().last().text;
  QVERIFY2(error.contains(q("не загружена")) && error.contains(QLocale(QLocale::Russian).toString(2000000)),
           qPrintable(error));
  QCOMPARE(w.grid()->model()->rowCount(), 0);
  QVERIFY(!w.runImport());
  QCOMPARE(f.count(q("SELECT COUNT(*) FROM GOODS")), 1);
}

KV_TEST(GoodsImportTest)
#include "test_goodsimport.moc"
