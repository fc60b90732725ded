#include "references/ui/materialspage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/records/record.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "references/ui/pagewidgets.h"
#include "references/records.h"

namespace kv::references {

namespace {

const QStringList kContractorFlags = {QStringLiteral("REQUIRED_TO_REPAY")};
const QStringList kCustomerFlags = {QStringLiteral("RECEIVED"), QStringLiteral("BROUGHT_IN_CLOSE"),
                                    QStringLiteral("RETURN_OF_UNSPENT")};

shapes::ListDeclaration materialsDeclaration() {
  shapes::ListDeclaration s;
  s.objectName = QStringLiteral("gridMaterials");
  s.title = QStringLiteral("Материалы");
  s.selectSql = QStringLiteral("SELECT * FROM MATERIALS");
  s.keyColumn = QStringLiteral("ID");
  s.columns = shapes::listColumns(materialRecord());
  s.hiddenFields = {QStringLiteral("WHO")};
  s.showAdd = s.showOpen = s.showDelete = false;
  s.showPrint = s.showHtml = s.showRefresh = false;
  return s;
}

// Paints the rows the side marks.
class MarkDelegate : public QStyledItemDelegate {
 public:
  MarkDelegate(const MaterialsPage* page, QObject* parent) : QStyledItemDelegate(parent), page_(page) {}
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    const ui::ListForm* l = page_->list();
    const int r = index.row();
    auto flag = [&](const char* c) { return l->value(r, QString::fromLatin1(c)).toBool(); };
    if (isHighlighted(page_->side(), flag("REQUIRED_TO_REPAY"), l->value(r, QStringLiteral("ID_ESTIMATE")),
                      flag("RECEIVED"), flag("RETURN_OF_UNSPENT")))
      o->backgroundBrush = QColor(255, 83, 9);
  }

 private:
  const MaterialsPage* page_;
};

std::optional<double> number(const QLineEdit* e, bool* ok) {
  const QString t = e->text().trimmed();
  if (t.isEmpty()) return std::nullopt;
  const std::optional<Money> m = Money::parse(t);
  if (!m) {
    *ok = false;
    return std::nullopt;
  }
  return m->toDouble();
}

// Opens the link label's colour to the pointer, as a link.
class LinkLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> clicked;

 protected:
  void enterEvent(QEnterEvent*) override { setStyleSheet(QStringLiteral("color: rgb(240, 155, 20);")); }
  void leaveEvent(QEvent*) override { setStyleSheet(QStringLiteral("color: black;")); }
  void mousePressEvent(QMouseEvent*) override {
    if (clicked) clicked();
  }
};

}  // namespace

