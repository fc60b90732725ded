#pragma once
// Input rules of an editor, shared by the declared cards (rec::Field::refuses, readOnlyUnder)
// and the windows that make their editors by hand.
#include <QString>

class QLineEdit;
class QWidget;

namespace kv::ui {

// The line never takes any of `characters`, typed or pasted (the apostrophe of numbers).
void refuseCharacters(QLineEdit* line, const QString& characters);
// Makes a field read-only: its text and date editors read-only (their text still selectable),
// any other editor and its buttons disabled.
void makeInputReadOnly(QWidget* field);

}  // namespace kv::ui
