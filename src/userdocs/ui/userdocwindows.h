#pragma once
// The windows of user documents: "Параметры документов" (the parameters of one kind and the
// program-wide list), "Параметр", the document card "Редактирование документа" and the register
// (the kinds and the documents of the chosen kind), on the main window's sub-tab and on the
// contract card's.
#include <QDialog>
#include <QWidget>
#include <array>
#include <functional>

#include "core/contracts/cardtabs.h"
#include "core/ui/shapes/cardform.h"
#include "userdocs/userdocs.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace kv {
struct Session;
namespace ui {
class ListForm;
class PickerField;
}  // namespace ui
}  // namespace kv

namespace kv::userdocs {

// "Параметр": a new parameter (no key) or the name, width and directory kind of one.
class TFormEditParam : public QDialog {
  Q_OBJECT
 public:
  TFormEditParam(Session& session, qint64 paramId, QWidget* parent = nullptr);
  QLineEdit* nameEdit() const { return name_; }
  QSpinBox* widthEdit() const { return width_; }
  QRadioButton* typeChoice(ParamType t) const { return types_[int(t) - 1]; }
  QLineEdit* directoryEdit() const { return directory_; }
  QPushButton* directoryButton() const { return chooseDirectory_; }
  qint64 savedId() const { return saved_; }
  void save();  // "Сохранить"
  void chooseDirectory();

 private:
  int checkedType() const;
  Session& session_;
  qint64 id_ = 0;
  qint64 saved_ = 0;
  QLineEdit* name_ = nullptr;
  QSpinBox* width_ = nullptr;
  std::array<QRadioButton*, 5> types_{};
  QLineEdit* directory_ = nullptr;
  QPushButton* chooseDirectory_ = nullptr;
};

// "Параметры документов" of one kind.
class TFormDocSH : public QDialog {
  Q_OBJECT
 public:
  TFormDocSH(Session& session, qint64 kind, QWidget* parent = nullptr);
  QListWidget* params() const { return params_; }
  QListWidget* kindParams() const { return kindParams_; }
  QLabel* heading() const { return heading_; }

  void choose();       // "Выбрать"
  void addParam();     // "Добавить"
  void editParam();    // "Изменить"
  void deleteParam();  // "Удалить"
  void remove();       // "Убрать"
  void designTemplate();  // "Печатная форма"
  void reload();
  // The parameter dialog as "Добавить" and "Изменить" show it; tests answer it here.
  static std::function<bool(TFormEditParam&)>& runParamDialog();

 private:
  void applyRights();
  Session& session_;
  qint64 kind_;
  QListWidget* params_ = nullptr;
  QListWidget* kindParams_ = nullptr;
  QLabel* heading_ = nullptr;
  QList<QAction*> writing_;
};

// "Редактирование документа".
class TFORM_DOC_USER : public ui::CardForm {
  Q_OBJECT
 public:
  TFORM_DOC_USER(Session& session, qint64 documentId, QWidget* parent = nullptr);
  // False when the document or a column of its parameters is missing (the user told).
  bool opened() const { return opened_; }
  ui::PickerField* contractField() const { return contract_; }
  QComboBox* partyBox(int n) const { return parties_[n - 1]; }
  const QList<Param>& params() const { return params_; }
  QWidget* paramEditor(const Param& p) const;
  // "Выбрать" of the link: the contract chosen, the four lists rebuilt from its parties.
  void chooseContract();
  void printDocument();  // "Печать"
  void pickDirectoryValue(const Param& p);

 private:
  void fillPartyLists(qint64 contractId);
  QWidget* makeEditor(const Param& p, QWidget* parent);
  Session& session_;
  Document doc_;
  QList<Param> params_;
  bool opened_ = false;
  ui::PickerField* contract_ = nullptr;
  std::array<QComboBox*, 4> parties_{};
  QHash<qint64, QWidget*> editors_;
};

// The register: the kinds and the documents of the chosen kind; with a contract, that contract's
// documents, new ones bound to it.
class UserDocumentsWindow : public QWidget {
  Q_OBJECT
 public:
  UserDocumentsWindow(Session& session, const contracts::ContractContext& contract, QWidget* parent = nullptr);
  QListWidget* kinds() const { return kinds_; }
  ui::ListForm* list() const { return list_; }
  qint64 currentKind() const { return kind_; }

  void loadKind(qint64 kind);  // dxDBTreeView5Click
  void reloadKinds();
  void addKind();
  void editKind();
  void deleteKind();
  void addDocument();
  void openDocument();
  void deleteDocument();
  void openContract();
  void printList();
  void printDocument();
  // Opens the card of a document; tests replace it so no modal card opens.
  static std::function<void(Session&, qint64 documentId, QWidget* parent)>& cardOpener();
  static std::function<void(Session&, qint64 kind, QWidget* parent)>& kindEditorOpener();

 private:
  void applyRights();
  void updateFooter();
  Session& session_;
  contracts::ContractContext contract_;
  qint64 kind_ = 0;
  QListWidget* kinds_ = nullptr;
  QWidget* docsHost_ = nullptr;
  QVBoxLayout* docsLayout_ = nullptr;
  ui::ListForm* list_ = nullptr;
  QLabel* footer_ = nullptr;
  QList<QAction*> kindWriting_;
};

// The sub-tab "Пользовательские" of the main window and of the contract card, the print of a
// user document.
void registerUserDocuments();

}  // namespace kv::userdocs
