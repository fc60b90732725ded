#include "contractregister/penalty.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/db/readworker.h"
#include "core/db/queryhelpers.h"
#include "core/journal/journal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/dates.h"

namespace kv::contractreg {

namespace {

QString penaltyUtf8(const char* s) { return QString::fromUtf8(s); }

const QString kPaymentsRight = QStringLiteral("IS_DOG_PLAT");

// n / d rounded half away from zero (d > 0).
int64_t roundedQuotient(__int128 n, __int128 d) {
  const bool negative = n < 0;
  const __int128 a = negative ? -n : n;
  const __int128 q = (a + d / 2) / d;
  return int64_t(negative ? -q : q);
}

// A share of the rate, of the sum or a sum a day: exact in ten-thousandths, rounded to kopecks.
Money kopecksOf(__int128 numerator, __int128 denominator) {
  return Money::fromKopecks(roundedQuotient(numerator, denominator * 100));
}

std::optional<double> rateOf(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return 0.0;
  const auto m = Money::parse(t);
  if (!m) return std::nullopt;
  return m->toDouble();
}

QString shownPeriod(const QDate& from, const QDate& to) {
  return toShownDate(from) + penaltyUtf8(" по ") + (to.isValid() ? toShownDate(to) : penaltyUtf8("настоящее время"));
}

QString rateText(double percent) { return QString::number(percent, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(',')); }

QVariant storedEnd(const QDate& to) { return to.isValid() ? QVariant(toDbDate(to)) : QVariant(QMetaType(QMetaType::QString)); }

// "7,500 % с 01.01.2026 по 14.03.2026" of a stored rate; nullopt when it is gone.
std::optional<QString> storedRate(const db::Database& db, qint64 id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT DEF_VALUE, SDATE, EDATE FROM SPR_STAVKA_CB WHERE ID = ?"), {id});
  if (!q.next()) {
    db.check(q);
    return std::nullopt;
  }
  return rateText(q.value(0).toDouble()) + penaltyUtf8(" % с ") +
         shownPeriod(dateOfValue(q.value(1)), dateOfValue(q.value(2)));
}

// One contract's payments as the run reads them.
struct ContractPayments {
  qint64 id = 0;
  QString number;
  PenaltySettings settings;
  QList<PenaltyPayment> payments;
};


QList<ContractPayments> readPayments(const db::Database& db, const PenaltyScope& scope) {
  QString sql = penaltyUtf8(
      "SELECT g.\"Код\", g.DOG_ID, g.Data_graf, g.Summa_graf, g.data_plat, g.plat_Sum, Dogovor.NEUST_TYPE,"
      " Dogovor.NEUST_ADD_DAY, Dogovor.STAVKA_CB, Dogovor.KOF_NEUST, Dogovor.NEUST_PERCENT, Dogovor.NEUST_SUMM,"
      " Dogovor.Noner_doc FROM Grafic_Plat g JOIN Dogovor ON Dogovor.\"Код\" = g.DOG_ID");
  QList<db::SqlPiece> where{scope.contracts, db::keyIn(QStringLiteral("Dogovor.\"Код\""), scope.contractIds)};
  if (scope.dueFrom.isValid() && scope.dueTo.isValid())
    where << db::SqlPiece{QStringLiteral("CDATE(g.Data_graf) BETWEEN ? AND ?"),
                          {toDbDate(scope.dueFrom), toDbDate(scope.dueTo) + QStringLiteral(" 23:59:59")}};
  const db::SqlPiece cond = db::allOf(where);
  if (!cond.isEmpty()) sql += QStringLiteral(" WHERE ") + cond.sql;
  sql += QStringLiteral(" ORDER BY g.DOG_ID, g.\"Код\"");
  QSqlQuery q(db.connection());
  q.setForwardOnly(true);
  db::ReopenQuery(q, sql, cond.binds);
  QList<ContractPayments> out;
  while (q.next()) {
    const qint64 key = q.value(0).toLongLong();
    if (!scope.payments.isEmpty() && !scope.payments.contains(key)) continue;
    const qint64 contract = q.value(1).toLongLong();
    if (out.isEmpty() || out.last().id != contract) {
      ContractPayments c;
      c.id = contract;
      c.number = q.value(12).toString();
      c.settings = resolvePenaltySettings(q.value(6).toInt(), q.value(7).toInt() != 0, q.value(8).toDouble(),
                                          q.value(9).toDouble(), q.value(10).toDouble(), q.value(11).toDouble(),
                                          scope.overrides);
      out << c;
    }
    out.last().payments << PenaltyPayment{key, dateOfValue(q.value(2)), Money::parse(q.value(3).toString()).value_or(Money()),
                                          dateOfValue(q.value(4)), Money::parse(q.value(5).toString()).value_or(Money())};
  }
  db.check(q);
  return out;
}

// The prepared statements of one run, made once and bound per row.
struct PenaltyWriter {
  const db::Database& db;
  QSqlQuery clear, line, total;
  QString today;
  explicit PenaltyWriter(const db::Database& d, const QDate& day)
      : db(d), clear(d.connection()), line(d.connection()), total(d.connection()), today(toDbDate(day)) {
    prepare(clear, QStringLiteral("DELETE FROM NEUST_HISTORY WHERE PLAT_ID = ?"));
    prepare(line, QStringLiteral("INSERT INTO NEUST_HISTORY (PLAT_ID, DOC_ID, NEUST_PERCENT, NEUST_SUMM, SUMM,"
                                 " NEUST_DATE, PERIODS, PERIODE, KOF) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    prepare(total, QStringLiteral("UPDATE Grafic_Plat SET NEUST_VALUE = ?, NEUST_DATE = ? WHERE \"Код\" = ?"));
  }
  void prepare(QSqlQuery& q, const QString& sql) {
    if (!q.prepare(sql)) db.check(q);
  }
  void run(QSqlQuery& q, const QVariantList& binds) {
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds.at(i));
    if (!q.exec()) db.check(q);
  }
  void write(qint64 contract, const PenaltyPayment& p, const PenaltyResult& r) {
    run(clear, {p.key});
    for (const PenaltyLine& l : r.lines)
      run(line, {p.key, contract, l.percent, l.amount.toDouble(), l.debt.toDouble(), today, toDbDate(l.from),
                 toDbDate(l.to), l.share});
    run(total, {r.total.toDouble(), today, p.key});
  }
};

}  // namespace

