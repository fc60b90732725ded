#pragma once
// The contract card's "Платежи и неустойка": the schedule builder (by hand, monthly, weekly),
// the penalty page with the card's penalty settings, the contract's sum and remainder, and the
// schedule list. Every command writes at once through the schedule logic (contract/schedule.h),
// not on the card's save.
#include <QWidget>
#include <optional>

#include "contract/schedule.h"
#include "core/contracts/cardtabs.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class QTabWidget;

namespace kv::ui {
class ActionBar;
class ListForm;
}  // namespace kv::ui

namespace kv::contract {

class TForm2;

class PaymentsTab : public QWidget {
  Q_OBJECT
 public:
  PaymentsTab(Session& session, const contracts::ContractContext& contract, QWidget* parent = nullptr);

  enum class Kind { Manual, Monthly, Weekly };
  void setKind(Kind kind);  // "Виды графиков платежей"

  // The manual editor.
  void runNew();
  void runSave();
  void runDelete();
  void runCancel();
  bool inNewPayment() const { return newPayment_; }
  // A row of the list into the manual editor, as a click on it does.
  void showRow(qint64 key);
  // "Составить график".
  void runBuild();
  // "Провести платеж" on the focused row.
  void runAccept();
  // The penalty page.
  void runPenalty();
  void runPenaltyHistory();
  // "Рассчитать": the remainder of the contract.
  void showRemainder();
  // The choices of payer, payee, user and stage read again (after the parties changed).
  void refillChoices();

  ui::ListForm* list() const { return list_; }
  QTabWidget* pages() const { return pages_; }
  QLabel* promptLabel() const { return prompt_; }
  QLabel* remainderLabel() const { return remainder_; }
  QLabel* countLabel() const { return countLabel_; }
  QGroupBox* builderGroup() const { return builder_; }
  QWidget* manualEditor() const { return manual_; }
  QLineEdit* numberEdit() const { return number_; }
  QDateEdit* dateEdit() const { return date_; }
  QLineEdit* sumEdit() const { return sum_; }
  QComboBox* stageBox() const { return stage_; }
  QCheckBox* withoutStageBox() const { return noStage_; }
  QComboBox* payerBox() const { return payer_; }
  QComboBox* payeeBox() const { return payee_; }
  QComboBox* userBox() const { return user_; }
  QLineEdit* basisEdit() const { return basis_; }
  QLineEdit* extraNumberEdit() const { return extra_; }
  QDateEdit* firstDateEdit() const { return first_; }
  QSpinBox* countEdit() const { return count_; }
  QLineEdit* buildSumEdit() const { return buildSum_; }
  QComboBox* buildUserBox() const { return buildUser_; }
  QComboBox* buildPayerBox() const { return buildPayer_; }
  QComboBox* buildPayeeBox() const { return buildPayee_; }
  QAction* newAction() const { return new_; }
  QAction* saveAction() const { return save_; }
  QAction* deleteAction() const { return delete_; }
  QAction* cancelAction() const { return cancel_; }
  QAction* acceptAction() const { return accept_; }
  QAction* buildAction() const { return build_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QWidget* buildSchedulePage();
  QWidget* buildManualEditor();
  QGroupBox* buildBuilder();
  QWidget* buildPenaltyPage();
  QWidget* buildSumGroup();
  PaymentEntry entry() const;
  void setNewPayment(bool on);
  void clearEntry(bool alsoParties);
  // The contract as the journal names it: the number the card holds.
  contracts::ContractContext context() const;
  TForm2* card() const;
  void markCard();  // the card's changed mark
  bool lockedFor(LockedCommand command) const;
  void reloadAt(qint64 key);
  void applyRights();

  Session& session_;
  contracts::ContractContext contract_;
  QTabWidget* pages_ = nullptr;
  QButtonGroup* kinds_ = nullptr;
  QStackedWidget* editors_ = nullptr;
  QWidget* manual_ = nullptr;
  ui::ActionBar *manualBar_ = nullptr, *builderBar_ = nullptr;
  QLabel* prompt_ = nullptr;
  QLineEdit *number_ = nullptr, *sum_ = nullptr, *basis_ = nullptr, *extra_ = nullptr;
  QDateEdit* date_ = nullptr;
  QDate noticeOn_;  // the row's notification date, kept without being shown
  QComboBox *stage_ = nullptr, *payer_ = nullptr, *payee_ = nullptr, *user_ = nullptr;
  QCheckBox* noStage_ = nullptr;
  QGroupBox* builder_ = nullptr;
  QLabel* countLabel_ = nullptr;
  QDateEdit* first_ = nullptr;
  QSpinBox* count_ = nullptr;
  QLineEdit* buildSum_ = nullptr;
  QComboBox *buildUser_ = nullptr, *buildPayer_ = nullptr, *buildPayee_ = nullptr;
  QAction *new_ = nullptr, *save_ = nullptr, *delete_ = nullptr, *cancel_ = nullptr, *accept_ = nullptr;
  QAction *build_ = nullptr, *buildAccept_ = nullptr;
  QLineEdit* contractSum_ = nullptr;
  QLabel* remainder_ = nullptr;
  ui::ListForm* list_ = nullptr;
  bool newPayment_ = false;
  bool filled_ = false;  // the choices were read once
};

// Plugs the tab into the contract card.
void registerPaymentsTab();

}  // namespace kv::contract
