#include "reminders/quickactions.h"

#include <QSqlQuery>

#include "contract/approvals.h"
#include "contract/contractjournal.h"
#include "contract/derivedcolumns.h"
#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/dates.h"

namespace kv::reminders {

bool approveNow(const Session& session, qint64 approvalKey, const QDate& date, const QString& comment) {
  if (!date.isValid()) throw Refusal(kNoApprovalDate);
  requireRight(session, contract::kApprovalsBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const std::optional<contract::ApprovalRow> row = contract::loadApproval(db, approvalKey);
  if (!row) return false;
  if (!contract::mayChangeApproval(session, *row) || !contracts::mayViewContract(session, row->contractId))
    throw RightError(kNoApprovalRight);
  db.exec(QStringLiteral("UPDATE Soglas_tab SET sost_soglas = ?, Fact_sog = ?, Coment = ? WHERE \"Код\" = ?"),
          {contract::kApprovedState, toDbDate(date), comment, approvalKey});
  const QString number =
      db.scalar(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {row->contractId}).toString();
  contract::journalContract(session, row->contractId, QStringLiteral("Изменение согласования"),
                            QStringLiteral("Изменено состояние для '%1' с ' %2 ' на ' %3 ' (%4). Для договора № : %5.")
                                .arg(row->approver, row->state, contract::kApprovedState, toShownDate(date), number));
  contract::writeApprovalState(db, row->contractId, session.now().date());
  t.commit();
  return true;
}

QList<OverdueApproval> overdueApprovals(const Session& session, const QDateTime& now) {
  QString sql = QStringLiteral(
      "SELECT s.\"Код\", s.DOG_ID, Dogovor.Noner_doc, s.data_soglas, s.name_sog, s.dop5 FROM Soglas_tab s"
      " JOIN Dogovor ON Dogovor.\"Код\" = s.DOG_ID"
      " WHERE COALESCE(s.sost_soglas, '') <> ? AND (CDATE(s.data_soglas) IS NULL OR datetime(CDATE(s.data_soglas)) < ?)");
  QVariantList binds{contract::kApprovedState, toDbDateTime(now)};
  const db::SqlPiece access = contracts::contractAccess(session);
  if (!access.isEmpty()) {
    sql += QStringLiteral(" AND ") + access.sql;
    binds << access.binds;
  }
  sql += QStringLiteral(" ORDER BY s.\"Код\"");
  QList<OverdueApproval> out;
  QSqlQuery q = session.database().exec(sql, binds);
  while (q.next()) {
    OverdueApproval a;
    a.key = q.value(0).toLongLong();
    a.contractId = q.value(1).toLongLong();
    a.contractNumber = q.value(2).toString();
    if (const auto d = parseDate(q.value(3).toString())) a.due = *d;
    a.approver = q.value(4).toString();
    a.stage = q.value(5).toString();
    out << a;
  }
  return out;
}

}  // namespace kv::reminders