// ---------------------------------------------------------------- key rates

QList<KeyRatePeriod> loadKeyRates(const db::Database& db) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT ID, DEF_VALUE, SDATE, EDATE FROM SPR_STAVKA_CB ORDER BY SDATE, ID"));
  QList<KeyRatePeriod> out;
  while (q.next()) out << KeyRatePeriod{q.value(0).toLongLong(), q.value(1).toDouble(), dateOfValue(q.value(2)), dateOfValue(q.value(3))};
  db.check(q);
  return out;
}

void checkKeyRate(const db::Database& db, const KeyRateEntry& e, qint64 exceptId) {
  if (!e.from.isValid()) throw Refusal(penaltyUtf8("Не указана дата начала периода!"));
  if (e.to.isValid() && e.to < e.from)
    throw Refusal(penaltyUtf8("Дата окончания периода раньше даты его начала."));
  const auto rate = rateOf(e.percentText);
  if (!rate || *rate < 0) throw Refusal(penaltyUtf8("Ставка «%1» не распознана. Введите ставку в процентах, например 7,5.").arg(e.percentText.trimmed()));
  for (const KeyRatePeriod& p : loadKeyRates(db)) {
    if (p.id == exceptId || !p.from.isValid()) continue;
    // Two periods meet unless one ends before the other starts; an open end reaches every later day.
    const bool apart = (e.to.isValid() && e.to < p.from) || (p.to.isValid() && p.to < e.from);
    if (!apart)
      throw Refusal(penaltyUtf8("Период пересекается со ставкой %1 % с %2. Укажите период, который не пересекается с другими ставками.")
                        .arg(rateText(p.percent), shownPeriod(p.from, p.to)));
  }
}

