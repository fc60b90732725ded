#pragma once

namespace kv::construction {

// The KS register docked in the main window and on the contract card's "КС" tab, and the pickers
// of the KS cards ("ksWorks", "okpd").
void registerConstructionWindows();

}  // namespace kv::construction
