#include "core/ui/shapes/dateedit.h"

#include <QDateEdit>

namespace kv::ui {

namespace {
const QDate kNoDate(1900, 1, 1);
}

QDateEdit* makeDateEdit(const QString& objectName, QWidget* parent) {
  auto* e = new QDateEdit(parent);
  e->setObjectName(objectName);
  e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  e->setCalendarPopup(true);
  e->setMinimumDate(kNoDate);
  e->setSpecialValueText(QStringLiteral(" "));
  e->setDate(kNoDate);
  return e;
}

QDate dateOf(const QDateEdit* e) { return e->date() == e->minimumDate() ? QDate() : e->date(); }

void setDateOf(QDateEdit* e, const QDate& d) { e->setDate(d.isValid() ? d : e->minimumDate()); }

}  // namespace kv::ui
