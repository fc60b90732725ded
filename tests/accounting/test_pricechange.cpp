#include <QTableView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include "core/ui/shapes/listform.h"
#include "goods/pricechange.h"
#include "goods/ui/goodswindows.h"
#include "goods/ui/pricechangewindow.h"
#include "screenroom.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::goods;

namespace pricetest {

QString pc(const char* s) { return QString::fromUtf8(s); }
Money pm(const char* s) { return *Money::parse(pc(s)); }

}  // namespace pricetest

using namespace pricetest;

class PriceChangeTest : public QObject {
  Q_OBJECT
 private slots:
  void rulesRoundTheExactPrice();
  void windowTicksCalculatesAndApplies();
};

void PriceChangeTest::rulesRoundTheExactPrice() {
  using R = Rounding;
  struct Case {
    const char *price, *rate, *percent;
    bool increase;
    R rule;
    const char *newPrice, *newGross, *newNds;
  };
  const Case cases[] = {
      {"99,99", "0", "10", true, R::Nearest, "109,99", "0", "0"},
      {"99,99", "0", "10", true, R::Up, "109,99", "0", "0"},
      {"99,99", "0", "10", true, R::Down, "109,98", "0", "0"},
      {"99,99", "0", "10", true, R::UpWhole, "110,00", "0", "0"},
      {"99,99", "0", "10", true, R::DownWhole, "109,00", "0", "0"},
      {"100,00", "0", "10", true, R::Down, "110,00", "0", "0"},  // whole kopecks stay
      {"0,07", "0", "0", true, R::Up, "0,07", "0", "0"},
      {"0,25", "0", "50", false, R::Nearest, "0,13", "0", "0"},  // a half goes away from zero
      {"0,01", "0", "150", false, R::Nearest, "-0,01", "0", "0"},
      {"0,01", "0", "150", false, R::Down, "-0,01", "0", "0"},
      {"0,01", "0", "150", false, R::Up, "0,00", "0", "0"},
      {"10,01", "20", "0", true, R::Up, "10,01", "12,02", "2,01"},
      {"10,01", "20", "0", true, R::Down, "10,01", "12,01", "2,00"},
      {"100,00", "20", "10", false, R::DownWhole, "90,00", "108,00", "18,00"},
  };
  for (const Case& c : cases) {
    PriceRow r;
    r.price = pm(c.price);
    r.rate = pm(c.rate);
    r.newPriceNds = r.priceNds = pm("0");
    r.newNds = r.nds = pm("0");
    recalcPriceRow(r, c.increase, pm(c.percent), c.rule);
    const QString at = QStringLiteral("%1 %2%3% rule %4").arg(pc(c.price), c.increase ? pc("+") : pc("-"), pc(c.percent)).arg(int(c.rule));
    QVERIFY2(r.newPrice == pm(c.newPrice), qPrintable(at + pc(": ") + r.newPrice.toText()));
    QVERIFY2(r.newPriceNds == pm(c.newGross), qPrintable(at + pc(": ") + r.newPriceNds.toText()));
    QVERIFY2(r.newNds == pm(c.newNds), qPrintable(at + pc(": ") + r.newNds.toText()));
  }
  // Priced 0 or below, or unticked: the prices stay; rate 0 keeps the gross and the VAT.
  PriceRow zero{1, {}, {}, {}, {}, pm("0"), pm("5"), pm("1"), pm("20"), pm("0"), pm("5"), pm("1"), true};
  recalcPriceRow(zero, true, pm("10"), R::Nearest);
  QCOMPARE(zero.newPrice, pm("0"));
  QCOMPARE(zero.newPriceNds, pm("5"));
  PriceRow noVat{2, {}, {}, {}, {}, pm("10"), pm("11"), pm("1"), pm("0"), pm("10"), pm("11"), pm("1"), true};
  recalcPriceRow(noVat, true, pm("10"), R::Nearest);
  QCOMPARE(noVat.newPrice, pm("11"));
  QCOMPARE(noVat.newPriceNds, pm("11"));
  QCOMPARE(noVat.newNds, pm("1"));
  noVat.checked = false;
  recalcPriceRow(noVat, true, pm("10"), R::Nearest);
  QCOMPARE(noVat.newPrice, pm("11"));
}

