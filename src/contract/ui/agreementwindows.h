#pragma once
// Supplementary agreements on screen: the agreement card TEDIT_DOP_SOG, the choice window
// TchangeSumDog asked after it closed, the contract card's tab "Доп. соглашения" and the window
// TdopSoglashCheck that applies waiting agreements to their contracts' sums.
#include <QDialog>
#include <QWidget>
#include <functional>

#include "contract/agreements.h"
#include "core/contracts/cardtabs.h"
#include "core/ui/shapes/cardform.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace kv::ui {
class ListForm;
}

namespace kv::contract {

// "Изменение суммы договора": answer 1 "Обновить сумму договора в разделе "Основные"", 2 "Добавить
// в список напоминаний изменения суммы в дату доп. соглашения", 0 closed without a choice.
class TchangeSumDog : public QDialog {
  Q_OBJECT
 public:
  explicit TchangeSumDog(QWidget* parent = nullptr);
  int answer = 0;
};

class TEDIT_DOP_SOG : public ui::CardForm {
  Q_OBJECT
 public:
  // currentSum: the calling card's sum as its editor holds it, for a new agreement.
  TEDIT_DOP_SOG(Session& session, const contracts::ContractContext& contract, std::function<QString()> currentSum,
                QWidget* parent = nullptr);
  bool open(qint64 key, bool isNew);
  QTabWidget* pages() const { return pages_; }
  QLineEdit* agreementSumEditor() const { return agreementSum_; }
  QLineEdit* currentSumEditor() const { return currentSum_; }
  QRadioButton* choiceButton(SumChange c) const;
  QListWidget* subContractList() const { return subList_; }
  QComboBox* subContractChoice() const { return subChoice_; }
  ui::ListForm* costList() const { return costs_; }
  bool hasUnsavedChanges() const override;
  AgreementSave pendingSave() const;
  // The "Субподряды" buttons.
  void addSubContract();
  void removeSubContract();
  // The "Затраты" buttons.
  void addCost();
  void replaceCost();
  void deleteCost();
  // Files dropped on the card: asked, added to the agreement; ignored while it is read-only.
  int dropFiles(const QStringList& paths);

 private:
  SumChange choiceShown() const;
  void fillCostEditors();
  QWidget* buildMainPage();
  QWidget* buildSubContractsPage();
  QWidget* buildCostsPage();
  contracts::ContractContext contract_;
  std::function<QString()> contractSum_;
  QTabWidget* pages_ = nullptr;
  QLineEdit *agreementSum_ = nullptr, *currentSum_ = nullptr;
  QList<QRadioButton*> choices_;  // in SumChange order
  QListWidget* subList_ = nullptr;
  QComboBox* subChoice_ = nullptr;
  QList<QWidget*> subControls_;
  ui::ListForm* costs_ = nullptr;
  ui::ListForm* approvals_ = nullptr;
  QLineEdit *costKind_ = nullptr, *costPlan_ = nullptr, *costFact_ = nullptr;
  QList<QWidget*> costControls_;
  // As loaded or saved.
  QString storedSum_, storedCurrent_;
  SumChange storedChoice_ = SumChange::None;
  QStringList storedSubs_;
};

// "Доп. соглашения" of the contract card.
class AgreementsTab : public QWidget {
  Q_OBJECT
 public:
  AgreementsTab(Session& session, const contracts::ContractContext& contract, QWidget* parent = nullptr);
  ui::ListForm* list() const { return list_; }
  QTreeWidget* tree() const { return tree_; }
  // Shows the card modally; replaced by tests.
  std::function<void(TEDIT_DOP_SOG& card)> showCard;
  // Shows the choice window and returns its answer; replaced by tests.
  std::function<int()> askSumChange;
  // "Добавить" / "Добавить к текущему": the key when the agreement was saved, else 0.
  qint64 addAgreement(bool toCurrent = false);
  void editCurrent();
  void edit(qint64 key);

 private:
  void openCard(qint64 key, bool isNew);
  void sumStep(qint64 key, const SumStepState& before);
  void fillTree();
  QString cardSum() const;
  Session& session_;
  contracts::ContractContext contract_;
  ui::ListForm* list_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QLabel* totals_ = nullptr;
};

// "Применение доп. соглашений".
class TdopSoglashCheck : public QDialog {
  Q_OBJECT
 public:
  explicit TdopSoglashCheck(Session& session, QWidget* parent = nullptr);
  ui::ListForm* list() const { return list_; }
  void applyCurrent();
  void applyAll();
  void openContract();

 private:
  Session& session_;
  ui::ListForm* list_ = nullptr;
  QLabel* totals_ = nullptr;
};

// The contract card's tab and the main window's window of waiting agreements.
void registerAgreements();

// The agreement card's "Спецификации" page: the goods schedule list of the contract and the
// agreement, made when first shown; the page is left out while none is registered.
using AgreementSpecifications =
    std::function<QWidget*(Session&, const contracts::ContractContext&, qint64 agreementId, QWidget* parent)>;
void setAgreementSpecifications(AgreementSpecifications make);
AgreementSpecifications& agreementSpecificationsMaker();

}  // namespace kv::contract
