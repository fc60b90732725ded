#include "core/ui/shapes/pickerfield.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

#include "core/literals.h"
#include "core/records/record.h"

namespace kv::ui {

namespace {

const char kWideHint[] = "kvWideHint";

// The text of the field: with further sources beside it, it asks for about thirty characters.
class PickerText : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  QSize sizeHint() const override {
    const QSize s = QLineEdit::sizeHint();
    return property(kWideHint).toBool() ? s.expandedTo(QSize(fontMetrics().averageCharWidth() * 30, 0)) : s;
  }
};

}  // namespace

PickerField::PickerField(QWidget* parent) : QWidget(parent) {
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  edit_ = new PickerText(this);
  edit_->setObjectName(QStringLiteral("pickerText"));
  edit_->setReadOnly(true);
  clearAct_ = edit_->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
  clearAct_->setObjectName(QStringLiteral("pickerClear"));
  clearAct_->setText(u"Очистить"_s);
  clearAct_->setToolTip(u"Очистить"_s);
  connect(clearAct_, &QAction::triggered, this, &PickerField::clear);
  lay->addWidget(edit_, 1);

  pickBtn_ = new QToolButton(this);
  pickBtn_->setObjectName(QStringLiteral("pickerPick"));
  pickBtn_->setText(QStringLiteral("..."));
  pickBtn_->setToolTip(u"Выбрать"_s);
  connect(pickBtn_, &QToolButton::clicked, this, [this] { pick(0); });
  lay->addWidget(pickBtn_);
  sources_.append(Source{pickBtn_, {}});

  openBtn_ = new QToolButton(this);
  openBtn_->setObjectName(QStringLiteral("pickerOpen"));
  openBtn_->setText(QStringLiteral(">"));
  openBtn_->setToolTip(u"Открыть"_s);
  openBtn_->hide();
  connect(openBtn_, &QToolButton::clicked, this, &PickerField::openHeld);
  lay->addWidget(openBtn_);

  setFocusProxy(edit_);
  updateControls();
}

void PickerField::setPicker(Picker picker) {
  sources_[0].picker = std::move(picker);
  updateControls();
}

void PickerField::addSource(const QString& caption, Picker picker) {
  Source s{pickBtn_, std::move(picker)};
  if (sources_[0].picker) {
    s.button = new QToolButton(this);
    s.button->setObjectName(QStringLiteral("pickerSource%1").arg(sources_.size()));
    const int source = int(sources_.size());
    connect(s.button, &QToolButton::clicked, this, [this, source] { pick(source); });
    static_cast<QHBoxLayout*>(layout())->insertWidget(layout()->indexOf(openBtn_), s.button);
    sources_.append(s);
    // The source captions take the row's room: the text asks for enough of it to show a whole
    // name, while a narrow screen may still squeeze it.
    edit_->setProperty(kWideHint, true);
    edit_->updateGeometry();
  } else {
    sources_[0] = s;
  }
  s.button->setText(caption);
  s.button->setToolTip(caption);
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

bool PickerField::pick(int source) {
  if (readOnly_ || source < 0 || source >= sources_.size() || !sources_[source].picker) return false;
  const Picker picker = sources_[source].picker;  // a copy: the pick may rewire the field
  const std::optional<PickedRef> chosen = picker(window());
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
  for (const Source& s : sources_) s.button->setEnabled(!readOnly_ && bool(s.picker));
  clearAct_->setVisible(!readOnly_ && (value_.key != 0 || !value_.text.isEmpty()));
  openBtn_->setEnabled(bool(opener_) && value_.key != 0);
}

PickerField::Picker namedPicker(Session& session, const QString& name, std::function<PickContext()> context) {
  if (!pickerRegistered(name)) return {};
  Session* s = &session;
  return [s, name, context = std::move(context)](QWidget* parent) {
    return runPicker(name, *s, context ? context() : PickContext{}, parent);
  };
}

void fillFromChoice(const rec::Field& f, const Picked& chosen, const std::function<QWidget*(const QString& column)>& editorOf) {
  if (!editorOf) return;
  for (const rec::Field::Fill& fill : f.fillList) {
    if (!chosen.extra.contains(fill.further)) continue;
    const QVariant v = chosen.extra.value(fill.further);
    QWidget* e = editorOf(fill.column);
    if (auto* line = qobject_cast<QLineEdit*>(e)) line->setText(v.toString());
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(e)) memo->setPlainText(v.toString());
    else if (auto* spin = qobject_cast<QSpinBox*>(e)) spin->setValue(v.toInt());
    else if (auto* real = qobject_cast<QDoubleSpinBox*>(e)) real->setValue(v.toDouble());
    else if (auto* combo = qobject_cast<QComboBox*>(e)) combo->setCurrentText(v.toString());
    else if (auto* ref = qobject_cast<PickerField*>(e)) ref->setText(v.toString());
  }
}

EditorWithButton withPickButton(Session& session, QWidget* w, const rec::Field& f, QWidget* parent,
                                std::function<QWidget*(const QString& column)> editorOf) {
  if (f.buttonName.isEmpty() && f.pickerName.isEmpty()) return {w, nullptr};
  auto* placed = new QWidget(parent);
  auto* h = new QHBoxLayout(placed);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(w, 1);
  const bool picks = !f.pickerName.isEmpty();
  const QString caption = !f.buttonCaption.isEmpty() ? f.buttonCaption : picks ? QStringLiteral("...") : u"Выбрать"_s;
  auto* b = new QPushButton(caption, placed);
  b->setObjectName(f.buttonName.isEmpty() ? f.objectNameOrColumn() + QStringLiteral("Pick") : f.buttonName);
  b->setAutoDefault(false);
  h->addWidget(b, 0, Qt::AlignTop);
  if (picks) {
    b->setToolTip(u"Выбрать"_s);
    const PickerField::Picker picker = namedPicker(
        session, f.pickerName, [kind = f.pickKind, further = f.furtherFields()] { return PickContext{kind, 0, further}; });
    b->setEnabled(bool(picker));
    QObject::connect(b, &QPushButton::clicked, placed, [placed, w, picker, &f, editorOf = std::move(editorOf)] {
      const std::optional<Picked> chosen = picker(placed->window());
      if (!chosen) return;
      if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(chosen->text);
      else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->setPlainText(chosen->text);
      fillFromChoice(f, *chosen, editorOf);
    });
  }
  return {placed, b};
}

}  // namespace kv::ui
