#pragma once
// The claim card (a card of the claim record with its files and tasks) and the contract card's
// claims tab that creates, edits and deletes the contract's claims through it.
#include <QWidget>

#include "core/contracts/cardtabs.h"
#include "core/ui/shapes/cardform.h"

class QRadioButton;
class QTabWidget;

namespace kv::ui {
class ListForm;
}

namespace kv::legal {

struct ClaimSave;

class ClaimCard : public ui::CardForm {
  Q_OBJECT
 public:
  ClaimCard(Session& session, const contracts::ContractContext& contract, QWidget* parent = nullptr);
  // Loads the claim; a new one (just inserted by the tab) goes again when closed unsaved.
  bool open(qint64 key, bool isNew);
  QTabWidget* pages() const { return pages_; }
  QRadioButton* incomingButton() const { return incoming_; }
  QRadioButton* outgoingButton() const { return outgoing_; }
  bool hasUnsavedChanges() const override;
  // What the save writes beside the bound columns, from the editors as they are.
  ClaimSave pendingSave() const;
  // Files dropped on the card: asked, added to the claim; ignored while the card is read-only.
  int dropFiles(const QStringList& paths);

 private:
  int typeShown() const;
  contracts::ContractContext contract_;
  QTabWidget* pages_ = nullptr;
  QRadioButton* incoming_ = nullptr;
  QRadioButton* outgoing_ = nullptr;
  int storedType_ = 0;
};

// "Претензии" of the contract card.
class ClaimsTab : public QWidget {
  Q_OBJECT
 public:
  ClaimsTab(Session& session, const contracts::ContractContext& contract, QWidget* parent = nullptr);
  ui::ListForm* list() const { return list_; }
  // Shows the card modally; replaced by tests.
  std::function<void(ClaimCard& card)> showCard;
  // "Добавить": a new claim in its card; the key when it was saved, else 0.
  qint64 addClaim();
  // "Редактировать" on the current claim.
  void editCurrent();

 private:
  void openCard(qint64 key, bool isNew);
  Session& session_;
  contracts::ContractContext contract_;
  ui::ListForm* list_ = nullptr;
};

// The claims tab of the contract card and the court case picker "courtCase".
void registerClaims();

}  // namespace kv::legal
