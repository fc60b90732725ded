#include "counterparties/counterparties.h"

#include "counterparties/agentcard.h"
#include "counterparties/peoplewindows.h"

namespace kv::counterparties {

void registerCounterpartyServices() {
  registerPeopleDirectory();
  registerCounterpartyCard();
}

}  // namespace kv::counterparties
