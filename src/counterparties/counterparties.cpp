#include "counterparties/counterparties.h"

#include "counterparties/counterpartylistwindow.h"

namespace kv::counterparties {

void registerCounterpartyServices() {
  registerCounterpartyList();
}

}  // namespace kv::counterparties
