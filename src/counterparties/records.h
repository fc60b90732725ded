#pragma once
// The declared records of the counterparty directory: each field once, with the card's caption
// and, where the list's header differs, the list's own. Columns the list's query adds (joins)
// are declared as such.
namespace kv::rec {
struct Record;
}

namespace kv::counterparties {

// ContrAgent: the counterparty.
const rec::Record& counterpartyRecord();
// ispoln: a person of the directory "Исполнители и согласователи".
const rec::Record& personRecord();

// The child rows of the counterparty card's pages: the grid's columns and the panel's editors.
const rec::Record& bankRecord();      // BANK
const rec::Record& addressRecord();   // Adress
const rec::Record& contactRecord();   // Contact
const rec::Record& employeeRecord();  // ispoln rows of a counterparty
const rec::Record& relationRecord();  // AGENT_RELATION, with the looked-up contact and contract
// Cont_ispoln: the contacts of a person.
const rec::Record& personContactRecord();

// Declares every record above (declarations are made on first use), for the start-up check.
void declareCounterpartyRecords();

}  // namespace kv::counterparties
