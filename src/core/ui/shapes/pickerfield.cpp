#include "core/ui/shapes/pickerfield.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace kv::ui {

PickerField::PickerField(QWidget* parent) : QWidget(parent) {
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("pickerText"));
  edit_->setReadOnly(true);
  clearAct_ = edit_->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
  clearAct_->setObjectName(QStringLiteral("pickerClear"));
  clearAct_->setText(QStringLiteral("Очистить"));
  clearAct_->setToolTip(QStringLiteral("Очистить"));
  connect(clearAct_, &QAction::triggered, this, &PickerField::clear);
  lay->addWidget(edit_, 1);

  pickBtn_ = new QToolButton(this);
  pickBtn_->setObjectName(QStringLiteral("pickerPick"));
  pickBtn_->setText(QStringLiteral("..."));
  pickBtn_->setToolTip(QStringLiteral("Выбрать"));
  connect(pickBtn_, &QToolButton::clicked, this, [this] { pick(); });
  lay->addWidget(pickBtn_);

  openBtn_ = new QToolButton(this);
  openBtn_->setObjectName(QStringLiteral("pickerOpen"));
  openBtn_->setText(QStringLiteral(">"));
  openBtn_->setToolTip(QStringLiteral("Открыть"));
  openBtn_->hide();
  connect(openBtn_, &QToolButton::clicked, this, &PickerField::openHeld);
  lay->addWidget(openBtn_);

  setFocusProxy(edit_);
  updateControls();
}

void PickerField::setPicker(Picker picker) {
  picker_ = std::move(picker);
  updateControls();
}

void PickerField::setOpener(Opener opener) {
  opener_ = std::move(opener);
  openBtn_->setVisible(bool(opener_));
  updateControls();
}

void PickerField::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  updateControls();
}

void PickerField::setValue(const PickedRef& value) {
  if (value == value_) return;
  value_ = value;
  edit_->setText(value_.text);
  edit_->setCursorPosition(0);
  updateControls();
  emit changed();
}

bool PickerField::pick() {
  if (readOnly_ || !picker_) return false;
  const std::optional<PickedRef> chosen = picker_(window());
  if (!chosen) return false;
  setValue(*chosen);
  emit picked(*chosen);
  return true;
}

void PickerField::clear() {
  if (readOnly_) return;
  setValue({});
}

void PickerField::openHeld() {
  if (!opener_ || value_.key == 0) return;
  const PickedRef held = value_;
  opener_(held, window());
}

void PickerField::updateControls() {
  pickBtn_->setEnabled(!readOnly_ && bool(picker_));
  clearAct_->setVisible(!readOnly_ && (value_.key != 0 || !value_.text.isEmpty()));
  openBtn_->setEnabled(bool(opener_) && value_.key != 0);
}

}  // namespace kv::ui
