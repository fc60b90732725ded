#include "references/ui/pagewidgets.h"

#include <QPushButton>
#include <QToolButton>

#include "core/dialogs.h"
#include "core/ui/commandbutton.h"

namespace kv::references {

QPushButton* pageButton(const QString& text, const QString& objectName, QWidget* parent) {
  return ui::commandButton(text, objectName, parent);
}

QToolButton* helpButton(const QString& topic, QWidget* parent) {
  auto* help = new QToolButton(parent);
  help->setObjectName(QStringLiteral("btnHelp"));
  help->setText(QStringLiteral("?"));
  help->setToolTip(QStringLiteral("Справка"));
  QObject::connect(help, &QToolButton::clicked, help, [topic] { ui::openHelpTopic(topic); });
  return help;
}

}  // namespace kv::references