MaterialsPage::MaterialsPage(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("page_MATERIALS"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);
  side_ = new QTabBar(this);
  side_->setObjectName(QStringLiteral("sideTabs"));
  side_->addTab(QStringLiteral("Подрядчик"));
  side_->addTab(QStringLiteral("Заказчик"));
  lay->addWidget(side_);
  auto* link = new LinkLabel(this);
  link->setObjectName(QStringLiteral("linkMarked"));
  link->setCursor(Qt::PointingHandCursor);
  link->clicked = [this] { showHighlighted(); };
  link_ = link;
  lay->addWidget(link_);
  list_ = new ui::ListForm(session, materialsDeclaration(), this);
  list_->grid()->setItemDelegate(new MarkDelegate(this, list_->grid()));
  lay->addWidget(list_, 1);

  auto* form = new QFormLayout;
  auto line = [this, form](const QString& caption, const QString& name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    form->addRow(caption, e);
    return e;
  };
  type_ = line(QStringLiteral("Тип"), QStringLiteral("editType"));
  unit_ = new QComboBox(this);
  unit_->setObjectName(QStringLiteral("comboUnit"));
  unit_->setEditable(true);
  form->addRow(QStringLiteral("Ед. изм."), unit_);
  quantity_ = line(QStringLiteral("Количество"), QStringLiteral("editQuantity"));
  auto* spent = new QGroupBox(QStringLiteral("Израсходовано"), this);
  auto* spentForm = new QFormLayout(spent);
  spentQuantity_ = new QLineEdit(spent);
  spentQuantity_->setObjectName(QStringLiteral("editSpentQuantity"));
  spentSum_ = new QLineEdit(spent);
  spentSum_->setObjectName(QStringLiteral("editSpentSum"));
  spentForm->addRow(QStringLiteral("Количество"), spentQuantity_);
  spentForm->addRow(QStringLiteral("Сумма"), spentSum_);
  form->addRow(spent);
  auto* flags = new QHBoxLayout;
  auto box = [this, flags](const QString& caption, const QString& column) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(QStringLiteral("check_") + column);
    flags->addWidget(c);
    return c;
  };
  repay_ = box(QStringLiteral("Предъявлено к оплате"), QStringLiteral("REQUIRED_TO_REPAY"));
  received_ = box(QStringLiteral("Получено"), QStringLiteral("RECEIVED"));
  closing_ = box(QStringLiteral("Предъявлено в закрытии"), QStringLiteral("BROUGHT_IN_CLOSE"));
  returned_ = box(QStringLiteral("Возврат неизрасходованного"), QStringLiteral("RETURN_OF_UNSPENT"));
  flags->addStretch(1);
  form->addRow(flags);
  estimate_ = new QComboBox(this);
  estimate_->setObjectName(QStringLiteral("comboEstimate"));
  form->addRow(QStringLiteral("Смета"), estimate_);
  lay->addLayout(form);

  auto* row = new QHBoxLayout;
  add_ = pageButton(QStringLiteral("Добавить"), QStringLiteral("btnAdd"), this);
  save_ = pageButton(QStringLiteral("Сохранить/Заменить"), QStringLiteral("btnSave"), this);
  delete_ = pageButton(QStringLiteral("Удалить"), QStringLiteral("btnDelete"), this);
  for (QPushButton* b : {add_, save_, delete_}) row->addWidget(b);
  row->addWidget(helpButton(QStringLiteral("___7.htm"), this));
  row->addStretch(1);
  lay->addLayout(row);

  connect(add_, &QPushButton::clicked, this, &MaterialsPage::addMaterial);
  connect(save_, &QPushButton::clicked, this, &MaterialsPage::saveMaterial);
  connect(delete_, &QPushButton::clicked, this, &MaterialsPage::deleteMaterial);
  connect(side_, &QTabBar::currentChanged, this, [this] { loadSide(); });
  connect(list_, &ui::ListForm::currentChanged, this, [this] { holdCurrent(); });
  updateCommands();
}

MaterialSide MaterialsPage::side() const {
  return side_->currentIndex() == 1 ? MaterialSide::Customer : MaterialSide::Contractor;
}

QCheckBox* MaterialsPage::flag(const QString& column) const {
  return findChild<QCheckBox*>(QStringLiteral("check_") + column);
}

void MaterialsPage::updateCommands() {
  const bool edit = session_.rights.may(kMaterialsRight);
  for (QPushButton* b : {add_, save_, delete_}) b->setEnabled(edit);
}

void MaterialsPage::load() {
  ui::runAndReport([&] {
    const QString typed = unit_->currentText();
    unit_->clear();
    unit_->addItems(unitChoices(session_));
    unit_->setCurrentText(typed);
    estimate_->clear();
    estimate_->addItem(QString(), 0);
    for (const EstimateChoice& e : estimateChoices(session_)) estimate_->addItem(e.number, e.id);
    estimate_->setCurrentIndex(-1);
  });
  listSide(false);
}

void MaterialsPage::listSide(bool highlightedOnly) {
  const bool contractor = side() == MaterialSide::Contractor;
  const db::SqlPiece cond = materialsCondition(side(), highlightedOnly);
  list_->setCondition(cond.sql, cond.binds);
  QTableView* g = list_->grid();
  const QList<shapes::ListColumn>& cols = list_->definition().columns;
  for (int i = 0; i < cols.size(); ++i) {
    const QString& f = cols[i].field;
    if (kContractorFlags.contains(f)) g->setColumnHidden(i, !contractor);
    if (kCustomerFlags.contains(f)) g->setColumnHidden(i, contractor);
  }
  repay_->setVisible(contractor);
  for (QCheckBox* c : {received_, closing_, returned_}) c->setVisible(!contractor);
  link_->setText(contractor ? QStringLiteral("- заявленные в смете и не предъявленные к оплате")
                            : QStringLiteral("- полученные и неизрасходованные"));
  list_->reload();
}

