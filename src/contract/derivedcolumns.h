#pragma once
// Columns of Dogovor that are derived from other rows: the approval state (is_sog) from the
// contract's approvals, and the party names, taxpayer numbers and banks from its parties, in
// the stored "А;Б;" form the register lists and filters by.
#include <QDate>
#include <QString>
#include <QVariantMap>

namespace kv::db {
class Database;
}

namespace kv::contract {

inline const QString kApprovedState = QStringLiteral("Согласовано");

enum ApprovalState : int {
  kApprovalsWithinDate = 0,  // open approvals, none due before today
  kApprovalsOverdue = 1,     // an open approval is undated or its day has passed
  kApprovalsDone = 2,        // nothing open
};
// The state by the approvals' dates: an approval due today is not overdue.
int computeApprovalState(const db::Database& db, qint64 contractId, const QDate& today);
// Computes and writes is_sog; every change of approvals calls it. Returns the state.
int writeApprovalState(const db::Database& db, qint64 contractId, const QDate& today);

// agent1, agent1_inn, agent1_bank, agent1_bank_ras, agent1_bank_bik for the other parties and
// CONTR_NASH, CONTR_NASH_INN, CONTR_NASH_BANK, CONTR_NASH_RAS, CONTR_NASH_BIK for the user's own
// organisation, in the parties' order. A value for a column of 255 characters keeps the whole
// entries that fit.
QVariantMap partyColumns(const db::Database& db, qint64 contractId);

}  // namespace kv::contract
