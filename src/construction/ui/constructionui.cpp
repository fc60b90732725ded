#include "construction/ui/constructionui.h"

#include "construction/ksdocuments.h"
#include "construction/ui/ksregister.h"
#include "construction/ui/ksworks.h"
#include "construction/ui/okpdpicker.h"
#include "core/db/database.h"
#include "core/pickers.h"
#include "core/shell/docking.h"

namespace kv::construction {

void registerConstructionWindows() {
  shell::registerDockedList(shell::DockSlot::ConstructionForms,
                            [](Session& s, QWidget* host) -> QWidget* { return new KsRegister(s, {}, host); });
  contracts::registerCardTab(
      {"tabKS",
       [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
         return new KsRegister(s, c, parent);
       },
       [](const db::Database& db, const contracts::ContractContext& c) {
         return db.scalar("SELECT COUNT(*) FROM ACT WHERE DOC_ID = ? AND TYPE_ACT IN (1, 3, 4, 5, 6, 7, 8, 9, 10)", {c.id})
             .toInt();
       }});
  registerPicker("ksWorks", [](Session& s, const PickContext& c, QWidget* parent) { return pickKsWork(s, c.kind, parent); });
  registerPicker("okpd", [](Session& s, const PickContext&, QWidget* parent) { return pickOkpd(s, parent); });
}

}  // namespace kv::construction
