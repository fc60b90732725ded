/*
 * Fills the columns of Dogovor that are worked out from other tables, so they must be written
 * again after those rows change. The approval state comes from one pass over Soglas_tab; the party
 * columns come from one pass over Spisok_agent, in which PartyColumnsBuilder sorts the parties
 * into two groups of five columns and joins the values with semicolons. The compute functions only
 * read, and the two write functions store their results.
 */
#include "contract/derivedcolumns.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/db/queryhelpers.h"
#include "core/util/dates.h"

namespace kv::contract {

int computeApprovalState(const db::Database& db, qint64 contractId, const QDate& today) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT sost_soglas, data_soglas FROM Soglas_tab WHERE DOG_ID = ?"), {contractId});
  bool open = false, overdue = false;
  while (q.next()) {
    if (q.value(0).toString().trimmed() == kApprovedState) continue;
    open = true;
    const QString due = q.value(1).toString().trimmed();
    // An empty date and one that parseDate cannot read both leave d unset, which counts as overdue
    // below.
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

// limit has three states: 0 takes everything, above 0 is the room in characters, -1 is closed.
// With 250 characters stored and a limit of 255, a 6-character entry would make 256, so the column
// closes and even a later 2-character entry is left out.
void PartyColumnsBuilder::Joined::add(const QString& value) {
  const QString v = value.trimmed();
  if (v.isEmpty()) return;
  const QString entry = v + QLatin1Char(';');
  if (limit > 0 && text.size() + entry.size() > limit) {
    limit = -1;  // full: later entries would break the order, so none follow
    return;
  }
  if (limit >= 0) text += entry;
}

const QStringList& PartyColumnsBuilder::columnNames() {
  static const QStringList names = {QStringLiteral("agent1"),          QStringLiteral("agent1_inn"),
                                    QStringLiteral("agent1_bank"),     QStringLiteral("agent1_bank_ras"),
                                    QStringLiteral("agent1_bank_bik"), QStringLiteral("CONTR_NASH"),
                                    QStringLiteral("CONTR_NASH_INN"),  QStringLiteral("CONTR_NASH_BANK"),
                                    QStringLiteral("CONTR_NASH_RAS"),  QStringLiteral("CONTR_NASH_BIK")};
  return names;
}

PartyColumnsBuilder::PartyColumnsBuilder() { clear(); }

void PartyColumnsBuilder::clear() {
  // agent1_bank* and CONTR_NASH are memos; the others TEXT(255).
  static const int limits[10] = {255, 255, 0, 0, 0, 0, 255, 255, 255, 255};
  // Sets the limits afresh as well as the texts, since add leaves -1 in a column that filled up.
  for (int i = 0; i < 10; ++i) joined_[i] = {columnNames()[i], limits[i], {}};
}

void PartyColumnsBuilder::add(const Party& p) {
  QString name = p.shortName.trimmed();
  if (name.isEmpty()) name = p.fullName.trimmed();
  if (name.isEmpty()) name = p.rowName.trimmed();
  // The ten columns are two runs of five in the same order: 0 to 4 for the other parties, 5 to 9
  // for the user's own. Blank values are skipped, so entries in two columns need not line up.
  Joined* to = joined_ + (p.own ? 5 : 0);
  to[0].add(name);
  to[1].add(p.inn);
  to[2].add(p.bankName);
  to[3].add(p.bankAccount);
  to[4].add(p.bankBik);
}

QVariantMap PartyColumnsBuilder::columns() const {
  QVariantMap out;
  for (const Joined& j : joined_) out.insert(j.column, j.text);
  return out;
}

QVariantList PartyColumnsBuilder::values() const {
  QVariantList out;
  for (const Joined& j : joined_) out << j.text;
  return out;
}

QVariantMap partyColumns(const db::Database& db, qint64 contractId) {
  QSqlQuery q = db.exec(QStringLiteral(
                            "SELECT s.Name_ag, c.NAME_SHORT, c.name_agent, c.INN, COALESCE(c.MYORG, 0), b.name_ba, b.RAS_ba, b.BIK_ba"
                            " FROM Spisok_agent s LEFT JOIN ContrAgent c ON c.\"Код\" = s.AGENT_ID"
                            " LEFT JOIN BANK b ON b.\"Код\" = s.BANK_ID WHERE s.DOG_ID = ? ORDER BY s.\"Код\""),
                        {contractId});
  PartyColumnsBuilder b;
  while (q.next())
    b.add({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
           q.value(4).toInt() != 0, q.value(5).toString(), q.value(6).toString(), q.value(7).toString()});
  db.check(q);
  return b.columns();
}

void writePartyColumns(const db::Database& db, qint64 contractId) {
  db::updateRow(db, QStringLiteral("Dogovor"), contractId, partyColumns(db, contractId));
}

}  // namespace kv::contract
