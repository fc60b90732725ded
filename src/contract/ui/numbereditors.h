#pragma once
// Controls the number windows share: their buttons and editors, the skin and font on show, and
// the name and template editors of the types and categories windows.
#include <QString>

#include "contract/contracttypes.h"
#include "core/ui/commandbutton.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace kv {
struct Session;
}

namespace kv::contract {

using ui::commandButton;
// An editor that drops the apostrophe as it is typed.
QLineEdit* apostropheFreeEdit(const QString& objectName, QWidget* parent);
// "Справка" opening the help topic.
QPushButton* helpButton(const QString& topic, QWidget* parent);
// The user's font size and skin, as every window takes them when shown.
void dressWindow(const Session& session, QWidget* window);

// "Наименование", "Префикс", "№ п/п", "Разрядность", "Пост префикс" and "Добавить год", laid
// into rows 0 to 2 of the grid (six columns).
class TemplateEditors {
 public:
  TemplateEditors(QWidget* parent, QGridLayout* grid);
  QLineEdit* name = nullptr;
  QLineEdit* prefix = nullptr;
  QSpinBox* counter = nullptr;
  QSpinBox* digits = nullptr;
  QLineEdit* suffix = nullptr;
  QCheckBox* year = nullptr;

  void load(const QString& rowName, const NumberTemplate& t);
  void clear();  // counter 1, digits 0, the rest empty
  // The values as they stand when the command is pressed, a counter still being typed included.
  void read(QString& rowName, NumberTemplate& t) const;
  void setEditable(bool on);
};

}  // namespace kv::contract
