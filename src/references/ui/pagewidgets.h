#pragma once
// Small controls every page of the reference books makes alike.
#include <QString>

class QPushButton;
class QToolButton;
class QWidget;

namespace kv::references {

// A page's command button; never the dialog's default, so Enter in an editor presses nothing.
QPushButton* pageButton(const QString& text, const QString& objectName, QWidget* parent);
// The help button of a page: opens the topic.
QToolButton* helpButton(const QString& topic, QWidget* parent);

}  // namespace kv::references
