#pragma once
// "Типы документов" (TTypeDogForm): the contract types with their number templates, the type
// picker of the program and, for the number dialog, the source of a type's next number; and
// "Категории типов докумнтов" (TKatDogForm), the categories whose counter their types share.
#include <QDialog>
#include <memory>
#include <optional>

#include "contract/contracttypes.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kv {
struct Session;
}
namespace kv::ui {
class ListForm;
}

namespace kv::contract {

class TemplateEditors;

// What "Выбрать" or "Выбрать без автонумерации" hands back.
struct TypeChoice {
  QString typeName;               // TYPE_NAME
  QString prefix;                 // its NOMER_SH, the number dialog's hint
  // "Выбрать" when opened as number source: the type's next number as a preview, and how the
  // number dialog takes it once confirmed.
  std::optional<QString> number;
  std::optional<NumberIssue> issue;
};

class TTypeDogForm : public QDialog {
  Q_OBJECT
 public:
  // numberSource: opened from the number dialog, so "Выбрать" issues the type's next number.
  TTypeDogForm(Session& session, bool numberSource, QWidget* parent = nullptr);
  ~TTypeDogForm() override;

  ui::ListForm* list() const { return list_; }
  const std::optional<TypeChoice>& choice() const { return choice_; }
  // pickedTypeName: empty when nothing was chosen.
  QString pickedTypeName() const { return choice_ ? choice_->typeName : QString(); }

  QLineEdit* nameEdit() const;
  QSpinBox* counterEdit() const;
  QLineEdit* counterpartyEdit() const { return agent_; }
  QCheckBox* byCategoryBox() const { return byCategory_; }
  QLineEdit* categoryEdit() const { return category_; }
  // Shown while a category is chosen without numbering by it: the save does not keep it.
  QLabel* categoryNote() const { return categoryNote_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* replaceButton() const { return replace_; }
  QPushButton* deleteButton() const { return delete_; }

  // The commands (tests call them directly).
  void addType();
  void replaceType();
  void deleteType();
  void choose(bool numbering);  // "Выбрать" / "Выбрать без автонумерации"
  void pickCategory();
  void pickCounterparty();
  void clearCounterparty();
  // What the pickers hand over (also the tests' way in).
  void setCategory(qint64 id, const QString& name);
  void setCounterparty(qint64 id, const QString& name, const QString& prefix);
  qint64 heldKey() const { return held_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void holdRow(qint64 key);
  void resetEditors(bool keepCategoryBox = false);
  ContractTypeRow editorValues() const;
  void reload();
  void updateCategoryNote();

  Session& session_;
  bool numberSource_ = false;
  ui::ListForm* list_ = nullptr;
  std::unique_ptr<TemplateEditors> ed_;
  QLineEdit *agent_ = nullptr, *category_ = nullptr;
  QCheckBox* byCategory_ = nullptr;
  QLabel* categoryNote_ = nullptr;
  QPushButton *add_ = nullptr, *replace_ = nullptr, *delete_ = nullptr, *pickCategory_ = nullptr;
  qint64 held_ = 0;
  qint64 heldCounter_ = 0;
  qint64 categoryId_ = 0;
  qint64 agentId_ = 0;
  QString agentPrefix_;
  std::optional<TypeChoice> choice_;
};

class TKatDogForm : public QDialog {
  Q_OBJECT
 public:
  explicit TKatDogForm(Session& session, QWidget* parent = nullptr);
  ~TKatDogForm() override;

  ui::ListForm* list() const { return list_; }
  qint64 pickedCategoryId = 0;  // 0 = nothing chosen
  QString pickedCategoryName;

  QLineEdit* nameEdit() const;
  QSpinBox* counterEdit() const;

  void addCategory();
  void replaceCategory();
  void deleteCategory();
  void choose();
  qint64 heldKey() const { return held_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void holdRow(qint64 key);
  void resetEditors();
  CategoryRow editorValues() const;
  void reload();

  Session& session_;
  ui::ListForm* list_ = nullptr;
  std::unique_ptr<TemplateEditors> ed_;
  qint64 held_ = 0;
  qint64 heldCounter_ = 0;
};

// The type picker (the contract card's type editor, the register's type filter, bulk creation):
// the chosen TYPE_NAME, nullopt when nothing was chosen.
std::optional<QString> pickContractType(Session& session, QWidget* parent = nullptr);
// The number dialog's source: the type, its prefix and (with "Выбрать") its next number.
std::optional<TypeChoice> chooseTypeForNumber(Session& session, QWidget* parent = nullptr);

}  // namespace kv::contract
