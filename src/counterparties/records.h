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

}  // namespace kv::counterparties
