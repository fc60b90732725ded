#include "core/services.h"

namespace kv {

namespace {
ContractCardOpener& contractCardOpener() {
  static ContractCardOpener opener;
  return opener;
}
}  // namespace

void setContractCardOpener(ContractCardOpener opener) { contractCardOpener() = std::move(opener); }

bool openContractCard(Session& session, qint64 contractId, const QString& contractNumber, QWidget* parent) {
  // A copy, so an opener that rewires the service while its card is open stays alive.
  const ContractCardOpener opener = contractCardOpener();
  if (!opener) return false;
  opener(session, contractId, contractNumber, parent);
  return true;
}

namespace {
ContractPageCardMaker& contractPageCardMaker() {
  static ContractPageCardMaker maker;
  return maker;
}
}  // namespace

void setContractPageCardMaker(ContractPageCardMaker maker) { contractPageCardMaker() = std::move(maker); }

bool contractPageCardWired() { return bool(contractPageCardMaker()); }

QWidget* makeContractPageCard(Session& session, qint64 contractId, const QString& contractNumber, QWidget* parent,
                              std::function<void()> closed) {
  const ContractPageCardMaker maker = contractPageCardMaker();
  return maker ? maker(session, contractId, contractNumber, parent, std::move(closed)) : nullptr;
}

namespace {
CounterpartyCardOpener& counterpartyCardOpener() {
  static CounterpartyCardOpener opener;
  return opener;
}
}  // namespace

void setCounterpartyCardOpener(CounterpartyCardOpener opener) { counterpartyCardOpener() = std::move(opener); }

bool openCounterpartyCard(Session& session, qint64 counterpartyId, bool isNew, QWidget* parent) {
  const CounterpartyCardOpener opener = counterpartyCardOpener();
  return opener && opener(session, counterpartyId, isNew, parent);
}

namespace {
std::function<void()>& contractCountListener() {
  static std::function<void()> listener;
  return listener;
}
}  // namespace

void setContractCountListener(std::function<void()> listener) { contractCountListener() = std::move(listener); }

void notifyContractCountChanged() {
  if (const std::function<void()> listener = contractCountListener()) listener();
}

}  // namespace kv
