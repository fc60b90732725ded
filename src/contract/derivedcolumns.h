#pragma once
// Columns of Dogovor that are derived from other rows: the approval state (is_sog) from the
// contract's approvals, and the party names, taxpayer numbers and banks from its parties, in
// the stored "А;Б;" form the register lists and filters by.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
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

// The party columns of one contract, built party by party in the parties' order: agent1,
// agent1_inn, agent1_bank, agent1_bank_ras, agent1_bank_bik for the other parties and
// CONTR_NASH, CONTR_NASH_INN, CONTR_NASH_BANK, CONTR_NASH_RAS, CONTR_NASH_BIK for the user's own
// organisation. A value for a column of 255 characters keeps the whole entries that fit.
class PartyColumnsBuilder {
 public:
  // The listed name is the short name, else the full name, else the party row's own name.
  struct Party {
    QString rowName, shortName, fullName, inn;
    bool own = false;
    QString bankName, bankAccount, bankBik;
  };
  PartyColumnsBuilder();
  void add(const Party& party);
  void clear();
  QVariantMap columns() const;
  // The ten columns in the order values() gives them.
  static const QStringList& columnNames();
  QVariantList values() const;

  struct Joined {
    QString column;
    int limit = 0;  // 0: a memo
    QString text;
    void add(const QString& value);
  };

 private:
  Joined joined_[10];
};
// The columns of one contract from its parties now.
QVariantMap partyColumns(const db::Database& db, qint64 contractId);
// Writes partyColumns into the contract's row; every change of the parties calls it.
void writePartyColumns(const db::Database& db, qint64 contractId);

}  // namespace kv::contract
