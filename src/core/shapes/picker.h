#pragma once
// The shared picker: a list form shown modally that returns the chosen row's key, name and the
// extra fields the caller asks for. Nothing chosen is std::nullopt (distinct from a row whose
// key is 0).
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include <QDialog>

#include "core/shapes/listform.h"

class QWidget;

namespace kv::ui {

struct PickResult {
  qint64 id = 0;
  QString name;
  QVariantMap extra;  // field -> value, for every extra field asked
};

struct PickerSpec {
  ListSpec list;        // its add/open/delete are not shown in a picker
  QString nameField;    // the field that becomes PickResult::name
  QStringList extraFields;
  QString caption;      // window caption
  QString objectName;   // of the dialog
};

class PickerDialog : public QDialog {
  Q_OBJECT
 public:
  PickerDialog(Session& session, PickerSpec def, QWidget* parent = nullptr);
  ListForm* list() const { return list_; }
  // "Выбрать" (also a double click or Enter on a row): takes the current row and closes. Does
  // nothing on an empty list.
  void choose();
  const std::optional<PickResult>& result() const { return result_; }

 protected:
  void showEvent(QShowEvent* e) override;  // every showing starts with nothing chosen

 private:
  PickerSpec spec_;
  ListForm* list_ = nullptr;
  std::optional<PickResult> result_;
};

// Shows the picker modally and returns the choice.
std::optional<PickResult> pick(Session& session, const PickerSpec& def, QWidget* parent = nullptr);

}  // namespace kv::ui
