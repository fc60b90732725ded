#include "counterparties/counterparties.h"

namespace kv::counterparties {

void registerCounterpartyServices() {}

}  // namespace kv::counterparties
