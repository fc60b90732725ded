#include "accounting/ui/accountingui.h"

#include "accounting/ui/documentlist.h"
#include "core/db/database.h"
#include "core/shell/docking.h"

namespace kv::accounting {

namespace {

shell::DockSlot slotOf(DocKind k) {
  switch (k) {
    case DocKind::Act:
      return shell::DockSlot::Acts;
    case DocKind::InvoiceFacture:
      return shell::DockSlot::InvoiceFactures;
    case DocKind::Bill:
      return shell::DockSlot::Bills;
    case DocKind::Upd:
      return shell::DockSlot::Upd;
    case DocKind::Torg12:
      break;
  }
  return shell::DockSlot::Torg12;
}

}  // namespace

void registerAccountingWindows() {
  for (DocKind k : allDocumentKinds()) {
    shell::registerDockedList(slotOf(k), [k](Session& s, QWidget* host) -> QWidget* { return new DocumentList(s, k, {}, host); });
    contracts::registerCardTab(
        {documentKind(k).cardTab,
         [k](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* { return new DocumentList(s, k, c, parent); },
         [k](const db::Database& db, const contracts::ContractContext& c) {
           const DocumentKind& d = documentKind(k);
           const db::SqlPiece kind = kindCondition(d);
           return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DOC_ID = ?%2")
                                .arg(db::quoteName(d.table), kind.isEmpty() ? QString() : QStringLiteral(" AND ") + kind.sql),
                            QVariantList{c.id} + kind.binds)
               .toInt();
         }});
  }
}

}  // namespace kv::accounting