void MaterialsPage::loadSide() {
  listSide(false);
  clearEditors();
}

void MaterialsPage::showHighlighted() {
  listSide(true);
  clearEditors();
}

void MaterialsPage::clearEditors() {
  held_ = 0;
  for (QLineEdit* e : {type_, quantity_, spentQuantity_, spentSum_}) e->clear();
  unit_->setCurrentText(QString());
  estimate_->setCurrentIndex(-1);
  for (QCheckBox* c : {repay_, received_, closing_, returned_}) c->setChecked(false);
}

void MaterialsPage::holdCurrent() {
  clearEditors();
  held_ = list_->currentKey();
  if (held_ == 0) return;
  auto v = [this](const char* c) { return list_->currentValue(QString::fromLatin1(c)); };
  auto shownNumber = [](const QVariant& x) {
    return x.isNull() ? QString() : QString::number(x.toDouble(), 'g', 15).replace(u'.', u',');
  };
  type_->setText(v("TYPE_mater").toString());
  unit_->setCurrentText(v("UNIT").toString());
  quantity_->setText(shownNumber(v("NUMBER_Mat")));
  spentQuantity_->setText(shownNumber(v("EXPENDIT_NUM")));
  const std::optional<Money> sum = Money::parse(v("EXPENDIT_SUMM").toString());
  spentSum_->setText(sum ? sum->toText() : v("EXPENDIT_SUMM").toString());
  repay_->setChecked(v("REQUIRED_TO_REPAY").toBool());
  received_->setChecked(v("RECEIVED").toBool());
  closing_->setChecked(v("BROUGHT_IN_CLOSE").toBool());
  returned_->setChecked(v("RETURN_OF_UNSPENT").toBool());
  const QVariant est = v("ID_ESTIMATE");
  estimate_->setCurrentIndex(est.isNull() ? 0 : estimate_->findData(est.toLongLong()));
}

std::optional<MaterialEntry> MaterialsPage::entry() const {
  bool ok = true;
  MaterialEntry e;
  e.type = type_->text();
  e.unit = unit_->currentText();
  e.quantity = number(quantity_, &ok);
  e.spentQuantity = number(spentQuantity_, &ok);
  if (!spentSum_->text().trimmed().isEmpty()) {
    e.spentSum = Money::parse(spentSum_->text());
    if (!e.spentSum) ok = false;
  }
  if (!ok) {
    ui::ShowInfo(QStringLiteral("Количество и сумма должны быть числами."));
    return std::nullopt;
  }
  e.requiredToRepay = repay_->isChecked();
  e.received = received_->isChecked();
  e.broughtInClose = closing_->isChecked();
  e.returnOfUnspent = returned_->isChecked();
  if (estimate_->currentIndex() >= 0) e.estimateId = estimate_->currentData().toLongLong();
  return e;
}

void MaterialsPage::addMaterial() {
  const std::optional<MaterialEntry> e = entry();
  if (!e) return;
  if (!ui::runAndReport([&] { references::addMaterial(session_, side(), *e); })) return;
  load();
  clearEditors();
}

void MaterialsPage::saveMaterial() {
  const qint64 key = held_;
  if (key == 0 || list_->rowCount() == 0) return;
  const std::optional<MaterialEntry> e = entry();
  if (!e) return;
  if (!ui::runAndReport([&] { replaceMaterial(session_, key, *e); })) return;
  load();
  list_->selectKey(key);
  clearEditors();
}

void MaterialsPage::deleteMaterial() {
  const qint64 key = held_;
  if (key == 0) return;
  if (ui::AskYesNo(QStringLiteral("Удалить материал из списка?")) == ui::kYes)
    ui::runAndReport([&] { references::deleteMaterial(session_, key); });
  list_->reload();
  clearEditors();
}

}  // namespace kv::references
