#pragma once
// TForm2 ("Договор"): the contract card on the shared card. It finds its contract by key or
// number and checks the user may see it before anything of it is read; its tabs are the card's
// own "Основные" and the tabs other subsystems plug in (core/contracts/cardtabs.h), shown by the
// installation's and the user's tab settings; the captions carry their record counts, counted
// on load and whenever a tab's records change.
#include <QHash>
#include <QVariantMap>

#include "contract/cardlogic.h"
#include "contract/contractsave.h"
#include "core/contracts/cardtabs.h"
#include "core/ui/shapes/cardform.h"
#include "core/ui/shapes/folderfield.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace kv::ui {
class PickerField;
}

namespace kv::contract {

class UserParamGrid;

class TForm2 : public ui::CardForm {
  Q_OBJECT
 public:
  explicit TForm2(Session& session, QWidget* parent = nullptr);

  qint64 contractId = 0;   // "Код"; 0 = find by contractNumber
  QString contractNumber;  // Noner_doc; empty = taken from the row
  QString startTab;        // component name of the tab shown first; empty = "Основные"
  bool docked = false;     // on a main-window tab: closing frees that tab

  // LoadDo: false when there is no such contract or the user may not see it (told, nothing read).
  bool openContract();
  const std::optional<LoadedContract>& contract() const { return loaded_; }

  QTabWidget* tabs() const { return tabs_; }
  QWidget* tabPage(const QString& name) const { return pages_.value(name); }
  // ApplyTabVisibility: the settings, then the tabs nobody provides left out.
  void applyTabVisibility();
  // The captions with their counts; the tabs call it after they change their records.
  void updateTabCounts();
  // "Настройка вкладок".
  void openTabSettings();

  // SaveContractCard: "Сохранить" and the close question's Да. True when the row was stored;
  // a refusal keeps every input. `closing`: the card closes afterwards whatever is answered.
  bool saveContractCard(bool closing = false);
  bool contractSaved() const { return contractSaved_; }
  // The card's changed mark: set by the tabs' commands that change the contract's rows (a
  // payment changed, accepted or deleted, an agreement deleted, ...); cleared by the load and
  // the save.
  bool cardModified() const { return cardModified_; }
  void markCardModified() { cardModified_ = true; }
  // The close question, asked every time (not of a user who may not edit); "Да" runs the save.
  void reject() override;
  // The editors' state as the save would write it.
  ContractForm currentForm() const;
  // The row as last loaded or saved.
  const QVariantMap& storedRow() const { return stored_; }

  // The main tab's calculators.
  void recalcContractVat();    // RecalcContractVat
  void recalcGrossFromNet();   // RecalcGrossFromNet
  void recalcPrepayment();     // the percent typed
  void stepPrepaymentPercent(int step);  // "-" and "+"
  QString paymentRemainder() const;      // ShowPaymentRemainder's text

  // Editors other tabs write into (an item list of the documents tab puts its totals here).
  // The sum and its VAT parts as stored now (another window changed them), kept as the row the
  // save compares with, the other editors as they are.
  void showStoredSum();
  QLineEdit* sumEditor() const { return sum_; }
  QLineEdit* vatAmountEditor() const { return vatSum_; }
  QLineEdit* netAmountEditor() const { return netSum_; }
  QLabel* topLine() const { return topLine_; }
  UserParamGrid* userParams() const { return userParams_; }
  // The penalty settings; the payments tab places them on its penalty page.
  QGroupBox* penaltyGroup() const { return penalty_; }

 signals:
  void closeRequested();

 protected:
  void done(int r) override;

