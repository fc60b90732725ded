#pragma once
// The shared picker: a list form shown modally that returns the chosen row's key, name and the
// extra fields the caller asks for. Nothing chosen is std::nullopt (distinct from a row whose
// key is 0).
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include <QDialog>

#include "core/ui/shapes/listform.h"

class QPushButton;
class QWidget;

namespace kv::ui {

struct PickResult {
  qint64 id = 0;
  QString name;
  QVariantMap extra;  // field -> value, for every extra field asked
};

struct PickerDeclaration {
  ListDeclaration list;        // its add/open/delete are shown only with keepCommands
  QString nameField;    // the field that becomes PickResult::name
  QStringList extraFields;
  QString caption;      // window caption
  QString objectName;   // of the dialog
  // The picker is also the editor of its directory: the list keeps its add/open/delete.
  bool keepCommands = false;
  // A double click or Enter on a row chooses it; otherwise it runs the list's "open".
  bool activateChooses = true;
  // Several rows may be selected; selection() then holds every selected row.
  bool multiSelect = false;
  // "Выбрать" is shown; without it the window is only the directory's editor.
  bool chooseShown = true;
};

class PickerDialog : public QDialog {
  Q_OBJECT
 public:
  PickerDialog(Session& session, PickerDeclaration def, QWidget* parent = nullptr);
  ListForm* list() const { return list_; }
  QPushButton* chooseButton() const { return chooseBtn_; }
  // Puts a window's own controls (an editing panel) between the list and the buttons.
  void addPanel(QWidget* panel);
  // "Выбрать" (also a double click or Enter on a row unless activateChooses is off): takes the
  // current row and closes. Does nothing on an empty list or when "Выбрать" is not shown.
  void choose();
  // The current row; nullopt until something was chosen in this showing.
  const std::optional<PickResult>& result() const { return result_; }
  // With multiSelect every selected row in the list's order (else the chosen row alone).
  const QList<PickResult>& selection() const { return selection_; }

 protected:
  void showEvent(QShowEvent* e) override;  // every showing starts with nothing chosen

 private:
  PickResult rowResult(int row) const;

  PickerDeclaration decl_;
  ListForm* list_ = nullptr;
  QPushButton* chooseBtn_ = nullptr;
  std::optional<PickResult> result_;
  QList<PickResult> selection_;
};

// Shows the picker modally and returns the choice.
std::optional<PickResult> pick(Session& session, const PickerDeclaration& def, QWidget* parent = nullptr);

}  // namespace kv::ui
