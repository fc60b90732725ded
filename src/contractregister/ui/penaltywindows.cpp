#include "contractregister/ui/penaltywindows.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/db/sqldialect.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/shell/shellservices.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/progresswindow.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/skins.h"
#include "core/util/dates.h"
#include "contractregister/penalty.h"

namespace kv::contractreg {

namespace {

QString penWinUtf8(const char* s) { return QString::fromUtf8(s); }

shapes::ListColumn column(const char* field, const char* caption, shapes::ListColumn::Kind kind, int width = 0) {
  shapes::ListColumn c;
  c.field = penWinUtf8(field);
  c.caption = penWinUtf8(caption);
  c.kind = kind;
  c.width = width;
  return c;
}

// A directory window: the list with its filter row and exports, no commands of its own.
ui::PickerDeclaration readOnlyList(const char* objectName, const char* caption, const char* grid) {
  ui::PickerDeclaration d;
  d.objectName = penWinUtf8(objectName);
  d.caption = penWinUtf8(caption);
  d.chooseShown = false;
  d.activateChooses = false;
  d.list.objectName = penWinUtf8(grid);
  d.list.title = d.caption;
  d.list.showPrint = false;
  d.list.showHtml = false;
  return d;
}

ui::PickerDeclaration historyDeclaration() {
  using K = shapes::ListColumn::Kind;
  ui::PickerDeclaration d = readOnlyList("TNEUST_HISTORY", "История расчета неустойки", "cxGridNeustHistory");
  d.multiSelect = true;
  d.list.multiSelect = true;
  d.list.selectSql = QStringLiteral("SELECT ID, PLAT_ID, DOC_ID, SUMM, PERIODS, PERIODE, NEUST_SUMM, NEUST_PERCENT, KOF, NEUST_DATE"
                                    " FROM NEUST_HISTORY");
  d.list.keyColumn = QStringLiteral("ID");
  d.list.columns = {column("SUMM", "Сумма платежа для расчета неустойки", K::Money, 150),
                    column("PERIODS", "Период с", K::Date, 90),
                    column("PERIODE", "Период по", K::Date, 90),
                    column("NEUST_SUMM", "Сумма неустойки", K::Money, 120),
                    column("NEUST_PERCENT", "Процент", K::Text, 70),
                    column("KOF", "Коэффициент ", K::Text, 90),
                    column("NEUST_DATE", "Дата расчета", K::Date, 90)};
  d.list.orderBy = QStringLiteral("ID");
  return d;
}

ui::PickerDeclaration ratesDeclaration() {
  using K = shapes::ListColumn::Kind;
  ui::PickerDeclaration d = readOnlyList("TSPR_STAVKA_CB", "Ставки ЦБ", "cxGridStavka");
  // The rate as the messages name it, three decimals.
  d.list.selectSql = QStringLiteral("SELECT ID, %1 AS RATE_TEXT, DEF_VALUE, SDATE, EDATE FROM SPR_STAVKA_CB")
                         .arg(db::shownDecimalText(QStringLiteral("DEF_VALUE"), 3));
  d.list.hiddenFields = {QStringLiteral("DEF_VALUE")};
  d.list.keyColumn = QStringLiteral("ID");
  d.list.columns = {column("RATE_TEXT", "Ставка %", K::Text, 80), column("SDATE", "с", K::Date, 100),
                    column("EDATE", "по", K::Date, 100)};
  d.list.orderBy = QStringLiteral("SDATE");
  d.list.filterRow = false;
  return d;
}

QPushButton* panelButton(const char* caption, const char* name, QWidget* parent, QHBoxLayout* row) {
  auto* b = new QPushButton(penWinUtf8(caption), parent);
  b->setObjectName(penWinUtf8(name));
  b->setAutoDefault(false);
  row->addWidget(b);
  return b;
}

}  // namespace

// ---------------------------------------------------------------- the payment dialog

PaymentDialog::PaymentDialog(Session& session, Check check, QWidget* parent)
    : QDialog(parent), session_(session), check_(std::move(check)) {
  setObjectName(QStringLiteral("TPAY_PLAT"));
  setWindowTitle(QStringLiteral("Провести платеж"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  date_ = ui::makeDateEdit(QStringLiteral("Data_pla"), this);
  sum_ = new QLineEdit(this);
  sum_->setObjectName(QStringLiteral("summa_pla"));
  order_ = new QLineEdit(this);
  order_->setObjectName(QStringLiteral("NOMER_PLAT_PORUCH"));
  order_->setMaxLength(255);
  form->addRow(QStringLiteral("Дата платежа"), date_);
  form->addRow(QStringLiteral("Сумма платежа"), sum_);
  form->addRow(QStringLiteral("Номер платежного поручения"), order_);
  lay->addLayout(form);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* pay = buttons->addButton(QStringLiteral("Провести платеж"), QDialogButtonBox::AcceptRole);
  pay->setObjectName(QStringLiteral("btnPay"));
  pay->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  lay->addWidget(buttons);
  setMinimumWidth(420);
  connect(pay, &QPushButton::clicked, this, &PaymentDialog::confirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PaymentDialog::setValues(const PaymentDialogValues& v) {
  ui::setDateOf(date_, v.paidOn);
  sum_->setText(v.sumText);
  order_->setText(v.orderNumber);
}

PaymentDialogValues PaymentDialog::values() const { return {ui::dateOf(date_), sum_->text(), order_->text()}; }

void PaymentDialog::confirm() {
  if (check_ && !ui::runAndReport([&] { check_(values()); })) return;
  confirmed_ = true;
  accept();
}

void PaymentDialog::showEvent(QShowEvent* e) {
  confirmed_ = false;
  ui::applyFontSize(this, session_.fontSize);
  QDialog::showEvent(e);
}

std::optional<PaymentDialogValues> askPayment(Session& session, const PaymentDialogValues& preset,
                                              PaymentDialog::Check check, QWidget* parent) {
  PaymentDialog dlg(session, std::move(check), parent);
  dlg.setValues(preset);
  dlg.exec();
  if (!dlg.confirmed()) return std::nullopt;
  return dlg.values();
}

// ---------------------------------------------------------------- the penalty history

PenaltyHistoryWindow::PenaltyHistoryWindow(Session& session, qint64 contractId, qint64 paymentId, QWidget* parent)
    : ui::PickerDialog(session, historyDeclaration(), parent) {
  QStringList where;
  QVariantList binds;
  if (contractId > 0) {
    where << QStringLiteral("DOC_ID = ?");
    binds << contractId;
  }
  if (paymentId > 0) {
    where << QStringLiteral("PLAT_ID = ?");
    binds << paymentId;
  }
  if (!where.isEmpty()) list()->setCondition(where.join(QStringLiteral(" AND ")), binds);
  ui::resizeWithinScreen(this, QSize(1100, 480));
}

void showPenaltyHistory(Session& session, qint64 contractId, qint64 paymentId, QWidget* parent) {
  PenaltyHistoryWindow w(session, contractId, paymentId, parent);
  w.list()->reload();
  w.exec();
}

// ---------------------------------------------------------------- the key rates

KeyRatesWindow::KeyRatesWindow(Session& session, QWidget* parent)
    : ui::PickerDialog(session, ratesDeclaration(), parent), session_(session) {
  auto* group = new QGroupBox(QStringLiteral("Редактирование"), this);
  group->setObjectName(QStringLiteral("grpEdit"));
  auto* lay = new QVBoxLayout(group);
  auto* form = new QFormLayout;
  rate_ = new QLineEdit(group);
  rate_->setObjectName(QStringLiteral("edRate"));
  from_ = ui::makeDateEdit(QStringLiteral("edFrom"), group);
  to_ = ui::makeDateEdit(QStringLiteral("edTo"), group);
  form->addRow(QStringLiteral("Ставка %"), rate_);
  form->addRow(QStringLiteral("в период с"), from_);
  form->addRow(QStringLiteral("по"), to_);
  lay->addLayout(form);
  auto* row = new QHBoxLayout;
  connect(panelButton("Добавить", "btnAdd", group, row), &QPushButton::clicked, this, &KeyRatesWindow::addRate);
  connect(panelButton("Заменить", "btnReplace", group, row), &QPushButton::clicked, this, &KeyRatesWindow::replaceRate);
  connect(panelButton("Удалить", "btnDelete", group, row), &QPushButton::clicked, this, &KeyRatesWindow::deleteRate);
  row->addStretch(1);
  lay->addLayout(row);
  addPanel(group);
  const auto fill = [this] {
    heldId_ = list()->currentKey();
    if (heldId_ == 0) return;
    rate_->setText(QLocale().toString(list()->currentValue(QStringLiteral("DEF_VALUE")).toDouble(), 'g', 10));
    ui::setDateOf(from_, dateOfValue(list()->currentValue(QStringLiteral("SDATE"))));
    ui::setDateOf(to_, dateOfValue(list()->currentValue(QStringLiteral("EDATE"))));
  };
  // A click on the row the cursor is on fills the group again.
  connect(list(), &ui::ListForm::currentChanged, this, fill);
  connect(list()->grid(), &QAbstractItemView::clicked, this, fill);
  resize(520, 520);
  list()->reload();
}

void KeyRatesWindow::clearEntry() {
  rate_->clear();
  ui::setDateOf(from_, QDate());
  ui::setDateOf(to_, QDate());
}

void KeyRatesWindow::afterWrite() {
  list()->reload();  // moves the cursor, which fills the group: emptied after it
  clearEntry();
}

void KeyRatesWindow::addRate() {
  const KeyRateEntry e{rate_->text(), ui::dateOf(from_), ui::dateOf(to_)};
  if (ui::runAndReport([&] { addKeyRate(session_, e); })) afterWrite();
}

void KeyRatesWindow::replaceRate() {
  if (list()->rowCount() == 0 || heldId_ == 0) return;
  const KeyRateEntry e{rate_->text(), ui::dateOf(from_), ui::dateOf(to_)};
  if (ui::runAndReport([&] { replaceKeyRate(session_, heldId_, e); })) afterWrite();
}

void KeyRatesWindow::deleteRate() {
  if (list()->rowCount() == 0 || heldId_ == 0) return;
  if (ui::AskYesNo(QStringLiteral("Удалить ставку?")) != ui::kYes) return;
  if (ui::runAndReport([&] { deleteKeyRate(session_, heldId_); })) afterWrite();
}

std::optional<PenaltyRunResult> runPenaltiesWithProgress(Session& session, const PenaltyScope& scope, QWidget* parent) {
  auto control = std::make_shared<PenaltyRunControl>();
  QFuture<PenaltyRunResult> run;
  if (!ui::runAndReport([&] { run = startPenaltyRun(session, scope, control); })) return std::nullopt;
  ui::TFrUpdate progress(parent);
  progress.setWindowTitle(QStringLiteral("Расчет неустойки"));
  progress.start(0);
  QEventLoop loop;
  QFutureWatcher<PenaltyRunResult> watcher;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    progress.setMaximum(control->total);
    progress.setPosition(control->done);
    if (progress.cancelRequested()) control->cancel = true;
  });
  tick.start(50);
  watcher.setFuture(run);
  if (!run.isFinished()) loop.exec();
  tick.stop();
  progress.finish();
  std::optional<PenaltyRunResult> result;
  if (!ui::runAndReport([&] { result = run.result(); })) return std::nullopt;
  if (result->cancelled)
    ui::ShowInfo(penWinUtf8("Расчет неустойки остановлен: рассчитано договоров %1 из %2.").arg(control->done).arg(control->total));
  else
    ui::ShowInfo(penaltyRunMessage(*result));
  return result;
}

void registerPenaltyWindows() {
  shell::registerShellCommand(shell::ShellCommand::CentralBankRates, [](Session& session, QWidget* parent) {
    KeyRatesWindow w(session, parent);
    w.exec();
  });
}

}  // namespace kv::contractreg
