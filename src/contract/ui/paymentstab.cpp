#include "contract/ui/paymentstab.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "contract/approvals.h"
#include "contract/contractsums.h"
#include "contract/parties.h"
#include "contract/ui/contractcard.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/ui/combofill.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/penalty.h"
#include "contractregister/ui/penaltywindows.h"

namespace kv::contract {

namespace {

QString payUtf8(const char* s) { return QString::fromUtf8(s); }

QLineEdit* payLine(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(payUtf8(name));
  return e;
}

QComboBox* payCombo(const char* name, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setObjectName(payUtf8(name));
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMinimumContentsLength(8);
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return c;
}

QAction* barAction(ui::ActionBar* bar, const char* name, const char* caption) {
  auto* a = new QAction(payUtf8(caption), bar);
  a->setObjectName(payUtf8(name));
  bar->addAction(a);
  return a;
}

// Keeps what the box shows while its items are replaced.
void refill(QComboBox* box, const QStringList& items) {
  const QString text = box->currentText();
  box->clear();
  box->addItems(items);
  box->setCurrentIndex(-1);
  box->setEditText(text);
}

void setBoxText(QComboBox* box, const QString& text) {
  box->setCurrentIndex(box->findText(text));
  box->setEditText(text);
}

contractreg::PaymentDialogValues dialogValues(const PaymentAcceptance& a) { return {a.paidOn, a.sumText, a.orderNumber}; }

// An amount inside a message, never broken at its thousands.
QString unbroken(const QString& amount) {
  QString s = amount;
  s.replace(QLatin1Char(' '), QChar(0x00A0));
  return s;
}

}  // namespace

PaymentsTab::PaymentsTab(Session& session, const contracts::ContractContext& contract, QWidget* parent)
    : QWidget(parent), session_(session), contract_(contract) {
  setObjectName(QStringLiteral("paymentsTab"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("RzPageControl3"));
  pages_->addTab(buildSchedulePage(), QStringLiteral("Формирование графика платежей"));
  pages_->addTab(buildPenaltyPage(), QStringLiteral("Расчет неустойки"));
  top->addWidget(pages_, 1);
  top->addWidget(buildSumGroup(), 0, Qt::AlignTop);
  outer->addLayout(top);

  list_ = new ui::ListForm(session_, scheduleListDeclaration(contract_.id), this);
  list_->toolBar()->hide();  // the builder's "Excel" exports it; nothing else acts on the list
  outer->addWidget(list_, 1);
  connect(list_, &ui::ListForm::currentChanged, this, [this](qint64 key) { showRow(key); });
  // A click on the row the cursor is on shows it again (after "Новый", say).
  connect(list_->grid(), &QAbstractItemView::clicked, this, [this] { showRow(list_->currentKey()); });
  applyRights();
  refillChoices();
  list_->reload();
  showRow(list_->currentKey());
}

TForm2* PaymentsTab::card() const { return qobject_cast<TForm2*>(window()); }

void PaymentsTab::markCard() {
  if (TForm2* f = card()) f->markCardModified();
}

contracts::ContractContext PaymentsTab::context() const { return cardContract(this, contract_); }

// ---------------------------------------------------------------- building

QWidget* PaymentsTab::buildSchedulePage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetGraf"));
  auto* lay = new QHBoxLayout(page);
  auto* kindsBox = new QGroupBox(QStringLiteral("Виды графиков платежей"), page);
  kindsBox->setObjectName(QStringLiteral("grpKinds"));
  auto* kl = new QVBoxLayout(kindsBox);
  kinds_ = new QButtonGroup(kindsBox);
  const char* captions[] = {"График вручную", "График помесячно", "График еженедельно"};
  const char* names[] = {"rbManual", "rbMonthly", "rbWeekly"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(payUtf8(captions[i]), kindsBox);
    r->setObjectName(payUtf8(names[i]));
    kinds_->addButton(r, i);
    kl->addWidget(r);
  }
  kl->addStretch(1);
  kinds_->button(0)->setChecked(true);
  lay->addWidget(kindsBox);
  editors_ = new QStackedWidget(page);
  editors_->addWidget(buildManualEditor());
  editors_->addWidget(buildBuilder());
  lay->addWidget(editors_, 1);
  connect(kinds_, &QButtonGroup::idClicked, this, [this](int id) { setKind(Kind(id)); });
  return page;
}

QWidget* PaymentsTab::buildManualEditor() {
  manual_ = new QGroupBox(QStringLiteral("Создание графика платежей вручную"));
  manual_->setObjectName(QStringLiteral("grpManual"));
  auto* lay = new QVBoxLayout(manual_);
  manualBar_ = new ui::ActionBar(manual_);
  manualBar_->setObjectName(QStringLiteral("manualToolBar"));
  new_ = barAction(manualBar_, "actNewPayment", "Новый");
  cancel_ = barAction(manualBar_, "actCancelPayment", "Отмена");
  save_ = barAction(manualBar_, "actSavePayment", "Сохранить");
  delete_ = barAction(manualBar_, "actDeletePayment", "Удалить");
  accept_ = barAction(manualBar_, "actAcceptPayment", "Провести платеж");
  cancel_->setVisible(false);
  lay->addWidget(manualBar_);
  prompt_ = new QLabel(QStringLiteral("Новый платеж. Введите данные нового платежа и нажмите \"Сохранить\""), manual_);
  prompt_->setObjectName(QStringLiteral("lblNewPayment"));
  prompt_->setWordWrap(true);
  prompt_->hide();
  lay->addWidget(prompt_);
  auto* g = new QGridLayout;
  number_ = payLine("edNomPlat", manual_);
  date_ = ui::makeDateEdit(QStringLiteral("edDataGraf"), manual_);
  sum_ = payLine("edSummaGraf", manual_);
  extra_ = payLine("edDopNum", manual_);
  extra_->setMaxLength(255);
  stage_ = new QComboBox(manual_);
  stage_->setObjectName(QStringLiteral("cbStage"));
  noStage_ = new QCheckBox(QStringLiteral("Без этапа/вида работ"), manual_);
  noStage_->setObjectName(QStringLiteral("chkNoStage"));
  noStage_->setChecked(true);
  stage_->setEnabled(false);
  payer_ = payCombo("cbPayer", manual_);
  payee_ = payCombo("cbPayee", manual_);
  user_ = payCombo("cbUser", manual_);
  basis_ = payLine("edBasis", manual_);
  basis_->setMaxLength(250);
  const auto row = [&](int r, int c, const char* caption, QWidget* w) {
    g->addWidget(new QLabel(payUtf8(caption), manual_), r, c);
    g->addWidget(w, r, c + 1);
  };
  row(0, 0, "Номер", number_);
  row(0, 2, "Доп. номер", extra_);
  row(1, 0, "Дата платежа", date_);
  row(1, 2, "Сумма", sum_);
  row(2, 0, "Этап/Вид работ", stage_);
  g->addWidget(noStage_, 2, 2, 1, 2);
  row(3, 0, "Плательщик", payer_);
  row(3, 2, "Получатель", payee_);
  row(4, 0, "Пользователь", user_);
  row(4, 2, "Основание", basis_);
  g->setColumnStretch(1, 1);
  g->setColumnStretch(3, 1);
  lay->addLayout(g);
  lay->addStretch(1);
  connect(noStage_, &QCheckBox::toggled, stage_, [this](bool on) { stage_->setEnabled(!on); });
  connect(new_, &QAction::triggered, this, &PaymentsTab::runNew);
  connect(cancel_, &QAction::triggered, this, &PaymentsTab::runCancel);
  connect(save_, &QAction::triggered, this, &PaymentsTab::runSave);
  connect(delete_, &QAction::triggered, this, &PaymentsTab::runDelete);
  connect(accept_, &QAction::triggered, this, &PaymentsTab::runAccept);
  return manual_;
}

QGroupBox* PaymentsTab::buildBuilder() {
  builder_ = new QGroupBox(QStringLiteral("Составление графика помесячно"));
  builder_->setObjectName(QStringLiteral("grpBuilder"));
  auto* lay = new QVBoxLayout(builder_);
  builderBar_ = new ui::ActionBar(builder_);
  builderBar_->setObjectName(QStringLiteral("builderToolBar"));
  build_ = barAction(builderBar_, "actBuildSchedule", "Составить график");
  QAction* excel = barAction(builderBar_, "actScheduleExcel", "Excel");
  buildAccept_ = barAction(builderBar_, "actBuildAccept", "Провести платеж");
  lay->addWidget(builderBar_);
  auto* g = new QGridLayout;
  first_ = ui::makeDateEdit(QStringLiteral("edFirstDate"), builder_);
  count_ = new QSpinBox(builder_);
  count_->setObjectName(QStringLiteral("edCount"));
  count_->setRange(0, 1200);
  buildSum_ = payLine("edBuildSum", builder_);
  buildUser_ = payCombo("cbBuildUser", builder_);
  buildPayer_ = payCombo("cbBuildPayer", builder_);
  buildPayee_ = payCombo("cbBuildPayee", builder_);
  countLabel_ = new QLabel(QStringLiteral("Количество месяцев"), builder_);
  countLabel_->setObjectName(QStringLiteral("lblCount"));
  g->addWidget(new QLabel(QStringLiteral("Дата первого платежа"), builder_), 0, 0);
  g->addWidget(first_, 0, 1);
  g->addWidget(countLabel_, 0, 2);
  g->addWidget(count_, 0, 3);
  g->addWidget(new QLabel(QStringLiteral("Сумма платежа"), builder_), 1, 0);
  g->addWidget(buildSum_, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Пользователь"), builder_), 1, 2);
  g->addWidget(buildUser_, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Плательщик"), builder_), 2, 0);
  g->addWidget(buildPayer_, 2, 1);
  g->addWidget(new QLabel(QStringLiteral("Получатель"), builder_), 2, 2);
  g->addWidget(buildPayee_, 2, 3);
  g->setColumnStretch(1, 1);
  g->setColumnStretch(3, 1);
  lay->addLayout(g);
  lay->addStretch(1);
  connect(build_, &QAction::triggered, this, &PaymentsTab::runBuild);
  connect(excel, &QAction::triggered, this, [this] { ui::ExportGridToExcel(list_->grid(), this); });
  connect(buildAccept_, &QAction::triggered, this, &PaymentsTab::runAccept);
  return builder_;
}

QWidget* PaymentsTab::buildPenaltyPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetNeust"));
  auto* lay = new QVBoxLayout(page);
  auto* bar = new ui::ActionBar(page);
  bar->setObjectName(QStringLiteral("penaltyToolBar"));
  QAction* calc = barAction(bar, "actCalcPenalty", "Рассчитать неустойки");
  QAction* history = barAction(bar, "actPenaltyHistory", "История расчета неуйстойки");
  lay->addWidget(bar);
  // The card's penalty settings: saved with the card, used here as they stand.
  if (TForm2* f = qobject_cast<TForm2*>(parentWidget() ? parentWidget()->window() : nullptr); f && f->penaltyGroup()) {
    lay->addWidget(f->penaltyGroup());
    f->penaltyGroup()->show();
  }
  lay->addStretch(1);
  connect(calc, &QAction::triggered, this, &PaymentsTab::runPenalty);
  connect(history, &QAction::triggered, this, &PaymentsTab::runPenaltyHistory);
  return page;
}

QWidget* PaymentsTab::buildSumGroup() {
  auto* g = new QGroupBox(QStringLiteral("Сумма договора"), this);
  g->setObjectName(QStringLiteral("grpRemainder"));
  auto* lay = new QGridLayout(g);
  contractSum_ = payLine("edContractSum", g);
  contractSum_->setReadOnly(true);
  remainder_ = new QLabel(g);
  remainder_->setObjectName(QStringLiteral("lblRemainder"));
  remainder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lay->addWidget(new QLabel(QStringLiteral("Сумма"), g), 0, 0);
  lay->addWidget(contractSum_, 0, 1);
  lay->addWidget(new QLabel(QStringLiteral("Остаток"), g), 1, 0);
  lay->addWidget(remainder_, 1, 1);
  auto* calc = new QPushButton(QStringLiteral("Рассчитать"), g);
  calc->setObjectName(QStringLiteral("btnRemainder"));
  calc->setAutoDefault(false);
  lay->addWidget(calc, 2, 0, 1, 2);
  connect(calc, &QPushButton::clicked, this, &PaymentsTab::showRemainder);
  return g;
}

void PaymentsTab::applyRights() {
  // The ban takes both editors' commands; the lists stay readable.
  const bool may = !session_.rights.banned(kPaymentsBan);
  for (QAction* a : {new_, save_, delete_, cancel_, accept_, build_, buildAccept_}) a->setEnabled(may);
}

void PaymentsTab::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The parties and stages may have changed on their tabs since.
  refillChoices();
  showRemainder();
}

void PaymentsTab::refillChoices() {
  QStringList parties, users;
  ui::runAndReport([&] {
    for (const PartyRow& p : loadParties(session_.database(), contract_.id))
      if (!parties.contains(p.name)) parties << p.name;
    for (const UserChoice& u : userChoices(session_.database())) users << u.name;
    const QString stage = stage_->currentText();
    ui::FillStagesCombo(session_.database(), contract_.id, stage_);
    stage_->setCurrentIndex(stage_->findText(stage));
  });
  for (QComboBox* b : {payer_, payee_, buildPayer_, buildPayee_}) refill(b, parties);
  for (QComboBox* b : {user_, buildUser_}) refill(b, users);
  if (!filled_) {
    filled_ = true;
    buildUser_->setEditText(session_.userName);
  }
}

void PaymentsTab::showRemainder() {
  if (TForm2* f = card(); f && f->contract()) {
    contractSum_->setText(f->sumEditor()->text());
    remainder_->setText(f->paymentRemainder());
  }
}

void PaymentsTab::setKind(Kind kind) {
  kinds_->button(int(kind))->setChecked(true);
  editors_->setCurrentIndex(kind == Kind::Manual ? 0 : 1);
  const bool weekly = kind == Kind::Weekly;
  builder_->setTitle(weekly ? QStringLiteral("Составление графика еженедельно") : QStringLiteral("Составление графика помесячно"));
  countLabel_->setText(weekly ? QStringLiteral("Количество недель") : QStringLiteral("Количество месяцев"));
}

// ---------------------------------------------------------------- the manual editor

void PaymentsTab::setNewPayment(bool on) {
  newPayment_ = on;
  prompt_->setVisible(on);
  new_->setVisible(!on);
  cancel_->setVisible(on);
  // A hidden action is a disabled one: the rights are applied to the one shown again.
  applyRights();
}

void PaymentsTab::clearEntry(bool alsoParties) {
  number_->clear();
  ui::setDateOf(date_, QDate());
  sum_->clear();
  noticeOn_ = QDate();
  if (alsoParties) {
    payer_->setEditText(QString());
    payee_->setEditText(QString());
    basis_->clear();
  } else {
    extra_->clear();
  }
}

void PaymentsTab::showRow(qint64 key) {
  if (key == 0) return;
  std::optional<PaymentRow> row;
  if (!ui::runAndReport([&] { row = loadPayment(session_.database(), contract_.id, key); }) || !row) return;
  setNewPayment(false);
  number_->setText(row->number);
  ui::setDateOf(date_, row->planned);
  sum_->setText(shownMoney(row->plannedSum));
  noticeOn_ = row->noticeOn;
  setBoxText(payer_, row->payer);
  setBoxText(payee_, row->payee);
  setBoxText(user_, row->user);
  basis_->setText(row->basis);
  extra_->setText(row->extraNumber);
  const int stage = row->stageKey.isEmpty() ? -1 : stage_->findData(row->stageKey.toLongLong());
  noStage_->setChecked(row->stageKey.isEmpty());
  stage_->setCurrentIndex(stage);
}

PaymentEntry PaymentsTab::entry() const {
  PaymentEntry e;
  e.number = number_->text();
  e.planned = ui::dateOf(date_);
  e.sumText = sum_->text();
  e.noticeOn = newPayment_ ? QDate() : noticeOn_;
  e.payer = payer_->currentText();
  e.payee = payee_->currentText();
  e.user = user_->currentText();
  e.basis = basis_->text();
  e.extraNumber = extra_->text();
  e.withoutStage = noStage_->isChecked();
  if (!e.withoutStage && stage_->currentIndex() >= 0) {
    e.stageKey = stage_->currentData().toString();
    e.stageText = stage_->currentText();
  }
  return e;
}

bool PaymentsTab::lockedFor(LockedCommand command) const {
  bool closed = false;
  if (!ui::runAndReport([&] { closed = isContractClosed(session_.database(), contract_.id); })) return true;
  if (closed) ui::ShowInfo(closedContractMessage(command));
  return closed;
}

void PaymentsTab::reloadAt(qint64 key) {
  list_->reload();
  if (key != 0) list_->selectKey(key);
}

void PaymentsTab::runNew() {
  if (!new_->isEnabled() || lockedFor(LockedCommand::New)) return;
  setNewPayment(true);
  clearEntry(false);
}

void PaymentsTab::runCancel() {
  setNewPayment(false);
  clearEntry(false);
}

void PaymentsTab::runSave() {
  if (!save_->isEnabled()) return;
  const PaymentEntry e = entry();
  const qint64 held = newPayment_ ? 0 : list_->currentKey();
  const contracts::ContractContext c = context();
  qint64 key = held;
  // Outside new-payment mode with no row to change, the entry is a new payment.
  if (!ui::runAndReport([&] {
        if (held == 0) key = addPayment(session_, c, e);
        else if (!changePayment(session_, c, held, e)) key = 0;
      }))
    return;
  // A new planned row leaves the card unchanged; a changed one marks it.
  if (held != 0) markCard();
  if (held == 0) {
    offerTask(session_, paymentTaskOffer(c, key, e), this);
    setNewPayment(false);
    clearEntry(true);
  }
  reloadAt(key);
}

void PaymentsTab::runDelete() {
  const qint64 key = list_->currentKey();
  if (!delete_->isEnabled() || key == 0 || lockedFor(LockedCommand::Change)) return;
  if (ui::AskYesNo(QStringLiteral("Удалить платёж из графика?")) != ui::kYes) return;
  if (!ui::runAndReport([&] { deletePayment(session_, context(), key); })) return;
  markCard();
  list_->reload();
}

// ---------------------------------------------------------------- the builder

void PaymentsTab::runBuild() {
  if (!build_->isEnabled()) return;
  ScheduleRequest r;
  r.kind = kinds_->checkedId() == int(Kind::Weekly) ? ScheduleKind::Weekly : ScheduleKind::Monthly;
  r.first = ui::dateOf(first_);
  r.count = count_->value();
  r.sumText = buildSum_->text();
  r.payer = buildPayer_->currentText();
  r.payee = buildPayee_->currentText();
  r.user = buildUser_->currentText();
  if (!ui::runAndReport([&] { checkScheduleRequest(r); })) return;
  const int answer = ui::AskYesNoCancel(QStringLiteral("Удалить текущий график платежей?"));
  if (answer == ui::kYncCancel) return;
  r.replace = answer == ui::kYncYes;
  ScheduleResult done;
  if (!ui::runAndReport([&] { done = generateSchedule(session_, context(), r); })) return;
  list_->reload();
  if (done.keptPaid > 0)
    ui::ShowInfo(payUtf8("Платежи, по которым уже внесены суммы, оставлены в графике: %1.").arg(done.keptPaid));
}

// ---------------------------------------------------------------- accepting

void PaymentsTab::runAccept() {
  const qint64 key = list_->currentKey();
  if (!accept_->isEnabled() || key == 0) return;
  std::optional<PaymentRow> row;
  if (!ui::runAndReport([&] { row = loadPayment(session_.database(), contract_.id, key); }) || !row) return;
  if (lockedFor(LockedCommand::Accept)) return;
  const auto check = [](const contractreg::PaymentDialogValues& v) { checkAcceptance({v.paidOn, v.sumText, v.orderNumber}); };
  const auto v = contractreg::askPayment(session_, dialogValues(acceptancePreset(*row)), check, this);
  if (!v) return;
  // On an open row the payment adds to what is paid (a part gets a row of its own); a closed
  // row is corrected.
  AcceptMode mode = row->closed() ? AcceptMode::Replace : AcceptMode::Add;
  if (row->closed()) {
    if (ui::AskYesNo(QStringLiteral("Этот платеж был закрыт ранее, сохранить изменения?")) != ui::kYes) return;
  } else if (row->paidSum.units() != 0) {
    // A part payment is on the row: the new sum adds to it, or corrects it.
    const int answer = ui::AskYesNoCancel(
        payUtf8("По этому платежу уже внесено %1 из %2. Добавить %3 к внесенной сумме?\n"
                "Да — добавить, Нет — заменить внесенную сумму, Отмена — ничего не менять.")
            .arg(unbroken(shownMoney(row->paidSum)), unbroken(shownMoney(row->plannedSum)),
                 unbroken(normaliseAmountText(v->sumText))));
    if (answer == ui::kYncCancel) return;
    mode = answer == ui::kYncYes ? AcceptMode::Add : AcceptMode::Replace;
  }
  if (!ui::runAndReport([&] { acceptPayment(session_, context(), key, {v->paidOn, v->sumText, v->orderNumber}, mode); }))
    return;
  markCard();
  showRemainder();
  reloadAt(key);
  // The row's planned sum may be the rest now: the editor shows it, so a save keeps it.
  showRow(key);
}

// ---------------------------------------------------------------- penalties

void PaymentsTab::runPenalty() {
  const TForm2* f = card();
  const contractreg::PenaltyOverrides o = f ? penaltyOverridesFromForm(f->currentForm().values) : contractreg::PenaltyOverrides{};
  contractreg::PenaltyRunResult r;
  if (!ui::runAndReport([&] { r = contractreg::calculatePenalty(session_, contract_.id, 0, o); })) return;
  reloadAt(list_->currentKey());
  ui::ShowInfo(contractreg::penaltyRunMessage(r));
}

void PaymentsTab::runPenaltyHistory() {
  const qint64 key = list_->currentKey();
  if (key == 0) return;
  contractreg::showPenaltyHistory(session_, 0, key, this);
}

void registerPaymentsTab() {
  contracts::registerCardTab({QStringLiteral("TabSheet3"),
                              [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
                                auto* tab = new PaymentsTab(s, c, parent);
                                // The editors need about 1,000 px; a narrower card scrolls them sideways.
                                auto* scroll = new QScrollArea(parent);
                                scroll->setObjectName(QStringLiteral("paymentsTabScroll"));
                                scroll->setFrameShape(QFrame::NoFrame);
                                scroll->setWidgetResizable(true);
                                scroll->setWidget(tab);
                                return scroll;
                              },
                              {}});
}

}  // namespace kv::contract
