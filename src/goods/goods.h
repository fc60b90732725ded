#pragma once
// The goods catalogue: its record, its category tree over GOODS_KATEGORY, its list, the item
// card's VAT arithmetic (exact, in kv::Money) and the running number of a new item. Widget-free.
// No user right restricts the catalogue or its card.
#include <QString>
#include <QVariant>
#include <optional>

#include "core/pickers.h"
#include "core/shapes/listdeclaration.h"
#include "core/util/money.h"

namespace kv::rec {
struct Record;
}
namespace kv::db {
class Database;
}

namespace kv::goods {

const rec::Record& goodsRecord();
const shapes::FolderTable& goodsCategories();
const shapes::ListDeclaration& goodsList();

// The item card's three amounts of one unit.
struct ItemPrices {
  Money price;     // "Цена без НДС"
  Money priceNds;  // "Цена с НДС"
  Money nds;       // "Сумма НДС"
  bool operator==(const ItemPrices&) const = default;
};
// Which editor the user left.
enum class LeftField { Price, PriceNds, Rate };
// The amounts after leaving `left` with the rate `rate` (percent): from the net price the VAT is
// rounded on top, from the gross the net is rounded and the VAT is the rest; leaving the rate
// derives from the gross when it is above 0, else from the net when it is. A rate of 0 or below
// recomputes nothing (nullopt), as does leaving the rate with neither price above 0.
std::optional<ItemPrices> recalcItem(LeftField left, const ItemPrices& typed, Money rate);

// The next "Номер п/п": one above the largest in the catalogue, 1 when it is empty; rows of
// `except` left out (the new row itself). Run inside the write transaction.
qint64 nextNumberPp(const db::Database& db, qint64 except = 0);

// A stored currency column (text "1234,56", a number or NULL) as money.
Money storedMoney(const QVariant& v);

// The picker's choice as the catalogue gives it.
struct PickedGood {
  qint64 id = 0;
  QString name;
  Money price, discount, vat;
  QString categoryName;
};
// The catalogue picker "goods" hands back a kv::Picked; these convert both ways.
Picked toPicked(const PickedGood& g);
PickedGood fromPicked(const Picked& p);
// The good of that key as the picker reads it; nullopt when it is gone.
std::optional<PickedGood> readGood(const db::Database& db, qint64 id);

}  // namespace kv::goods
