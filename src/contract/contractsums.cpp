#include "contract/contractsums.h"

#include <QLocale>
#include <QSqlQuery>
#include <cmath>

#include "core/db/database.h"
#include "core/util/amountinwords.h"

namespace kv::contract {

namespace {

// Half away from zero to whole kopecks (100 units) of an exact quotient num/den.
int64_t roundToKopecks(__int128 num, __int128 den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const bool negative = num < 0;
  const __int128 a = negative ? -num : num;
  const __int128 step = den * 100;
  const __int128 k = (a * 2 + step) / (step * 2);
  const int64_t units = int64_t(k * 100);
  return negative ? -units : units;
}

}  // namespace

QString normaliseAmountText(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QStringLiteral("0");
  // ",5" is half a rouble, never zero.
  if (t.startsWith(u',') || t.startsWith(u'.')) return QStringLiteral("0") + t;
  return t;
}

std::optional<Money> readAmount(const QString& text) { return Money::parse(normaliseAmountText(text)); }

std::optional<double> readDecimal(const QString& text) {
  QString t = text.trimmed();
  t.remove(u' ');
  t.remove(QChar(0x00A0));
  if (t.isEmpty()) return std::nullopt;
  t.replace(u',', u'.');
  if (t.startsWith(u'.')) t.prepend(u'0');
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

QString decimalText(double value) {
  QString s = QString::number(value, 'f', 6);
  while (s.endsWith(u'0')) s.chop(1);
  if (s.endsWith(u'.')) s.chop(1);
  if (s == QLatin1String("-0")) s = QStringLiteral("0");
  return s.replace(u'.', u',');
}

VatSplit splitVat(Money gross, int rate) {
  VatSplit s;
  s.net = Money::fromUnits(roundToKopecks(__int128(gross.units()) * 100, 100 + rate));
  s.vat = gross - s.net;
  return s;
}

GrossFromNet grossFromNet(Money net, int rate) {
  GrossFromNet g;
  g.vat = Money::fromUnits(roundToKopecks(__int128(net.units()) * rate, 100));
  g.gross = net + g.vat;
  return g;
}

std::optional<Money> prepaymentForPercent(const QString& sumText, const QString& percentText) {
  if (sumText.trimmed().isEmpty() || percentText.trimmed().isEmpty()) return std::nullopt;
  const auto sum = readAmount(sumText);
  const auto percent = readAmount(percentText);  // four decimals are plenty for a percent
  if (!sum || !percent || sum->units() == 0 || percent->units() == 0) return std::nullopt;
  return Money::fromUnits(roundToKopecks(__int128(sum->units()) * percent->units(), __int128(100) * 10000));
}

QString stepPercent(const QString& percentText, int step) {
  const auto p = readDecimal(percentText);
  if (!p) return QStringLiteral("0");
  long long v = std::llround(*p) + step;
  if (v < 0) v = 0;
  return QString::number(v);
}

StoredPercent storedPercent(const QString& percentText) {
  const QString t = percentText.trimmed();
  bool whole = false;
  const int n = t.toInt(&whole);
  if (whole) return {n, QString()};
  if (t.isEmpty()) return {0, QString()};
  return {QVariant(), t};
}

QString shownPercent(const QVariant& whole, const QVariant& fraction) {
  if (!whole.isNull() && !whole.toString().trimmed().isEmpty()) return whole.toString().trimmed();
  return fraction.toString().trimmed();
}

Money paidSum(const db::Database& db, qint64 contractId) {
  // Stored sums are Russian text; each is read by the one parser, a bad one counts as nothing.
  QSqlQuery q = db.exec(QStringLiteral("SELECT plat_Sum FROM Grafic_Plat WHERE DOG_ID = ? AND plat_Sum IS NOT NULL"
                                       " AND TRIM(plat_Sum) <> '' AND TRIM(plat_Sum) <> '0'"),
                        {contractId});
  Money total;
  while (q.next())
    if (const auto m = readAmount(q.value(0).toString())) total += *m;
  db.check(q);
  return total;
}

Money contractRemainder(const db::Database& db, qint64 contractId, Money sum) { return sum - paidSum(db, contractId); }

void writeContractSum(const db::Database& db, qint64 contractId, Money sum, const VatSplit& split) {
  db.exec(QStringLiteral("UPDATE Dogovor SET Summa = ?, NDS_SUMM = ?, NDS_ALL = ?, summa_STR = ?, NDS_SUMM_STR = ?,"
                         " NDS_ALL_STR = ?, ostatok = ? WHERE \"Код\" = ?"),
          {sum.toText(), split.vat.toDouble(), split.net.toDouble(), AmountInWords(sum), AmountInWords(split.vat),
           AmountInWords(split.net), contractRemainder(db, contractId, sum).toDouble(), contractId});
}

QString paymentRemainderText(const db::Database& db, qint64 contractId, const QString& sumText) {
  if (sumText.trimmed().isEmpty()) return QStringLiteral("Не введена сумма договора");
  const Money sum = readAmount(sumText).value_or(Money());
  const bool anyPaid = db.hasRows(QStringLiteral("SELECT 1 FROM Grafic_Plat WHERE DOG_ID = ? AND plat_Sum IS NOT NULL"
                                                 " AND TRIM(plat_Sum) <> '' AND TRIM(plat_Sum) <> '0'"),
                                  {contractId});
  if (sum.units() == 0 && !anyPaid) return {};
  return shownMoney(contractRemainder(db, contractId, sum));
}

Money closedPaymentRemainder(const db::Database& db, qint64 contractId, const QString& sumText) {
  Money total = readAmount(sumText).value_or(Money());
  QSqlQuery q = db.exec(QStringLiteral("SELECT plat_Sum FROM Grafic_Plat WHERE DOG_ID = ? AND sosot = 'Закрыт'"), {contractId});
  while (q.next())
    if (const auto m = readAmount(q.value(0).toString()); m && !q.value(0).toString().trimmed().isEmpty()) total -= *m;
  db.check(q);
  return total;
}

int defaultVatRate(const db::Database& db) {
  return db.scalar(QStringLiteral("SELECT NDS_DEFAULT FROM Setings LIMIT 1")).toInt();
}

QString shownMoney(Money m) { return m.toText(true); }

}  // namespace kv::contract
