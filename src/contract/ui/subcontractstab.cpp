#include "contract/ui/subcontractstab.h"

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>

#include "contract/subcontracts.h"
#include "contract/ui/contractcard.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/contractcommands.h"

namespace kv::contract {

namespace {

QString scU(const char* s) { return QString::fromUtf8(s); }

ui::ListDeclaration subContractsDeclaration() {
  using K = shapes::ListColumn::Kind;
  ui::ListDeclaration d;
  d.objectName = scU("cxGridSubDog");
  d.title = scU("Субподряды");
  d.keyColumn = scU("Код");
  d.columns = {{scU("Noner_doc"), scU("Номер договора"), K::Text, 160},
               {scU("agent1"), scU("Контрагент"), K::Text, 260},
               {scU("Data_z"), scU("Дата заключения"), K::Date, 120},
               {scU("summa"), scU("Сумма"), K::Money, 130}};
  d.commands = {{shapes::ListCommand::Open, scU("Редактировать")},
                {shapes::ListCommand::Excel, {}},
                {shapes::ListCommand::Help, {}}};
  d.helpTopic = scU("subdogovor.htm");
  d.filterHint = shapes::kFilterRowHint;
  d.emptyText = scU("<Нет данных для отображения>");
  return d;
}

}  // namespace

SubContractsTab::SubContractsTab(Session& session, const contracts::ContractContext& contract, QWidget* parent)
    : QWidget(parent), session_(session), contract_(contract) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  ui::ListDeclaration d = subContractsDeclaration();
  const db::SqlPiece q = subContractsQuery(session_, contract_.id);
  d.selectSql = q.sql;
  d.selectBinds = q.binds;
  list_ = new ui::ListForm(session_, d, this);
  list_->addCommand(scU("Выбрать"), scU("actChooseSub"), [this] { choose(); });
  list_->addCommand(scU("Создать новый"), scU("actNewSub"), [this] { createNew(); });
  QAction* release =
      list_->addCommand(scU("Убрать из субподрядов"), scU("actReleaseSub"), [this] { this->release(); }, ui::ListForm::Place::End);
  // It acts on the current sub-contract, so it waits for one.
  auto updateRelease = [this, release] { release->setEnabled(list_->currentKey() != 0); };
  connect(list_, &ui::ListForm::currentChanged, release, updateRelease);
  updateRelease();
  list_->onOpen = [this](qint64) { edit(); };
  list_->toolBar()->setVisible(!session_.rights.banned(scU("IS_DOG_SUB")));
  lay->addWidget(list_);
  openCard = [this](qint64 id, const QString& number, const QString& topLine) {
    TForm2 card(session_, this);
    card.contractId = id;
    card.contractNumber = number;
    if (!card.openContract()) return;
    card.topLine()->setText(topLine);
    card.exec();
  };
}

contracts::ContractContext SubContractsTab::context() const { return cardContract(this, contract_); }

void SubContractsTab::reload() { list_->reload(); }

qint64 SubContractsTab::createNew() {
  QString number;  // empty: a random one
  if (ui::AskYesNo(kSubContractRandomQuestion) != ui::kYes) {
    const db::Database& db = session_.database();
    for (;;) {
      number.clear();
      if (ui::InputText(scU("Создание договора"), scU("Введите номер договора"), number) != ui::kYes) return 0;
      bool refused = false;
      if (!ui::runAndReport([&] {
            try {
              contractreg::requireFreeNumber(db, number);
            } catch (const Refusal& e) {
              refused = true;
              ui::ShowInfo(e.message());
            }
          }))
        return 0;
      if (!refused) break;
    }
  }
  const contracts::ContractContext parent = context();
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = createSubContract(session_, parent.id, number); })) return 0;
  if (contract_.countsChanged) contract_.countsChanged();
  const QString shown = session_.database().scalar(scU("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {id}).toString();
  openCard(id, shown, scU("Договор является субподрядом для договора ") + parent.number);
  reload();
  list_->selectKey(id);
  return id;
}

void SubContractsTab::choose() {
  const std::optional<Picked> p = runPicker(scU("contract"), session_, {}, this);
  if (!p || p->key == 0) return;
  if (!ui::runAndReport([&] { attachSubContract(session_, contract_.id, p->key); })) return;
  if (contract_.countsChanged) contract_.countsChanged();
  reload();
  list_->selectKey(p->key);
}

void SubContractsTab::edit() {
  const qint64 id = list_->currentKey();
  if (id == 0) return;
  openCard(id, list_->currentValue(scU("Noner_doc")).toString(),
           scU("Договор является субподрядом для договора ") + context().number);
  reload();
  list_->selectKey(id);
}

void SubContractsTab::release() {
  const qint64 id = list_->currentKey();
  if (id == 0) return;
  if (!ui::runAndReport([&] { releaseSubContract(session_, contract_.id, id); })) return;
  if (contract_.countsChanged) contract_.countsChanged();
  reload();
}

void registerSubContractsTab() {
  contracts::registerCardTab({scU("TabSheet18"), [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
                                return new SubContractsTab(s, c, parent);
                              }, {}});
}

}  // namespace kv::contract
