#pragma once
// The contract card's "Субподряды": the contract's sub-contracts, a new one made under it, an
// existing contract chosen for it (never one that would close a ring) and one released; each
// sub-contract opens in a card of its own, its top line naming this contract. The commands are
// contract/subcontracts.h; the tool bar is hidden under IS_DOG_SUB.
#include <QWidget>

#include "core/contracts/cardtabs.h"

class QAction;

namespace kv::ui {
class ListForm;
}

namespace kv::contract {

class SubContractsTab : public QWidget {
  Q_OBJECT
 public:
  SubContractsTab(Session& session, const contracts::ContractContext& contract, QWidget* parent = nullptr);

  ui::ListForm* list() const { return list_; }
  qint64 createNew();   // "Создать новый": the new key, 0 when cancelled
  void choose();        // "Выбрать"
  void edit();          // "Редактировать", a double click
  void release();       // "Убрать из субподрядов"
  void reload();
  // Where a sub-contract's card is shown; a test puts its own here. Default: a modal card.
  std::function<void(qint64 id, const QString& number, const QString& topLine)> openCard;

 private:
  contracts::ContractContext context() const;
  Session& session_;
  contracts::ContractContext contract_;
  ui::ListForm* list_ = nullptr;
};

void registerSubContractsTab();

}  // namespace kv::contract
