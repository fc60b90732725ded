#include "core/ui/shapes/searchpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/literals.h"
#include "core/session.h"
#include "core/ui/commandbutton.h"

namespace kv::ui {

namespace {

using FieldKind = shapes::SearchField::Kind;

// The stacked editors of a user parameter, by its type.
enum ParamPage { NoParam, TextPage, AmountPage, DatePage, DirectoryPage };

QString capitalised(const QString& s) { return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1); }

QDateEdit* dateEdit(QWidget* parent, const QString& name) {
  auto* d = new QDateEdit(parent);
  d->setObjectName(name);
  d->setCalendarPopup(true);
  d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  return d;
}

QDoubleSpinBox* amountEdit(QWidget* parent, const QString& name) {
  auto* a = new QDoubleSpinBox(parent);
  a->setObjectName(name);
  a->setRange(-1e12, 1e12);
  a->setDecimals(2);
  a->setGroupSeparatorShown(true);
  return a;
}

}  // namespace

struct SearchPanel::Editors {
  shapes::SearchField field;
  QLineEdit* text = nullptr;
  QComboBox* combo = nullptr;
  PickedRef picked;  // Reference: the last choice, while the text is still the picked one
  QPushButton* pick = nullptr;
  QDateEdit *from = nullptr, *to = nullptr;
  QComboBox* comparison = nullptr;
  QDoubleSpinBox* amount = nullptr;
  QCheckBox* on = nullptr;
  QComboBox* lookup = nullptr;
  QStackedWidget* pages = nullptr;
  QLineEdit* directory = nullptr;
};

SearchPanel::SearchPanel(Session& session, shapes::SearchDeclaration decl, QWidget* parent)
    : QWidget(parent), session_(session), decl_(std::move(decl)) {
  setObjectName(QStringLiteral("searchPanel"));
  auto* grid = new QGridLayout(this);
  const int perRow = std::max(1, decl_.perRow);
  auto line = [this](const QString& name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    connect(e, &QLineEdit::returnPressed, this, &SearchPanel::findRequested);
    return e;
  };
  int r = 0, col = 0;
  for (const shapes::SearchField& f : decl_.fields) {
    auto* e = new Editors;
    e->field = f;
    editors_.insert(f.name, e);
    if (f.kind == FieldKind::UserParam) {
      if (col > 0) ++r, col = 0;
      grid->addWidget(buildUserParam(f, *e), r++, 0, 1, perRow * 2);
      continue;
    }
    QWidget* editor = nullptr;
    QHBoxLayout* box = nullptr;
    switch (f.kind) {
      case FieldKind::Contains:
      case FieldKind::Exact:
        if (f.choices.isEmpty()) {
          editor = e->text = line(f.name);
        } else {
          editor = e->combo = new QComboBox(this);
          e->combo->setObjectName(f.name);
          e->combo->setEditable(true);
          e->combo->addItems(f.choices);
          connect(e->combo->lineEdit(), &QLineEdit::returnPressed, this, &SearchPanel::findRequested);
        }
        break;
      case FieldKind::Reference: {
        e->text = line(f.name);
        connect(e->text, &QLineEdit::textEdited, this, [e] { e->picked = {}; });
        e->pick = commandButton(u"Выбрать"_s, QStringLiteral("btnPick") + f.pickerName, this);
        // The registered picker of that name, unless the window sets its own.
        if (PickerField::Picker named = namedPicker(session_, f.pickerName)) pickers_.insert(f.pickerName, std::move(named));
        e->pick->setEnabled(pickers_.contains(f.pickerName));
        connect(e->pick, &QPushButton::clicked, this, [this, e] {
          const PickerField::Picker picker = pickers_.value(e->field.pickerName);
          if (!picker) return;
          if (const std::optional<PickedRef> chosen = picker(this)) {
            e->picked = *chosen;
            e->text->setText(chosen->text);
          }
        });
        box = new QHBoxLayout;
        box->addWidget(e->text, 1);
        box->addWidget(e->pick);
        break;
      }
      case FieldKind::DateRange:
        e->from = dateEdit(this, f.name + QStringLiteral("From"));
        e->to = dateEdit(this, f.name + QStringLiteral("To"));
        e->from->setDate(session_.now().date());
        e->to->setDate(session_.now().date());
        box = new QHBoxLayout;
        box->addWidget(new QLabel(u"с"_s, this));
        box->addWidget(e->from);
        box->addWidget(new QLabel(u"по"_s, this));
        box->addWidget(e->to);
        break;
      case FieldKind::Amount:
        e->comparison = new QComboBox(this);
        e->comparison->setObjectName(f.name + QStringLiteral("Comparison"));
        e->comparison->addItem(QString());  // no condition
        e->comparison->addItems(shapes::kComparisons);
        e->amount = amountEdit(this, f.name + QStringLiteral("Amount"));
        box = new QHBoxLayout;
        box->addWidget(e->comparison);
        box->addWidget(e->amount, 1);
        break;
      case FieldKind::UserParam:
        break;
    }
    grid->addWidget(new QLabel(f.caption, this), r, col * 2);
    if (box)
      grid->addLayout(box, r, col * 2 + 1);
    else
      grid->addWidget(editor, r, col * 2 + 1);
    if (++col == perRow) ++r, col = 0;
  }
  if (col > 0) ++r;

  auto* findBtn = commandButton(u"Найти"_s, QStringLiteral("btnFind"), this);
  connect(findBtn, &QPushButton::clicked, this, &SearchPanel::findRequested);
  auto* resetBtn = commandButton(u"Сброс"_s, QStringLiteral("btnReset"), this);
  connect(resetBtn, &QPushButton::clicked, this, &SearchPanel::resetRequested);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(findBtn);
  buttons->addWidget(resetBtn);
  grid->addLayout(buttons, r, 0, 1, perRow * 2);
}

