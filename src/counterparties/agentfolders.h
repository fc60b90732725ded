#pragma once
// The counterparty folder tree (PAPKI_AGENT, counterparties filed by ContrAgent.PAPKA) declared
// over the shared folder tree (core/shapes/foldertree.h), which keeps its rules: the system
// folders, the cycle-safe walks, the counts of the session, the right IS_SPR_KONTR.
#include "core/shapes/foldertree.h"

namespace kv::counterparties {

const shapes::FolderTable& agentFolders();

}  // namespace kv::counterparties
