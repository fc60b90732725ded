#include "contract/agentcontracts.h"

#include "contract/parties.h"
#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/shapes/listquery.h"
#include "contractregister/contractcommands.h"

namespace kv::contract {

namespace {

// By the party's key only: a namesake's contracts are not the counterparty's.
db::SqlPiece partyOf(qint64 agentId) {
  return {QStringLiteral("EXISTS (SELECT 1 FROM Spisok_agent s WHERE s.DOG_ID = Dogovor.\"Код\" AND s.AGENT_ID = ?)"),
          {agentId}};
}

}  // namespace

db::SqlPiece agentContractsSql(const Session& session, qint64 agentId, const QList<contractreg::ContractParam>& params) {
  db::SqlPiece q = contractreg::registerListSql(session, params, false);
  for (const db::SqlPiece& c : {contracts::outsideDeletedFolder(QStringLiteral("Dogovor.Papka")), partyOf(agentId)}) {
    q.sql += QStringLiteral(" AND ") + c.sql;
    q.binds << c.binds;
  }
  return q;
}

shapes::ListDeclaration agentContractsDeclaration(const Session& session, qint64 agentId,
                                                  const QList<contractreg::ContractParam>& params) {
  shapes::ListDeclaration d = contractreg::registerListDeclaration(session, params, false);
  d.objectName = QStringLiteral("cxGrid3");
  // The page's own arrangement, apart from the register's.
  d.layoutName = QStringLiteral("cxGrid_AGENT_DOG");
  d.title = QStringLiteral("Договоры");
  const db::SqlPiece q = agentContractsSql(session, agentId, params);
  d.selectSql = q.sql;
  d.selectBinds = q.binds;
  d.multiSelect = false;
  d.showAdd = d.showOpen = d.showDelete = true;
  // The ban in force disables the commands; the logic refuses both all the same.
  d.editBan = session.rights.banned(QStringLiteral("IS_DOG")) ? QStringLiteral("IS_DOG") : kAgentContractsBan;
  d.folders.reset();
  d.search.reset();
  d.periodField.clear();
  return d;
}

int agentContractCount(const Session& session, qint64 agentId) {
  db::SqlPiece where = contracts::contractVisibility(session, {}, session.now().date());
  const db::SqlPiece party = partyOf(agentId);
  return session.database()
      .scalar(QStringLiteral("SELECT COUNT(*) FROM Dogovor WHERE ") + where.sql + QStringLiteral(" AND ") + party.sql,
              where.binds + party.binds)
      .toInt();
}

QList<FooterItem> agentContractFooter(const shapes::ListDeclaration& list) {
  QList<FooterItem> out;
  out << FooterItem{QStringLiteral("Всего -"), QStringLiteral("COUNT(*)"), false};
  out << FooterItem{QStringLiteral("Отмеченные"),
                    QStringLiteral("SUM(CASE WHEN COALESCE(%1, 0) <> 0 THEN 1 ELSE 0 END)").arg(shapes::resultField(QStringLiteral("CHECK_FIELD"))),
                    false};
  for (const shapes::ListColumn& c : list.columns)
    if (c.kind == shapes::ListColumn::Kind::Money && c.visible && !c.caption.trimmed().isEmpty())
      out << FooterItem{c.caption.trimmed(), QStringLiteral("SUM(%1)").arg(shapes::resultField(c.field)), true};
  return out;
}

void requireAgentContractEdit(const Session& session) {
  requireRight(session, QStringLiteral("IS_DOG"));
  requireRight(session, kAgentContractsBan);
}

qint64 createAgentContract(const Session& session, qint64 agentId, const QString& agentName, const QString& role,
                           const QString& number, const QString& type) {
  requireAgentContractEdit(session);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const qint64 id = contractreg::createContract(session, {number, type, 0});
  addPartyRow(db, agentId, agentName, id, number, role);
  t.commit();
  return id;
}

contractreg::DeletionOutcome deleteAgentContract(const Session& session, qint64 contractId) {
  // The register's delete checks the contract edits and the contract itself.
  requireRight(session, kAgentContractsBan);
  return contractreg::deleteContracts(session, {contractId});
}

}  // namespace kv::contract
