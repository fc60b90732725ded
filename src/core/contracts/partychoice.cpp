#include "core/contracts/partychoice.h"

namespace kv::contracts {

namespace {

PartyChoiceDialog& wired() {
  static PartyChoiceDialog d;
  return d;
}

}  // namespace

void setPartyChoiceDialog(PartyChoiceDialog dialog) { wired() = std::move(dialog); }

bool partyChoiceWired() { return bool(wired()); }

std::optional<PartyChoice> askPartyChoice(Session& session, const PartyChoiceRequest& request, QWidget* parent) {
  if (!wired()) return std::nullopt;
  return wired()(session, request, parent);
}

}  // namespace kv::contracts
