#include "contract/derivedcolumns.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/util/dates.h"

namespace kv::contract {

int computeApprovalState(const db::Database& db, qint64 contractId, const QDate& today) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT sost_soglas, data_soglas FROM Soglas_tab WHERE DOG_ID = ?"), {contractId});
  bool open = false, overdue = false;
  while (q.next()) {
    if (q.value(0).toString().trimmed() == kApprovedState) continue;
    open = true;
    const QString due = q.value(1).toString().trimmed();
    const auto d = due.isEmpty() ? std::nullopt : parseDate(due);
    // Dates, not times: the due day itself is still in time.
    if (!d || *d < today) overdue = true;
  }
  db.check(q);
  if (overdue) return kApprovalsOverdue;
  return open ? kApprovalsWithinDate : kApprovalsDone;
}

int writeApprovalState(const db::Database& db, qint64 contractId, const QDate& today) {
  const int state = computeApprovalState(db, contractId, today);
  db.exec(QStringLiteral("UPDATE Dogovor SET is_sog = ? WHERE \"Код\" = ?"), {state, contractId});
  return state;
}

namespace {

struct Joined {
  QString column;
  int limit = 0;  // 0: a memo
  QString text;
  void add(const QString& value) {
    const QString v = value.trimmed();
    if (v.isEmpty()) return;
    const QString entry = v + QLatin1Char(';');
    if (limit > 0 && text.size() + entry.size() > limit) {
      limit = -1;  // full: later entries would break the order, so none follow
      return;
    }
    if (limit >= 0) text += entry;
  }
};

}  // namespace

QVariantMap partyColumns(const db::Database& db, qint64 contractId) {
  Joined other[5] = {{QStringLiteral("agent1"), 255},
                     {QStringLiteral("agent1_inn"), 255},
                     {QStringLiteral("agent1_bank"), 0},
                     {QStringLiteral("agent1_bank_ras"), 0},
                     {QStringLiteral("agent1_bank_bik"), 0}};
  Joined own[5] = {{QStringLiteral("CONTR_NASH"), 0},
                   {QStringLiteral("CONTR_NASH_INN"), 255},
                   {QStringLiteral("CONTR_NASH_BANK"), 255},
                   {QStringLiteral("CONTR_NASH_RAS"), 255},
                   {QStringLiteral("CONTR_NASH_BIK"), 255}};
  QSqlQuery q = db.exec(QStringLiteral(
                            "SELECT s.Name_ag, c.NAME_SHORT, c.name_agent, c.INN, COALESCE(c.MYORG, 0), b.name_ba, b.RAS_ba, b.BIK_ba"
                            " FROM Spisok_agent s LEFT JOIN ContrAgent c ON c.\"Код\" = s.AGENT_ID"
                            " LEFT JOIN BANK b ON b.\"Код\" = s.BANK_ID WHERE s.DOG_ID = ? ORDER BY s.\"Код\""),
                        {contractId});
  while (q.next()) {
    QString name = q.value(1).toString().trimmed();
    if (name.isEmpty()) name = q.value(2).toString().trimmed();
    if (name.isEmpty()) name = q.value(0).toString().trimmed();
    Joined* to = q.value(4).toInt() != 0 ? own : other;
    to[0].add(name);
    to[1].add(q.value(3).toString());
    to[2].add(q.value(5).toString());
    to[3].add(q.value(6).toString());
    to[4].add(q.value(7).toString());
  }
  db.check(q);
  QVariantMap out;
  for (const Joined& j : other) out.insert(j.column, j.text);
  for (const Joined& j : own) out.insert(j.column, j.text);
  return out;
}

}  // namespace kv::contract
