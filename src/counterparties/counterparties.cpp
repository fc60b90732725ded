#include "counterparties/counterparties.h"

#include "counterparties/agentcard.h"

namespace kv::counterparties {

void registerCounterpartyServices() {
  registerCounterpartyCard();
}

}  // namespace kv::counterparties
