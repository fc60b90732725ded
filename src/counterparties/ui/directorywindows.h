#pragma once
// The directory windows and their pickers: the values of one kind (TFormSPR), the long texts of
// one kind (TSPR_MEMO) and the list of kinds (TFORM_SPR_DOC). Each is created for one use; what
// a caller asks for is an argument of the call.
#include <QString>
#include <functional>
#include <optional>

#include "core/ui/shapes/picker.h"
#include "counterparties/directorystore.h"

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace kv::counterparties {

// "Загрузка из Excel" of the value windows: the import window for the kind, shown modally
// (wired at start; without it the button is disabled).
using DirectoryImport = std::function<void(Session& session, const QString& kind, QWidget* parent)>;
void setDirectoryImport(DirectoryImport import);

// "Справочник": the values of one kind, with their editing.
class DirectoryValuesDialog : public ui::PickerDialog {
  Q_OBJECT
 public:
  DirectoryValuesDialog(Session& session, const QString& kind, bool withAddress, QWidget* parent = nullptr);

  std::optional<DirectoryValue> chosen() const;
  qint64 heldId() const { return heldId_; }  // the row the editors show

  // The buttons; errors and refusals are shown, the editors keep their text.
  void addValue();
  void replaceValue();
  void deleteValue();

  QLineEdit* kindEdit() const { return kindEdit_; }
  QLineEdit* codeEdit() const { return codeEdit_; }
  QLineEdit* valueEdit() const { return valueEdit_; }
  QPlainTextEdit* memoEdit() const { return memoEdit_; }
  QSpinBox* daysEdit() const { return daysEdit_; }
  QPlainTextEdit* addressEdit() const { return addressEdit_; }
  QGroupBox* editGroup() const { return editGroup_; }
  QGroupBox* memoGroup() const { return memoGroup_; }

 private:
  DirectoryEntry entry() const;
  void showRow(qint64 key);
  void clearEditors();

  Session& session_;
  QString kind_;
  bool withAddress_;
  qint64 heldId_ = 0;
  QGroupBox* editGroup_ = nullptr;
  QGroupBox* memoGroup_ = nullptr;
  QLineEdit* kindEdit_ = nullptr;
  QLineEdit* codeEdit_ = nullptr;
  QLineEdit* valueEdit_ = nullptr;
  QPlainTextEdit* memoEdit_ = nullptr;
  QSpinBox* daysEdit_ = nullptr;
  QPlainTextEdit* addressEdit_ = nullptr;
};

// The value picker of a kind. withAddress shows and edits the address (address directories) and
// lets equal names with different addresses be stored; the address is handed back either way.
std::optional<DirectoryValue> pickDirectoryValue(Session& session, const QString& kind, bool withAddress,
                                                 QWidget* parent = nullptr);

// "Справочник": the long texts of one kind.
class MemoValuesDialog : public ui::PickerDialog {
  Q_OBJECT
 public:
  MemoValuesDialog(Session& session, const QString& kind, QWidget* parent = nullptr);

  std::optional<QString> chosen() const;
  qint64 heldId() const { return heldId_; }

  void addText();
  void replaceText();
  void deleteText();

  QPlainTextEdit* memoEdit() const { return memo_; }

 private:
  Session& session_;
  QString kind_;
  qint64 heldId_ = 0;
  QPlainTextEdit* memo_ = nullptr;
};

std::optional<QString> pickMemoText(Session& session, const QString& kind, QWidget* parent = nullptr);

struct DirectoryKindOptions {
  // Only the kinds created in the list (the user-document parameter editor asks for these).
  bool userKindsOnly = false;
};

// "Справочник": the directory kinds.
class DirectoryKindsDialog : public ui::PickerDialog {
  Q_OBJECT
 public:
  DirectoryKindsDialog(Session& session, const DirectoryKindOptions& options, QWidget* parent = nullptr);

  std::optional<QString> chosen() const;

  void addKind();
  void renameKind();
  void deleteKind();

  QLineEdit* nameEdit() const { return name_; }

 private:
  void showUserKinds();

  Session& session_;
  QString heldKind_;
  QLineEdit* name_ = nullptr;
};

std::optional<QString> pickDirectoryKind(Session& session, const DirectoryKindOptions& options = {},
                                         QWidget* parent = nullptr);

}  // namespace kv::counterparties