SearchPanel::~SearchPanel() { qDeleteAll(editors_); }

QWidget* SearchPanel::buildUserParam(const shapes::SearchField& f, Editors& e) {
  auto* row = new QWidget(this);
  auto* lay = new QGridLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  e.on = new QCheckBox(f.caption, row);
  e.on->setObjectName(QStringLiteral("check") + capitalised(f.name));
  e.lookup = new QComboBox(row);
  e.lookup->setObjectName(f.name + QStringLiteral("Lookup"));
  const QString name = f.name;
  connect(e.lookup, &QComboBox::currentIndexChanged, this, [this, name] { showParamEditor(name); });
  e.pages = new QStackedWidget(row);
  e.pages->setObjectName(f.name + QStringLiteral("Panels"));
  e.pages->addWidget(new QWidget(e.pages));  // nothing chosen
  e.text = new QLineEdit(e.pages);
  e.text->setObjectName(f.name + QStringLiteral("Text"));
  connect(e.text, &QLineEdit::returnPressed, this, &SearchPanel::findRequested);
  e.pages->addWidget(e.text);
  auto* amountPage = new QWidget(e.pages);
  auto* al = new QHBoxLayout(amountPage);
  al->setContentsMargins(0, 0, 0, 0);
  e.comparison = new QComboBox(amountPage);
  e.comparison->setObjectName(f.name + QStringLiteral("Comparison"));
  e.comparison->addItems(shapes::kComparisons);
  e.amount = amountEdit(amountPage, f.name + QStringLiteral("Amount"));
  al->addWidget(e.comparison);
  al->addWidget(e.amount, 1);
  e.pages->addWidget(amountPage);
  auto* datePage = new QWidget(e.pages);
  auto* dl = new QHBoxLayout(datePage);
  dl->setContentsMargins(0, 0, 0, 0);
  e.from = dateEdit(datePage, f.name + QStringLiteral("From"));
  e.to = dateEdit(datePage, f.name + QStringLiteral("To"));
  dl->addWidget(new QLabel(QStringLiteral("C"), datePage));
  dl->addWidget(e.from);
  dl->addWidget(new QLabel(u"ПО"_s, datePage));
  dl->addWidget(e.to);
  e.pages->addWidget(datePage);
  e.directory = new QLineEdit(e.pages);
  e.directory->setObjectName(f.name + QStringLiteral("Spr"));
  connect(e.directory, &QLineEdit::returnPressed, this, &SearchPanel::findRequested);
  e.pages->addWidget(e.directory);
  lay->addWidget(e.on, 0, 0);
  lay->addWidget(new QLabel(u"Значение"_s, row), 0, 1);
  lay->addWidget(e.lookup, 0, 2);
  lay->addWidget(e.pages, 0, 3, 1, 3);
  lay->setColumnStretch(3, 1);
  return row;
}

