#pragma once
// The price change of many goods at once: a percentage up or down, one of five rounding rules,
// exact in kv::Money, and the write of the new prices in one transaction. Widget-free.
#include <QList>
#include <QString>
#include <functional>

#include "core/util/money.h"

namespace kv::db {
class Database;
}

namespace kv::goods {

enum class Rounding {
  Up,             // "В большую": towards +inf, to kopecks
  Down,           // "В меньшую": towards -inf, to kopecks
  Nearest,        // "Математическое": half away from zero, to kopecks
  UpWhole,        // "В большую (без десятичных)": towards +inf, to roubles
  DownWhole,      // "В меньшую (без десятичных)": towards -inf, to roubles
};

// num / den roubles (num in ten-thousandths) rounded by the rule; den > 0. `whole` false keeps
// the VAT values at kopecks whatever the rule's precision.
Money roundByRule(__int128 num, __int128 den, Rounding rule, bool toKopecksOnly = false);

struct PriceRow {
  qint64 id = 0;
  QString name, code, num, category;
  Money price, priceNds, nds, rate;
  Money newPrice, newPriceNds, newNds;
  bool checked = true;
};

// The goods of the keys in that order, new values equal to the current ones, every row ticked.
QList<PriceRow> readPriceRows(const db::Database& db, const QList<qint64>& keys);

// "Рассчитать" on one row: a ticked row priced above 0 gets its price moved by `percent`
// (increase or decrease) and rounded by the rule; the VAT values follow at kopecks in the rule's
// direction when the rate is above 0, else they stay. An unticked row or one priced 0 or below
// keeps its values.
void recalcPriceRow(PriceRow& row, bool increase, Money percent, Rounding rule);

// "Рассчитать" over every row; `progress` (row index) may return false to stop.
void recalcPrices(QList<PriceRow>& rows, bool increase, Money percent, Rounding rule,
                  const std::function<bool(int)>& progress = {});

// "Сохранить / Применить": the ticked rows' new values in one transaction; goods deleted
// meanwhile are skipped. Returns how many goods were written.
int applyPrices(const db::Database& db, const QList<PriceRow>& rows);

}  // namespace kv::goods
