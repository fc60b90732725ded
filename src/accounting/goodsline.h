#pragma once
// The arithmetic of a goods line and of a document's totals, exact in kv::Money: each price and
// sum is rounded once (half away from zero) to kopecks from the exact value, and each VAT amount
// is the rounded gross minus the rounded net, so net + VAT = gross on every line and, the totals
// being sums of the stored line amounts, on every document. Widget-free; the user goods-list card
// (SPECIF_USER) reuses it.
#include <QList>

#include "core/util/money.h"

namespace kv::accounting {

struct GoodsInput {
  Money price;     // without discount and VAT
  Money discount;  // percent; <= 0: none
  int vat = 0;     // percent, whole; <= 0: none
  Money quantity;  // kept to three decimals (thousandths)
};

struct GoodsAmounts {
  Money quantity;  // rounded to thousandths
  Money priceDef, priceSaleNoNds, priceNoSaleNds, priceSaleNds;
  Money summDef, summSaleNoNds, summNoSaleNds, summSaleNds;
  Money ndsNoSale, ndsSale;
  bool ndsCheck = false;
};

GoodsAmounts computeGoodsLine(const GoodsInput& in);

// The six totals of a document: the sums of its lines' stored amounts.
struct DocumentTotals {
  Money summDef, summSaleNoNds, summNoSaleNds, summSaleNds, ndsNoSale, ndsSale;
  DocumentTotals& operator+=(const DocumentTotals& o);
};

// Quantity times price, rounded once to kopecks (half away from zero).
Money lineCost(Money quantity, Money price);

// A quantity as typed ("1,5", "2.125"): to thousandths, half away from zero; nullopt when it is
// no number.
std::optional<Money> parseQuantity(const QString& text);

}  // namespace kv::accounting
