// The "Основные" tab of the contract card: its editors, pickers and calculators, filling them
// from the row, and the save with its questions.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QTreeWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSet>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>

#include "contract/contractsave.h"
#include "contract/contractsums.h"
#include "contract/ui/contractcard.h"
#include "contract/ui/contracttypeswindow.h"
#include "contract/ui/userparamgrid.h"
#include "contract/userparams.h"
#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/inputrules.h"
#include "core/ui/shapes/pickerfield.h"
#include "core/util/dates.h"
#include "counterparties/ui/directorywindows.h"
#include "counterparties/ui/peoplewindows.h"
#include "references/ui/categories.h"
#include "references/ui/referencebooks.h"
#include "contractregister/ui/docpickers.h"

namespace kv::contract {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

QLineEdit* line(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setMaxLength(255);  // the text columns' size
  return e;
}

QPlainTextEdit* memo(const char* name, QWidget* parent) {
  auto* e = new QPlainTextEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setTabChangesFocus(true);
  return e;
}

QCheckBox* box(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QCheckBox(u(caption), parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

QDateEdit* date(const char* name, QWidget* parent) { return ui::makeDateEdit(QLatin1String(name), parent); }

ui::PickerField* picker(const char* name, QWidget* parent) {
  auto* p = new ui::PickerField(parent);
  p->setObjectName(QLatin1String(name));
  return p;
}

// Numbers and amounts never take the apostrophe; the prepayment editors take digits and a comma.
void noApostrophe(QLineEdit* e) { ui::refuseCharacters(e, QStringLiteral("'")); }
void digitsAndComma(QLineEdit* e) {
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,]*")), e));
}

QVariant dateValue(const QDateEdit* e) {
  const QDate d = ui::dateOf(e);
  return d.isValid() ? QVariant(d) : QVariant(QDate());
}

void setDate(QDateEdit* e, const QVariant& v) {
  const auto d = v.isNull() ? std::nullopt : parseDate(v.toString());
  ui::setDateOf(e, d ? *d : QDate());
}

QString amountShown(const QVariant& currencyValue) {
  if (currencyValue.isNull() || currencyValue.toString().isEmpty()) return {};
  return Money::fromDouble(currencyValue.toDouble()).toText();
}

bool on(const QVariant& v) { return storedForm(QStringLiteral("RamDog"), v).toInt() != 0; }

}  // namespace

void TForm2::buildMainTab() {
  auto* page = new QWidget(tabs_);
  page->setObjectName(QStringLiteral("TabSheet1"));
  auto* outer = new QHBoxLayout(page);
  // The groups and sub-pages need about 1,200 px; on a narrower screen they scroll sideways
  // while the user parameters stay in sight on the right.
  auto* leftScroll = new QScrollArea(page);
  leftScroll->setObjectName(QStringLiteral("mainTabScroll"));
  leftScroll->setFrameShape(QFrame::NoFrame);
  leftScroll->setWidgetResizable(true);
  auto* leftHost = new QWidget(leftScroll);
  auto* left = new QVBoxLayout(leftHost);
  left->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  top->addWidget(buildNumbersGroup(), 3);
  top->addWidget(buildPeopleGroup(), 4);
  top->addWidget(buildFlagsGroup(), 3);
  left->addLayout(top);
  left->addWidget(buildSubPages(), 1);
  leftScroll->setWidget(leftHost);
  outer->addWidget(leftScroll, 1);
  // The user parameters take the whole height on the right: room for many rows, and the
  // sub-pages keep the width their eight captions need.
  userParamsHost_ = new QWidget(page);
  userParamsHost_->setObjectName(QStringLiteral("userParamsHost"));
  auto* paramsLayout = new QVBoxLayout(userParamsHost_);
  paramsLayout->setContentsMargins(0, 0, 0, 0);
  userParams_ = new UserParamGrid(userParamsHost_);
  paramsLayout->addWidget(userParams_);
  // As wide as the room the sub-pages' captions leave, within limits that keep a value readable.
  userParamsHost_->setMinimumWidth(200);
  userParamsHost_->setMaximumWidth(330);
  userParamsHost_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  userParams_->tree()->setColumnWidth(0, 150);
  outer->addWidget(userParamsHost_);
  buildPenaltyGroup();
  wireMainTab();
  pages_.insert(QStringLiteral("TabSheet1"), page);
  tabs_->addTab(page, QStringLiteral("Основные"));
}

QWidget* TForm2::buildNumbersGroup() {
  auto* g = new QGroupBox(QStringLiteral("Договор"), tabs_);
  g->setObjectName(QStringLiteral("grpNumbers"));
  auto* f = new QFormLayout(g);
  number_ = line("cxTextEdit1", g);
  extraNumber_ = line("edDopNomer", g);
  orderNumber_ = new QSpinBox(g);
  orderNumber_->setObjectName(QStringLiteral("edNPP"));
  orderNumber_->setRange(0, 999999999);
  regNumber_ = line("edDopD1", g);
  inNumber_ = line("edInNumber", g);
  for (QLineEdit* e : {number_, extraNumber_, regNumber_, inNumber_}) noApostrophe(e);
  created_ = date("edDataS", g);
  concluded_ = date("cxDateEdit1", g);
  ends_ = date("cxDateEdit2", g);
  notify_ = date("edDataUv", g);
  currency_ = picker("edValut", g);
  currency_->setMinimumWidth(150);  // the currency's name beside the clear and pick buttons
  sum_ = line("cxCurrencyEdit1", g);
  noApostrophe(sum_);
  f->addRow(QStringLiteral("Номер договора"), number_);
  f->addRow(QStringLiteral("Доп. номер"), extraNumber_);
  f->addRow(QStringLiteral("Порядковый номер"), orderNumber_);
  f->addRow(QStringLiteral("Номер гос. регистрации"), regNumber_);
  f->addRow(QStringLiteral("Входящий номер договора"), inNumber_);
  f->addRow(QStringLiteral("Дата создания "), created_);
  f->addRow(QStringLiteral("Дата заключения"), concluded_);
  f->addRow(QStringLiteral("Дата окончания"), ends_);
  f->addRow(QStringLiteral("Дата уведомления"), notify_);
  f->addRow(QStringLiteral("Валюта"), currency_);
  f->addRow(QStringLiteral("Сумма"), sum_);
  sumLabel_ = qobject_cast<QLabel*>(f->labelForField(sum_));
  auto* vatRow = new QHBoxLayout;
  vat_ = box("chkNDS", "НДС", g);
  vatRate_ = new QSpinBox(g);
  vatRate_->setObjectName(QStringLiteral("spinNDS"));
  vatRate_->setRange(0, 100);
  vatRate_->setSuffix(QStringLiteral(" %"));
  manualVat_ = box("chkManualNDS", "ручной ввод НДС", g);
  vatRow->addWidget(vat_);
  vatRow->addWidget(vatRate_);
  vatRow->addWidget(manualVat_);
  vatRow->addStretch(1);
  f->addRow(vatRow);
  vatSum_ = line("edNdsSumm", g);
  netSum_ = line("edNdsAll", g);
  noApostrophe(vatSum_);
  noApostrophe(netSum_);
  f->addRow(QStringLiteral("Сумма НДС"), vatSum_);
  f->addRow(QStringLiteral("Сумма без НДС"), netSum_);
  return g;
}

QWidget* TForm2::buildPeopleGroup() {
  auto* g = new QGroupBox(QStringLiteral("Исполнение"), tabs_);
  g->setObjectName(QStringLiteral("grpPeople"));
  auto* f = new QFormLayout(g);
  executor_ = picker("edIspoln", g);
  initiator_ = picker("edIniciator", g);
  mailing_ = box("chkMail", "Участвует в автом. рассылке", g);
  executorMail_ = line("edMailIspoln", g);
  executorMail_->setReadOnly(true);
  folder_ = new ui::FolderField(contractreg::contractFolders(), g);
  folder_->setObjectName(QStringLiteral("cbPapka"));
  contractType_ = picker("edTypeDog", g);
  category_ = picker("edKategory", g);
  tender_ = picker("edTender", g);
  signWay_ = picker("edTypeSign", g);
  f->addRow(QStringLiteral("Ответственный исполнитель"), executor_);
  auto* mailRow = new QHBoxLayout;
  mailRow->addWidget(mailing_);
  mailRow->addWidget(executorMail_, 1);
  f->addRow(mailRow);
  f->addRow(QStringLiteral("Инициатор"), initiator_);
  f->addRow(QStringLiteral("Папка"), folder_);
  f->addRow(QStringLiteral("Вид договора:"), contractType_);
  f->addRow(QStringLiteral("Категория:"), category_);
  f->addRow(QStringLiteral("Тендер"), tender_);
  f->addRow(QStringLiteral("Способ подписания"), signWay_);
  toSigning_ = date("edDatePeredachi", g);
  signedOn_ = date("edDatePodis", g);
  sentOn_ = date("edDateOtpKontr", g);
  f->addRow(QStringLiteral("Дата передачи на подпись"), toSigning_);
  f->addRow(QStringLiteral("Дата подписания"), signedOn_);
  f->addRow(QStringLiteral("Дата отправки контрагенту"), sentOn_);
  // Room for a name even when a narrow screen makes the main tab scroll.
  for (QWidget* w : {static_cast<QWidget*>(executor_), static_cast<QWidget*>(initiator_), static_cast<QWidget*>(folder_),
                     static_cast<QWidget*>(contractType_), static_cast<QWidget*>(category_), static_cast<QWidget*>(tender_),
                     static_cast<QWidget*>(signWay_)})
    w->setMinimumWidth(150);
  return g;
}

QWidget* TForm2::buildFlagsGroup() {
  auto* g = new QGroupBox(QStringLiteral("Признаки"), tabs_);
  g->setObjectName(QStringLiteral("grpFlags"));
  auto* l = new QVBoxLayout(g);
  auto* notifyRow = new QHBoxLayout;
  notifyEnd_ = box("chkNapominan", "Уведомлять об окончании за", g);
  notifyDays_ = new QSpinBox(g);
  notifyDays_->setObjectName(QStringLiteral("edDneyDoOkonchan"));
  notifyDays_->setRange(0, 9999);
  notifyRow->addWidget(notifyEnd_);
  notifyRow->addWidget(notifyDays_);
  notifyRow->addWidget(new QLabel(QStringLiteral("дней"), g));
  notifyRow->addStretch(1);
  l->addLayout(notifyRow);
  auto* prolongRow = new QHBoxLayout;
  prolong_ = box("chkProlong", "Пролонгация", g);
  prolongDate_ = date("edDop3", g);
  prolongRow->addWidget(prolong_);
  prolongRow->addWidget(prolongDate_);
  prolongRow->addStretch(1);
  l->addLayout(prolongRow);
  endless_ = box("chkBessroch", "Бессрочный договор", g);
  frame_ = box("chkRamDog", "Рамочный договор", g);
  serviceUse_ = box("chkDopD2", "Для служебного пользования", g);
  delay_ = box("chkPaymentDelay", "Отсрочка платежа", g);
  onSigning_ = box("chkSignature", "На подписании у контрагента", g);
  onReview_ = box("chkSeeContr", "На рассмотрении у контрагента", g);
  signed_ = box("chkSign", "подписан", g);
  for (QCheckBox* b : {endless_, frame_, serviceUse_, delay_, onSigning_, onReview_, signed_}) l->addWidget(b);
  auto* kinds = new QGroupBox(QStringLiteral("Тип договора"), g);
  kinds->setObjectName(QStringLiteral("grpDopD3"));
  auto* kl = new QHBoxLayout(kinds);
  kind_ = new QButtonGroup(kinds);
  const char* names[] = {"rbIncome", "rbExpense", "rbOther"};
  const char* captions[] = {"Доходный", "Расходный", "Другой"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(u(captions[i]), kinds);
    r->setObjectName(QLatin1String(names[i]));
    kind_->addButton(r, i);
    kl->addWidget(r);
  }
  l->addWidget(kinds);
  l->addStretch(1);
  return g;
}

QTabWidget* TForm2::buildSubPages() {
  subPages_ = new QTabWidget(tabs_);
  subPages_->setObjectName(QStringLiteral("RzPageControl2"));
  const auto memoPage = [this](const char* name, const QString& caption, QPlainTextEdit* m, const QString& kind) {
    auto* p = new QWidget(subPages_);
    p->setObjectName(QLatin1String(name));
    auto* l = new QHBoxLayout(p);
    l->addWidget(m, 1);
    auto* pick = new QPushButton(QStringLiteral("..."), p);
    pick->setObjectName(QLatin1String(name) + QStringLiteral("Pick"));
    pick->setToolTip(QStringLiteral("Выбрать из справочника"));
    pick->setFixedWidth(40);
    connect(pick, &QPushButton::clicked, this, [this, m, kind] { pickMemo(m, kind); });
    l->addWidget(pick, 0, Qt::AlignTop);
    subPages_->addTab(p, caption);
  };
  subject_ = memo("cxMemo1", subPages_);
  note_ = memo("memoPrimech", subPages_);
  ownerConsent_ = memo("memoSogSob", subPages_);
  basis_ = memo("memoOsnZakl", subPages_);
  memoPage("pageSubject", QStringLiteral("Предмет договора"), subject_, QStringLiteral("Предмет договора"));
  memoPage("pageNote", QStringLiteral("Примечание"), note_, QStringLiteral("Примечание"));
  memoPage("pageOwner", QStringLiteral("Соглас. с собственником"), ownerConsent_, QStringLiteral("Согласование с собственником"));
  memoPage("pageBasis", QStringLiteral("Основание"), basis_, QStringLiteral("Основание для заключения"));

  {  // prepayment and works
    auto* p = new QWidget(subPages_);
    p->setObjectName(QStringLiteral("pagePrepayment"));
    auto* grid = new QGridLayout(p);
    prepayment_ = box("chkOplata", "Предоплата", p);
    prepaymentDate_ = date("edDateOplata", p);
    prepaymentSum_ = line("edSumOplata", p);
    digitsAndComma(prepaymentSum_);
    percent_ = line("edSumOplataProc", p);
    digitsAndComma(percent_);
    percent_->setMaximumWidth(70);
    percentDown_ = new QPushButton(QStringLiteral("-"), p);
    percentDown_->setObjectName(QStringLiteral("btnProcDown"));
    percentUp_ = new QPushButton(QStringLiteral("+"), p);
    percentUp_->setObjectName(QStringLiteral("btnProcUp"));
    for (QPushButton* b : {percentDown_, percentUp_}) {
      b->setFixedWidth(36);
      b->setAutoDefault(false);
    }
    servicesFrom_ = date("edDateOplataUslug", p);
    grid->addWidget(prepayment_, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Дата "), p), 1, 0);
    grid->addWidget(prepaymentDate_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Сумма"), p), 2, 0);
    grid->addWidget(prepaymentSum_, 2, 1);
    auto* pr = new QHBoxLayout;
    pr->addWidget(percent_);
    pr->addWidget(percentDown_);
    pr->addWidget(percentUp_);
    pr->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("%"), p), 3, 0);
    grid->addLayout(pr, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Дата начала оказания услуг"), p), 4, 0);
    grid->addWidget(servicesFrom_, 4, 1);
    worksFrom_ = date("edDateWork", p);
    worksFromFact_ = date("edDateWorkFact", p);
    workDays_ = line("edDayWork", p);
    workDays_->setMaxLength(10);
    worksTo_ = date("edDateEndWork", p);
    worksBasis_ = picker("edOsnovWork", p);
    grid->addWidget(new QLabel(QStringLiteral("Дата начала работ"), p), 0, 2);
    grid->addWidget(worksFrom_, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Факт. дата начала работ"), p), 1, 2);
    grid->addWidget(worksFromFact_, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Дней на выполнение"), p), 2, 2);
    grid->addWidget(workDays_, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Дата окончания работ"), p), 3, 2);
    grid->addWidget(worksTo_, 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("Основание (выпол. работ)"), p), 4, 2);
    grid->addWidget(worksBasis_, 4, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(5, 1);
    subPages_->addTab(p, QStringLiteral("Предоплата и выпол. работ"));
  }
  {  // closing
    auto* p = new QWidget(subPages_);
    p->setObjectName(QStringLiteral("pageClosing"));
    auto* f = new QFormLayout(p);
    closed_ = box("chkClosed", "Договор закрыт", p);
    closedOn_ = date("edDopD4", p);
    closingReason_ = memo("memoDopD5", p);
    auto* reasonRow = new QHBoxLayout;
    reasonRow->addWidget(closingReason_, 1);
    auto* pick = new QPushButton(QStringLiteral("..."), p);
    pick->setObjectName(QStringLiteral("pageClosingPick"));
    pick->setFixedWidth(40);
    connect(pick, &QPushButton::clicked, this, [this] { pickMemo(closingReason_, QStringLiteral("Основания закрытия")); });
    reasonRow->addWidget(pick, 0, Qt::AlignTop);
    f->addRow(closed_);
    f->addRow(QStringLiteral("Дата закрытия"), closedOn_);
    f->addRow(QStringLiteral("Основания для закрытия договора"), reasonRow);
    subPages_->addTab(p, QStringLiteral("Закрытие договора"));
  }
  {  // object
    auto* p = new QWidget(subPages_);
    p->setObjectName(QStringLiteral("pageObject"));
    auto* f = new QFormLayout(p);
    object_ = memo("memoDocObject", p);
    objectAddress_ = memo("memoObjectAdress", p);
    object_->setMaximumHeight(70);
    objectAddress_->setMaximumHeight(70);
    auto* choose = new QPushButton(QStringLiteral("Выбрать"), p);
    choose->setObjectName(QStringLiteral("btnObjectPick"));
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, [this] {
      std::optional<counterparties::DirectoryValue> v;
      if (!ui::runAndReport([&] { v = counterparties::pickDirectoryValue(session(), QStringLiteral("Объекты"), true, this); }) || !v) return;
      object_->setPlainText(v->value);
      objectAddress_->setPlainText(v->address);
    });
    auto* objRow = new QHBoxLayout;
    objRow->addWidget(object_, 1);
    objRow->addWidget(choose, 0, Qt::AlignTop);
    f->addRow(QStringLiteral("Объект"), objRow);
    f->addRow(QStringLiteral("Адрес объекта: "), objectAddress_);
    objectType_ = picker("edTypeObj", p);
    estimate_ = picker("edOrderKalk", p);
    f->addRow(QStringLiteral("Тип объекта"), objectType_);
    f->addRow(QStringLiteral("Смета/Калькуляция"), estimate_);
    // The department the contract belongs to: kept and written back, not shown.
    department_ = new QComboBox(p);
    department_->setObjectName(QStringLiteral("cbTypeDocKelmar"));
    department_->setEditable(true);
    department_->hide();
    subPages_->addTab(p, QStringLiteral("Объект"));
  }
  {  // insurance
    auto* p = new QWidget(subPages_);
    p->setObjectName(QStringLiteral("pageInsurance"));
    auto* f = new QFormLayout(p);
    insuranceNumber_ = line("edStrahNum", p);
    insuranceDate_ = date("edStrahDate", p);
    insurer_ = picker("edStrahCompany", p);
    insuranceSum_ = line("edStrahSumm", p);
    noApostrophe(insuranceSum_);
    f->addRow(QStringLiteral("Номер страхового договора"), insuranceNumber_);
    f->addRow(QStringLiteral("Дата страхового договора"), insuranceDate_);
    f->addRow(QStringLiteral("Страховая компания"), insurer_);
    f->addRow(QStringLiteral("Сумма страхового покрытия"), insuranceSum_);
    subPages_->addTab(p, QStringLiteral("Страхование"));
  }
  return subPages_;
}

void TForm2::buildPenaltyGroup() {
  penalty_ = new QGroupBox(QStringLiteral("Неустойка"), this);
  penalty_->setObjectName(QStringLiteral("grpNeust"));
  auto* l = new QGridLayout(penalty_);
  penaltyKind_ = new QButtonGroup(penalty_);
  const char* captions[] = {"Без расчета неустойки", "Зависит от ключевой ставки ЦБ", "В процентах от суммы долга",
                            "В твердой денежной сумме в день"};
  for (int i = 0; i < 4; ++i) {
    auto* r = new QRadioButton(u(captions[i]), penalty_);
    r->setObjectName(QStringLiteral("rbNeust%1").arg(i));
    penaltyKind_->addButton(r, i);
    l->addWidget(r, i, 0);
  }
  keyRate_ = line("edStavkaCB", penalty_);
  penaltyShare_ = line("edKofNeust", penalty_);
  penaltyPercent_ = line("edNeustPercent", penalty_);
  penaltySum_ = line("edNeustSumm", penalty_);
  // The caption says "rate", the field holds the share's numerator: said where it is typed.
  keyRate_->setToolTip(QStringLiteral("<p>Числитель доли ключевой ставки ЦБ, а не сама ставка: при доле 1/300 здесь 1, "
                                      "в поле «Коэф. неустойки (доля ставки)» — 300. Ставки по периодам — в справочнике "
                                      "«Ставки ЦБ».</p>"));
  penaltyShare_->setToolTip(QStringLiteral("Знаменатель доли ключевой ставки ЦБ: при доле 1/300 здесь 300."));
  l->addWidget(new QLabel(QStringLiteral("Ставка ЦБ"), penalty_), 1, 1);
  l->addWidget(keyRate_, 1, 2);
  l->addWidget(new QLabel(QStringLiteral("Коэф. неустойки (доля ставки)"), penalty_), 1, 3);
  l->addWidget(penaltyShare_, 1, 4);
  l->addWidget(penaltyPercent_, 2, 2);
  l->addWidget(penaltySum_, 3, 2);
  penaltyFromPayDay_ = box("chkNeustAddDay", "учесть дату платежа как дата начала расчета неустойки ", penalty_);
  l->addWidget(penaltyFromPayDay_, 4, 0, 1, 5);
  penalty_->hide();  // shown on the payments tab when the program has it
}

void TForm2::wireMainTab() {
  // Pickers, by their registered names. Closing a picker without a choice leaves the field as it was.
  Session& s = session();
  executor_->setPicker(ui::namedPicker(s, QStringLiteral("person")));
  initiator_->setPicker(ui::namedPicker(s, QStringLiteral("person")));
  currency_->setPicker(ui::namedPicker(s, QStringLiteral("currency")));
  category_->setPicker(ui::namedPicker(s, QStringLiteral("category")));
  const auto directory = [&s](const QString& kind) {
    return ui::namedPicker(s, QStringLiteral("directory"), [kind] { return PickContext{kind, 0}; });
  };
  signWay_->setPicker(directory(QStringLiteral("Способ подписания")));
  insurer_->setPicker(directory(QStringLiteral("Страховые комапнии")));
  objectType_->setPicker(directory(QStringLiteral("Тип объекта")));
  worksBasis_->setPicker(directory(QStringLiteral("Основание (выпол. работ)")));
  estimate_->setPicker(ui::namedPicker(s, QStringLiteral("estimate")));
  contractType_->setPicker(ui::namedPicker(s, QStringLiteral("contractType")));
  // The tender list is not in this program: the field shows the linked tender only.
  tender_->setReadOnly(true);

  // VAT: the amounts follow the sum and the rate unless they are typed by hand.
  connect(vat_, &QCheckBox::toggled, this, [this](bool ticked) {
    if (fillingEditors_) return;
    recalcContractVat();
    if (!ticked) {
      vatSum_->clear();
      netSum_->clear();
    }
    applyBoxStates();
  });
  connect(sum_, &QLineEdit::editingFinished, this, [this] { recalcContractVat(); });
  connect(vatRate_, &QSpinBox::valueChanged, this, [this] {
    if (!fillingEditors_) recalcContractVat();
  });
  connect(netSum_, &QLineEdit::editingFinished, this, [this] { recalcGrossFromNet(); });
  connect(percent_, &QLineEdit::textEdited, this, [this] { recalcPrepayment(); });
  connect(percentDown_, &QPushButton::clicked, this, [this] { stepPrepaymentPercent(-1); });
  connect(percentUp_, &QPushButton::clicked, this, [this] { stepPrepaymentPercent(1); });
  for (QCheckBox* b : {notifyEnd_, prolong_, closed_, prepayment_, mailing_})
    connect(b, &QCheckBox::toggled, this, [this] { applyBoxStates(); });
  connect(mailing_, &QCheckBox::toggled, this, [this](bool ticked) {
    if (!ticked && !fillingEditors_) executorMail_->clear();
  });

  // The notification date follows the conclusion date, and the end date while it is empty.
  connect(concluded_, &QDateEdit::dateChanged, this, [this] { copyNotificationDate(true); });
  for (QDateEdit* e : {ends_, toSigning_, signedOn_, sentOn_})
    connect(e, &QDateEdit::dateChanged, this, [this] { copyNotificationDate(false); });
  connect(notify_, &QDateEdit::editingFinished, this, [this] {
    if (fillingEditors_ || !ui::dateOf(notify_).isValid() || ui::dateOf(ends_).isValid()) return;
    ui::ShowInfo(QStringLiteral("Выберите дату окончания договора."));
    ui::setDateOf(notify_, QDate());
  });
}

void TForm2::copyNotificationDate(bool fromConclusion) {
  if (fillingEditors_) return;
  if (fromConclusion) ui::setDateOf(notify_, ui::dateOf(concluded_));
  else if (!ui::dateOf(notify_).isValid()) ui::setDateOf(notify_, ui::dateOf(ends_));
}

void TForm2::pickMemo(QPlainTextEdit* m, const QString& kind) {
  std::optional<QString> text;
  if (!ui::runAndReport([&] { text = counterparties::pickMemoText(session(), kind, this); })) return;
  if (text) m->setPlainText(*text);
}

void TForm2::applyBoxStates() {
  notifyDays_->setEnabled(notifyEnd_->isChecked());
  prolongDate_->setEnabled(prolong_->isChecked());
  closedOn_->setEnabled(closed_->isChecked());
  closingReason_->setEnabled(closed_->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{prepaymentDate_, prepaymentSum_, servicesFrom_, percent_, percentDown_, percentUp_})
    w->setEnabled(prepayment_->isChecked());
  vatRate_->setEnabled(vat_->isChecked());
  vatSum_->setEnabled(vat_->isChecked());
  netSum_->setEnabled(vat_->isChecked());
  executorMail_->setVisible(mailing_->isChecked());
}

void TForm2::recalcContractVat() {
  if (manualVat_->isChecked() || !vat_->isChecked() || sum_->text().trimmed().isEmpty()) return;
  const auto sum = readAmount(sum_->text());
  if (!sum) return;
  const VatSplit split = splitVat(*sum, vatRate_->value());
  netSum_->setText(split.net.toText());
  vatSum_->setText(split.vat.toText());
}

void TForm2::recalcGrossFromNet() {
  if (manualVat_->isChecked() || netSum_->text().trimmed().isEmpty()) return;
  const auto net = readAmount(netSum_->text());
  if (!net) return;
  const GrossFromNet g = grossFromNet(*net, vatRate_->value());
  sum_->setText(g.gross.toText());
  vatSum_->setText(g.vat.toText());
}

void TForm2::recalcPrepayment() {
  if (percent_->text().trimmed().isEmpty()) return;
  if (const auto p = prepaymentForPercent(sum_->text(), percent_->text())) prepaymentSum_->setText(p->toText());
}

void TForm2::stepPrepaymentPercent(int step) {
  const bool empty = percent_->text().trimmed().isEmpty();
  percent_->setText(stepPercent(percent_->text(), empty ? 0 : step));
  recalcPrepayment();
}

QString TForm2::paymentRemainder() const {
  QString text;
  ui::runAndReport([&] { text = paymentRemainderText(session().database(), contractId, sum_->text()); });
  return text;
}

void TForm2::showStoredSum() {
  std::optional<QVariantMap> row;
  if (!ui::runAndReport([&] { row = loadContractRow(session().database(), contractId); }) || !row) return;
  for (const char* c : {"Summa", "NDS_SUMM", "NDS_ALL", "summa_STR", "NDS_SUMM_STR", "NDS_ALL_STR", "ostatok"}) {
    stored_.insert(u(c), row->value(u(c)));
    baseline_.insert(u(c), row->value(u(c)));
  }
  const QString text = row->value(u("Summa")).toString();
  const auto sum = readAmount(text);
  const bool wasFilling = fillingEditors_;
  fillingEditors_ = true;
  sum_->setText(text.trimmed().isEmpty() || !sum ? text : sum->toText());
  if (vat_->isChecked()) {
    vatSum_->setText(amountShown(row->value(u("NDS_SUMM"))));
    netSum_->setText(amountShown(row->value(u("NDS_ALL"))));
  }
  fillingEditors_ = wasFilling;
}

void TForm2::fillMainTab(const QVariantMap& row) {
  fillingEditors_ = true;
  const auto t = [&](const char* c) { return row.value(u(c)).toString(); };
  number_->setText(t("Noner_doc"));
  extraNumber_->setText(t("Dop_nomer"));
  orderNumber_->setValue(row.value(u("N_PP")).toInt());
  regNumber_->setText(t("Dop_d1"));
  inNumber_->setText(t("IN_NUMBER"));
  setDate(created_, row.value(u("Data_s")));
  setDate(concluded_, row.value(u("Data_z")));
  setDate(ends_, row.value(u("Data_o")));
  setDate(notify_, row.value(u("Data_uv")));
  setDate(toSigning_, row.value(u("DATE_PEREDACHI_NA_PODPIS")));
  setDate(signedOn_, row.value(u("DATE_PODIS")));
  setDate(sentOn_, row.value(u("DATE_OTP_KONTR")));
  // A row without a notification date that has a signing date opens with its end date.
  if (!ui::dateOf(notify_).isValid() &&
      (ui::dateOf(toSigning_).isValid() || ui::dateOf(signedOn_).isValid() || ui::dateOf(sentOn_).isValid()))
    ui::setDateOf(notify_, ui::dateOf(ends_));
  currency_->setValue({0, t("valut")});
  // The sum as the amounts beside it show it; a text that is no amount stays as stored.
  const auto sum = readAmount(t("Summa"));
  sum_->setText(t("Summa").trimmed().isEmpty() || !sum ? t("Summa") : sum->toText());
  vat_->setChecked(on(row.value(u("CHECK_NDS"))));
  manualVat_->setChecked(on(row.value(u("MANUALNDS"))));
  if (vat_->isChecked()) {
    vatRate_->setValue(row.value(u("NDS_PRO")).toInt());
    vatSum_->setText(amountShown(row.value(u("NDS_SUMM"))));
    netSum_->setText(amountShown(row.value(u("NDS_ALL"))));
  } else {
    int rate = 0;
    ui::runAndReport([&] { rate = defaultVatRate(session().database()); });
    vatRate_->setValue(rate);
    vatSum_->clear();
    netSum_->clear();
  }
  executor_->setValue({row.value(u("IspolnID")).toLongLong(), t("Ispoln")});
  initiator_->setValue({row.value(u("INICIATORID")).toLongLong(), t("INICIATOR")});
  mailing_->setChecked(t("IS_MAIL_CHECK").trimmed() == QLatin1String("1"));
  executorMail_->setText(mailing_->isChecked() ? t("MAIL_ISPOLN") : QString());
  ui::runAndReport([&] { folder_->load(session(), row.value(u("PAPK_ID")).toLongLong(), t("Papka")); });
  contractType_->setValue({0, t("TYPE_DOG")});
  category_->setValue({row.value(u("KATEGORY_ID")).toLongLong(), t("KATEGORY_NAME")});
  signWay_->setValue({0, t("TYPE_SIGN")});
  ui::runAndReport([&] {
    const std::optional<LinkedTender> t = linkedTender(session().database(), contractId);
    if (t)
      tender_->setValue({t->id, t->text});
    else
      tender_->setValue({});
  });
  notifyEnd_->setChecked(on(row.value(u("Napominan"))));
  notifyDays_->setValue(row.value(u("Dney_do_okonchan")).toInt());
  prolong_->setChecked(on(row.value(u("Prolong"))));
  setDate(prolongDate_, row.value(u("Dop3")));
  endless_->setChecked(on(row.value(u("Bessroch"))));
  frame_->setChecked(on(row.value(u("RamDog"))));
  serviceUse_->setChecked(t("Dop_d2") == QStringLiteral("Для служебного"));
  delay_->setChecked(on(row.value(u("payment_delay"))));
  onSigning_->setChecked(on(row.value(u("signature"))));
  onReview_->setChecked(on(row.value(u("IS_SEE_CONTR"))));
  signed_->setChecked(on(row.value(u("CHECK_SIGN"))));
  const QString kind = t("Dop_d3");
  kind_->button(kind == QStringLiteral("Доходный") ? 0 : kind == QStringLiteral("Расходный") ? 1 : 2)->setChecked(true);
  subject_->setPlainText(t("Predmet"));
  note_->setPlainText(t("Primech"));
  ownerConsent_->setPlainText(t("SOG_SOB"));
  basis_->setPlainText(t("OSN_ZAKL"));
  prepayment_->setChecked(on(row.value(u("IS_OPLATA"))));
  setDate(prepaymentDate_, row.value(u("DATE_OPLATA")));
  prepaymentSum_->setText(amountShown(row.value(u("SUM_OPLATA"))));
  percent_->setText(shownPercent(row.value(u("SUM_OPLATA_PROC")), row.value(u("SUM_OPLATA_PROC_FLOAT"))));
  setDate(servicesFrom_, row.value(u("DATE_OPLATA_USLUG")));
  setDate(worksFrom_, row.value(u("DATE_WORK")));
  setDate(worksFromFact_, row.value(u("DATE_WORK_FACT")));
  workDays_->setText(t("DAY_WORK"));
  setDate(worksTo_, row.value(u("DATE_END_WORK")));
  worksBasis_->setValue({0, t("OSNOV_WORK")});
  closed_->setChecked(t("Sost").trimmed() == kStateClosed);
  setDate(closedOn_, closed_->isChecked() ? row.value(u("dop_d4")) : QVariant());
  closingReason_->setPlainText(closed_->isChecked() ? t("dop_d5") : QString());
  object_->setPlainText(t("DOC_OBJECT"));
  objectAddress_->setPlainText(t("OBJECT_ADRESS"));
  objectType_->setValue({0, t("TYPE_OBJ")});
  estimate_->setValue({0, t("OrderKalk")});
  department_->setCurrentText(t("TYPE_DOC_KELMAR"));
  insuranceNumber_->setText(t("STRAH_NUM"));
  setDate(insuranceDate_, row.value(u("STRAH_DATE")));
  insurer_->setValue({0, t("STRAH_COMPANY")});
  insuranceSum_->setText(amountShown(row.value(u("STRAH_SUMM"))));
  const int penaltyKind = row.value(u("NEUST_TYPE")).toInt();
  penaltyKind_->button(penaltyKind >= 1 && penaltyKind <= 3 ? penaltyKind : 0)->setChecked(true);
  // Rates and coefficients keep their fractions (7,5 stays 7,5).
  const auto dec = [&](const char* c) { return row.value(u(c)).isNull() ? QString() : decimalText(row.value(u(c)).toDouble()); };
  keyRate_->setText(dec("STAVKA_CB"));
  penaltyShare_->setText(dec("KOF_NEUST"));
  penaltyPercent_->setText(dec("NEUST_PERCENT"));
  penaltySum_->setText(dec("NEUST_SUMM"));
  penaltyFromPayDay_->setChecked(on(row.value(u("NEUST_ADD_DAY"))));
  applyBoxStates();
  fillingEditors_ = false;
}

ContractForm TForm2::currentForm() const {
  ContractForm f;
  QVariantMap& v = f.values;
  v[u("OrderKalk")] = estimate_->text();
  v[u("IN_NUMBER")] = inNumber_->text();
  v[u("Data_s")] = dateValue(created_);
  v[u("Data_z")] = dateValue(concluded_);
  v[u("Data_o")] = dateValue(ends_);
  v[u("valut")] = currency_->text();
  v[u("Summa")] = sum_->text();
  v[u("Noner_doc")] = number_->text();
  v[u("Dop_nomer")] = extraNumber_->text();
  v[u("Data_uv")] = dateValue(notify_);
  v[u("STAVKA_CB")] = keyRate_->text();
  v[u("KOF_NEUST")] = penaltyShare_->text();
  v[u("NEUST_PERCENT")] = penaltyPercent_->text();
  v[u("NEUST_SUMM")] = penaltySum_->text();
  v[u("NEUST_TYPE")] = std::max(0, penaltyKind_->checkedId());
  v[u("NEUST_ADD_DAY")] = penaltyFromPayDay_->isChecked();
  v[u("Ispoln")] = executor_->text();
  v[u("IspolnID")] = executor_->key();
  v[u("MAIL_ISPOLN")] = executorMail_->text();
  v[u("INICIATOR")] = initiator_->text();
  v[u("INICIATORID")] = initiator_->key();
  v[u("Predmet")] = subject_->toPlainText();
  v[u("Primech")] = note_->toPlainText();
  if (folder_->shown()) {
    v[u("Papka")] = folder_->folderName();
    v[u("PAPK_ID")] = folder_->folderId();
  }
  v[u("TYPE_DOG")] = contractType_->text();
  v[u("TYPE_DOC_KELMAR")] = department_->currentText();
  v[u("STRAH_NUM")] = insuranceNumber_->text();
  v[u("STRAH_DATE")] = dateValue(insuranceDate_);
  v[u("STRAH_COMPANY")] = insurer_->text();
  v[u("STRAH_SUMM")] = insuranceSum_->text();
  v[u("N_PP")] = orderNumber_->value() == 0 && stored_.value(u("N_PP")).isNull() ? QVariant() : QVariant(orderNumber_->value());
  v[u("Napominan")] = notifyEnd_->isChecked();
  v[u("Dney_do_okonchan")] = notifyDays_->value();
  v[u("Prolong")] = prolong_->isChecked();
  v[u("Bessroch")] = endless_->isChecked();
  v[u("RamDog")] = frame_->isChecked();
  v[u("payment_delay")] = delay_->isChecked();
  v[u("signature")] = onSigning_->isChecked();
  v[u("DATE_PEREDACHI_NA_PODPIS")] = dateValue(toSigning_);
  v[u("DATE_PODIS")] = dateValue(signedOn_);
  v[u("DATE_OTP_KONTR")] = dateValue(sentOn_);
  v[u("SOG_SOB")] = ownerConsent_->toPlainText();
  v[u("OSN_ZAKL")] = basis_->toPlainText();
  v[u("Dop3")] = dateValue(prolongDate_);
  v[u("Dop_d1")] = regNumber_->text();
  v[u("Dop_d2")] = serviceUse_->isChecked() ? QStringLiteral("Для служебного") : QString();
  const int kind = kind_->checkedId();
  v[u("Dop_d3")] = kind == 0 ? QStringLiteral("Доходный") : kind == 1 ? QStringLiteral("Расходный") : QString();
  v[u("DOC_OBJECT")] = object_->toPlainText();
  v[u("OBJECT_ADRESS")] = objectAddress_->toPlainText();
  v[u("TYPE_OBJ")] = objectType_->text();
  v[u("MANUALNDS")] = manualVat_->isChecked();
  v[u("dop_d4")] = dateValue(closedOn_);
  v[u("dop_d5")] = closingReason_->toPlainText();
  v[u("IS_SEE_CONTR")] = onReview_->isChecked();
  v[u("DATE_WORK")] = dateValue(worksFrom_);
  v[u("DATE_WORK_FACT")] = dateValue(worksFromFact_);
  v[u("DAY_WORK")] = workDays_->text();
  v[u("OSNOV_WORK")] = worksBasis_->text();
  v[u("DATE_OPLATA")] = dateValue(prepaymentDate_);
  v[u("SUM_OPLATA")] = prepaymentSum_->text();
  v[u("DATE_OPLATA_USLUG")] = dateValue(servicesFrom_);
  v[u("CHECK_NDS")] = vat_->isChecked();
  v[u("NDS_SUMM")] = vatSum_->text();
  v[u("NDS_ALL")] = netSum_->text();
  v[u("DATE_END_WORK")] = dateValue(worksTo_);
  v[u("TYPE_SIGN")] = signWay_->text();
  v[u("CHECK_SIGN")] = signed_->isChecked();
  // A category cleared by hand drops its key too.
  v[u("KATEGORY_ID")] = category_->key() ? QVariant(category_->key())
                        : category_->text().isEmpty() ? QVariant()
                                                      : stored_.value(u("KATEGORY_ID"));
  v[u("KATEGORY_NAME")] = category_->text();
  f.closed = closed_->isChecked();
  f.mailing = mailing_->isChecked();
  f.prepayment = prepayment_->isChecked();
  f.prepaymentPercent = percent_->text();
  f.vat = vat_->isChecked();
  f.vatRate = vatRate_->value();
  return f;
}

void TForm2::applyMainRights() {
  const CardRights r = cardRights(session());
  userParams_->setEditable(r.save);
  if (saveAct_) saveAct_->setEnabled(r.save);
  sum_->setVisible(r.sumsShown);
  if (sumLabel_) sumLabel_->setVisible(r.sumsShown);
}

bool TForm2::saveContractCard(bool closing) {
  if (!loaded_ || stored_.isEmpty()) return false;
  if (!cardRights(session()).save) return false;
  // A date still typed wrong (a field or a parameter) is refused here: the tool bar takes no focus,
  // and the parameter grid is built anew after the save, which would drop the typed text unseen.
  if (ui::refuseUnreadDate(this)) return false;
  // A parameter cell being edited hands over its text when the focus leaves it.
  if (QWidget* focus = QApplication::focusWidget(); focus && userParams_->isAncestorOf(focus)) number_->setFocus();
  // The typed forms the save keeps: ",5" is half a rouble, an empty sum a zero one.
  sum_->setText(normaliseAmountText(sum_->text()));
  if (prepaymentSum_->text().startsWith(u',')) prepaymentSum_->setText(u'0' + prepaymentSum_->text());
  const db::Database& db = session().database();
  bool stored = false;
  QStringList messages;
  const bool ran = ui::runAndReport([&] {
    for (int attempt = 0; attempt < 3 && !stored; ++attempt) {
      const ContractForm form = currentForm();
      checkAmounts(form);
      QVariantMap written = formColumns(form);
      checkContractNumbers(db, contractId, stored_, written);
      // Another user's save since this card last saw the row: the user decides.
      const auto current = loadContractRow(db, contractId);
      if (!current) throw Refusal(QStringLiteral("Договор не найден. Возможно, его удалил другой пользователь."));
      if (!changedSince(baseline_, *current).isEmpty()) {
        const QString who = current->value(u("Dop2")).toString();
        const QString when = shownText(u("Dop1"), current->value(u("Dop1")));
        QString by;
        if (!who.isEmpty()) by = QStringLiteral(" (") + who + (when.isEmpty() ? QString() : u(", ") + when) + QLatin1Char(')');
        if (ui::AskYesNo(QStringLiteral("Договор изменён другим пользователем") + by +
                         QStringLiteral(" после того, как Вы открыли карточку. Записать Ваши изменения поверх?")) != ui::kYes)
          return;
        baseline_ = *current;
      }
      ContractSave s;
      s.contractId = contractId;
      s.openedNumber = contractNumber;
      s.loaded = stored_;
      s.baseline = baseline_;
      s.form = form;
      if (form.mailing) {
        const QString mail = executorEmail(db, executor_->text(), [] () -> std::optional<QString> {
          QString typed;
          if (ui::InputText(QStringLiteral("Добавление e-mail"), QStringLiteral("Введите e-mail (например, ivanov@mail.ru)"),
                            typed) != ui::kYes)
            return std::nullopt;
          return typed;
        });
        executorMail_->setText(mail);
        s.form.values[u("MAIL_ISPOLN")] = mail;
      }
      if (asksForPrepaymentPayment(stored_, form.prepayment))
        s.addPrepaymentPayment = ui::AskYesNo(QStringLiteral("Добавить предоплату в платежи? ")) == ui::kYes;
      if (const auto state = openStateChange(*current, form.closed))
        if (ui::AskYesNo(openStateQuestion(*state)) == ui::kYes) s.newState = *state;
      s.userParams = userParams_->rows();
      const ContractSaveResult r = saveContract(session(), s);
      if (!r.written) continue;  // changed again meanwhile: asked once more
      stored_ = baseline_ = r.stored;
      messages = r.messages;
      stored = true;
    }
  });
  if (!ran || !stored) return false;
  contractSaved_ = true;
  cardModified_ = false;
  if (!messages.isEmpty()) ui::ShowInfo(messages.join(QLatin1Char('\n')));
  // What the save wrote back into the boxes: the closing editors follow the stored state.
  fillingEditors_ = true;
  closed_->setChecked(stored_.value(u("Sost")).toString().trimmed() == kStateClosed);
  if (!closed_->isChecked()) {
    ui::setDateOf(closedOn_, QDate());
    closingReason_->clear();
  }
  fillingEditors_ = false;
  applyBoxStates();
  topLine_->clear();
  // The parameters as stored now, the calculated ones with their new values.
  userParams_->load(session(), contractId);
  userParams_->setEditable(cardRights(session()).save);
  updateTabCounts();
  // A docked card stays on its tab; a modal one offers to close (the close question closes anyway).
  if (docked) {
    ui::ShowInfo(QStringLiteral("Данные сохранены!"));
    if (closing) done(QDialog::Accepted);
  } else if (ui::AskYesNo(QStringLiteral("Закрыть форму редактирования договора? ")) == ui::kYes || closing) {
    done(QDialog::Accepted);
  }
  return true;
}

void TForm2::reject() {
  // Whoever may not edit contracts closes without a question.
  if (!loaded_ || !cardRights(session()).save) {
    done(QDialog::Rejected);
    return;
  }
  switch (ui::AskYesNoCancel(QStringLiteral("Сохранить изменения? "))) {
    case ui::kYncYes:
      saveContractCard(true);  // closes once stored; a refusal keeps the card
      return;
    case ui::kYncNo:
      done(QDialog::Rejected);
      return;
    default:
      return;
  }
}

}  // namespace kv::contract
