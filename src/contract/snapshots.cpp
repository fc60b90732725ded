#include "contract/snapshots.h"

#include <QSqlQuery>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "contractregister/registertools.h"

namespace kv::contract {

namespace {

QString snapU(const char* s) { return QString::fromUtf8(s); }

void requireSnapshotRights(const Session& session, qint64 contractId) {
  requireRight(session, snapU("IS_DOG_SH"));
  if (!contracts::mayViewContract(session, contractId)) throw RightError(kNoRightMessage);
}

// The party of position `n` (1 ... 4): flagged for it, cleared for the other three.
void giveRole(const db::Database& db, qint64 contractId, int n, const contracts::PartyPick& pick) {
  qint64 party = 0;
  if (pick.partyId > 0 &&
      db.hasRows(snapU("SELECT 1 FROM Spisok_agent WHERE \"Код\" = ? AND DOG_ID = ?"), {pick.partyId, contractId}))
    party = pick.partyId;
  else
    party = db.scalar(snapU("SELECT \"Код\" FROM Spisok_agent WHERE DOG_ID = ? AND Name_ag = ? ORDER BY \"Код\" LIMIT 1"),
                      {contractId, pick.name})
                .toLongLong();
  if (party == 0) return;
  QStringList sets;
  for (int i = 1; i <= 4; ++i) sets << snapU("AGENT%1 = %2").arg(i).arg(i == n ? 1 : 0);
  db.exec(snapU("UPDATE Spisok_agent SET %1 WHERE \"Код\" = ?").arg(sets.join(snapU(", "))), {party});
}

}  // namespace

QList<Snapshot> contractSnapshots(const db::Database& db, qint64 contractId) {
  QSqlQuery q = db.exec(snapU("SELECT \"Код\", DOC_NAME, DOC_DATE FROM Dogovor WHERE ORIGIN_ID = ? ORDER BY \"Код\""), {contractId});
  QList<Snapshot> out;
  while (q.next()) out.append({q.value(0).toLongLong(), q.value(1).toString(), parseDate(q.value(2).toString()).value_or(QDate())});
  return out;
}

qint64 takeSnapshot(const Session& session, qint64 contractId, const contracts::PartyChoice& choice) {
  requireSnapshotRights(session, contractId);
  if (choice.documentName.trimmed().isEmpty()) throw Refusal(snapU("Не указанно наименование файла!"));
  const db::Database& db = session.database();
  db::Transaction t(db);
  if (!db.hasRows(snapU("SELECT 1 FROM Dogovor WHERE \"Код\" = ? AND COALESCE(ORIGIN_ID, 0) = 0"), {contractId}))
    throw db::DbError(snapU("Договор не найден."));
  for (int n = 0; n < 4; ++n)
    if (!choice.parties[n].name.trimmed().isEmpty()) giveRole(db, contractId, n + 1, choice.parties[n]);
  db.exec(snapU("UPDATE Dogovor SET DOC_NAME = ?, DOC_DATE = ? WHERE \"Код\" = ?"),
          {choice.documentName, choice.date ? QVariant(toDbDate(*choice.date)) : QVariant(QMetaType(QMetaType::QString)),
           contractId});
  const qint64 copy = contractreg::copyRows(db, snapU("Код"), {}, {snapU("SELECT * FROM Dogovor WHERE \"Код\" = ?"), {contractId}},
                                            snapU("Dogovor"), {}, contractId);
  contractreg::copyRows(db, snapU("ID"), snapU("DOG_ID"), {snapU("SELECT * FROM DopParamVal WHERE DOG_ID = ?"), {contractId}},
                        snapU("DopParamVal"), copy, 0);
  contractreg::copyRows(db, snapU("Код"), snapU("DOG_ID"), {snapU("SELECT * FROM Spisok_agent WHERE DOG_ID = ?"), {contractId}},
                        snapU("Spisok_agent"), copy, 0);
  t.commit();
  return copy;
}

void deleteSnapshot(const Session& session, qint64 contractId, qint64 snapshotId) {
  requireSnapshotRights(session, contractId);
  const db::Database& db = session.database();
  db::Transaction t(db);
  if (snapshotId <= 0 || !db.hasRows(snapU("SELECT 1 FROM Dogovor WHERE \"Код\" = ? AND ORIGIN_ID = ?"), {snapshotId, contractId}))
    throw db::DbError(snapU("Копия договора не найдена."));
  db.exec(snapU("DELETE FROM Dogovor WHERE \"Код\" = ?"), {snapshotId});
  db.exec(snapU("DELETE FROM Spisok_agent WHERE DOG_ID = ?"), {snapshotId});
  db.exec(snapU("DELETE FROM DopParamVal WHERE DOG_ID = ?"), {snapshotId});
  t.commit();
}

}  // namespace kv::contract
