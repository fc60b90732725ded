#include "references/ui/categories.h"

#include <QDialog>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/skins.h"
#include "references/ui/bookpage.h"

namespace kv::references {

std::optional<CategoryPick> pickCategory(Session& session, QWidget* parent) {
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("TSPR_KATEGORY"));
  dlg.setWindowTitle(QStringLiteral("Справочник категорий"));
  auto* lay = new QVBoxLayout(&dlg);
  BookPage::Options o;
  o.saveCaption = QStringLiteral("Заменить");
  auto* page = new BookPage(session, categoryBook(), o, &dlg);
  page->setPickMode(true);
  lay->addWidget(page);
  QObject::connect(page, &BookPage::pickedRow, &dlg, &QDialog::accept);
  ui::applyFontSize(&dlg, ui::uiFontSize());
  ui::ApplySkin(session.skinName, &dlg);
  dlg.resize(560, 480);
  if (dlg.exec() != QDialog::Accepted || !page->picked()) return std::nullopt;
  const BookPick& p = *page->picked();
  return CategoryPick{p.id, p.values.value(QStringLiteral("CODE")).toString(),
                      p.values.value(QStringLiteral("KATEGORY_NAME")).toString()};
}

}  // namespace kv::references
