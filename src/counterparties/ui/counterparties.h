#pragma once
// Counterparties and directories: what the application wires at start (the docked counterparty
// list, the counterparty card, the pickers and the settings tab's windows of this subsystem).

namespace kv::counterparties {

void registerCounterpartyServices();
// The subsystem's pickers by name (core/pickers.h): "counterparty" (a contract's parties with a
// contract in the context), "person", "role", "directory" and "memo" (of the context's kind).
void registerCounterpartyPickers();

}  // namespace kv::counterparties