void PriceChangeTest::windowTicksCalculatesAndApplies() {
  kvtest::SessionDb f;
  ui::ListForm::setFirstRowsWait(-1);
  const qint64 all = f.value(pc("SELECT ID FROM GOODS_KATEGORY WHERE NAME_KATEGORY = 'Все'")).toLongLong();
  auto good = [&](const char* name, const char* price) {
    return f.db.insert(pc("GOODS"), {{pc("GOOD_NAME"), pc(name)}, {pc("KATEGORY"), all}, {pc("PRICE"), pc(price)},
                                     {pc("PRICE_NDS"), pc("0")}, {pc("NDS"), pc("0")}, {pc("PECENT_NDS"), pc("20")}});
  };
  const qint64 a = good("А", "100,00"), b = good("Б", "200,00"), c = good("В", "300,00");
  TLIST_GOODS list(f.session, false);
  int shown = 0;
  list.showPriceChange = [&](TCHANGE_PRICE& w) {
    ++shown;
    QCOMPARE(w.toggleButton()->text(), pc("Снять все"));
    QCOMPARE(w.rows().size(), shown == 1 ? 3 : 2);  // the deleted good is gone the second time
    if (shown == 1) {
      // Shown, its columns are as wide as their captions.
      w.resize(1200, 600);
      w.show();
      QCoreApplication::processEvents();
      auto* grid = w.findChild<QTableView*>(pc("gridChangePrice"));
      for (int c = 0; c < w.model()->columnCount(); ++c)
        QVERIFY2(grid->columnWidth(c) >= grid->fontMetrics().horizontalAdvance(w.model()->headerData(c, Qt::Horizontal).toString()),
                 qPrintable(w.model()->headerData(c, Qt::Horizontal).toString()));
      QCOMPARE(kvtest::tooLargeFor(&w, QSize(1024, 768)), QStringList());
      w.hide();
      w.toggleAll();
      QCOMPARE(w.toggleButton()->text(), pc("Выбрать все"));
      QVERIFY(std::none_of(w.rows().begin(), w.rows().end(), [](const PriceRow& r) { return r.checked; }));
      w.toggleAll();
      // Untick "Б" through the grid, as a click does.
      for (int r = 0; r < w.model()->rowCount(); ++r)
        if (w.rows()[r].id == b) w.model()->item(r, 0)->setCheckState(Qt::Unchecked);
      w.setPercent(10);
      w.setRule(Rounding::Nearest);
      w.calculate();
      f.db.exec(pc("DELETE FROM GOODS WHERE ID = ?"), {c});  // gone before the write: skipped
      f.dialogs.clear();
      QVERIFY(w.apply());
      QCOMPARE(f.dialogs.calls().last().text, pc("Цены изменены!"));
    }
  };
  list.changePrices();
  auto price = [&](qint64 id, const char* column) {
    return Money::parse(f.value(QStringLiteral("SELECT %1 FROM GOODS WHERE ID = ?").arg(pc(column)), {id}).toString());
  };
  QCOMPARE(price(a, "PRICE"), pm("110"));
  QCOMPARE(price(a, "PRICE_NDS"), pm("132"));
  QCOMPARE(price(a, "NDS"), pm("22"));
  QCOMPARE(price(b, "PRICE"), pm("200"));
  QCOMPARE(f.count(pc("SELECT COUNT(*) FROM GOODS")), 2);
  list.changePrices();  // the caption reads "Снять все" again
  QCOMPARE(shown, 2);
}

KV_TEST(PriceChangeTest)
#include "test_pricechange.moc"