void SearchPanel::reloadParams() {
  for (Editors* e : std::as_const(editors_)) {
    if (e->field.kind != FieldKind::UserParam || !e->field.params) continue;
    const qint64 keep = e->lookup->currentData().toLongLong();
    runAndReport([&] { params_ = e->field.params(session_.database()); });
    QSignalBlocker b(e->lookup);
    e->lookup->clear();
    e->lookup->addItem(QString(), qint64(0));
    for (const shapes::UserParam& p : params_) e->lookup->addItem(p.name, p.id);
    const int at = e->lookup->findData(keep);
    e->lookup->setCurrentIndex(at < 0 ? 0 : at);
    showParamEditor(e->field.name);
  }
}

void SearchPanel::showParamEditor(const QString& field) {
  Editors* e = editors_.value(field);
  if (!e || !e->lookup) return;
  const qint64 id = e->lookup->currentData().toLongLong();
  shapes::UserParam chosen;
  for (const shapes::UserParam& p : params_)
    if (p.id == id) chosen = p;
  const QDate today = session_.now().date();
  if (chosen.id == 0) {
    e->pages->setCurrentIndex(NoParam);
  } else if (chosen.type == QLatin1String("FLOAT")) {
    e->amount->setValue(0);
    e->comparison->setCurrentIndex(0);
    e->pages->setCurrentIndex(AmountPage);
  } else if (chosen.type == QLatin1String("DATE")) {
    e->from->setDate(today);
    e->to->setDate(today);
    e->pages->setCurrentIndex(DatePage);
  } else if (chosen.type == QLatin1String("SPR")) {
    e->directory->clear();
    e->directory->setToolTip(chosen.hint);
    e->pages->setCurrentIndex(DirectoryPage);
  } else {
    e->text->clear();
    e->pages->setCurrentIndex(TextPage);
  }
}

shapes::SearchValues SearchPanel::values() const {
  shapes::SearchValues out;
  for (const Editors* e : editors_) {
    shapes::SearchValue v;
    switch (e->field.kind) {
      case FieldKind::Contains:
      case FieldKind::Exact:
        v.text = e->combo ? e->combo->currentText() : e->text->text();
        break;
      case FieldKind::Reference:
        v.text = e->text->text();
        if (!e->picked.text.isEmpty() && e->picked.text == v.text) v.key = e->picked.key;
        break;
      case FieldKind::DateRange:
        v.from = e->from->date();
        v.to = e->to->date();
        break;
      case FieldKind::Amount:
        v.comparison = e->comparison->currentText();
        v.amount = Money::fromDouble(e->amount->value());
        break;
      case FieldKind::UserParam: {
        v.param = e->lookup->currentData().toLongLong();
        v.on = e->on->isChecked() && v.param > 0;
        QString type;
        for (const shapes::UserParam& p : params_)
          if (p.id == v.param) type = p.type;
        v.text = type == QLatin1String("SPR") ? e->directory->text() : e->text->text();
        v.amount = Money::fromDouble(e->amount->value());
        v.comparison = e->comparison->currentText();
        v.from = e->from->date();
        v.to = e->to->date();
        break;
      }
    }
    out.insert(e->field.name, v);
  }
  return out;
}

void SearchPanel::clear() {
  for (Editors* e : std::as_const(editors_)) {
    if (e->on) e->on->setChecked(false);
    if (e->field.kind == FieldKind::UserParam) continue;
    if (e->text) e->text->clear();
    if (e->combo) {
      e->combo->setCurrentIndex(0);
      e->combo->setEditText(QString());
    }
    e->picked = {};
    if (e->comparison) e->comparison->setCurrentIndex(0);
  }
}

void SearchPanel::setPicker(const QString& pickerName, PickerField::Picker picker) {
  for (Editors* e : std::as_const(editors_))
    if (e->pick && e->field.pickerName == pickerName) e->pick->setEnabled(bool(picker));
  pickers_.insert(pickerName, std::move(picker));
}

}  // namespace kv::ui
