#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "accounting/documents.h"
#include "accounting/ui/documentcard.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/shapes/foldertree.h"
#include "core/ui/shapes/childrowstab.h"
#include "core/ui/shapes/listform.h"
#include "core/db/upgrade.h"
#include "goods/goods.h"
#include "goods/goodsimport.h"
#include "goods/pricechange.h"
#include "goods/ui/goodswindows.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::goods;

namespace goodstest {

QString g(const char* s) { return QString::fromUtf8(s); }
Money gm(const char* s) { return *Money::parse(g(s)); }

// "Все" (seeded), Стройматериалы > Кирпич > Красный, a lone Инструмент, and goods in each.
struct CatalogueFixture : kvtest::SessionDb {
  qint64 all = 0, build = 0, brick = 0, red = 0, tools = 0;
  CatalogueFixture() {
    ui::ListForm::setFirstRowsWait(-1);
    all = value(g("SELECT ID FROM GOODS_KATEGORY WHERE NAME_KATEGORY = 'Все'")).toLongLong();
    build = category("Стройматериалы", 0);
    brick = category("Кирпич", build);
    red = category("Красный", brick);
    tools = category("Инструмент", 0);
    good("Цемент", build, 1);
    good("Кирпич М150", brick, 2);
    good("Кирпич красный", red, 3);
    good("Молоток", tools, 4);
  }
  qint64 category(const char* name, qint64 parent) {
    return db.insert(g("GOODS_KATEGORY"), {{g("NAME_KATEGORY"), g(name)}, {g("PARENT"), parent}, {g("IMAGEINDEX"), 0}});
  }
  qint64 good(const char* name, qint64 category, int number) {
    return db.insert(g("GOODS"), {{g("GOOD_NAME"), g(name)}, {g("KATEGORY"), category}, {g("NUMBER_PP"), number},
                                  {g("PRICE"), g("100,00")}, {g("PECENT_NDS"), g("20,00")}, {g("PERCENT_SALE"), g("5,00")}});
  }
  static QStringList names(const ui::ListForm& l) {
    QStringList out;
    for (int r = 0; r < l.rowCount(); ++r) out << l.value(r, g("GOOD_NAME")).toString();
    out.sort();
    return out;
  }
};

}  // namespace goodstest

using namespace goodstest;

class GoodsTest : public QObject {
  Q_OBJECT
 private slots:
  void itemVatIsExact();
  void categoryTreeListsSubtreesAndSurvivesACycle();
  void itemCardNumbersAndFilesTheNewGood();
  void pickerHandsBackTheGoodAndTheDocumentCardTakesIt();
  void pricesAreStoredAsNumbers();
};

