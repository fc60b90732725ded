#pragma once
// The small buttons the windows make alike.
#include <QString>

class QPushButton;
class QToolButton;
class QWidget;

namespace kv::ui {

// A window's command button; never its default, so Enter in an editor presses nothing.
QPushButton* commandButton(const QString& text, const QString& objectName, QWidget* parent);
// The "?" help button: opens the topic.
QToolButton* helpButton(QWidget* parent, const char* name, const QString& topic);

}  // namespace kv::ui
