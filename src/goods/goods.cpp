#include "goods/goods.h"

#include <QSqlQuery>

#include "contract/contractsums.h"
#include "core/db/database.h"
#include "core/records/record.h"

namespace kv::goods {

namespace {

QString gt(const char* s) { return QString::fromUtf8(s); }

using rec::Editor;
using rec::Field;

Field money(const char* column, const char* caption) { return Field(gt(column), gt(caption)).as(Editor::Money); }

}  // namespace

Money storedMoney(const QVariant& v) {
  if (v.isNull()) return {};
  if (const auto m = Money::parse(v.toString())) return *m;
  return Money::fromDouble(v.toDouble());
}

const shapes::FolderTable& goodsCategories() {
  static const shapes::FolderTable t = [] {
    shapes::FolderTable t{gt("GOODS_KATEGORY"), gt("ID"), gt("NAME_KATEGORY"), gt("PARENT")};
    t.members(gt("GOODS"), gt("ID"), gt("KATEGORY"));
    t.memberNameColumn = gt("GOOD_NAME");
    t.newFolderValues = {{gt("IMAGEINDEX"), 0}};
    t.collapseFlag = gt("CLOSE_GOOD_FOLDER");
    t.objectName = gt("treeGoodsKategory");
    auto& x = t.texts;
    x.pathPrefix = gt("Выбрана категория: ");
    x.add = {gt("Задайте название новой категория"), gt("Название новой категория")};
    x.addSub = x.add;
    x.rename = {gt("Задайте название категория"), gt("Название категория")};
    x.systemRenameRefusal = gt("Категория \"Все\" системная и её нельзя изменить!");
    x.systemDeleteRefusal = gt("Категория \"Все\" системная и её нельзя удалить!");
    x.deletionQuestion = gt("Удалить категорию?");
    x.dropOneQuestion = gt("Переместить \"%1\" в категорию \"%2\"?");
    x.dropManyQuestion = gt("Переместить %1 записей в категорию \"%2\"?");
    // A good dragged onto "Все" keeps its category.
    t.rules.dropsOnRoot = false;
    // The goods of a deleted category keep its key: "Все" still lists them, with no category.
    t.rules.deletedMembers = shapes::FolderTable::DeletedMembers::Keep;
    t.rules.countColumn = false;
    t.hooks.missingFolder = shapes::rootForMissingFolder;
    return t;
  }();
  return t;
}

const rec::Record& goodsRecord() {
  static const rec::Record& r = rec::declare({gt("GOODS"), gt("ID"), {
      Field(gt("NUMBER_PP"), gt("Номер п/п")).as(Editor::Integer),
      Field(gt("GOOD_NAME"), gt("Наименование")),
      Field(gt("MEASURE"), gt("Ед. измерения")).picks(gt("directory"), gt("Единица измерения")),
      Field(gt("CODE"), gt("Код (артикул)")),
      Field(gt("NUM"), gt("Номер")),
      money("PRICE", "Цена без НДС"),
      Field(gt("PERCENT_SALE"), gt("Скидка по умолчанию (%)")).as(Editor::Money).listedAs(gt("Скидка (%)")),
      Field(gt("PECENT_NDS"), gt("Ставка НДС по умолчанию (%)")).as(Editor::Money).listedAs(gt("Ставка НДС (%)")),
      Field(gt("KATEGORY"), gt("Категория")).folder(goodsCategories()).notListed(),
      Field(gt("NAME_KATEGORY"), gt("Категория")).fromQuery(),
      money("PRICE_NDS", "Цена с НДС"),
      money("NDS", "Сумма НДС"),
  }, gt("Редактирование номенклатуры"), {}, {}, {}});
  return r;
}

const shapes::ListDeclaration& goodsList() {
  static const shapes::ListDeclaration l = [] {
    shapes::ListDeclaration l;
    l.objectName = gt("cxGrid_GOODS");
    l.title = gt("Номенклатура");
    l.selectSql = gt("SELECT g.*, (SELECT k.NAME_KATEGORY FROM GOODS_KATEGORY k WHERE k.ID = g.KATEGORY) AS NAME_KATEGORY "
                     "FROM GOODS g");
    l.keyColumn = gt("ID");
    l.columns = shapes::listColumns(goodsRecord());
    l.helpTopic = gt("nomenclatura_modul.htm");
    using shapes::ListCommand;
    l.commands = {{ListCommand::Add, {}}, {ListCommand::Open, gt("Редактировать")}, {ListCommand::Delete, {}},
                  {ListCommand::Refresh, {}}, {ListCommand::Excel, {}}, {ListCommand::Help, {}}};
    l.filterHint = shapes::kFilterRowHint;
    l.folders = goodsCategories();
    l.hiddenFields = {gt("GOOD_NAME"), gt("PRICE"), gt("PERCENT_SALE"), gt("PECENT_NDS"), gt("NAME_KATEGORY")};
    return l;
  }();
  return l;
}

std::optional<ItemPrices> recalcItem(LeftField left, const ItemPrices& typed, Money rate) {
  if (rate <= Money()) return std::nullopt;
  // Rates are whole percents in practice; a fractional one is taken to the nearest whole.
  const int v = int((rate.units() + 5000) / 10000);
  if (v <= 0) return std::nullopt;
  auto fromNet = [v](Money net) {
    const contract::GrossFromNet g = contract::grossFromNet(net, v);
    return ItemPrices{net, g.gross, g.gross - net};
  };
  auto fromGross = [v](Money gross) {
    const contract::VatSplit s = contract::splitVat(gross, v);
    return ItemPrices{s.net, gross, gross - s.net};
  };
  switch (left) {
    case LeftField::Price:
      return fromNet(typed.price);
    case LeftField::PriceNds:
      return fromGross(typed.priceNds);
    case LeftField::Rate:
      if (typed.priceNds > Money()) return fromGross(typed.priceNds);
      if (typed.price > Money()) return fromNet(typed.price);
      return std::nullopt;
  }
  return std::nullopt;
}

qint64 nextNumberPp(const db::Database& db, qint64 except) {
  return db.scalar(gt("SELECT COALESCE(MAX(NUMBER_PP), 0) + 1 FROM GOODS WHERE ID <> ?"), {except}).toLongLong();
}

Picked toPicked(const PickedGood& g) {
  return Picked{g.id, g.name,
                {{gt("PRICE"), g.price.toText()},
                 {gt("PERCENT_SALE"), g.discount.toText()},
                 {gt("PECENT_NDS"), g.vat.toText()},
                 {gt("NAME_KATEGORY"), g.categoryName}}};
}

PickedGood fromPicked(const Picked& p) {
  return PickedGood{p.key, p.text, storedMoney(p.extra.value(gt("PRICE"))), storedMoney(p.extra.value(gt("PERCENT_SALE"))),
                    storedMoney(p.extra.value(gt("PECENT_NDS"))), p.extra.value(gt("NAME_KATEGORY")).toString()};
}

std::optional<PickedGood> readGood(const db::Database& db, qint64 id) {
  QSqlQuery q = db.exec(gt("SELECT g.ID, g.GOOD_NAME, g.PRICE, g.PERCENT_SALE, g.PECENT_NDS, "
                           "(SELECT k.NAME_KATEGORY FROM GOODS_KATEGORY k WHERE k.ID = g.KATEGORY) "
                           "FROM GOODS g WHERE g.ID = ?"),
                        {id});
  if (!q.next()) return std::nullopt;
  return PickedGood{q.value(0).toLongLong(), q.value(1).toString(), storedMoney(q.value(2)), storedMoney(q.value(3)),
                    storedMoney(q.value(4)), q.value(5).toString()};
}

}  // namespace kv::goods
