#include "contract/ui/agentcontractspage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "contract/agentcontracts.h"
#include "contract/ui/numberdialogs.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/profilepanel.h"
#include "core/util/money.h"
#include "counterparties/ui/agentcard.h"

namespace kv::contract {

AgentContractsPage::AgentContractsPage(counterparties::PageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("TabSheet2"));
  Session& session = host_.pageSession();
  QList<contractreg::ContractParam> params;
  ui::runAndReport([&] { params = contractreg::contractParams(session.database()); });
  shapes::ListDeclaration d = agentContractsDeclaration(session, host_.pageAgentId(), params);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  list_ = new ui::ListForm(session, d, this);
  list_->onOpen = [this](qint64) { openCurrent(); };
  list_->onAdd = [this] { addContract(); };
  list_->deleteQuestion = QStringLiteral("При удалении договора все данные договора удаляются. Удалить договор?");
  list_->beforeDelete = [&session](qint64) {
    requireAgentContractEdit(session);
    return true;
  };
  list_->onDelete = [this, &session](qint64 key) {
    const contractreg::DeletionOutcome out = deleteAgentContract(session, key);
    if (!out.bodiesError.isEmpty()) ui::ShowInfo(out.bodiesError);
    notifyContractCountChanged();
    emit contractsChanged();
  };
  footer_ = new QLabel(this);
  footer_->setObjectName(QStringLiteral("contractsFooter"));
  footer_->setWordWrap(true);
  list_->addPanel(footer_, ui::ListForm::Place::End);
  // Profiles are the list's, shared by every user; a card that failed to load writes none.
  profiles_ = ui::ProfilePanel::attach(
      *list_, {shapes::ProfileKind::CounterpartyContracts, false, {}, [this] { host_.requireWritable(); }});
  connect(list_, &ui::ListForm::reloaded, this, &AgentContractsPage::updateFooter);
  connect(this, &AgentContractsPage::contractsChanged, this, [this] { host_.pageCountsChanged(); });
  l->addWidget(list_);
  list_->reload();
}

void AgentContractsPage::openCurrent() {
  const qint64 key = list_->currentKey();
  if (key == 0) return;
  openContractCard(host_.pageSession(), key, list_->currentValue(QStringLiteral("Noner_doc")).toString(), this);
  list_->reload();
  list_->selectKey(key);
  emit contractsChanged();
}

void AgentContractsPage::addContract() {
  Session& session = host_.pageSession();
  if (!ui::runAndReport([&] {
        host_.requireWritable();
        requireAgentContractEdit(session);
      }))
    return;
  const std::optional<NumberChoice> n = askContractNumber(session, this);
  qint64 id = 0;
  if (n && ui::runAndReport([&] {
        id = createAgentContract(session, host_.pageAgentId(), host_.pageAgentName(), host_.pageDefaultRole(), n->number,
                                 n->typeName);
      })) {
    notifyContractCountChanged();
    openContractCard(session, id, n->number, this);
    list_->reload();
    list_->selectKey(id);
    emit contractsChanged();
  }
}

void AgentContractsPage::updateFooter() {
  const QList<FooterItem> items = agentContractFooter(list_->definition());
  QStringList aggregates;
  for (const FooterItem& i : items) aggregates << i.aggregate;
  // Read off the window's thread; a failure leaves the footer as it was.
  list_->readAggregates(aggregates, [this, items](const QVariantList& values) {
    if (values.size() != items.size()) return;
    QStringList parts;
    for (int i = 0; i < items.size(); ++i)
      parts << items[i].label + (items[i].money ? QStringLiteral(": ") + Money::fromDouble(values[i].toDouble()).toText(true)
                                                : QStringLiteral(" ") + QString::number(values[i].toLongLong()));
    footer_->setText(parts.join(QStringLiteral("; ")));
  });
}

void registerAgentContractsPage() {
  counterparties::registerAgentPage(
      {QStringLiteral("TabSheet2"),
       [](counterparties::PageHost& host, QWidget* parent) -> QWidget* { return new AgentContractsPage(host, parent); },
       [](Session& session, qint64 agentId) { return agentContractCount(session, agentId); }});
}

}  // namespace kv::contract
