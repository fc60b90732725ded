#include "contract/ui/contractliststabs.h"

#include <QComboBox>

#include "contract/approvals.h"
#include "contract/contractlists.h"
#include "contract/ui/contractcard.h"
#include "core/contracts/cardtabs.h"
#include "core/dialogs.h"
#include "core/session.h"

namespace kv::contract {

namespace {

QString tabsUtf8(const char* s) { return QString::fromUtf8(s); }

// The journal names the contract by the number the card holds, as last saved.
ui::ChildTabOwner contractOwner(const contracts::ContractContext& contract, QWidget* page) {
  return {[id = contract.id] { return id; },
          [contract, page] { return cardContract(page, contract).number; },
          {}};
}

ui::ChildTabDeclaration listTab(const char* name, const shapes::ChildRecord& rows, const char* question, const char* prompt) {
  ui::ChildTabDeclaration d;
  d.objectName = tabsUtf8(name);
  d.rows = &rows;
  d.deleteQuestion = tabsUtf8(question);
  d.newEntryPrompt = tabsUtf8(prompt) + QStringLiteral(" \"Сохранить\"");
  d.followsKeys = true;
  return d;
}

}  // namespace

AccessListTab::AccessListTab(Session& session, const contracts::ContractContext& contract, QWidget* parent)
    : ui::ChildRowsTab(session,
                       listTab("accessListTab", accessListRows(), "Удалить пользователя из списка?",
                               "Новый пользователь. Выберите пользователя и нажмите"),
                       contractOwner(contract, parent), parent) {
  auto* users = editorAs<QComboBox>(QStringLiteral("USER_ID"));
  users->addItem(QString(), 0);
  QList<UserChoice> choices;
  ui::runAndReport([&] { choices = userChoices(session.database()); });
  for (const UserChoice& u : choices) users->addItem(u.name, u.id);
  users->setCurrentIndex(0);
  reload();
}

ui::ChildRowsTab* makeOtherValuesTab(Session& session, const contracts::ContractContext& contract, QWidget* parent) {
  auto* tab = new ui::ChildRowsTab(session,
                                   listTab("otherValuesTab", otherValueRows(), "Удалить значение из списка?",
                                           "Новое значение. Введите данные нового значения и нажмите"),
                                   contractOwner(contract, parent), parent);
  tab->reload();
  return tab;
}

ui::ChildRowsTab* makeCostsTab(Session& session, const contracts::ContractContext& contract, QWidget* parent) {
  ui::ChildTabDeclaration d = listTab("costsTab", costRows(), "Удалить затрату?",
                                      "Новое значение. Введите данные нового значения и нажмите");
  d.locatesAfterWrite = true;
  auto* tab = new ui::ChildRowsTab(session, d, contractOwner(contract, parent), parent);
  tab->reload();
  return tab;
}

void registerContractListTabs() {
  using Ctx = contracts::ContractContext;
  contracts::registerCardTab({QStringLiteral("TabSheet35"), [](Session& s, const Ctx& c, QWidget* parent) -> QWidget* {
                                return new AccessListTab(s, c, parent);
                              }, {}});
  contracts::registerCardTab({QStringLiteral("TabSheet11"), [](Session& s, const Ctx& c, QWidget* parent) -> QWidget* {
                                return makeOtherValuesTab(s, c, parent);
                              }, {}});
  contracts::registerCardTab({QStringLiteral("TabSheet24"), [](Session& s, const Ctx& c, QWidget* parent) -> QWidget* {
                                return makeCostsTab(s, c, parent);
                              }, {}});
}

}  // namespace kv::contract
