#pragma once
// What the notifications tab and the overdue-approvals window do without opening a contract's
// card: approve one approval (TED_OSN, TFormSog) and list the approvals that are overdue. A
// payment is recorded through the payments logic of the contract (contract/schedule.h).
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kv {
struct Session;
}

namespace kv::reminders {

inline const QString kNoApprovalRight = QStringLiteral("У Вас нет прав для данного согласования!");
inline const QString kNoApprovalDate = QStringLiteral("Не введена дата согласования");

// "Согласовать" / "Согласовано": the approval becomes "Согласовано" on the date with the comment,
// in one transaction with its journal entry and the contract's approval state (is_sog) computed
// again. Refuses (Refusal, RightError) an empty date, a user with the approvals ban, and a user
// the approval is not for; false when the approval is gone.
bool approveNow(const Session& session, qint64 approvalKey, const QDate& date, const QString& comment);

// A row of "Просроченные согласования".
struct OverdueApproval {
  qint64 key = 0;
  qint64 contractId = 0;
  QString contractNumber;  // the contract's Noner_doc now
  QDate due;               // data_soglas; invalid when empty
  QString approver;        // name_sog
  QString stage;           // dop5
};
// Every approval not yet "Согласовано" whose date is empty or before now, of the contracts the
// session's user may see.
QList<OverdueApproval> overdueApprovals(const Session& session, const QDateTime& now);

}  // namespace kv::reminders
