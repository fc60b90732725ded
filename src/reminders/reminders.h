#pragma once
// What falls due within the user's reminder horizons: planned payments, approvals, stages,
// claims, court hearings, licences, supplementary agreements, and contracts near their end. The
// reminder scan only counts them; the reminder window lists them. Both keep to what the user may
// see: the rows of contracts the user may open (core/contracts/visibility.h), payments and
// approvals only without their ban, a payment or approval assigned to someone else never.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "core/db/sqlpiece.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::reminders {

enum class ReminderKind { Payments, Approvals, Stages, Claims, CourtHearings, Licences, Agreements, EndingContracts };
inline constexpr int kReminderKinds = 8;
// The seven kinds with a horizon of the user's (nap1..nap7), in that order.
inline constexpr int kHorizonKinds = 7;

// The tab caption of the kind without its count ("Платежи").
QString reminderCaption(ReminderKind kind);

// What one scan or list needs of the session, taken on the window's thread.
struct ReminderScope {
  qint64 userId = 0;
  QString userName;
  db::SqlPiece access;  // contractAccess of the session, over Dogovor
  bool paymentsBanned = false;   // IS_DOG_PLAT
  bool approvalsBanned = false;  // IS_DOG_SOG
  QDate today;
  std::array<int, kHorizonKinds> horizons{10, 10, 10, 10, 10, 10, 10};
};
ReminderScope reminderScope(const Session& session, const QList<int>& horizons);

// The list of the kind: the columns named of its table, in that order, or every column when none
// is ("SELECT t.* FROM <table> t WHERE ..."), the dates compared as dates: from today to today
// plus the horizon, both days included (an ending contract has no lower bound and its own
// Dney_do_okonchan). Empty when the kind is banned.
db::SqlPiece reminderListQuery(ReminderKind kind, const ReminderScope& scope, const QStringList& columns = {});

struct ReminderCounts {
  std::array<int, kReminderKinds> counts{};
  QStringList failures;  // one line per kind whose statement failed ("Платежи: ...")
  int total() const;
  bool operator==(const ReminderCounts& o) const { return counts == o.counts; }
};
// One count per kind, each guarded: a failing kind counts 0 and is named in failures, the others
// still count. A row whose date is not a date is left out of its kind.
ReminderCounts countReminders(const db::Database& db, const ReminderScope& scope);

// ---- the scan's state between ticks

// The postponement and what the user has already seen. A postponement is a moment (so it holds
// past midnight); the reminder window opens by itself only when something is due that the user
// has not closed it on today.
class ReminderSchedule {
 public:
  // "Отложить напоминания до": no scan before `until`.
  void postpone(const QDateTime& until) { nextCheck_ = until; }
  std::optional<QDateTime> nextCheck() const { return nextCheck_; }
  // Whether a scan is due now; a postponement that has passed is cleared.
  bool scanDue(const QDateTime& now);
  // After a scan: whether its counts open the window. Not when nothing is due, nor when the user
  // closed the window today on these same counts.
  bool shouldOpen(const ReminderCounts& counts, const QDate& today) const;
  // The user closed the window on these counts.
  void dismissed(const ReminderCounts& counts, const QDate& today);

 private:
  std::optional<QDateTime> nextCheck_;
  std::optional<ReminderCounts> dismissedCounts_;
  QDate dismissedOn_;
};

}  // namespace kv::reminders
