#include "goods/ui/pricechangewindow.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/shapes/gridlayout.h"

namespace kv::goods {

namespace {

QString pw(const char* s) { return QString::fromUtf8(s); }

enum Column { Check, Name, Code, Num, Category, Price, PriceNds, Nds, Rate, NewPrice, NewPriceNds, NewNds, Columns };

}  // namespace

TCHANGE_PRICE::TCHANGE_PRICE(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(pw("TCHANGE_PRICE"));
  setWindowTitle(pw("Изменения цен"));
  resize(1100, 600);
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  increase_ = new QRadioButton(pw("Увеличить"), this);
  increase_->setObjectName(pw("rbIncrease"));
  decrease_ = new QRadioButton(pw("Уменьшить"), this);
  decrease_->setObjectName(pw("rbDecrease"));
  increase_->setChecked(true);
  top->addWidget(increase_);
  top->addWidget(decrease_);
  top->addWidget(new QLabel(pw("На %"), this));
  percent_ = new QDoubleSpinBox(this);
  percent_->setObjectName(pw("edPercent"));
  percent_->setDecimals(2);
  percent_->setRange(0, 1000000);
  top->addWidget(percent_);
  auto* group = new QGroupBox(pw("Правило округления"), this);
  // Two rows, so the dialog fits a 1024-pixel screen.
  auto* gl = new QGridLayout(group);
  const char* names[] = {"В большую", "В меньшую", "Математическое", "В большую (без десятичных)",
                         "В меньшую (без десятичных)"};
  for (const char* n : names) {
    auto* r = new QRadioButton(pw(n), group);
    gl->addWidget(r, int(rules_.size()) / 3, int(rules_.size()) % 3);
    rules_ << r;
  }
  rules_[int(Rounding::Nearest)]->setChecked(true);
  top->addWidget(group, 1);
  layout->addLayout(top);

  model_ = new QStandardItemModel(0, Columns, this);
  model_->setHorizontalHeaderLabels({pw("Выбрать"), pw("Наименование"), pw("Код (артикул)"), pw("Номер"), pw("Категория"),
                                     pw("Цена без НДС"), pw("Цена с НДС"), pw("Сумма НДС"), pw("Ставка НДС (%)"),
                                     pw("Цена без НДС (новая)"), pw("Цена с НДС (новая)"), pw("Сумма НДС (новая)")});
  grid_ = new QTableView(this);
  grid_->setObjectName(pw("gridChangePrice"));
  grid_->setModel(model_);
  grid_->verticalHeader()->hide();
  ui::fitColumnsOnFirstShow(grid_);
  layout->addWidget(grid_, 1);
  connect(model_, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
    if (!filling_) takeEdit(item->row(), item->column());
  });

  progress_ = new QProgressBar(this);
  progress_->setObjectName(pw("progress"));
  progress_->setValue(0);
  layout->addWidget(progress_);

