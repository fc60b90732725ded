#include "reminders/reminders.h"

#include <QSqlQuery>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/db/sqldialect.h"
#include "core/session.h"
#include "core/util/dates.h"

namespace kv::reminders {

namespace {

struct KindDef {
  const char* caption;
  const char* table;
  const char* dateColumn;
};
const KindDef kKinds[kReminderKinds] = {
    {"Платежи", "Grafic_Plat", "Data_graf"},      {"Согласования", "Soglas_tab", "data_soglas"},
    {"Этапы", "Plateg", "data_plat_e"},            {"Претензии", "pretenz", "DATE_SMOTR"},
    {"Судебные дела", "sud_del", "DATE_SUD"},      {"Лицензии", "lic", "DATE_END"},
    {"Доп. соглашения", "Postavshik", "DOP_END"},  {"Заканчивающиеся договоры", "Dogovor", "Data_o"},
};

const KindDef& def(ReminderKind k) { return kKinds[int(k)]; }

// The rows of a contract the user may open; rows of no contract stay.
db::SqlPiece ofVisibleContract(const ReminderScope& s) {
  db::SqlPiece c{QStringLiteral("(COALESCE(t.DOG_ID, 0) = 0 OR EXISTS (SELECT 1 FROM Dogovor WHERE Dogovor.\"Код\" = t.DOG_ID"),
                 {}};
  if (!s.access.isEmpty()) {
    c.sql += QStringLiteral(" AND ") + s.access.sql;
    c.binds << s.access.binds;
  }
  c.sql += QStringLiteral("))");
  return c;
}

}  // namespace

QString reminderCaption(ReminderKind kind) { return QString::fromUtf8(def(kind).caption); }

ReminderScope reminderScope(const Session& session, const QList<int>& horizons) {
  ReminderScope s;
  s.userId = session.userId;
  s.userName = session.userName;
  s.access = contracts::contractAccess(session);
  s.paymentsBanned = session.rights.banned(QStringLiteral("IS_DOG_PLAT"));
  s.approvalsBanned = session.rights.banned(QStringLiteral("IS_DOG_SOG"));
  s.today = session.now().date();
  for (int i = 0; i < kHorizonKinds && i < horizons.size(); ++i) s.horizons[i] = std::max(0, horizons.at(i));
  return s;
}

db::SqlPiece reminderListQuery(ReminderKind kind, const ReminderScope& s, const QStringList& columns) {
  if ((kind == ReminderKind::Payments && s.paymentsBanned) || (kind == ReminderKind::Approvals && s.approvalsBanned))
    return {};
  const KindDef& d = def(kind);
  const QString date = QStringLiteral("CDATE(t.%1)").arg(QString::fromLatin1(d.dateColumn));
  db::SqlPiece q;
  QStringList selected;
  for (const QString& c : columns) selected << QStringLiteral("t.") + db::quoteName(c);
  q.sql = QStringLiteral("SELECT %1 FROM %2 t WHERE ")
              .arg(selected.isEmpty() ? QStringLiteral("t.*") : selected.join(QStringLiteral(", ")),
                   QString::fromLatin1(d.table));
  if (kind == ReminderKind::EndingContracts) {
    // No lower bound: a contract past its end stays until it is closed or deleted.
    q.sql += QStringLiteral(
        "(t.ORIGIN_ID = 0 OR t.ORIGIN_ID IS NULL) AND %1 IS NOT NULL AND t.Dney_do_okonchan IS NOT NULL"
        " AND %2 <= CAST(t.Dney_do_okonchan AS INTEGER)"
        " AND COALESCE(t.Sost, '') <> ? AND COALESCE(t.Papka, '') <> ?").arg(date, db::daysBetween(QStringLiteral("?"), date));
    q.binds << toDbDate(s.today) << QStringLiteral("Закрыт") << contracts::kDeletedFolder;
    if (!s.access.isEmpty()) {
      // The access conditions are written over Dogovor.
      q.sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM Dogovor WHERE Dogovor.\"Код\" = t.\"Код\" AND ") + s.access.sql +
               QLatin1Char(')');
      q.binds << s.access.binds;
    }
    return q;
  }
  const int days = s.horizons[int(kind)];
  // Dates kept with a time of day still fall on their day.
  q.sql += QStringLiteral("%1 IS NOT NULL AND %1 >= ? AND %1 < ?").arg(date);
  q.binds << toDbDate(s.today) << toDbDate(s.today.addDays(days + 1));
  switch (kind) {
    case ReminderKind::Payments:
      q.sql += QStringLiteral(" AND t.sosot = ? AND (COALESCE(t.user_name, '') = '' OR t.user_name = ?)");
      q.binds << QStringLiteral("Открыт") << s.userName;
      break;
    case ReminderKind::Approvals:
      // The one user who may act on it, by key; rows kept before keys were, by name.
      q.sql += QStringLiteral(
          " AND t.sost_soglas = ? AND (CASE WHEN COALESCE(t.USER_ID, 0) <> 0 THEN t.USER_ID = ?"
          " ELSE COALESCE(t.Dop1, '') = '' OR t.Dop1 = ? END)");
      q.binds << QStringLiteral("Не согласовано") << s.userId << s.userName;
      break;
    default:
      break;
  }
  if (kind != ReminderKind::Licences) {
    const db::SqlPiece v = ofVisibleContract(s);
    q.sql += QStringLiteral(" AND ") + v.sql;
    q.binds << v.binds;
  }
  return q;
}

int ReminderCounts::total() const {
  int n = 0;
  for (int c : counts) n += c;
  return n;
}

ReminderCounts countReminders(const db::Database& db, const ReminderScope& scope) {
  ReminderCounts out;
  for (int i = 0; i < kReminderKinds; ++i) {
    const auto kind = ReminderKind(i);
    const db::SqlPiece q = reminderListQuery(kind, scope);
    if (q.isEmpty()) continue;
    try {
      out.counts[i] = db.scalar(QStringLiteral("SELECT COUNT(*) FROM (") + q.sql + QLatin1Char(')'), q.binds).toInt();
    } catch (const db::DbError& e) {
      out.failures << reminderCaption(kind) + QStringLiteral(": ") + e.message();
    }
  }
  return out;
}

bool ReminderSchedule::scanDue(const QDateTime& now) {
  if (nextCheck_ && now < *nextCheck_) return false;
  nextCheck_.reset();
  return true;
}

bool ReminderSchedule::shouldOpen(const ReminderCounts& counts, const QDate& today) const {
  if (counts.total() == 0) return false;
  return !(dismissedCounts_ && dismissedOn_ == today && *dismissedCounts_ == counts);
}

void ReminderSchedule::dismissed(const ReminderCounts& counts, const QDate& today) {
  dismissedCounts_ = counts;
  dismissedOn_ = today;
}

}  // namespace kv::reminders
