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

}  // namespace kv
