#pragma once
// The parties of a contract (Spisok_agent rows): adding, replacing and removing them with their
// journal entries, the e-mail a party's mailing goes to, and the requisites summary of a party.
// Every change rebuilds the contract's derived party columns in the same transaction.
#include <QList>
#include <QString>
#include <functional>

#include "core/refusal.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
namespace contracts {
struct ContractContext;
}
}  // namespace kv

namespace kv::contract {

inline const QString kPartiesBan = QStringLiteral("IS_DOC_KONTR");

// One party row as the tab lists it.
struct PartyRow {
  qint64 key = 0;
  QString name;  // Name_ag
  QString role;  // rol_contr
  QString printRole;
  qint64 agentId = 0;
  qint64 bankId = 0;
  QString inn, taxSystem, bankName, bankAccount, bankBik;
  bool mail = false;
  QString mailAddress;
};
// The contract's parties in the order they were added.
QList<PartyRow> loadParties(const db::Database& db, qint64 contractId);
int partyCount(const db::Database& db, qint64 contractId);

// What the entry panel holds.
struct PartyEntry {
  QString name;
  qint64 agentId = 0;  // 0: the name was typed
  QString role;
  bool roleTyped = false;  // typed rather than chosen from the roles
  qint64 bankId = 0;
  bool mail = false;
  QString mailAddress;  // with `mail`: where the mailing goes
};

class PartyRefusal : public Refusal {
 public:
  using Refusal::Refusal;
};

// A typed name becomes the one counterparty of exactly that name; none or several are refused
// (PartyRefusal), so a typed party never makes a second counterparty of the same name.
PartyEntry resolvePartyEntry(const db::Database& db, PartyEntry entry);

// The first e-mail contact of the counterparty; empty when it has none.
QString partyEmail(const db::Database& db, qint64 agentId);
// The address for the mailing: the first e-mail contact, else what `ask` answers, which is then
// kept as the counterparty's contact. Empty (nothing stored) when `ask` gives nothing.
QString partyEmailOrAsk(const Session& session, qint64 agentId, const std::function<QString()>& ask);

// "Добавить": the new row's key. Refuses without the right or for a name no counterparty has.
qint64 addParty(const Session& session, const contracts::ContractContext& contract, const PartyEntry& entry);
// "Заменить" on the row `partyKey`: false (nothing written) when there is no such row of the
// contract, as on an empty list.
bool replaceParty(const Session& session, const contracts::ContractContext& contract, qint64 partyKey,
                  const PartyEntry& entry);
// "Удалить": false when there is no such row.
bool removeParty(const Session& session, const contracts::ContractContext& contract, qint64 partyKey);

// The first party of a contract made for a counterparty, before its card is shown: no journal
// entry (the contract's creation has its own).
qint64 addPartyRow(const db::Database& db, qint64 agentId, const QString& name, qint64 contractId,
                   const QString& contractNumber, const QString& role);

// The text of the "Сводка" box; empty for 0.
QString partySummary(const db::Database& db, qint64 agentId);

}  // namespace kv::contract
