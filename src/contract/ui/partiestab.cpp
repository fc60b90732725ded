#include "contract/ui/partiestab.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "contract/ui/contractcard.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/ui/shapes/gridexport.h"
#include "counterparties/ui/agentcard.h"
#include "counterparties/ui/bankpicker.h"
#include "counterparties/ui/counterpartylistwindow.h"

namespace kv::contract {

namespace {

QString partiesUtf8(const char* s) { return QString::fromUtf8(s); }

QPushButton* pickButton(const QString& name, QWidget* parent) {
  auto* b = new QPushButton(QStringLiteral("..."), parent);
  b->setObjectName(name);
  b->setToolTip(QStringLiteral("Выбрать из справочника"));
  b->setFixedWidth(40);
  return b;
}

}  // namespace

PartiesTab::PartiesTab(Session& session, const contracts::ContractContext& contract, QWidget* parent)
    : QWidget(parent), session_(session), contract_(contract) {
  setObjectName(QStringLiteral("partiesTab"));
  auto* outer = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("RzToolbar2"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto action = [&](const char* name, const char* caption) {
    QAction* a = bar->addAction(partiesUtf8(caption));
    a->setObjectName(partiesUtf8(name));
    return a;
  };
  add_ = action("actAddParty", "Добавить");
  replace_ = action("actReplaceParty", "Заменить");
  remove_ = action("actDeleteParty", "Удалить");
  bar->addSeparator();
  QAction* open = action("actOpenAgent", "Открыть карточку контрагента");
  QAction* excel = action("actPartiesExcel", "Excel");
  QAction* envelope = action("actPrintEnvelope", "Печать конверта");
  envelope->setEnabled(printLayerWired());
  envelope->setToolTip(printLayerWired() ? QString() : kPrintLayerMissing);
  QAction* summary = action("actSummary", "Сводка");
  summary->setCheckable(true);
  summary->setChecked(true);
  QAction* help = action("actPartiesHelp", "Справка");
  outer->addWidget(bar);

  auto* panel = new QWidget(this);
  auto* g = new QGridLayout(panel);
  g->setContentsMargins(0, 0, 0, 0);
  g->addWidget(new QLabel(QStringLiteral("Контрагент"), panel), 0, 0);
  contr_ = new QLineEdit(panel);
  contr_->setObjectName(QStringLiteral("Contr"));
  g->addWidget(contr_, 0, 1);
  QPushButton* pickAgent = pickButton(QStringLiteral("ContrPick"), panel);
  g->addWidget(pickAgent, 0, 2);
  g->addWidget(new QLabel(QStringLiteral("Роль"), panel), 0, 3);
  role_ = new QLineEdit(panel);
  role_->setObjectName(QStringLiteral("cxButtonEdit1"));
  g->addWidget(role_, 0, 4);
  QPushButton* pickRoleButton = pickButton(QStringLiteral("cxButtonEdit1Pick"), panel);
  pickRoleButton->setEnabled(bool(counterparties::agentCardServices().pickRole));
  g->addWidget(pickRoleButton, 0, 5);
  g->addWidget(new QLabel(QStringLiteral("Банк"), panel), 1, 0);
  bank_ = new QLineEdit(panel);
  bank_->setObjectName(QStringLiteral("cxButtonEdit11"));
  bank_->setReadOnly(true);
  g->addWidget(bank_, 1, 1);
  QPushButton* pickBankButton = pickButton(QStringLiteral("cxButtonEdit11Pick"), panel);
  g->addWidget(pickBankButton, 1, 2);
  mail_ = new QCheckBox(QStringLiteral("Участвует в автом. рассылке"), panel);
  mail_->setObjectName(QStringLiteral("CHECK_KONTR_MAIL"));
  g->addWidget(mail_, 1, 3, 1, 3);
  mailAddress_ = new QLineEdit(panel);
  mailAddress_->setObjectName(QStringLiteral("MAIL_KONTR"));
  mailAddress_->hide();
  g->setColumnStretch(1, 3);
  g->setColumnStretch(4, 2);
  outer->addWidget(panel);

  auto* body = new QHBoxLayout;
  grid_ = new QTableView(this);
  grid_->setObjectName(QStringLiteral("cxGrid2"));
  model_ = new QStandardItemModel(0, 9, grid_);
  model_->setHorizontalHeaderLabels({partiesUtf8("контрагенты (стороны договора)"), partiesUtf8("Роль"), partiesUtf8("В печатных формах как"), partiesUtf8("ИНН"),
                                     partiesUtf8("Налогообл."), partiesUtf8("Банк"), partiesUtf8("Р/Счет"), partiesUtf8("БИК"), partiesUtf8("Участвует в автом. рассылке")});
  grid_->setModel(model_);
  grid_->setColumnHidden(2, true);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setColumnWidth(0, 260);
  grid_->installEventFilter(this);
  body->addWidget(grid_, 3);
  summaryGroup_ = new QGroupBox(QStringLiteral("Сводка"), this);
  auto* sl = new QVBoxLayout(summaryGroup_);
  summary_ = new QPlainTextEdit(summaryGroup_);
  summary_->setObjectName(QStringLiteral("SvodkaMemo"));
  summary_->setReadOnly(true);
  sl->addWidget(summary_);
  body->addWidget(summaryGroup_, 2);
  outer->addLayout(body, 1);

  connect(pickAgent, &QPushButton::clicked, this, &PartiesTab::pickCounterparty);
  connect(pickRoleButton, &QPushButton::clicked, this, &PartiesTab::pickRole);
  connect(pickBankButton, &QPushButton::clicked, this, &PartiesTab::pickBankAccount);
  // Typing drops what the picker chose: the name is then looked up when it is written.
  connect(contr_, &QLineEdit::textEdited, this, [this] { agentId_ = 0; });
  connect(role_, &QLineEdit::textEdited, this, [this] { roleTyped_ = true; });
  connect(add_, &QAction::triggered, this, &PartiesTab::addParty);
  connect(replace_, &QAction::triggered, this, &PartiesTab::replaceParty);
  connect(remove_, &QAction::triggered, this, &PartiesTab::removeParty);
  connect(open, &QAction::triggered, this, &PartiesTab::openCounterparty);
  connect(grid_, &QTableView::doubleClicked, this, &PartiesTab::openCounterparty);
  connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { showRow(i.row()); });
  connect(excel, &QAction::triggered, this, [this] { ui::ExportGridToExcel(grid_, this); });
  connect(envelope, &QAction::triggered, this, [this] {
    const int r = currentRow();
    if (r < 0) return;
    PrintRequest request;
    request.kind = kPrintKindCounterparty;
    request.objectId = rows_[r].agentId;
    request.agentId = rows_[r].agentId;
    printObject(session_, request, this);
  });
  connect(summary, &QAction::toggled, summaryGroup_, &QWidget::setVisible);
  connect(help, &QAction::triggered, this, [] { ui::openHelpTopic(QStringLiteral("topic4.htm")); });

  const bool may = session_.rights.may(kPartiesBan);
  for (QAction* a : {add_, replace_, remove_}) a->setEnabled(may);
  reload();
}

void PartiesTab::reload() {
  QList<PartyRow> rows;
  if (!ui::runAndReport([&] { rows = loadParties(session_.database(), contract_.id); })) return;
  rows_ = rows;
  model_->removeRows(0, model_->rowCount());
  for (const PartyRow& r : rows_) {
    QList<QStandardItem*> items;
    for (const QString& t : {r.name, r.role, r.printRole, r.inn, r.taxSystem, r.bankName, r.bankAccount, r.bankBik})
      items << new QStandardItem(t);
    auto* mail = new QStandardItem;
    mail->setCheckable(true);
    mail->setCheckState(r.mail ? Qt::Checked : Qt::Unchecked);
    items << mail;
    model_->appendRow(items);
  }
  if (auto* card = qobject_cast<TForm2*>(window())) card->updateTabCounts();
}

void PartiesTab::pickCounterparty() {
  std::optional<counterparties::CounterpartyPick> p;
  if (!ui::runAndReport([&] { p = counterparties::pickCounterparty(session_, {0, false}, this); }) || !p || p->id == 0)
    return;
  contr_->setText(p->name);
  agentId_ = p->id;
  role_->setText(p->defaultRole);
  roleTyped_ = false;
  bank_->clear();
  bankId_ = 0;
}

void PartiesTab::pickRole() {
  const auto& picker = counterparties::agentCardServices().pickRole;
  if (!picker) return;
  std::optional<QString> name;
  if (ui::runAndReport([&] { name = picker(session_, this); }) && name) {
    role_->setText(*name);
    roleTyped_ = false;
  }
}

void PartiesTab::pickBankAccount() {
  if (agentId_ == 0) {
    ui::ShowInfo(QStringLiteral("Сначала выберите контрагента."));
    return;
  }
  std::optional<counterparties::PickedBank> b;
  if (!ui::runAndReport([&] { b = counterparties::pickBank(session_, agentId_, this); }) || !b) return;
  bank_->setText(b->name);
  bankId_ = b->id;
}

PartyEntry PartiesTab::entry() const {
  PartyEntry e;
  e.name = contr_->text();
  e.agentId = agentId_;
  e.role = role_->text();
  e.roleTyped = roleTyped_;
  e.bankId = bankId_;
  e.mail = mail_->isChecked();
  return e;
}

int PartiesTab::currentRow() const {
  const int r = grid_->currentIndex().row();
  return r >= 0 && r < rows_.size() ? r : -1;
}

bool PartiesTab::resolveMail(PartyEntry& e) {
  if (!e.mail) {
    mailAddress_->clear();
    return true;
  }
  QString address;
  const bool ok = ui::runAndReport([&] {
    address = partyEmailOrAsk(session_, e.agentId, [] {
      QString out;
      if (ui::InputText(QStringLiteral("Добавление e-mail"), QStringLiteral("Введите e-mail (например, info@example.ru)"), out) !=
          ui::kYes)
        return QString();
      return out;
    });
  });
  // A mailing needs its address: without one nothing is written.
  if (!ok || address.isEmpty()) return false;
  mailAddress_->setText(address);
  e.mailAddress = address;
  return true;
}

bool PartiesTab::addParty() {
  PartyEntry e;
  if (!ui::runAndReport([&] { e = resolvePartyEntry(session_.database(), entry()); })) return false;
  if (!resolveMail(e)) return false;
  const bool ok = ui::runAndReport([&] { contract::addParty(session_, contract_, e); });
  if (ok) changed();
  return ok;
}

bool PartiesTab::replaceParty() {
  const int r = currentRow();
  if (r < 0) return false;  // nothing to replace: an empty list stays empty
  PartyEntry e;
  if (!ui::runAndReport([&] { e = resolvePartyEntry(session_.database(), entry()); })) return false;
  if (!resolveMail(e)) return false;
  bool done = false;
  if (!ui::runAndReport([&] { done = contract::replaceParty(session_, contract_, rows_[r].key, e); })) return false;
  changed();
  return done;
}

bool PartiesTab::removeParty() {
  if (ui::AskYesNo(QStringLiteral("Удалить контрагента из списка?")) != ui::kYes) return false;
  const int r = currentRow();
  if (r < 0) return false;
  bool done = false;
  if (!ui::runAndReport([&] { done = contract::removeParty(session_, contract_, rows_[r].key); })) return false;
  changed();
  return done;
}

void PartiesTab::changed() {
  clearEntry();
  reload();
}

void PartiesTab::openCounterparty() {
  const int r = currentRow();
  if (r < 0 || rows_[r].agentId == 0) return;
  openCounterpartyCard(session_, rows_[r].agentId, false, this);
}

void PartiesTab::showRow(int row) {
  if (row < 0 || row >= rows_.size()) return;
  const PartyRow& p = rows_[row];
  clearEntry();
  contr_->setText(p.name);
  agentId_ = p.agentId;
  role_->setText(p.role);
  bank_->setText(p.bankName);
  bankId_ = p.bankId;
  QString text;
  ui::runAndReport([&] { text = partySummary(session_.database(), p.agentId); });
  summary_->setPlainText(text);
  mail_->setChecked(p.mail);
  mailAddress_->setText(p.mail ? p.mailAddress : QString());
}

void PartiesTab::clearEntry() {
  contr_->clear();
  role_->clear();
  bank_->clear();
  mail_->setChecked(false);
  mailAddress_->clear();
  agentId_ = bankId_ = 0;
  roleTyped_ = false;
}

bool PartiesTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    const auto* k = static_cast<QKeyEvent*>(event);
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    // Enter opens on its press: the release of an Enter that answered a question comes here too.
    if (enter && event->type() == QEvent::KeyPress && !k->isAutoRepeat()) {
      openCounterparty();
      return true;
    }
    if (!enter && event->type() == QEvent::KeyRelease) showRow(currentRow());
  }
  return QWidget::eventFilter(watched, event);
}

void registerPartiesTab() {
  contracts::registerCardTab({QStringLiteral("TabSheet2"),
                              [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
                                return new PartiesTab(s, c, parent);
                              },
                              [](const db::Database& db, const contracts::ContractContext& c) { return partyCount(db, c.id); }});
}

}  // namespace kv::contract
