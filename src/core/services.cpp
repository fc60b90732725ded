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

}  // namespace kv
