#include "goods/pricechange.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include "core/db/database.h"
#include "goods/goods.h"

namespace kv::goods {

namespace {

using Wide = __int128;

QString pt(const char* s) { return QString::fromUtf8(s); }

// Floor and ceiling of a / b for b > 0.
Wide floorDiv(Wide a, Wide b) { return a / b - ((a % b != 0) && (a < 0) ? 1 : 0); }
Wide ceilDiv(Wide a, Wide b) { return a / b + ((a % b != 0) && (a > 0) ? 1 : 0); }

}  // namespace

Money roundByRule(Wide num, Wide den, Rounding rule, bool toKopecksOnly) {
  const bool whole = !toKopecksOnly && (rule == Rounding::UpWhole || rule == Rounding::DownWhole);
  const Wide step = whole ? 10000 : 100;  // units of a rouble or a kopeck
  const Wide d = den * step;
  Wide q = 0;
  switch (rule) {
    case Rounding::Up:
    case Rounding::UpWhole:
      q = ceilDiv(num, d);
      break;
    case Rounding::Down:
    case Rounding::DownWhole:
      q = floorDiv(num, d);
      break;
    case Rounding::Nearest: {
      const Wide a = num < 0 ? -num : num;
      const Wide r = (2 * a + d) / (2 * d);
      q = num < 0 ? -r : r;
      break;
    }
  }
  return Money::fromUnits(static_cast<int64_t>(q * step));
}

QList<PriceRow> readPriceRows(const db::Database& db, const QList<qint64>& keys) {
  QHash<qint64, PriceRow> byId;
  QSqlQuery q = db.exec(pt("SELECT g.ID, g.GOOD_NAME, g.CODE, g.NUM, g.PRICE, g.PRICE_NDS, g.NDS, g.PECENT_NDS, "
                           "(SELECT k.NAME_KATEGORY FROM GOODS_KATEGORY k WHERE k.ID = g.KATEGORY) FROM GOODS g"));
  const QSet<qint64> wanted(keys.begin(), keys.end());
  while (q.next()) {
    const qint64 id = q.value(0).toLongLong();
    if (!wanted.contains(id)) continue;
    PriceRow r;
    r.id = id;
    r.name = q.value(1).toString();
    r.code = q.value(2).toString();
    r.num = q.value(3).toString();
    r.price = storedMoney(q.value(4));
    r.priceNds = storedMoney(q.value(5));
    r.nds = storedMoney(q.value(6));
    r.rate = storedMoney(q.value(7));
    r.category = q.value(8).toString();
    r.newPrice = r.price;
    r.newPriceNds = r.priceNds;
    r.newNds = r.nds;
    byId.insert(id, r);
  }
  QList<PriceRow> out;
  out.reserve(byId.size());
  for (qint64 k : keys)
    if (const auto it = byId.constFind(k); it != byId.constEnd()) out << *it;
  return out;
}

void recalcPriceRow(PriceRow& row, bool increase, Money percent, Rounding rule) {
  // A good priced 0 or below, or not ticked, keeps its prices (never written as 0).
  if (!row.checked || row.price <= Money()) return;
  // N = P * (100 +- p) / 100, exact: units * units / (100 * 10000).
  const Wide p = row.price.units();
  const Wide factor = Wide(1000000) + (increase ? 1 : -1) * Wide(percent.units());
  const Money n = roundByRule(p * factor, Wide(1000000), rule);
  row.newPrice = n;
  if (row.rate > Money()) {
    const Wide gross = Wide(n.units()) * (Wide(1000000) + Wide(row.rate.units()));
    row.newPriceNds = roundByRule(gross, Wide(1000000), rule, true);
    row.newNds = row.newPriceNds - n;
  }
}

void recalcPrices(QList<PriceRow>& rows, bool increase, Money percent, Rounding rule,
                  const std::function<bool(int)>& progress) {
  for (int i = 0; i < rows.size(); ++i) {
    if (progress && !progress(i)) return;
    recalcPriceRow(rows[i], increase, percent, rule);
  }
}

int applyPrices(const db::Database& db, const QList<PriceRow>& rows) {
  db::Transaction t(db);
  int written = 0;
  for (const PriceRow& r : rows) {
    if (!r.checked) continue;
    QSqlQuery q = db.exec(pt("UPDATE GOODS SET PRICE = ?, PRICE_NDS = ?, NDS = ? WHERE ID = ?"),
                          {r.newPrice.toDouble(), r.newPriceNds.toDouble(), r.newNds.toDouble(), r.id});
    written += q.numRowsAffected() > 0 ? 1 : 0;
  }
  t.commit();
  return written;
}

}  // namespace kv::goods
