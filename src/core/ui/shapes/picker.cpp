#include "core/ui/shapes/picker.h"

#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/literals.h"
#include "core/session.h"
#include "core/ui/skins.h"

namespace kv::ui {

namespace {

ListDeclaration pickerList(const PickerDeclaration& def) {
  ListDeclaration l = def.list;
  if (!def.keepCommands) l.showAdd = l.showOpen = l.showDelete = false;
  QStringList wanted = def.extraFields;
  if (!def.nameField.isEmpty()) wanted.prepend(def.nameField);
  for (const QString& f : wanted) {
    bool known = l.hiddenFields.contains(f) || f == l.keyColumn;
    for (const ListColumn& c : l.columns) known = known || c.field == f;
    if (!known) l.hiddenFields << f;
  }
  return l;
}

}  // namespace

PickerDialog::PickerDialog(Session& session, PickerDeclaration def, QWidget* parent)
    : QDialog(parent), decl_(std::move(def)) {
  setObjectName(decl_.objectName);
  setWindowTitle(decl_.caption.isEmpty() ? decl_.list.title : decl_.caption);
  auto* lay = new QVBoxLayout(this);
  list_ = new ListForm(session, pickerList(decl_), this);
  lay->addWidget(list_, 1);
  auto* buttons = new QDialogButtonBox(this);
  if (decl_.chooseShown) {
    chooseBtn_ = buttons->addButton(u"Выбрать"_s, QDialogButtonBox::AcceptRole);
    chooseBtn_->setDefault(true);
  } else {
    // Kept out of the button box, which would show it again.
    chooseBtn_ = new QPushButton(u"Выбрать"_s, this);
    chooseBtn_->hide();
  }
  chooseBtn_->setObjectName(QStringLiteral("btnChoose"));
  QPushButton* closeBtn = buttons->addButton(u"Закрыть"_s, QDialogButtonBox::RejectRole);
  closeBtn->setObjectName(QStringLiteral("btnClose"));
  lay->addWidget(buttons);
  connect(chooseBtn_, &QPushButton::clicked, this, &PickerDialog::choose);
  connect(closeBtn, &QPushButton::clicked, this, &QDialog::reject);
  if (decl_.activateChooses) connect(list_, &ListForm::rowActivated, this, [this] { choose(); });
  if (decl_.multiSelect) list_->grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
  resize(700, 480);
}

void PickerDialog::addPanel(QWidget* panel) {
  auto* lay = static_cast<QVBoxLayout*>(layout());
  lay->insertWidget(lay->count() - 1, panel);
}

void PickerDialog::showEvent(QShowEvent* e) {
  result_.reset();
  selection_.clear();
  applyFontSize(this, list_->session().fontSize);
  ApplySkin(list_->session().skinName, this);
  QDialog::showEvent(e);
}

PickResult PickerDialog::rowResult(int row) const {
  PickResult r;
  r.id = list_->value(row, decl_.list.keyColumn).toLongLong();
  if (!decl_.nameField.isEmpty()) r.name = list_->value(row, decl_.nameField).toString();
  for (const QString& f : decl_.extraFields) r.extra.insert(f, list_->value(row, f));
  return r;
}

void PickerDialog::choose() {
  if (!decl_.chooseShown || list_->rowCount() == 0) return;
  const QModelIndex cur = list_->grid()->currentIndex();
  if (!cur.isValid()) return;
  result_ = rowResult(cur.row());
  selection_.clear();
  if (decl_.multiSelect) {
    QList<int> rows;
    for (const QModelIndex& i : list_->grid()->selectionModel()->selectedRows()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    for (int row : rows) selection_ << rowResult(row);
  }
  if (selection_.isEmpty()) selection_ << *result_;
  accept();
}

std::optional<PickResult> pick(Session& session, const PickerDeclaration& def, QWidget* parent) {
  PickerDialog dlg(session, def, parent);
  dlg.exec();
  return dlg.result();
}

}  // namespace kv::ui
