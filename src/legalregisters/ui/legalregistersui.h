#pragma once
// The registers' windows where the program shows them: the powers of attorney on their main tab
// and on the contract card's tab of that contract's, the licences on their main tab.
namespace kv::legal {

void registerLegalRegisters();

}  // namespace kv::legal
