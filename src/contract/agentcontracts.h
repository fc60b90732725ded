#pragma once
// The counterparty card's "Договоры": the register's list, with its user-parameter columns and
// computed sums, kept to the contracts in which the counterparty is a party by its key, as the
// one visibility function lets the user see them outside "Удалённые"; the footer's sums; and the
// page's add and delete with their rights.
#include <QList>
#include <QString>
#include <QStringList>

#include "core/db/sqlpiece.h"
#include "core/shapes/listdeclaration.h"
#include "contractregister/contractcommands.h"
#include "contractregister/contractlist.h"

namespace kv {
struct Session;
}

namespace kv::contract {

inline const QString kAgentContractsBan = QStringLiteral("IS_SPR_KONTR_DOG");

// The statement: the register's, the counterparty's contracts only.
db::SqlPiece agentContractsSql(const Session& session, qint64 agentId, const QList<contractreg::ContractParam>& params);
shapes::ListDeclaration agentContractsDeclaration(const Session& session, qint64 agentId,
                                                  const QList<contractreg::ContractParam>& params);
// The page's caption count: the same contracts.
int agentContractCount(const Session& session, qint64 agentId);

// The footer: "Всего -" the count, "Отмеченные" the checked ones, and the sums of the money
// columns, as list aggregates (over the list's result fields) and their captions, in order.
struct FooterItem {
  QString label;
  QString aggregate;
  bool money = true;
};
QList<FooterItem> agentContractFooter(const shapes::ListDeclaration& list);

// Refuses (RightError) a user who may not edit contracts (IS_DOG) or the counterparty's
// contracts (IS_SPR_KONTR_DOG).
void requireAgentContractEdit(const Session& session);
// "Добавить": a new contract in "Все" under the number and type chosen, with the counterparty as
// its first party (the default role), in one transaction. Returns the new key.
qint64 createAgentContract(const Session& session, qint64 agentId, const QString& agentName, const QString& role,
                           const QString& number, const QString& type);
// "Удалить": the contract with everything that belongs to it, after the rights above; the
// outcome says which file bodies the store kept.
contractreg::DeletionOutcome deleteAgentContract(const Session& session, qint64 contractId);

}  // namespace kv::contract
