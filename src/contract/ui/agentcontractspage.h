#pragma once
// The counterparty card's page "Договоры" (TabSheet2): the counterparty's contracts in the
// register's columns with their footer, opened in the contract card and deleted with all their
// rows; its named list profiles.
#include <QWidget>

class QLabel;

namespace kv::ui {
class ListForm;
class ProfilePanel;
}
namespace kv::counterparties {
class PageHost;
}

namespace kv::contract {

class AgentContractsPage : public QWidget {
  Q_OBJECT
 public:
  AgentContractsPage(counterparties::PageHost& host, QWidget* parent = nullptr);
  ui::ListForm* list() const { return list_; }
  QLabel* footer() const { return footer_; }
  ui::ProfilePanel* profiles() const { return profiles_; }
  // "Редактировать", a double click, Enter: the contract card; then the list again on that row.
  void openCurrent();
  // "Добавить": type and number, the new contract with the counterparty as its party, its card.
  void addContract();

 signals:
  void contractsChanged();

 private:
  void updateFooter();

  counterparties::PageHost& host_;
  ui::ListForm* list_ = nullptr;
  QLabel* footer_ = nullptr;
  ui::ProfilePanel* profiles_ = nullptr;
};

// Plugs the page into the counterparty card.
void registerAgentContractsPage();

}  // namespace kv::contract
