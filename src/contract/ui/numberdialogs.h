#pragma once
// The contract number windows: "Настройка номеров договоров" (TSettingNumber), the installation's
// choice which of the four numbers may not repeat, and "Номер документа" (TNomerForm), where a new
// contract or document gets its type and number, with the callers' protocol around it.
#include <QDialog>
#include <optional>

#include "contract/contracttypes.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {
struct Session;
}

namespace kv::contract {

class TSettingNumber : public QDialog {
  Q_OBJECT
 public:
  explicit TSettingNumber(Session& session, QWidget* parent = nullptr);
  // The box of a kind (1 to 4): repeatNoner_doc, repeatDop_nomer, repeatN_PP, repeatDop_d1.
  QCheckBox* box(int kind) const;
  // "Сохранить": the four boxes into Setings, then closes; a failure is shown and the window stays.
  void save();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  Session& session_;
  QCheckBox* boxes_[4] = {};
};

class TNomerForm : public QDialog {
  Q_OBJECT
 public:
  // `contractRule`: a random number is drawn free under the contract number rule.
  TNomerForm(Session& session, bool contractRule, QWidget* parent = nullptr);

  QLineEdit* typeEdit() const { return type_; }      // cxButtonEdit1 "Тип документа"
  QLineEdit* numberEdit() const { return number_; }  // cxTextEdit1 "Номер "
  QPushButton* pickTypeButton() const { return pickType_; }
  QString typePrefix() const { return prefix_; }     // the chosen type's NOMER_SH (the editor's hint)
  int confirmed = 0;  // 1 after "Продолжить", 0 after "Отмена"

  // Shows the dialog modally with these values (the protocol starts empty; a refused number comes
  // back as the user typed it).
  void run(const QString& number = {}, const QString& type = {}, const QString& prefix = {});
  // "Выбрать" of the type editor: the types window as number source.
  void pickType();
  // "Случайный номер".
  void randomNumber();
  // The types window's choice (also its tests' way in).
  void setType(const QString& name, const QString& prefix);
  // "Продолжить": a number the types window previewed, still in the editor, is issued now (its
  // counter moves only here); then the dialog closes confirmed. A failure is shown and it stays.
  void proceed();

 private:
  Session& session_;
  bool contractRule_ = true;
  QLineEdit* type_ = nullptr;
  QLineEdit* number_ = nullptr;
  QPushButton* pickType_ = nullptr;
  QString prefix_;
  std::optional<NumberIssue> pending_;  // how the previewed number is taken
  QString preview_;
};

struct NumberChoice {
  QString number;
  QString typeName;
};
struct NumberAskOptions {
  // Contract callers: the number must pass the number rule for a new contract (kind 1). The
  // internal-documents register asks without it.
  bool contractRule = true;
};
// The callers' protocol: the dialog, again while the number is empty or refused by the rule (the
// message shown, the user's input kept), nullopt when the user cancels. The caller checks the
// number once more inside the transaction that writes it.
std::optional<NumberChoice> askContractNumber(Session& session, QWidget* parent = nullptr,
                                              const NumberAskOptions& options = {});

// The settings tab's "Настройка повторения номеров договоров".
void registerContractNumbers();

}  // namespace kv::contract
