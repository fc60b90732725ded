#pragma once
// Penalties for late payments of the payment schedule, by the contract's method: a share of the
// central bank's key rate of each day, a percentage of the debt, or a fixed sum a day. The key
// rates by period (SPR_STAVKA_CB) are kept here too; their periods never overlap.
//
// The debt of a payment is its planned sum up to the day it was paid; a part payment leaves the
// rest of the debt, on which the penalty keeps running until today. Amounts are exact (kv::Money)
// and rounded to kopecks once per history line. A calculation replaces the payment's history
// (NEUST_HISTORY), writes its total and date on the payment (Grafic_Plat) and journals the
// contract, in one transaction.
#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "core/db/sqlpiece.h"
#include "core/util/money.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contractreg {

enum PenaltyMethod : int {
  kPenaltyNone = 0,      // "Без расчета неустойки"
  kPenaltyKeyRate = 1,   // "Зависит от ключевой ставки ЦБ"
  kPenaltyPercent = 2,   // "В процентах от суммы долга"
  kPenaltyDailySum = 3,  // "В твердой денежной сумме в день"
};

// ---- key rates

struct KeyRatePeriod {
  qint64 id = 0;
  double percent = 0;  // DEF_VALUE
  QDate from;          // SDATE
  QDate to;            // EDATE; invalid: in force up to today
};
QList<KeyRatePeriod> loadKeyRates(const db::Database& db);

// What the editing group of "Ставки ЦБ" holds.
struct KeyRateEntry {
  QString percentText;  // "7,5"; empty counts as 0
  QDate from, to;       // `to` invalid: up to today
};
// Refuses a missing start ("Не указана дата начала периода!"), an end before the start, an
// unreadable rate, and a period that overlaps another one (an open end reaches every later day).
void checkKeyRate(const db::Database& db, const KeyRateEntry& entry, qint64 exceptId = 0);
qint64 addKeyRate(const Session& session, const KeyRateEntry& entry);
// False when the row is gone.
bool replaceKeyRate(const Session& session, qint64 id, const KeyRateEntry& entry);
bool deleteKeyRate(const Session& session, qint64 id);

// The rates of each day, for one run. Periods are taken in the order of their start.
class KeyRates {
 public:
  KeyRates(QList<KeyRatePeriod> periods, const QDate& today);
  struct Run {
    QDate from, to;
    qint64 milliPercent = 0;  // the rate in thousandths of a percent; 0 where no period covers
  };
  // The days from..to cut where the rate changes; days no period covers make runs of rate 0.
  QList<Run> runs(const QDate& from, const QDate& to) const;

 private:
  struct Period {
    QDate from, to;
    qint64 milliPercent;
  };
  QList<Period> periods_;
};

// ---- one payment

struct PenaltySettings {
  int method = kPenaltyNone;
  bool fromDueDay = false;  // NEUST_ADD_DAY: the due day itself is the first penalty day
  int shareNumerator = 0, shareDenominator = 0;  // method 1; a part below 1 makes the share 0
  double percent = 0;                            // method 2
  Money dailySum;                                // method 3
};

// What the contract card or the register hands over in place of the contract's settings (the
// rules of CalculatePenalty's arguments).
struct PenaltyOverrides {
  int method = -1;  // below 0: the contract's method and due-day flag
  bool fromDueDay = false;
  int shareNumerator = 0, shareDenominator = 0;  // both at least 1 to be used
  double dailySum = 0;                           // used when above 0
  double percent = 0;                            // used when above 0
};
// The contract's stored settings (NEUST_TYPE, NEUST_ADD_DAY, STAVKA_CB, KOF_NEUST, NEUST_PERCENT,
// NEUST_SUMM) with the overrides applied.
PenaltySettings resolvePenaltySettings(int storedMethod, bool storedFromDueDay, double storedNumerator,
                                       double storedDenominator, double storedPercent, double storedDailySum,
                                       const PenaltyOverrides& overrides);

struct PenaltyPayment {
  qint64 key = 0;
  QDate due;       // Data_graf
  Money planned;   // Summa_graf
  QDate paidOn;    // data_plat; invalid while nothing was paid
  Money paid;      // plat_Sum
};

// One NEUST_HISTORY row: the days it covers, the debt, the rate or percentage and its amount.
struct PenaltyLine {
  QDate from, to;
  Money debt;
  double percent = 0;
  Money amount;
  QString share;  // method 1: "1/300"
  int days() const { return int(from.daysTo(to)) + 1; }
};
struct PenaltyResult {
  Money total;
  QList<PenaltyLine> lines;
};
// The penalty of one payment as of `today`; no lines when nothing is charged.
PenaltyResult computePenalty(const PenaltyPayment& payment, const PenaltySettings& settings, const KeyRates& rates,
                             const QDate& today);

// ---- runs over contracts

// Which payments a run recalculates.
struct PenaltyScope {
  db::SqlPiece contracts;   // a condition over Dogovor; empty: every contract
  QList<qint64> contractIds;  // when not empty, only these contracts
  QSet<qint64> payments;    // when not empty, only these payments
  QDate dueFrom, dueTo;     // both valid: only payments due between them (both included)
  PenaltyOverrides overrides;
};

struct PenaltyRunResult {
  int contracts = 0;
  int payments = 0;
  Money total;
  bool cancelled = false;
  // Contracts charged by the key rate without a share of it (a part below 1): their penalty is
  // 0,00, which the caller must say.
  QStringList withoutShare;
};
// "Расчет неустойки завершен." or, when some contract had no share of the key rate, which ones
// and where it is set.
QString penaltyRunMessage(const PenaltyRunResult& result);

// Called after each contract with the contracts done and the contracts in all; false stops the
// run after that contract (everything done so far stays written).
using PenaltyProgress = std::function<bool(int done, int total)>;

// The run on any connection (the window's or a worker's): contracts are written in batches of
// whole contracts, each batch one transaction with the contracts' journal entries, so other
// users never wait long behind it.
PenaltyRunResult recalculatePenalties(const db::Database& db, const QString& userName, const QDateTime& now,
                                      const PenaltyScope& scope, const PenaltyProgress& progress = {});

// A run off the window's thread, on the session's worker connection (db::Database::reader()):
// the window reads the progress from the control and may set its cancel, which stops the run
// after the contract under way. The right is checked before the run starts (RightError).
struct PenaltyRunControl {
  std::atomic<int> done{0};
  std::atomic<int> total{0};
  std::atomic<bool> cancel{false};
};
QFuture<PenaltyRunResult> startPenaltyRun(const Session& session, const PenaltyScope& scope,
                                          std::shared_ptr<PenaltyRunControl> control);

// CalculatePenalty: one contract (or one of its payments), on the session's connection, checked
// against the payments right. Returns what was charged.
PenaltyRunResult calculatePenalty(const Session& session, qint64 contractId, qint64 paymentId = 0,
                                  const PenaltyOverrides& overrides = {}, const QDate& dueFrom = {},
                                  const QDate& dueTo = {});

// The scope of the register's run: every contract the session's user may see (or only those
// given), checked against the payments right.
PenaltyScope visiblePenaltyScope(const Session& session, const QList<qint64>& contractIds = {});

}  // namespace kv::contractreg
