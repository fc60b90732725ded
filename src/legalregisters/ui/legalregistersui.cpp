#include "legalregisters/ui/legalregistersui.h"

#include "core/shell/docking.h"
#include "core/ui/shapes/registerwindow.h"
#include "legalregisters/licences.h"
#include "legalregisters/powersofattorney.h"
#include "legalregisters/ui/claimwindows.h"
#include "legalregisters/ui/waybillwindows.h"

namespace kv::legal {

void registerLegalRegisters() {
  shell::registerDockedList(shell::DockSlot::PowersOfAttorney, [](Session& s, QWidget* host) -> QWidget* {
    return new ui::RegisterWindow(s, powersOfAttorney(), {}, host);
  });
  contracts::registerCardTab({"TabSheet38", [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
    return new ui::RegisterWindow(s, powersOfAttorney(), c, parent);
  }, {}});
  shell::registerDockedList(shell::DockSlot::Licences, [](Session& s, QWidget* host) -> QWidget* {
    return new ui::RegisterWindow(s, licences(), {}, host);
  });
  registerClaims();
  registerWaybills();
}

}  // namespace kv::legal
