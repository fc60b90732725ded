#include "counterparties/counterparties.h"

#include "counterparties/peoplewindows.h"

namespace kv::counterparties {

void registerCounterpartyServices() {
  registerPeopleDirectory();
}

}  // namespace kv::counterparties
