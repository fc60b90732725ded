#include "core/taskoffer.h"

namespace kv {

namespace {

TaskOfferer& offererSlot() {
  static TaskOfferer f;
  return f;
}

}  // namespace

void setTaskOfferer(TaskOfferer offerer) { offererSlot() = std::move(offerer); }

bool offerTask(Session& session, const TaskOffer& offer, QWidget* parent) {
  const TaskOfferer offerer = offererSlot();  // a copy: the offer may rewire the slot
  if (!offerer) return false;
  offerer(session, offer, parent);
  return true;
}

}  // namespace kv