  auto* buttons = new QHBoxLayout;
  auto* calc = new QPushButton(pw("Рассчитать"), this);
  calc->setObjectName(pw("btnCalc"));
  auto* save = new QPushButton(pw("Сохранить / Применить"), this);
  save->setObjectName(pw("btnApply"));
  toggle_ = new QPushButton(pw("Снять все"), this);
  toggle_->setObjectName(pw("btnToggle"));
  auto* close = new QPushButton(pw("Закрыть"), this);
  close->setObjectName(pw("btnClose"));
  auto* help = new QPushButton(this);
  help->setObjectName(pw("btnHelp"));
  help->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  buttons->addWidget(help);
  buttons->addStretch();
  for (QPushButton* b : {calc, save, toggle_, close}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(calc, &QPushButton::clicked, this, [this] { calculate(); });
  connect(save, &QPushButton::clicked, this, [this] {
    if (apply()) accept();
  });
  connect(toggle_, &QPushButton::clicked, this, [this] { toggleAll(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { ui::openHelpTopic(pw("nomenclatura_modul.htm")); });
}

void TCHANGE_PRICE::fill(const QList<qint64>& keys) {
  ui::runAndReport([&] { rows_ = readPriceRows(*session_.db, keys); });
  toggle_->setText(pw("Снять все"));
  showRows();
  grid_->setCurrentIndex(model_->index(0, Name));
}

void TCHANGE_PRICE::showRows() {
  filling_ = true;
  grid_->setUpdatesEnabled(false);
  model_->setRowCount(0);
  model_->setRowCount(int(rows_.size()));
  auto fixed = [](const QString& text) {
    auto* i = new QStandardItem(text);
    i->setEditable(false);
    return i;
  };
  for (int r = 0; r < rows_.size(); ++r) {
    const PriceRow& p = rows_[r];
    auto* check = new QStandardItem;
    check->setCheckable(true);
    check->setEditable(false);
    check->setCheckState(p.checked ? Qt::Checked : Qt::Unchecked);
    model_->setItem(r, Check, check);
    model_->setItem(r, Name, fixed(p.name));
    model_->setItem(r, Code, fixed(p.code));
    model_->setItem(r, Num, fixed(p.num));
    model_->setItem(r, Category, fixed(p.category));
    model_->setItem(r, Price, fixed(p.price.toText(true)));
    model_->setItem(r, PriceNds, fixed(p.priceNds.toText(true)));
    model_->setItem(r, Nds, fixed(p.nds.toText(true)));
    model_->setItem(r, Rate, fixed(p.rate.toText(true)));
    model_->setItem(r, NewPrice, new QStandardItem(p.newPrice.toText(true)));
    model_->setItem(r, NewPriceNds, new QStandardItem(p.newPriceNds.toText(true)));
    model_->setItem(r, NewNds, new QStandardItem(p.newNds.toText(true)));
  }
  grid_->setUpdatesEnabled(true);
  filling_ = false;
}

void TCHANGE_PRICE::takeEdit(int row, int column) {
  if (row < 0 || row >= rows_.size()) return;
  PriceRow& p = rows_[row];
  QStandardItem* item = model_->item(row, column);
  if (column == Check) {
    p.checked = item->checkState() == Qt::Checked;
    return;
  }
  Money* target = column == NewPrice ? &p.newPrice : column == NewPriceNds ? &p.newPriceNds : column == NewNds ? &p.newNds : nullptr;
  if (!target) return;
  const auto typed = Money::parse(item->text());
  if (typed) *target = *typed;
  filling_ = true;
  item->setText(target->toText(true));  // bad input goes back to the value held
  filling_ = false;
}

Rounding TCHANGE_PRICE::rule() const {
  for (int i = 0; i < rules_.size(); ++i)
    if (rules_[i]->isChecked()) return Rounding(i);
  return Rounding::Nearest;
}

void TCHANGE_PRICE::setRule(Rounding r) { rules_[int(r)]->setChecked(true); }
void TCHANGE_PRICE::setIncrease(bool on) { (on ? increase_ : decrease_)->setChecked(true); }
void TCHANGE_PRICE::setPercent(double p) { percent_->setValue(p); }

void TCHANGE_PRICE::calculate() {
  const Money p = Money::fromDouble(percent_->value());
  progress_->setRange(0, int(rows_.size()));
  // The loop is plain arithmetic over the rows: fast enough without pumping events.
  recalcPrices(rows_, increase_->isChecked(), p, rule());
  progress_->setValue(0);
  showRows();
  grid_->setCurrentIndex(model_->index(0, Name));
}

bool TCHANGE_PRICE::apply() {
  bool done = false;
  ui::runAndReport([&] {
    applyPrices(*session_.db, rows_);
    done = true;
  });
  if (done) ui::dialogs().showInfo(pw("Цены изменены!"));
  return done;
}

void TCHANGE_PRICE::toggleAll() {
  const bool untick = toggle_->text() == pw("Снять все");
  toggle_->setText(untick ? pw("Выбрать все") : pw("Снять все"));
  for (PriceRow& r : rows_) r.checked = !untick;
  filling_ = true;
  for (int r = 0; r < model_->rowCount(); ++r) model_->item(r, Check)->setCheckState(untick ? Qt::Unchecked : Qt::Checked);
  filling_ = false;
}

}  // namespace kv::goods
