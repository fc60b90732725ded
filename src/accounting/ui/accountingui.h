#pragma once

namespace kv::accounting {

// The docked lists of the documents and their tabs in the contract card.
void registerAccountingWindows();

}  // namespace kv::accounting