qint64 addKeyRate(const Session& session, const KeyRateEntry& e) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  checkKeyRate(db, e, 0);
  const double rate = *rateOf(e.percentText);
  const qint64 id = db.insert(QStringLiteral("SPR_STAVKA_CB"),
                              {{QStringLiteral("DEF_VALUE"), rate}, {QStringLiteral("SDATE"), toDbDate(e.from)},
                               {QStringLiteral("EDATE"), storedEnd(e.to)}});
  AddJournalEntry(session, penaltyUtf8("Добавление ставки ЦБ"),
                  penaltyUtf8("Добавлена ставка ЦБ ") + rateText(rate) + penaltyUtf8(" % с ") + shownPeriod(e.from, e.to) + QLatin1Char('.'));
  t.commit();
  return id;
}

bool replaceKeyRate(const Session& session, qint64 id, const KeyRateEntry& e) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  const std::optional<QString> before = storedRate(db, id);
  if (!before) return false;
  checkKeyRate(db, e, id);
  const double rate = *rateOf(e.percentText);
  db::updateRow(db, QStringLiteral("SPR_STAVKA_CB"), id,
                {{QStringLiteral("DEF_VALUE"), rate}, {QStringLiteral("SDATE"), toDbDate(e.from)},
                 {QStringLiteral("EDATE"), storedEnd(e.to)}},
                QStringLiteral("ID"));
  AddJournalEntry(session, penaltyUtf8("Изменение ставки ЦБ"),
                  penaltyUtf8("Изменена ставка ЦБ с ' ") + *before + penaltyUtf8(" ' на ' ") + rateText(rate) +
                      penaltyUtf8(" % с ") + shownPeriod(e.from, e.to) + penaltyUtf8(" '."));
  t.commit();
  return true;
}

bool deleteKeyRate(const Session& session, qint64 id) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  const std::optional<QString> what = storedRate(db, id);
  if (!what) return false;
  db.exec(QStringLiteral("DELETE FROM SPR_STAVKA_CB WHERE ID = ?"), {id});
  AddJournalEntry(session, penaltyUtf8("Удаление ставки ЦБ"), penaltyUtf8("Удалена ставка ЦБ ") + *what + QLatin1Char('.'));
  t.commit();
  return true;
}

KeyRates::KeyRates(QList<KeyRatePeriod> periods, const QDate& today) {
  std::stable_sort(periods.begin(), periods.end(),
                   [](const KeyRatePeriod& a, const KeyRatePeriod& b) { return a.from < b.from; });
  for (const KeyRatePeriod& p : periods) {
    if (!p.from.isValid()) continue;
    const QDate to = p.to.isValid() ? p.to : today;
    if (to < p.from) continue;
    periods_ << Period{p.from, to, std::llround(p.percent * 1000.0)};
  }
}

QList<KeyRates::Run> KeyRates::runs(const QDate& from, const QDate& to) const {
  QList<Run> out;
  QDate day = from;
  // By start; of periods that overlap (older files), the one that starts first wins its days.
  for (auto it = periods_.cbegin(); it != periods_.cend() && day <= to; ++it) {
    if (it->to < day) continue;
    if (it->from > day) {
      const QDate gapEnd = std::min(it->from.addDays(-1), to);
      out << Run{day, gapEnd, 0};
      day = gapEnd.addDays(1);
      if (day > to) break;
    }
    const QDate end = std::min(it->to, to);
    out << Run{day, end, it->milliPercent};
    day = end.addDays(1);
  }
  if (day <= to) out << Run{day, to, 0};
  return out;
}

// ---------------------------------------------------------------- one payment

