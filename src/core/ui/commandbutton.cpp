/*
 * Makes push buttons and help buttons with a shared look and behaviour; the given parent owns each
 * of them.
 */
#include "core/ui/commandbutton.h"

#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "core/dialogs.h"

namespace kv::ui {

QPushButton* commandButton(const QString& text, const QString& objectName, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(objectName);
  b->setAutoDefault(false);
  return b;
}

QToolButton* helpButton(QWidget* parent, const char* name, const QString& topic) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(parent->style()->standardIcon(QStyle::SP_MessageBoxQuestion));
  b->setToolTip(QStringLiteral("Справка"));
  b->setAutoRaise(true);
  // The topic is captured by value because the click comes long after this call has returned. The
  // connection ends with the button.
  QObject::connect(b, &QToolButton::clicked, b, [topic] { openHelpTopic(topic); });
  return b;
}

}  // namespace kv::ui
