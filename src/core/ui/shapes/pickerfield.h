#pragma once
// The reference field of every card: a read-only editor showing the chosen text, holding the
// chosen key, with a button that runs a picker (or one button per source, each with its caption:
// "Из договора", "Из справочника") and an optional button that opens the chosen object's card.
//
// The protocol every picker of the system keeps: a picker is a function that shows its window
// modally and returns std::optional of the one result type (kv::Picked), nullopt when nothing
// was chosen. Its options are arguments of the call, so nothing set by one caller reaches the
// next. The pickers of the subsystems are registered by name (core/pickers.h); namedPicker()
// makes a field's picker of one.
// A field changes only when something was chosen or when the user clears it on purpose;
// closing a picker without a choice never touches it.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/pickers.h"

class QAction;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kv::rec {
struct Field;
}

namespace kv::ui {

// What a reference field holds: the shown text and the key (0 = none); a pick's further fields
// come with it.
using PickedRef = Picked;

class PickerField : public QWidget {
  Q_OBJECT
 public:
  // Shows the picker modally over parent; nullopt when nothing was chosen. A picker with a
  // richer result copies what the caller needs elsewhere before returning the field's part.
  using Picker = std::function<std::optional<PickedRef>(QWidget* parent)>;
  // Opens the card of the held object (called only while a key is held).
  using Opener = std::function<void(const PickedRef& held, QWidget* parent)>;

  explicit PickerField(QWidget* parent = nullptr);

  // The one "..." button's picker.
  void setPicker(Picker picker);
  // One more button, captioned, running its own picker (the first source takes the "..." button
  // and its caption).
  void addSource(const QString& caption, Picker picker);
  int sourceCount() const { return int(sources_.size()); }
  QToolButton* sourceButton(int i) const { return sources_.value(i).button; }
  // Shows the second button.
  void setOpener(Opener opener);
  // A read-only field can still open the held object, never pick or clear.
  void setReadOnly(bool readOnly);
  bool isReadOnly() const { return readOnly_; }

  PickedRef value() const { return value_; }
  qint64 key() const { return value_.key; }
  QString text() const { return value_.text; }
  void setValue(const PickedRef& value);
  void setKey(qint64 key) { setValue({key, value_.text}); }
  void setText(const QString& text) { setValue({value_.key, text}); }

  // Runs the picker of the source (the first by default): true when something was chosen, which
  // the field then holds.
  bool pick(int source = 0);
  // The "clear" action: empties text and key.
  void clear();
  void openHeld();

  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* pickButton() const { return pickBtn_; }
  QToolButton* openButton() const { return openBtn_; }
  QAction* clearAction() const { return clearAct_; }

 signals:
  // A choice taken by pick() (not emitted for setValue or clear).
  void picked(const kv::ui::PickedRef& value);
  // Any change of the held value.
  void changed();

 private:
  void updateControls();

  struct Source {
    QToolButton* button = nullptr;
    Picker picker;
  };
  PickedRef value_;
  QList<Source> sources_;
  Opener opener_;
  bool readOnly_ = false;
  QLineEdit* edit_ = nullptr;
  QToolButton* pickBtn_ = nullptr;
  QToolButton* openBtn_ = nullptr;
  QAction* clearAct_ = nullptr;
};

// A field's picker of a registered one: `context` is asked at each pick (the contract held by
// another editor, say). Unregistered names give nothing, and the field's button stays disabled.
PickerField::Picker namedPicker(Session& session, const QString& name, std::function<PickContext()> context = {});

// The editor of a declared field with its button, as one widget: "Выбрать" beside an editor
// declared with a button (the window runs it), or "..." beside a text that picks (it takes the
// choice; nothing chosen leaves the text as it was). The editor alone, and no button, when the
// field has neither.
struct EditorWithButton {
  QWidget* placed = nullptr;
  QPushButton* button = nullptr;
};
// `editorOf` finds the editors the field's fills name (rec::Field::fills).
EditorWithButton withPickButton(Session& session, QWidget* editor, const rec::Field& field, QWidget* parent,
                                std::function<QWidget*(const QString& column)> editorOf = {});
// The editors a field's fills name take the choice's further fields (a line, a memo, a spin box,
// a combo's text, a reference field's text); one the choice lacks is left as it was.
void fillFromChoice(const rec::Field& field, const Picked& chosen,
                    const std::function<QWidget*(const QString& column)>& editorOf);

}  // namespace kv::ui
