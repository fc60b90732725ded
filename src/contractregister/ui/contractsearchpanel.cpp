#include "contractregister/ui/contractsearchpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/session.h"
#include "core/shapes/search.h"
#include "core/ui/shapes/dateedit.h"

namespace kv::contractreg {

namespace {

enum Page { kNone, kText, kFloat, kDate, kSpr };

Page pageOf(const QString& type) {
  if (type == QLatin1String("TEXT")) return kText;
  if (type == QLatin1String("FLOAT")) return kFloat;
  if (type == QLatin1String("DATE")) return kDate;
  if (type == QLatin1String("SPR")) return kSpr;
  return kNone;
}

}  // namespace

ContractSearchPanel::ContractSearchPanel(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("ScrollBox9"));
  // The fields scroll when the register is short of room (a small screen with the profiles open);
  // the buttons stay in sight under them.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("searchFields"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(4, 4, 4, 4);
  auto line = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->installEventFilter(this);
    return e;
  };
  number_ = line("dxEdit3");
  extra_ = line("dxEdit4");
  subject_ = line("dxEdit2");
  executor_ = pickerEdit(QStringLiteral("cxButtonEdit2"), QStringLiteral("person"), this);
  counterparty_ = pickerEdit(QStringLiteral("cxButtonEdit1"), QStringLiteral("counterparty"), this);
  auto withButton = [this](QLineEdit* e) -> QWidget* { return e->parentWidget() == this ? e : e->parentWidget(); };
  grid->addWidget(new QLabel(QStringLiteral("Номер договора"), this), 0, 0);
  grid->addWidget(number_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Доп. номер"), this), 0, 2);
  grid->addWidget(extra_, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Предмет договора"), this), 1, 0);
  grid->addWidget(subject_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Исполнитель"), this), 1, 2);
  grid->addWidget(withButton(executor_), 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Контрагент"), this), 2, 0);
  grid->addWidget(withButton(counterparty_), 2, 1, 1, 3);

  const char* dateNames[6] = {"dxDateEdit1", "cxDateEdit3", "dxDateEdit2", "cxDateEdit4", "dxDateEdit3", "cxDateEdit5"};
  const char* dateCaptions[3] = {"Дата создания с", "Дата заключения с", "Дата окончания с"};
  for (int i = 0; i < 3; ++i) {
    auto* row = new QWidget(this);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    for (int k = 0; k < 2; ++k) {
      dates_[i * 2 + k] = ui::makeDateEdit(QString::fromLatin1(dateNames[i * 2 + k]), row);
      dates_[i * 2 + k]->installEventFilter(this);
    }
    rl->addWidget(dates_[i * 2]);
    rl->addWidget(new QLabel(QStringLiteral("по"), row));
    rl->addWidget(dates_[i * 2 + 1]);
    rl->addStretch(1);
    grid->addWidget(new QLabel(QString::fromUtf8(dateCaptions[i]), this), 3 + i, 0);
    grid->addWidget(row, 3 + i, 1, 1, 3);
  }

  // The user parameter: "Параметр", the parameter, and the value editor of its type.
  auto* prow = new QWidget(this);
  auto* pl = new QHBoxLayout(prow);
  pl->setContentsMargins(0, 0, 0, 0);
  paramOn_ = new QCheckBox(QStringLiteral("Параметр"), prow);
  paramOn_->setObjectName(QStringLiteral("cxCheckBox7"));
  param_ = new QComboBox(prow);
  param_->setObjectName(QStringLiteral("cxLookupComboBox1"));
  param_->setToolTip(QStringLiteral("Значение"));
  param_->setMinimumContentsLength(18);
  paramPanels_ = new QStackedWidget(prow);
  paramPanels_->setObjectName(QStringLiteral("paramPanels"));
  paramPanels_->addWidget(new QWidget(paramPanels_));
  textParam_ = new QLineEdit(paramPanels_);
  textParam_->setObjectName(QStringLiteral("textParam"));
  paramPanels_->addWidget(textParam_);
  auto* fp = new QWidget(paramPanels_);
  auto* fl = new QHBoxLayout(fp);
  fl->setContentsMargins(0, 0, 0, 0);
  comparison_ = new QComboBox(fp);
  comparison_->setObjectName(QStringLiteral("comparisonParam"));
  comparison_->addItems(shapes::kComparisons);
  floatParam_ = new QDoubleSpinBox(fp);
  floatParam_->setObjectName(QStringLiteral("floatParam"));
  floatParam_->setRange(-1e12, 1e12);
  floatParam_->setDecimals(2);
  floatParam_->setGroupSeparatorShown(true);
  fl->addWidget(comparison_);
  fl->addWidget(floatParam_, 1);
  paramPanels_->addWidget(fp);
  auto* dp = new QWidget(paramPanels_);
  auto* dl = new QHBoxLayout(dp);
  dl->setContentsMargins(0, 0, 0, 0);
  dateParamS_ = ui::makeDateEdit(QStringLiteral("dateParamS"), dp);
  dateParamE_ = ui::makeDateEdit(QStringLiteral("dateParamE"), dp);
  dl->addWidget(new QLabel(QStringLiteral("C"), dp));
  dl->addWidget(dateParamS_);
  dl->addWidget(new QLabel(QStringLiteral("ПО"), dp));
  dl->addWidget(dateParamE_);
  paramPanels_->addWidget(dp);
  auto* sp = new QWidget(paramPanels_);
  auto* sl = new QHBoxLayout(sp);
  sl->setContentsMargins(0, 0, 0, 0);
  paramSpr_ = new QLineEdit(sp);
  paramSpr_->setObjectName(QStringLiteral("paramSPR"));
  auto* sprPick = new QToolButton(sp);
  sprPick->setObjectName(QStringLiteral("paramSPRButton"));
  sprPick->setText(QStringLiteral("..."));
  sprPick->setToolTip(QStringLiteral("Выбрать значение из справочника"));
  connect(sprPick, &QToolButton::clicked, this, [this] {
    if (const std::optional<Picked> p = runPicker(QStringLiteral("directory"), session_, {sprKind_, 0}, this))
      paramSpr_->setText(p->text);
  });
  sprPick->setEnabled(pickerRegistered(QStringLiteral("directory")));
  sl->addWidget(paramSpr_, 1);
  sl->addWidget(sprPick);
  paramPanels_->addWidget(sp);
  for (QWidget* w : {static_cast<QWidget*>(textParam_), static_cast<QWidget*>(floatParam_),
                     static_cast<QWidget*>(dateParamS_), static_cast<QWidget*>(dateParamE_), static_cast<QWidget*>(paramSpr_)})
    w->installEventFilter(this);
  connect(param_, &QComboBox::currentIndexChanged, this, &ContractSearchPanel::showParamPanel);
  pl->addWidget(paramOn_);
  pl->addWidget(param_);
  pl->addWidget(paramPanels_, 1);
  grid->addWidget(prow, 6, 0, 1, 4);

  auto* buttons = new QHBoxLayout;
  auto button = [this, buttons](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    return b;
  };
  connect(button("RzBitBtn1", QStringLiteral("Найти")), &QPushButton::clicked, this, &ContractSearchPanel::findRequested);
  connect(button("RzBitBtn2", QStringLiteral("Сброс")), &QPushButton::clicked, this, &ContractSearchPanel::resetRequested);
  buttons->addStretch(1);
  connect(button("RzBitBtn8", QStringLiteral("Скрыть поиск")), &QPushButton::clicked, this, &ContractSearchPanel::hideRequested);
  buttons->setContentsMargins(4, 2, 4, 4);
  buttons->setSpacing(6);
  outer->addLayout(buttons);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  clear();
}

QLineEdit* ContractSearchPanel::pickerEdit(const QString& name, const QString& picker, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  auto* e = new QLineEdit(box);
  e->setObjectName(name);
  e->installEventFilter(this);
  auto* b = new QToolButton(box);
  b->setObjectName(name + QStringLiteral("Button"));
  b->setText(QStringLiteral("..."));
  b->setEnabled(pickerRegistered(picker));
  connect(b, &QToolButton::clicked, this, [this, e, picker] {
    if (const std::optional<Picked> p = runPicker(picker, session_, {}, this)) e->setText(p->text);
  });
  l->addWidget(e, 1);
  l->addWidget(b);
  return e;
}

void ContractSearchPanel::setParams(const QList<ContractParam>& params) {
  const qint64 chosen = param_->currentData().toLongLong();
  params_.clear();
  for (const ContractParam& p : params)
    if (!p.name.trimmed().isEmpty()) params_ << p;
  QSignalBlocker block(param_);
  param_->clear();
  param_->addItem(QString(), 0);
  for (const ContractParam& p : params_) param_->addItem(p.name, p.id);
  const int i = param_->findData(chosen);
  param_->setCurrentIndex(i > 0 ? i : 0);
  showParamPanel();
}

void ContractSearchPanel::showParamPanel() {
  const qint64 id = param_->currentData().toLongLong();
  Page page = kNone;
  sprKind_.clear();
  for (const ContractParam& p : params_)
    if (p.id == id) page = pageOf(p.type);
  if (page == kSpr) {
    ui::runAndReport([&] {
      sprKind_ = session_.database()
                     .scalar(QStringLiteral("SELECT selectSPR FROM DopParam WHERE ID = ?"), {id})
                     .toString();
    });
  }
  // Each choice starts its value afresh.
  textParam_->clear();
  floatParam_->setValue(0);
  comparison_->setCurrentText(QStringLiteral(">"));
  const QDate today = session_.now().date();
  ui::setDateOf(dateParamS_, today);
  ui::setDateOf(dateParamE_, today);
  paramSpr_->clear();
  paramPanels_->setCurrentIndex(page);
}

ContractSearch ContractSearchPanel::values() const {
  ContractSearch s;
  s.number = number_->text();
  s.extraNumber = extra_->text();
  s.subject = subject_->text();
  s.executor = executor_->text();
  s.counterparty = counterparty_->text();
  s.created = {ui::dateOf(dates_[0]), ui::dateOf(dates_[1])};
  s.concluded = {ui::dateOf(dates_[2]), ui::dateOf(dates_[3])};
  s.ends = {ui::dateOf(dates_[4]), ui::dateOf(dates_[5])};
  s.paramOn = paramOn_->isChecked();
  s.paramId = param_->currentData().toLongLong();
  switch (paramPanels_->currentIndex()) {
    case kText: s.paramText = textParam_->text(); break;
    case kSpr: s.paramText = paramSpr_->text(); break;
    default: break;
  }
  s.paramAmount = Money::fromDouble(floatParam_->value());
  s.comparison = comparison_->currentText();
  s.paramFrom = ui::dateOf(dateParamS_);
  s.paramTo = ui::dateOf(dateParamE_);
  return s;
}

void ContractSearchPanel::clear() {
  for (QLineEdit* e : {number_, extra_, subject_, executor_, counterparty_}) e->clear();
  for (QDateEdit* d : dates_) ui::setDateOf(d, {});
  paramOn_->setChecked(false);
  showParamPanel();
}

bool ContractSearchPanel::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      emit findRequested();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace kv::contractreg
