#include "contract/subcontracts.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/rights.h"
#include "core/session.h"
#include "contractregister/contractcommands.h"

namespace kv::contract {

namespace {

QString subU(const char* s) { return QString::fromUtf8(s); }

void requireSubContractRights(const Session& session) {
  requireRight(session, subU("IS_DOG"));
  requireRight(session, subU("IS_DOG_SUB"));
}

qint64 parentOf(const db::Database& db, qint64 id) {
  return db.scalar(subU("SELECT COALESCE(DOG_ID, 0) FROM Dogovor WHERE \"Код\" = ?"), {id}).toLongLong();
}

}  // namespace

db::SqlPiece subContractsQuery(const Session& session, qint64 parentId) {
  const db::SqlPiece vis = contracts::contractVisibility(session, {}, session.now().date(), contracts::ContractScope::anyFolder());
  db::SqlPiece q{subU("SELECT Dogovor.\"Код\", Dogovor.Noner_doc, Dogovor.agent1, Dogovor.Data_z, Dogovor.summa FROM Dogovor "
                   "WHERE Dogovor.DOG_ID = ? AND ") + vis.sql,
                 {parentId}};
  q.binds << vis.binds;
  return q;
}

QList<qint64> parentChain(const Session& session, qint64 contractId) {
  const db::Database& db = session.database();
  QList<qint64> chain;
  QSet<qint64> seen{contractId};
  for (qint64 p = parentOf(db, contractId); p > 0 && !seen.contains(p); p = parentOf(db, p)) {
    seen.insert(p);
    chain << p;
  }
  return chain;
}

qint64 createSubContract(const Session& session, qint64 parentId, const QString& typedNumber,
                         const std::function<int()>& draw) {
  requireSubContractRights(session);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const contractreg::ContractRow parent = contractreg::commandContract(session, parentId);
  const qint64 folder = db.scalar(subU("SELECT COALESCE(PAPK_ID, 0) FROM Dogovor WHERE \"Код\" = ?"), {parentId}).toLongLong();
  QString number = typedNumber;
  if (number.isEmpty()) {
    // A random number may repeat another; only the number rule makes it draw again.
    auto next = [&] { return QString::number(draw ? draw() : int(QRandomGenerator::global()->bounded(100000))); };
    number = next();
    for (int tries = 0; tries < 1000 && !contractreg::newContractNumberFree(db, 1, number); ++tries) number = next();
  }
  contractreg::requireFreeNumber(db, number);
  const qint64 id = contractreg::insertNewContract(session, {number, {}, folder, false, parentId, parent.number});
  t.commit();
  return id;
}

void attachSubContract(const Session& session, qint64 parentId, qint64 contractId) {
  requireSubContractRights(session);
  if (contractId == parentId) throw Refusal(kSubContractSelfMessage);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const contractreg::ContractRow parent = contractreg::commandContract(session, parentId);
  // The contract changed is another one: it must be one the user may see, and no snapshot.
  const contractreg::ContractRow chosen = contractreg::commandContract(session, contractId);
  if (parentChain(session, parentId).contains(contractId)) throw Refusal(kSubContractRingMessage.arg(chosen.number));
  db.exec(subU("UPDATE Dogovor SET DOC_SUB_NUM = ?, DOG_ID = ? WHERE \"Код\" = ?"), {parent.number, parentId, contractId});
  AddJournalEntry(session, subU("Добавление договора"),
                  subU("Выбран договор субподряда №  ") + chosen.number + subU(". Для договора № : ") + parent.number + subU("."));
  t.commit();
}

void releaseSubContract(const Session& session, qint64 parentId, qint64 contractId) {
  requireSubContractRights(session);
  const db::Database& db = session.database();
  db::Transaction t(db);
  contractreg::commandContract(session, contractId);
  if (parentOf(db, contractId) != parentId) throw db::DbError(subU("Договор не является субподрядом данного договора."));
  db.exec(subU("UPDATE Dogovor SET DOC_SUB_NUM = '', DOG_ID = 0 WHERE \"Код\" = ?"), {contractId});
  t.commit();
}

}  // namespace kv::contract