PenaltySettings resolvePenaltySettings(int storedMethod, bool storedFromDueDay, double storedNumerator,
                                       double storedDenominator, double storedPercent, double storedDailySum,
                                       const PenaltyOverrides& o) {
  PenaltySettings s;
  s.percent = o.percent > 0 ? o.percent : storedPercent;
  s.dailySum = Money::fromDouble(o.dailySum > 0 ? o.dailySum : storedDailySum);
  s.method = o.method < 0 ? storedMethod : o.method;
  s.fromDueDay = o.method < 0 ? storedFromDueDay : o.fromDueDay;
  if (o.shareNumerator >= 1 && o.shareDenominator >= 1) {
    s.shareNumerator = o.shareNumerator;
    s.shareDenominator = o.shareDenominator;
  } else {
    s.shareNumerator = int(std::lround(storedNumerator));
    s.shareDenominator = int(std::lround(storedDenominator));
  }
  return s;
}

PenaltyResult computePenalty(const PenaltyPayment& p, const PenaltySettings& s, const KeyRates& rates, const QDate& today) {
  PenaltyResult r;
  if (s.method < kPenaltyKeyRate || s.method > kPenaltyDailySum || !p.due.isValid() || p.planned.units() <= 0) return r;
  const QDate first = s.fromDueDay ? p.due : p.due.addDays(1);
  // The debt by days: the planned sum until the day it was paid, then what a part payment left.
  struct Segment {
    QDate from, to;
    Money debt;
  };
  QList<Segment> segments;
  const bool paidDay = p.paidOn.isValid();
  if (paidDay && p.paid >= p.planned) {
    segments << Segment{first, std::min(p.paidOn, today), p.planned};
  } else if (paidDay && p.paid.units() > 0) {
    segments << Segment{first, std::min(p.paidOn, today), p.planned};
    segments << Segment{std::max(first, p.paidOn.addDays(1)), today, p.planned - p.paid};
  } else {
    segments << Segment{first, today, p.planned};
  }
  segments.erase(std::remove_if(segments.begin(), segments.end(), [](const Segment& g) { return g.to < g.from; }),
                 segments.end());
  if (segments.isEmpty()) return r;  // paid in time, or not due yet

  int days = 0;
  for (const Segment& g : segments) days += int(g.from.daysTo(g.to)) + 1;
  switch (s.method) {
    case kPenaltyKeyRate: {
      const bool share = s.shareNumerator >= 1 && s.shareDenominator >= 1;
      const QString kof = QString::number(s.shareNumerator) + QLatin1Char('/') + QString::number(s.shareDenominator);
      for (const Segment& g : segments)
        for (const KeyRates::Run& run : rates.runs(g.from, g.to)) {
          PenaltyLine l{run.from, run.to, g.debt, double(run.milliPercent) / 1000.0, Money(), kof};
          if (share)
            // debt × rate / 100 × numerator / denominator × days; the rate is in thousandths of a percent.
            l.amount = kopecksOf(__int128(g.debt.units()) * run.milliPercent * s.shareNumerator * l.days(),
                                 __int128(100000) * s.shareDenominator);
          r.total += l.amount;
          r.lines << l;
        }
      break;
    }
    case kPenaltyPercent: {
      // A percentage of the debt that fell overdue, once.
      const int64_t percent = std::llround(s.percent * 10000.0);
      PenaltyLine l{segments.first().from, segments.last().to, segments.first().debt, s.percent, Money(), QString()};
      l.amount = kopecksOf(__int128(l.debt.units()) * percent, __int128(1000000));
      r.total = l.amount;
      r.lines << l;
      break;
    }
    case kPenaltyDailySum: {
      const Money daily = Money::fromKopecks(s.dailySum.kopecksRounded());
      PenaltyLine l{segments.first().from, segments.last().to, p.planned, 0, Money::fromUnits(daily.units() * days),
                    QString()};
      r.total = l.amount;
      r.lines << l;
      break;
    }
    default:
      break;
  }
  return r;
}

// ---------------------------------------------------------------- runs