 private:
  void buildMainTab();
  // "Карточка договора" and "Рентабельность" of the top tool bar.
  void addHtmlReportActions(QToolBar* bar);
  QWidget* buildNumbersGroup();
  QWidget* buildPeopleGroup();
  QWidget* buildFlagsGroup();
  QTabWidget* buildSubPages();
  void buildPenaltyGroup();
  void wireMainTab();
  void fillMainTab(const QVariantMap& row);
  void applyBoxStates();
  void applyMainRights();
  void copyNotificationDate(bool fromConclusion);
  void pickMemo(QPlainTextEdit* memo, const QString& kind);
  bool fillingEditors_ = false;
  bool contractSaved_ = false;
  bool cardModified_ = false;
  QVariantMap stored_;    // the row as loaded or last saved
  QVariantMap baseline_;  // the row the user agreed to write over
  QLabel* topLine_ = nullptr;
  QAction* saveAct_ = nullptr;
  // main tab
  QLineEdit *number_ = nullptr, *extraNumber_ = nullptr, *regNumber_ = nullptr, *inNumber_ = nullptr;
  QSpinBox* orderNumber_ = nullptr;
  QDateEdit *created_ = nullptr, *concluded_ = nullptr, *ends_ = nullptr, *notify_ = nullptr;
  ui::PickerField* currency_ = nullptr;
  QLabel* sumLabel_ = nullptr;
  QLineEdit *sum_ = nullptr, *vatSum_ = nullptr, *netSum_ = nullptr;
  QCheckBox *vat_ = nullptr, *manualVat_ = nullptr;
  QSpinBox* vatRate_ = nullptr;
  ui::PickerField *executor_ = nullptr, *initiator_ = nullptr, *contractType_ = nullptr, *category_ = nullptr,
                  *tender_ = nullptr, *signWay_ = nullptr;
  QCheckBox* mailing_ = nullptr;
  QLineEdit* executorMail_ = nullptr;
  ui::FolderField* folder_ = nullptr;
  QCheckBox *notifyEnd_ = nullptr, *prolong_ = nullptr, *endless_ = nullptr, *frame_ = nullptr, *serviceUse_ = nullptr,
            *delay_ = nullptr, *onSigning_ = nullptr, *onReview_ = nullptr, *signed_ = nullptr;
  QSpinBox* notifyDays_ = nullptr;
  QDateEdit *prolongDate_ = nullptr, *toSigning_ = nullptr, *signedOn_ = nullptr, *sentOn_ = nullptr;
  QButtonGroup* kind_ = nullptr;  // "Доходный", "Расходный", "Другой"
  QTabWidget* subPages_ = nullptr;
  QPlainTextEdit *subject_ = nullptr, *note_ = nullptr, *ownerConsent_ = nullptr, *basis_ = nullptr,
                 *closingReason_ = nullptr, *object_ = nullptr, *objectAddress_ = nullptr;
  QCheckBox *prepayment_ = nullptr, *closed_ = nullptr;
  QDateEdit *prepaymentDate_ = nullptr, *servicesFrom_ = nullptr, *worksFrom_ = nullptr, *worksFromFact_ = nullptr,
            *worksTo_ = nullptr, *closedOn_ = nullptr, *insuranceDate_ = nullptr;
  QLineEdit *prepaymentSum_ = nullptr, *percent_ = nullptr, *workDays_ = nullptr, *insuranceNumber_ = nullptr,
            *insuranceSum_ = nullptr;
  QPushButton *percentDown_ = nullptr, *percentUp_ = nullptr;
  ui::PickerField *worksBasis_ = nullptr, *objectType_ = nullptr, *estimate_ = nullptr, *insurer_ = nullptr;
  QComboBox* department_ = nullptr;  // TYPE_DOC_KELMAR, hidden
  QWidget* userParamsHost_ = nullptr;
  UserParamGrid* userParams_ = nullptr;
  // payments tab
  QGroupBox* penalty_ = nullptr;
  QButtonGroup* penaltyKind_ = nullptr;
  QLineEdit *keyRate_ = nullptr, *penaltyShare_ = nullptr, *penaltyPercent_ = nullptr, *penaltySum_ = nullptr;
  QCheckBox* penaltyFromPayDay_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QTabWidget* docTabs_ = nullptr;
  QHash<QString, QWidget*> pages_;
  std::optional<LoadedContract> loaded_;
};

// The contract as a tab inside the card names it: the number as last saved (the one given while
// the card has not loaded it, or outside a card).
contracts::ContractContext cardContract(const QWidget* inside, const contracts::ContractContext& given);

// The modal card; true when it saved.
bool showContractCard(Session& session, qint64 contractId, const QString& contractNumber, QWidget* parent = nullptr,
                      const QString& startTab = {});
// Wires the card as every caller's contract card (core's opener) and the picker "contractType".
void registerContractCard();

}  // namespace kv::contract
