#pragma once
// The contract card's "Права доступа", "Прочее" and "Затраты" tabs: child-row tabs in new-entry
// mode over the contract's access list, other values and costs; each change is written at once.
#include "core/ui/shapes/childrowstab.h"

namespace kv::contracts {
struct ContractContext;
}

namespace kv::contract {

// The access list: the user is chosen by key; a click on a row leaves the choice as it is, and
// "Сохранить" gives the held row the user the choice shows.
class AccessListTab : public ui::ChildRowsTab {
  Q_OBJECT
 public:
  AccessListTab(Session& session, const contracts::ContractContext& contract, QWidget* parent = nullptr);

 protected:
  void clearPanel() override {}
  void fillPanel(const shapes::ChildRow&) override {}
};

ui::ChildRowsTab* makeOtherValuesTab(Session& session, const contracts::ContractContext& contract, QWidget* parent);
// The kind of cost is picked from the user directory "Виды затрат" (the record's picker) or typed.
ui::ChildRowsTab* makeCostsTab(Session& session, const contracts::ContractContext& contract, QWidget* parent);

void registerContractListTabs();

}  // namespace kv::contract
