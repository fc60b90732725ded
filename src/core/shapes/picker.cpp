#include "core/shapes/picker.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::ui {

namespace {

ListSpec pickerList(const PickerSpec& def) {
  ListSpec l = def.list;
  l.showAdd = l.showOpen = l.showDelete = false;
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

PickerDialog::PickerDialog(Session& session, PickerSpec def, QWidget* parent)
    : QDialog(parent), spec_(std::move(def)) {
  setObjectName(spec_.objectName);
  setWindowTitle(spec_.caption.isEmpty() ? spec_.list.title : spec_.caption);
  auto* lay = new QVBoxLayout(this);
  list_ = new ListForm(session, pickerList(spec_), this);
  lay->addWidget(list_, 1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* chooseBtn = buttons->addButton(QStringLiteral("Выбрать"), QDialogButtonBox::AcceptRole);
  chooseBtn->setObjectName(QStringLiteral("btnChoose"));
  chooseBtn->setDefault(true);
  QPushButton* closeBtn = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
  closeBtn->setObjectName(QStringLiteral("btnClose"));
  lay->addWidget(buttons);
  connect(chooseBtn, &QPushButton::clicked, this, &PickerDialog::choose);
  connect(closeBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &ListForm::rowActivated, this, [this] { choose(); });
  resize(700, 480);
}

void PickerDialog::showEvent(QShowEvent* e) {
  result_.reset();
  QDialog::showEvent(e);
}

void PickerDialog::choose() {
  if (list_->rowCount() == 0) return;
  const QModelIndex cur = list_->grid()->currentIndex();
  if (!cur.isValid()) return;
  PickResult r;
  r.id = list_->currentKey();
  if (!spec_.nameField.isEmpty()) r.name = list_->currentValue(spec_.nameField).toString();
  for (const QString& f : spec_.extraFields) r.extra.insert(f, list_->currentValue(f));
  result_ = r;
  accept();
}

std::optional<PickResult> pick(Session& session, const PickerSpec& def, QWidget* parent) {
  PickerDialog dlg(session, def, parent);
  dlg.exec();
  return dlg.result();
}

}  // namespace kv::ui
