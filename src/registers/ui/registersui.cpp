/*
 * Registers the same powers-of-attorney window twice, as a docked list with an empty contract
 * context and as the contract card's tab with that card's context, and then registers the claims.
 */
#include "registers/ui/registersui.h"

#include "core/shell/docking.h"
#include "core/ui/shapes/registerwindow.h"
#include "registers/powersofattorney.h"
#include "registers/ui/claimwindows.h"

namespace kv::registers {

void registerRegisters() {
  shell::registerDockedList(shell::DockSlot::PowersOfAttorney, [](Session& s, QWidget* host) -> QWidget* {
    return new ui::RegisterWindow(s, powersOfAttorney(), {}, host);
  });
  contracts::registerCardTab({"TabSheet38", [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
    return new ui::RegisterWindow(s, powersOfAttorney(), c, parent);
  }, {}});
  registerClaims();
}

}  // namespace kv::registers
