#pragma once
// The contract card's arithmetic: the VAT split of the sum, the sum from the net amount, the
// prepayment by percent, the remainder after payments, and the reading of amounts, rates and
// percents as users type them ("1 234,56", ",5", "12,5").
#include <QString>
#include <QVariant>
#include <optional>

#include "core/util/money.h"

namespace kv::db {
class Database;
}

namespace kv::contract {

// An amount as typed: "," or "." first reads as "0,"; empty as "0"; blanks are kept for the
// parser. The text the card shows back after the save.
QString normaliseAmountText(const QString& text);
// The normalised text as money; nullopt when it is no amount.
std::optional<Money> readAmount(const QString& text);
// A rate, a coefficient or a percent as typed ("7,5", ",5", "12.5"); nullopt when it is none.
std::optional<double> readDecimal(const QString& text);
// A decimal for an editor: "7,5", "10" (no trailing zeros).
QString decimalText(double value);

struct VatSplit {
  Money net;  // "Сумма без НДС"
  Money vat;  // "Сумма НДС"
};
// The sum includes VAT at `rate` percent: the net amount rounded to kopecks, the VAT the rest,
// so net + VAT is always the sum.
VatSplit splitVat(Money gross, int rate);
// The sum from the net amount: the VAT rounded to kopecks on top.
struct GrossFromNet {
  Money gross;
  Money vat;
};
GrossFromNet grossFromNet(Money net, int rate);

// The prepayment for a percent of the sum (whole or fractional), rounded to kopecks; nullopt
// where the card leaves the prepayment sum alone (no sum, a zero sum, no or a zero percent).
std::optional<Money> prepaymentForPercent(const QString& sumText, const QString& percentText);
// "-" and "+" of the percent: the percent rounded to a whole number and moved by `step`; an
// empty percent gives "0" without moving; "-" at 0 stays 0.
QString stepPercent(const QString& percentText, int step);

// How a percent is stored: a whole percent in SUM_OPLATA_PROC, a fractional one as text in
// SUM_OPLATA_PROC_FLOAT (SUM_OPLATA_PROC null then).
struct StoredPercent {
  QVariant whole;    // SUM_OPLATA_PROC
  QString fraction;  // SUM_OPLATA_PROC_FLOAT
};
StoredPercent storedPercent(const QString& percentText);
// The percent the card shows from the two columns.
QString shownPercent(const QVariant& whole, const QVariant& fraction);

// The paid amounts of the contract: plat_Sum of its payments, blank and "0" left out.
Money paidSum(const db::Database& db, qint64 contractId);
// ostatok: the sum minus the paid amounts.
Money contractRemainder(const db::Database& db, qint64 contractId, Money sum);
// The payments tab's remainder line: "Не введена сумма договора" for an empty sum; empty for a
// zero sum without payments; else the remainder as ",0.00".
QString paymentRemainderText(const db::Database& db, qint64 contractId, const QString& sumText);
// The sum minus the payments that are "Закрыт", as the profitability report shows it.
Money closedPaymentRemainder(const db::Database& db, qint64 contractId, const QString& sumText);

// Writes the contract's sum with its VAT split, the three in words and the remainder after the
// payments (no right checked, no journal: the caller's).
void writeContractSum(const db::Database& db, qint64 contractId, Money sum, const VatSplit& split);

// NDS_DEFAULT of Setings (0 when not set).
int defaultVatRate(const db::Database& db);

// Money as the card shows it: "1 234,56" (grouping with blanks), "-1 234,56" below zero.
QString shownMoney(Money m);

}  // namespace kv::contract
