#pragma once
// Counterparties and directories: what the application wires at start (the docked counterparty
// list, the counterparty card, the pickers and the settings tab's windows of this subsystem).

namespace kv::counterparties {

void registerCounterpartyServices();

}  // namespace kv::counterparties
