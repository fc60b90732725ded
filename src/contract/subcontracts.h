#pragma once
// Sub-contracts: ordinary contracts whose DOG_ID names their parent (and DOC_SUB_NUM its number
// when the link was made). A contract is never its own sub-contract nor one of a contract below
// it, so the chain of parents never closes into a ring; snapshot copies are never sub-contracts.
// Every command checks IS_DOG and IS_DOG_SUB and that the user may see each contract it changes.
#include <QString>
#include <functional>

#include "core/db/sqlpiece.h"
#include "core/refusal.h"

namespace kv {
struct Session;
}

namespace kv::contract {

inline const QString kSubContractRandomQuestion = QStringLiteral("Ввести случайный номер договора?");
inline const QString kSubContractSelfMessage = QStringLiteral("Договор не может быть субподрядом самого себя.");
inline const QString kSubContractRingMessage =
    QStringLiteral("Договор № %1 не может стать субподрядом: данный договор сам является его субподрядом.");

// The list of the tab: the current versions among the contract's sub-contracts that the user may
// see, "Код", Noner_doc, agent1, Data_z and summa.
db::SqlPiece subContractsQuery(const Session& session, qint64 parentId);

// "Создать новый": a new contract under the parent with the parent's folder and the program-wide
// rates, journalled on the parent, one transaction. A typed number goes through the number rule
// (Refusal with the dialog's text); a random one (`draw`, 0 ... 99999) is drawn again only while
// the rule refuses it. Returns the new key.
qint64 createSubContract(const Session& session, qint64 parentId, const QString& typedNumber,
                         const std::function<int()>& draw = {});

// "Выбрать": the contract becomes a sub-contract of the parent (taken from any parent it had),
// journalled "Выбран договор субподряда № ...". Refused: the parent itself, a contract the parent
// hangs under (at any depth), a snapshot copy, a contract the user may not see.
void attachSubContract(const Session& session, qint64 parentId, qint64 contractId);

// "Убрать из субподрядов": the link cleared; only a sub-contract of this parent.
void releaseSubContract(const Session& session, qint64 parentId, qint64 contractId);

// The contracts above `contractId`, nearest first (a ring an older file may hold ends the walk).
QList<qint64> parentChain(const Session& session, qint64 contractId);

}  // namespace kv::contract
