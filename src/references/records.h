#pragma once
// The declared records of the reference books: each field once, with the editor's caption and,
// where the grid's header differs, the grid's own.
namespace kv::rec {
struct Record;
}

namespace kv::references {

const rec::Record& currencyRecord();  // Valuta
const rec::Record& roleRecord();      // Roli
const rec::Record& folderRecord();    // Papki (the folders page edits only the name)
const rec::Record& unitRecord();      // Measure
const rec::Record& categoryRecord();  // KATEGORY_SPR
const rec::Record& materialRecord();  // MATERIALS

// Declares every record above (the start-up check goes over all declared records).
void declareReferenceRecords();

}  // namespace kv::references
