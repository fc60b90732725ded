#pragma once
// One page of user-parameter definitions (contracts, counterparties, stages, requests,
// tenders): the same shape on each, over the page's ParamTable. A row's choice loads the editors
// and the key they hold; the type choices a stored type may not change to are disabled.
#include <QWidget>
#include <functional>

#include "references/params.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv::ui {
class ListForm;
}

namespace kv::references {

// The formula editor of a calculated parameter, wired at start by the subsystem that evaluates
// the owner's parameters; true when a formula was saved. Without one the page's button is off.
using FormulaEditor = std::function<bool(Session&, ParamOwner, qint64 paramId, const QString& name, QWidget* parent)>;
void setFormulaEditor(ParamOwner owner, FormulaEditor editor);

class ParamPage : public QWidget {
  Q_OBJECT
 public:
  ParamPage(Session& session, ParamOwner owner, QWidget* parent = nullptr);

  ui::ListForm* list() const { return list_; }
  qint64 heldKey() const { return held_; }
  QLineEdit* nameEdit() const { return name_; }
  QLineEdit* kindEdit() const { return kind_; }
  QLineEdit* posEdit() const { return pos_; }
  QLineEdit* defaultEdit() const { return default_; }
  QCheckBox* percentBox() const { return percent_; }
  QRadioButton* typeButton(const QString& code) const;
  QPushButton* addButton() const { return add_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* kindButton() const { return kindBtn_; }
  QPushButton* calcButton() const { return calc_; }

  void addParam();
  void saveParam();
  void deleteParam();
  void chooseKind();
  // "Сделать вычисляемым" / "Настроить вычисляемый параметр".
  void editFormula();
  void resetEditors();
  void reload();

 signals:
  void changed();

 private:
  void holdCurrent();
  ParamEntry entry() const;
  QString chosenType() const;
  void updateCommands();

  Session& session_;
  ParamOwner owner_;
  const ParamTable& table_;
  ui::ListForm* list_ = nullptr;
  QLineEdit *name_ = nullptr, *kind_ = nullptr, *pos_ = nullptr, *default_ = nullptr;
  QCheckBox* percent_ = nullptr;
  QButtonGroup* types_ = nullptr;
  QPushButton *add_ = nullptr, *save_ = nullptr, *delete_ = nullptr, *kindBtn_ = nullptr, *calc_ = nullptr;
  qint64 held_ = 0;
};

}  // namespace kv::references
