#include "accounting/goodsline.h"

namespace kv::accounting {

namespace {

using Wide = __int128;

// num / den ten-thousandths rounded half away from zero to a multiple of `step` units.
Money roundTo(Wide num, Wide den, Wide step) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const bool negative = num < 0;
  const Wide a = negative ? -num : num;
  const Wide d = den * step;
  Wide q = a / d;
  if ((a % d) * 2 >= d) ++q;
  const Wide units = q * step;
  return Money::fromUnits(static_cast<int64_t>(negative ? -units : units));
}

constexpr Wide kKopeck = 100;  // units of a kopeck
constexpr Wide kThousandth = 10;

}  // namespace

GoodsAmounts computeGoodsLine(const GoodsInput& in) {
  GoodsAmounts out;
  out.quantity = roundTo(in.quantity.units(), 1, kThousandth);
  const Wide p = in.price.units();
  const Wide q = out.quantity.units();  // Q in ten-thousandths
  // Exact prices as fractions of units: PS = P (1 - D/100), D in units of 1/10000 percent.
  const Wide d = in.discount.units() > 0 ? in.discount.units() : 0;
  const Wide psNum = p * (1000000 - d), psDen = 1000000;
  const Wide v = in.vat > 0 ? in.vat : 0;
  const Wide psnNum = psNum * (100 + v), psnDen = psDen * 100;
  const Wide pnNum = p * (100 + v), pnDen = 100;
  out.priceDef = roundTo(p, 1, kKopeck);
  out.priceSaleNoNds = roundTo(psNum, psDen, kKopeck);
  out.priceSaleNds = roundTo(psnNum, psnDen, kKopeck);
  out.priceNoSaleNds = roundTo(pnNum, pnDen, kKopeck);
  // Sums are the exact prices times Q (Q carries four decimals of its own), rounded once.
  out.summDef = roundTo(p * q, 10000, kKopeck);
  out.summSaleNoNds = roundTo(psNum * q, psDen * 10000, kKopeck);
  out.summSaleNds = roundTo(psnNum * q, psnDen * 10000, kKopeck);
  out.summNoSaleNds = roundTo(pnNum * q, pnDen * 10000, kKopeck);
  out.ndsCheck = v > 0;
  if (out.ndsCheck) {
    out.ndsNoSale = out.summNoSaleNds - out.summDef;
    out.ndsSale = out.summSaleNds - out.summSaleNoNds;
  }
  return out;
}

DocumentTotals& DocumentTotals::operator+=(const DocumentTotals& o) {
  summDef += o.summDef;
  summSaleNoNds += o.summSaleNoNds;
  summNoSaleNds += o.summNoSaleNds;
  summSaleNds += o.summSaleNds;
  ndsNoSale += o.ndsNoSale;
  ndsSale += o.ndsSale;
  return *this;
}

Money lineCost(Money quantity, Money price) {
  return roundTo(Wide(quantity.units()) * price.units(), 10000, kKopeck);
}

std::optional<Money> parseQuantity(const QString& text) {
  const std::optional<Money> m = Money::parse(text);
  if (!m) return std::nullopt;
  return roundTo(m->units(), 1, kThousandth);
}

}  // namespace kv::accounting
