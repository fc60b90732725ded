#pragma once
// The "Контрагенты" tab of the contract card: the contract's parties, an entry panel over them
// and the summary of the chosen counterparty. Every command writes at once (not on the card's
// save) through the parties logic.
#include <QWidget>

#include "contract/parties.h"
#include "core/contracts/cardtabs.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QStandardItemModel;
class QTableView;
class QToolButton;

namespace kv::contract {

class PartiesTab : public QWidget {
  Q_OBJECT
 public:
  PartiesTab(Session& session, const contracts::ContractContext& contract, QWidget* parent = nullptr);

  void reload();
  // The commands; each shows its refusal and changes nothing then.
  void pickCounterparty();
  void pickRole();
  void pickBankAccount();
  bool addParty();
  bool replaceParty();
  bool removeParty();
  void openCounterparty();
  // A click on a row: the panel and the summary take the row.
  void showRow(int row);
  void clearEntry();

  QTableView* grid() const { return grid_; }
  QLineEdit* counterpartyEdit() const { return contr_; }
  QLineEdit* roleEdit() const { return role_; }
  QLineEdit* bankEdit() const { return bank_; }
  QCheckBox* mailBox() const { return mail_; }
  QPlainTextEdit* summary() const { return summary_; }
  const QList<PartyRow>& rows() const { return rows_; }
  qint64 chosenAgent() const { return agentId_; }
  qint64 chosenBank() const { return bankId_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PartyEntry entry() const;
  int currentRow() const;
  bool resolveMail(PartyEntry& e);
  void changed();

  Session& session_;
  contracts::ContractContext contract_;
  QList<PartyRow> rows_;
  QTableView* grid_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QLineEdit *contr_ = nullptr, *role_ = nullptr, *bank_ = nullptr, *mailAddress_ = nullptr;
  QCheckBox* mail_ = nullptr;
  QPlainTextEdit* summary_ = nullptr;
  QGroupBox* summaryGroup_ = nullptr;
  QAction *add_ = nullptr, *replace_ = nullptr, *remove_ = nullptr;
  qint64 agentId_ = 0, bankId_ = 0;
  bool roleTyped_ = false;
  bool filling_ = false;
};

// Plugs the tab into the contract card.
void registerPartiesTab();

}  // namespace kv::contract
