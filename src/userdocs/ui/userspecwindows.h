#pragma once
// The windows of user goods lists: the type editor "Редактирование типа пользовательской
// спецификации" with its parameter dialog "Пользовательский параметр", the card
// "Редактирование пользователькой спецификации", the list "Пользовательские спецификации"
// (main window and contract card) and the print of a goods schedule by its type's forms.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/contracts/cardtabs.h"
#include "core/pickers.h"
#include "core/ui/shapes/cardform.h"
#include "userdocs/userspecs.h"

class QAction;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTableWidget;
class QTreeWidget;
class QVBoxLayout;

namespace kv {
struct Session;
namespace ui {
class ListForm;
class PickerField;
}  // namespace ui
namespace report {
class ReportView;
}
}  // namespace kv

namespace kv::userdocs {

// "Пользовательский параметр". `accept` adds the parameter (and may refuse: the dialog stays).
class TADD_USER_PARAM : public QDialog {
  Q_OBJECT
 public:
  TADD_USER_PARAM(Session& session, std::function<void(const SpecParamInput&)> accept, QWidget* parent = nullptr);
  QLineEdit* nameEdit() const { return name_; }
  QRadioButton* kindChoice(const QString& code) const;
  QCheckBox* sumFloat() const { return sumCur_; }
  QCheckBox* sumInt() const { return sumInt_; }
  QLineEdit* directoryEdit() const { return spr_; }
  SpecParamInput input() const;
  void choose();  // "Выбрать"
  void chooseDirectory();
  // The built-in directory kinds beside the stored ones (nothing is inserted for them).
  static QStringList offeredKinds(const db::Database& db);

 private:
  Session& session_;
  std::function<void(const SpecParamInput&)> accept_;
  QLineEdit* name_ = nullptr;
  QList<QRadioButton*> kinds_;
  QCheckBox* sumCur_ = nullptr;
  QCheckBox* sumInt_ = nullptr;
  QLineEdit* spr_ = nullptr;
};

// "Редактирование типа пользовательской спецификации": every closing saves the type.
class TEDIT_SPECIF_USER_TYPE : public QDialog {
  Q_OBJECT
 public:
  TEDIT_SPECIF_USER_TYPE(Session& session, const QString& typeId, QWidget* parent = nullptr);
  QLineEdit* nameEdit() const { return name_; }
  QTreeWidget* list(bool header) const { return header ? header_ : lines_; }
  void addParam(bool header);
  void renameParam(bool header);
  void deleteParam(bool header);
  void moveParam(bool header, bool up);
  bool saveType();
  void reload(bool header, const QString& select = {});
  // The parameter dialog as "Добавить" shows it; tests answer it here.
  static std::function<void(TADD_USER_PARAM&)>& runParamDialog();

 protected:
  void done(int r) override;

 private:
  QString currentId(bool header) const;
  Session& session_;
  QString typeId_;
  QLineEdit* name_ = nullptr;
  QTreeWidget* header_ = nullptr;
  QTreeWidget* lines_ = nullptr;
  bool loading_ = false;
};

// "Редактирование пользователькой спецификации".
class TEDIT_SPECIF_USER : public ui::CardForm {
  Q_OBJECT
 public:
  TEDIT_SPECIF_USER(Session& session, qint64 specificationId, QWidget* parent = nullptr);
  bool opened() const { return opened_; }
  QLineEdit* numberEdit() const { return number_; }
  QDateEdit* dateEdit() const { return date_; }
  ui::PickerField* contractField() const { return contract_; }
  QTableWidget* linesGrid() const { return grid_; }
  QWidget* headerEditor(const QString& paramId) const { return headerEditors_.value(paramId); }
  const QList<SpecParam>& headerParams() const { return header_; }
  const QList<SpecParam>& lineParams() const { return lines_; }
  // What the card holds now, as it would be saved.
  SpecData collect() const;
  bool saveSpecification();  // "Сохранить": the card stays open
  void saveAndCloseSpecification();
  void addLine();
  void deleteLine();
  void pickHeader(const SpecParam& p);
  void pickCell(int row, int column);
  // The pickers of the reference kinds; tests replace it. nullopt: nothing chosen.
  using ReferencePicker = std::function<std::optional<Picked>(Session&, const SpecParam&, qint64 contractId, QWidget*)>;
  static ReferencePicker& referencePicker();

 private:
  QWidget* makeHeaderEditor(const SpecParam& p, const SpecValue& v, QWidget* parent);
  void fillLine(int row, const SpecValues& values);
  void updateSums();
  Session& session_;
  qint64 id_ = 0;
  SpecData data_;
  QList<SpecParam> header_, lines_;
  bool opened_ = false;
  QLineEdit* number_ = nullptr;
  QDateEdit* date_ = nullptr;
  ui::PickerField* contract_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QLabel* sums_ = nullptr;
  QHash<QString, QWidget*> headerEditors_;
  QHash<QString, qint64> headerRefs_;
};

// The print of a user goods list: its type's forms by position, the first run at once.
class UserSpecPrintDialog : public QDialog {
  Q_OBJECT
 public:
  UserSpecPrintDialog(Session& session, qint64 specificationId, QWidget* parent = nullptr);
  QTreeWidget* tree() const { return tree_; }
  report::ReportView* preview() const { return preview_; }
  void runForm(const QString& printId);

 private:
  Session& session_;
  qint64 id_;
  QTreeWidget* tree_ = nullptr;
  report::ReportView* preview_ = nullptr;
};

// DesignUserSpecPrintForm: the template editor over a real goods schedule's data; asks
// "Сохранить измененную печатную форму?" before storing.
void designUserSpecPrintForm(Session& session, qint64 specificationId, const QString& printId, QWidget* parent);

// "Пользовательские спецификации".
class TLIST_SPECIF_USER : public QWidget {
  Q_OBJECT
 public:
  TLIST_SPECIF_USER(Session& session, const contracts::ContractContext& contract, QWidget* parent = nullptr);
  QListWidget* types() const { return types_; }
  ui::ListForm* list() const { return list_; }
  QTreeWidget* prints() const { return prints_; }
  QString currentType() const { return type_; }

  void LoadSpecificationsOfType(const QString& typeId);
  void reloadTypes(const QString& select = {});
  void addType();
  void editType();
  void deleteType();
  void addSpecification();
  void openSpecification();
  void printSpecification();
  void exportType(const QString& path = {});
  void importType(const QString& path = {});
  void togglePrints();
  void createPrint();
  void copyPrint();
  void renamePrint();
  void editPrint();
  void deletePrint();
  void movePrint(bool up);
  // Tests replace these so no modal window opens.
  static std::function<void(Session&, qint64 id, QWidget*)>& cardOpener();
  static std::function<void(Session&, const QString& typeId, QWidget*)>& typeEditorOpener();

 private:
  void reloadPrints(const QString& select = {});
  QString currentPrint() const;
  void updateFooter();
  Session& session_;
  contracts::ContractContext contract_;
  QString type_;
  QListWidget* types_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* docsHost_ = nullptr;
  QVBoxLayout* docsLayout_ = nullptr;
  ui::ListForm* list_ = nullptr;
  QLabel* footer_ = nullptr;
  QGroupBox* printsBox_ = nullptr;
  QTreeWidget* prints_ = nullptr;
  QList<QAction*> typeWriting_;
};

void registerUserSpecifications();

}  // namespace kv::userdocs
