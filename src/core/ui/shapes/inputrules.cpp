#include "core/ui/shapes/inputrules.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTextEdit>

namespace kv::ui {

void refuseCharacters(QLineEdit* line, const QString& characters) {
  const QRegularExpression allowed(QStringLiteral("[^%1]*").arg(QRegularExpression::escape(characters)));
  line->setValidator(new QRegularExpressionValidator(allowed, line));
}

void makeInputReadOnly(QWidget* field) {
  if (auto* e = qobject_cast<QLineEdit*>(field)) e->setReadOnly(true);
  else if (auto* p = qobject_cast<QPlainTextEdit*>(field)) p->setReadOnly(true);
  else if (auto* t = qobject_cast<QTextEdit*>(field)) t->setReadOnly(true);
  else if (auto* s = qobject_cast<QAbstractSpinBox*>(field)) s->setReadOnly(true);  // the date editors too
  else if (qobject_cast<QComboBox*>(field) || qobject_cast<QAbstractButton*>(field)) field->setEnabled(false);
  else  // an editor with its buttons: each part
    for (QWidget* w : field->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) makeInputReadOnly(w);
}

}  // namespace kv::ui