void GoodsTest::itemVatIsExact() {
  struct Case {
    LeftField left;
    const char *price, *gross, *rate;
    std::optional<ItemPrices> expected;
  };
  auto p = [](const char* a, const char* b, const char* c) { return ItemPrices{gm(a), gm(b), gm(c)}; };
  const Case cases[] = {
      {LeftField::PriceNds, "0", "120,00", "20", p("100,00", "120,00", "20,00")},
      {LeftField::Price, "100,00", "0", "20", p("100,00", "120,00", "20,00")},
      {LeftField::PriceNds, "0", "100,00", "18", p("84,75", "100,00", "15,25")},
      {LeftField::Price, "0,05", "0", "20", p("0,05", "0,06", "0,01")},
      {LeftField::Rate, "1,00", "118,00", "18", p("100,00", "118,00", "18,00")},  // the gross wins
      {LeftField::Rate, "50,00", "0", "10", p("50,00", "55,00", "5,00")},
      {LeftField::Rate, "0", "0", "20", std::nullopt},
      {LeftField::PriceNds, "7,00", "120,00", "0", std::nullopt},  // rate 0 recomputes nothing
      {LeftField::Price, "7,00", "120,00", "-5", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto r = recalcItem(c.left, {gm(c.price), gm(c.gross), Money()}, gm(c.rate));
    QCOMPARE(r.has_value(), c.expected.has_value());
    if (r) {
      QCOMPARE(r->price.toText(), c.expected->price.toText());
      QCOMPARE(r->priceNds.toText(), c.expected->priceNds.toText());
      QCOMPARE(r->nds.toText(), c.expected->nds.toText());
      QCOMPARE((r->price + r->nds).toText(), r->priceNds.toText());
    }
  }
}

void GoodsTest::categoryTreeListsSubtreesAndSurvivesACycle() {
  CatalogueFixture f;
  registerPicker(g("directory"), [](Session&, const PickContext&, QWidget*) -> std::optional<Picked> { return std::nullopt; });
  QCOMPARE(rec::checkRecord(goodsRecord()).join(g("\n")), QString());
  registerPicker(g("directory"), {});
  TLIST_GOODS w(f.session, false);
  ui::ListForm& l = *w.list();
  QCOMPARE(l.rowCount(), 4);
  const struct {
    qint64 folder;
    QStringList goods;
    QString label;
  } cases[] = {
      {f.all, {g("Кирпич М150"), g("Кирпич красный"), g("Молоток"), g("Цемент")}, g("Выбрана категория: Все")},
      {f.build, {g("Кирпич М150"), g("Кирпич красный"), g("Цемент")}, g("Выбрана категория: Стройматериалы")},
      {f.red, {g("Кирпич красный")}, g("Выбрана категория: Стройматериалы\\Кирпич\\Красный")},
      {f.tools, {g("Молоток")}, g("Выбрана категория: Инструмент")},
  };
  for (const auto& c : cases) {
    l.setFolder(c.folder);
    QCOMPARE(CatalogueFixture::names(l), c.goods);
    QVERIFY(l.folderLabel());
    QCOMPARE(l.folderLabel()->text(), c.label);
  }
  // The category column shows the good's category; a deleted category's goods stay under "Все".
  f.db.exec(g("DELETE FROM GOODS_KATEGORY WHERE ID = ?"), {f.tools});
  l.reloadFolders();
  l.setFolder(f.all);
  QCOMPARE(l.rowCount(), 4);
  for (int r = 0; r < l.rowCount(); ++r)
    if (l.value(r, g("GOOD_NAME")).toString() == g("Молоток")) QVERIFY(l.value(r, g("NAME_KATEGORY")).toString().isEmpty());
  // A stored loop of parents: the walks visit each category once and end.
  f.db.exec(g("UPDATE GOODS_KATEGORY SET PARENT = ? WHERE ID = ?"), {f.red, f.build});
  const shapes::FolderTree tree = shapes::readFolderTree(f.session, goodsCategories(), false);
  QList<qint64> sub = tree.subtreeIds(f.build);
  std::sort(sub.begin(), sub.end());
  QCOMPARE(sub, (QList<qint64>{f.build, f.brick, f.red}));
  QVERIFY(!tree.path(f.red).isEmpty());
  l.reloadFolders();
  l.setFolder(f.brick);
  QCOMPARE(CatalogueFixture::names(l), (QStringList{g("Кирпич М150"), g("Кирпич красный"), g("Цемент")}));
}

void GoodsTest::itemCardNumbersAndFilesTheNewGood() {
  CatalogueFixture f;
  f.db.exec(g("UPDATE GOODS SET NUMBER_PP = 41 WHERE GOOD_NAME = 'Молоток'"));
  const int journalBefore = f.journal().size();
  TLIST_GOODS w(f.session, false);
  w.list()->setFolder(f.brick);
  w.showCard = [&](TEDIT_GOODS& card) {
    card.lineEditor(g("GOOD_NAME"))->setText(g("Кирпич белый"));
    qobject_cast<QSpinBox*>(card.editor(g("NUMBER_PP")))->setValue(7);
    qobject_cast<QDoubleSpinBox*>(card.editor(g("PECENT_NDS")))->setValue(20);
    qobject_cast<QDoubleSpinBox*>(card.editor(g("PRICE_NDS")))->setValue(120);
    card.leave(LeftField::PriceNds);
    QCOMPARE(qobject_cast<QDoubleSpinBox*>(card.editor(g("PRICE")))->value(), 100.0);
    QCOMPARE(qobject_cast<QDoubleSpinBox*>(card.editor(g("NDS")))->value(), 20.0);
    QTest::mouseClick(card.saveButton(), Qt::LeftButton);
    QVERIFY(card.saved());
  };
  w.addGood();
  const qint64 id = f.value(g("SELECT ID FROM GOODS WHERE GOOD_NAME = 'Кирпич белый'")).toLongLong();
  QVERIFY(id > 0);
  QCOMPARE(w.list()->currentKey(), id);
  QCOMPARE(f.value(g("SELECT NUMBER_PP FROM GOODS WHERE ID = ?"), {id}).toInt(), 42);
  QCOMPARE(f.value(g("SELECT KATEGORY FROM GOODS WHERE ID = ?"), {id}).toLongLong(), f.brick);
  QCOMPARE(Money::parse(f.value(g("SELECT PRICE FROM GOODS WHERE ID = ?"), {id}).toString())->toText(), g("100,00"));
  QCOMPARE(f.journal().size(), journalBefore);
  // Cancelled: nothing is left behind.
  w.showCard = [](TEDIT_GOODS& card) { card.reject(); };
  w.addGood();
  QCOMPARE(f.count(g("SELECT COUNT(*) FROM GOODS")), 5);
}

void GoodsTest::pickerHandsBackTheGoodAndTheDocumentCardTakesIt() {
  CatalogueFixture f;
  {
    TLIST_GOODS picker(f.session, true);
    picker.list()->setFolder(f.red);
    QVERIFY(picker.pick());
    QVERIFY(picker.picked());
    QCOMPARE(picker.picked()->name, g("Кирпич красный"));
    QCOMPARE(picker.picked()->price.toText(), g("100,00"));
    QCOMPARE(picker.picked()->vat.toText(), g("20,00"));
    QCOMPARE(picker.picked()->categoryName, g("Красный"));
    const qint64 empty = f.category("Пусто", 0);
    picker.list()->reloadFolders();
    picker.list()->setFolder(empty);
    QVERIFY(!picker.pick());
  }
  // The document card's "Выбрать" fills the goods panel; nothing chosen changes nothing.
  const auto good = readGood(f.db, f.value(g("SELECT ID FROM GOODS WHERE GOOD_NAME = 'Цемент'")).toLongLong());
  QVERIFY(good);
  std::optional<Picked> answer = toPicked(*good);
  registerPicker(g("goods"), [&](Session&, const PickContext&, QWidget*) { return answer; });
  f.db.insert(g("Dogovor"), {{g("Код"), 1}, {g("Noner_doc"), g("Д-1")}, {g("Papka"), g("Все")}});
  const auto& k = accounting::documentKind(accounting::DocKind::Act);
  const qint64 id = accounting::addDocument(f.session, k, g("N-1"), 1);
  accounting::DocumentCard card(f.session, accounting::DocKind::Act);
  QVERIFY(card.open(id));
  auto* button = card.goodsTab()->findChild<QPushButton*>(g("btnPickGood"));
  QVERIFY(button && button->isEnabled());
  card.goodsTab()->editorAs<QLineEdit>(g("AMOUNT"))->setText(g("5"));
  button->click();
  QCOMPARE(card.goodsTab()->editorAs<QLineEdit>(g("GOOD_NAME"))->text(), g("Цемент"));
  QCOMPARE(card.goodsTab()->editorAs<QLineEdit>(g("PRICE_DEF"))->text(), g("100,00"));
  QCOMPARE(card.goodsTab()->editorAs<QLineEdit>(g("PERCENT_SALE"))->text(), g("5,00"));
  QCOMPARE(card.goodsTab()->editorAs<QLineEdit>(g("AMOUNT"))->text(), g("0"));
  QCOMPARE(card.goodsTab()->editorAs<QSpinBox>(g("PECENT_NDS"))->value(), 20);
  // Each document kind's line keeps the picked item's key through the save, a reopening of the
  // card and a replace; a line typed by hand after it keeps 0.
  for (accounting::DocKind kind : {accounting::DocKind::Act, accounting::DocKind::InvoiceFacture, accounting::DocKind::Upd}) {
    const auto& dk = accounting::documentKind(kind);
    const qint64 doc = accounting::addDocument(f.session, dk, g("G-1"), 1);
    auto goodOf = [&](const char* name) {
      return f.value(g("SELECT GOOD_ID FROM %1 WHERE DOC_ID = ? AND GOOD_NAME = ?").arg(dk.goodsTable), {doc, g(name)})
          .toLongLong();
    };
    {
      accounting::DocumentCard c(f.session, kind);
      QVERIFY(c.open(doc));
      c.goodsTab()->findChild<QPushButton*>(g("btnPickGood"))->click();
      c.goodsTab()->editorAs<QLineEdit>(g("AMOUNT"))->setText(g("2"));
      c.goodsTab()->runAdd();
      c.goodsTab()->editorAs<QLineEdit>(g("GOOD_NAME"))->setText(g("Своё"));
      c.goodsTab()->editorAs<QLineEdit>(g("AMOUNT"))->setText(g("1"));
      c.goodsTab()->runAdd();
    }
    QCOMPARE(goodOf("Цемент"), good->id);
    QCOMPARE(goodOf("Своё"), qint64(0));
    accounting::DocumentCard c(f.session, kind);
    QVERIFY(c.open(doc));
    QVERIFY(c.goodsTab()->selectKey(c.goodsTab()->keyAt(0)));
    QCOMPARE(c.goodsTab()->carried(g("GOOD_ID")).toLongLong(), good->id);
    c.goodsTab()->editorAs<QLineEdit>(g("AMOUNT"))->setText(g("3"));
    c.goodsTab()->runReplace();
    QCOMPARE(goodOf("Цемент"), good->id);
  }
  answer.reset();
  card.goodsTab()->editorAs<QLineEdit>(g("GOOD_NAME"))->setText(g("Своё"));
  button->click();
  QCOMPARE(card.goodsTab()->editorAs<QLineEdit>(g("GOOD_NAME"))->text(), g("Своё"));
  registerPicker(g("goods"), {});
}

void GoodsTest::pricesAreStoredAsNumbers() {
  CatalogueFixture f;
  const auto kinds = [&](qint64 id) {
    return f.value(g("SELECT typeof(PRICE) || ' ' || typeof(PRICE_NDS) || ' ' || typeof(NDS) FROM GOODS WHERE ID = ?"), {id})
        .toString();
  };
  // The workbook import and the price change write the numbers the columns declare, so SQL over
  // the catalogue sums them right.
  ImportTable t;
  t.headers = {g("Код"), g("Наименование"), g("Цена")};
  t.rows = {{g("P1"), g("Шпатель"), g("7,05")}, {g("P2"), g("Кисть"), g("1 234,50")}};
  importGoods(f.db, t, ImportMapping{0, 1, 2}, {f.tools, nullptr});
  const qint64 p1 = f.value(g("SELECT ID FROM GOODS WHERE CODE = 'P1'")).toLongLong();
  const qint64 p2 = f.value(g("SELECT ID FROM GOODS WHERE CODE = 'P2'")).toLongLong();
  QCOMPARE(f.value(g("SELECT typeof(PRICE) FROM GOODS WHERE ID = ?"), {p1}).toString(), g("real"));
  QCOMPARE(f.value(g("SELECT round(SUM(PRICE), 2) FROM GOODS WHERE ID IN (?, ?)"), {p1, p2}).toDouble(), 1241.55);
  QList<PriceRow> rows = readPriceRows(f.db, {p1});
  rows[0].rate = gm("20");
  recalcPrices(rows, true, gm("10"), Rounding::Nearest);
  QCOMPARE(applyPrices(f.db, rows), 1);
  QCOMPARE(kinds(p1), g("real real real"));
  QCOMPARE(readGood(f.db, p1)->price.toText(), g("7,76"));

  // The upgrade turns the texts written before into numbers; a text that is no number stays as
  // it was, an empty one becomes empty.
  const QString nbsp = QString(QChar(0xA0));
  f.db.exec(g("UPDATE GOODS SET PRICE = ?, PRICE_NDS = ?, NDS = ? WHERE ID = ?"), {g("7,05"), g("1") + nbsp + g("234,56"), g(""), p1});
  f.db.exec(g("UPDATE GOODS SET PRICE = ?, PRICE_NDS = ?, NDS = ? WHERE ID = ?"), {g("-0,50"), g("дорого"), g("12.5"), p2});
  db::upgradeSchema(f.db);
  QCOMPARE(kinds(p1), g("real real null"));
  QCOMPARE(kinds(p2), g("real text real"));
  QCOMPARE(f.value(g("SELECT PRICE_NDS FROM GOODS WHERE ID = ?"), {p1}).toDouble(), 1234.56);
  QCOMPARE(f.value(g("SELECT PRICE_NDS FROM GOODS WHERE ID = ?"), {p2}).toString(), g("дорого"));
  // The fixture's own goods were texts too; the catalogue, the picker and the price change read
  // every one as before.
  QCOMPARE(f.count(g("SELECT COUNT(*) FROM GOODS WHERE typeof(PRICE) <> 'real'")), 0);
  QCOMPARE(readGood(f.db, p1)->price.toText(), g("7,05"));
  QCOMPARE(readGood(f.db, p2)->price.toText(), g("-0,50"));
  QCOMPARE(readPriceRows(f.db, {p1})[0].priceNds.toText(), g("1234,56"));
  QCOMPARE(readPriceRows(f.db, {p2})[0].nds.toText(), g("12,50"));
  const auto cement = readGood(f.db, f.value(g("SELECT ID FROM GOODS WHERE GOOD_NAME = 'Цемент'")).toLongLong());
  QCOMPARE(cement->price.toText(), g("100,00"));
  QCOMPARE(cement->vat.toText(), g("20,00"));
}

KV_TEST(GoodsTest)
#include "test_goods.moc"