PenaltyRunResult recalculatePenalties(const db::Database& db, const QString& userName, const QDateTime& now,
                                      const PenaltyScope& scope, const PenaltyProgress& progress) {
  PenaltyRunResult result;
  const QDate today = now.date();
  const QList<ContractPayments> contracts = readPayments(db, scope);
  const KeyRates rates(loadKeyRates(db), today);
  PenaltyWriter writer(db, today);
  const int all = int(contracts.size());
  int done = 0;
  while (done < all && !result.cancelled) {
    // Whole contracts a batch, short enough that other users' writes wait only a moment.
    db::Transaction t(db);
    QElapsedTimer batch;
    batch.start();
    while (done < all && batch.elapsed() < 150) {
      const ContractPayments& c = contracts.at(done);
      Money contractTotal;
      for (const PenaltyPayment& p : c.payments) {
        const PenaltyResult r = computePenalty(p, c.settings, rates, today);
        writer.write(c.id, p, r);
        contractTotal += r.total;
      }
      writeJournalRow(db, now, userName, penaltyUtf8("Расчет неустойки"),
                      penaltyUtf8("Рассчитана неустойка по платежам (%1): сумма неустойки ' %2 '. Для договора № : %3.")
                          .arg(c.payments.size())
                          .arg(contractTotal.toText(true), c.number),
                      c.id, QStringLiteral("Dogovor"));
      const bool noShare = c.settings.method == kPenaltyKeyRate &&
                           (c.settings.shareNumerator < 1 || c.settings.shareDenominator < 1);
      if (noShare && !c.payments.isEmpty()) result.withoutShare << c.number;
      result.payments += int(c.payments.size());
      result.total += contractTotal;
      ++result.contracts;
      ++done;
      if (progress && !progress(done, all)) {
        result.cancelled = done < all;
        break;
      }
    }
    t.commit();
  }
  return result;
}

QString penaltyRunMessage(const PenaltyRunResult& r) {
  if (r.withoutShare.isEmpty()) return penaltyUtf8("Расчет неустойки завершен.");
  QStringList shown = r.withoutShare.mid(0, 10);
  if (r.withoutShare.size() > shown.size()) shown << penaltyUtf8("и ещё %1").arg(r.withoutShare.size() - shown.size());
  return penaltyUtf8("Неустойка по ключевой ставке ЦБ не рассчитана: не задана доля ставки (поля «Ставка ЦБ» и "
                     "«Коэф. неустойки (доля ставки)» на вкладке «Платежи и неустойка», например 1 и 300). "
                     "Договоры: %1.")
      .arg(shown.join(QStringLiteral(", ")));
}

QFuture<PenaltyRunResult> startPenaltyRun(const Session& session, const PenaltyScope& scope,
                                          std::shared_ptr<PenaltyRunControl> control) {
  requireRight(session, kPaymentsRight);
  const QString user = session.userName;
  const QDateTime now = session.now();
  return session.database().reader().run<PenaltyRunResult>([scope, control, user, now](const db::Database& db) {
    return recalculatePenalties(db, user, now, scope, [control](int done, int total) {
      control->done = done;
      control->total = total;
      return !control->cancel.load();
    });
  });
}

PenaltyRunResult calculatePenalty(const Session& session, qint64 contractId, qint64 paymentId,
                                  const PenaltyOverrides& overrides, const QDate& dueFrom, const QDate& dueTo) {
  requireRight(session, kPaymentsRight);
  PenaltyScope scope;
  scope.contractIds = {contractId};
  if (paymentId > 0) scope.payments = {paymentId};
  scope.dueFrom = dueFrom;
  scope.dueTo = dueTo;
  scope.overrides = overrides;
  const db::Database& db = session.database();
  db::Transaction t(db);
  const PenaltyRunResult r = recalculatePenalties(db, session.userName, session.now(), scope);
  t.commit();
  return r;
}

PenaltyScope visiblePenaltyScope(const Session& session, const QList<qint64>& contractIds) {
  requireRight(session, kPaymentsRight);
  PenaltyScope scope;
  scope.contracts = contracts::contractVisibility(session, {}, session.now().date());
  scope.contractIds = contractIds;
  return scope;
}

}  // namespace kv::contractreg
