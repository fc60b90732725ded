#include "accounting/ui/kindfilterstrip.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/pickers.h"
#include "core/session.h"

namespace kv::accounting {

namespace {
QString ks(const char* s) { return QString::fromUtf8(s); }
}  // namespace

KindFilterStrip::KindFilterStrip(Session& session, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* vid = new QGroupBox(ks("Вид"), this);
  auto* vl = new QHBoxLayout(vid);
  vidAll_ = new QRadioButton(ks("Все"), vid);
  income_ = new QRadioButton(ks("Доходная"), vid);
  expense_ = new QRadioButton(ks("Расходная"), vid);
  other_ = new QRadioButton(ks("Другая"), vid);
  otherText_ = new QLineEdit(vid);
  otherText_->setObjectName(ks("editVidDoc"));
  auto* pick = new QPushButton(ks("Выбрать"), vid);
  pick->setObjectName(ks("btnVidDoc"));
  for (QWidget* w : std::initializer_list<QWidget*>{vidAll_, income_, expense_, other_, otherText_, pick}) vl->addWidget(w);
  auto* pl = new QGroupBox(ks("План/Факт"), this);
  auto* pll = new QHBoxLayout(pl);
  planAll_ = new QRadioButton(ks("Все"), pl);
  fact_ = new QRadioButton(ks("Факт."), pl);
  plan_ = new QRadioButton(ks("План."), pl);
  for (QWidget* w : std::initializer_list<QWidget*>{planAll_, fact_, plan_}) pll->addWidget(w);
  auto* g1 = new QButtonGroup(this);
  for (QRadioButton* b : {vidAll_, income_, expense_, other_}) g1->addButton(b);
  auto* g2 = new QButtonGroup(this);
  for (QRadioButton* b : {planAll_, fact_, plan_}) g2->addButton(b);
  vidAll_->setChecked(true);
  planAll_->setChecked(true);
  row->addWidget(vid, 1);
  row->addWidget(pl);
  for (QRadioButton* b : {vidAll_, income_, expense_, other_, planAll_, fact_, plan_})
    connect(b, &QRadioButton::clicked, this, &KindFilterStrip::changed);
  connect(otherText_, &QLineEdit::textChanged, this, [this] {
    if (!setting_) emit changed();
  });
  connect(pick, &QPushButton::clicked, this, [this, s = &session] {
    if (const auto p = runPicker(ks("directory"), *s, {ks("Вид первичного документа"), 0}, this)) otherText_->setText(p->text);
  });
}

KindFilter KindFilterStrip::filter() const {
  KindFilter f;
  if (income_->isChecked()) f.vid = KindFilter::Vid::Income;
  if (expense_->isChecked()) f.vid = KindFilter::Vid::Expense;
  if (other_->isChecked()) f.vid = KindFilter::Vid::Other;
  f.otherText = otherText_->text();
  if (fact_->isChecked()) f.plan = KindFilter::Plan::Fact;
  if (plan_->isChecked()) f.plan = KindFilter::Plan::Plan;
  return f;
}

void KindFilterStrip::setFilter(const KindFilter& f) {
  setting_ = true;
  vidAll_->setChecked(f.vid == KindFilter::Vid::All);
  income_->setChecked(f.vid == KindFilter::Vid::Income);
  expense_->setChecked(f.vid == KindFilter::Vid::Expense);
  other_->setChecked(f.vid == KindFilter::Vid::Other);
  otherText_->setText(f.otherText);
  planAll_->setChecked(f.plan == KindFilter::Plan::All);
  fact_->setChecked(f.plan == KindFilter::Plan::Fact);
  plan_->setChecked(f.plan == KindFilter::Plan::Plan);
  setting_ = false;
}

}  // namespace kv::accounting
