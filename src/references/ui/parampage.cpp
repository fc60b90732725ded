#include "references/ui/parampage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "references/ui/pagewidgets.h"
#include "core/util/money.h"
#include "counterparties/directorystore.h"
#include "counterparties/ui/directorywindows.h"

namespace kv::references {

namespace {

const QStringList kTypeOrder = {kTypeText, kTypeFloat, kTypeDate, kTypeSpr, kTypeCalc};

QHash<int, FormulaEditor>& formulaEditors() {
  static QHash<int, FormulaEditor> editors;
  return editors;
}

shapes::ListDeclaration paramListDeclaration(const ParamTable& t) {
  using C = shapes::ListColumn;
  shapes::ListDeclaration s;
  s.objectName = QStringLiteral("grid_") + t.table;
  s.title = t.caption;
  // The type is shown by its caption; the captions are the program's own fixed texts.
  QString caseSql = QStringLiteral("CASE UPPER(TRIM(%1))").arg(db::quoteName(t.typeColumn));
  for (const QString& code : kTypeOrder)
    caseSql += QStringLiteral(" WHEN '%1' THEN '%2'").arg(code, typeCaption(code));
  caseSql += QStringLiteral(" ELSE %1 END").arg(db::quoteName(t.typeColumn));
  s.selectSql = QStringLiteral("SELECT *, %1 AS TYPE_SHOWN FROM %2").arg(caseSql, db::quoteName(t.table));
  s.keyColumn = QStringLiteral("ID");
  s.columns = {C{t.nameColumn, QStringLiteral("Наименование")}, C{QStringLiteral("TYPE_SHOWN"), QStringLiteral("Тип ")},
               C{t.kindColumn, QStringLiteral("Тип справочника")}, C{QStringLiteral("POS"), QStringLiteral("Позиция"), C::Kind::Integer}};
  if (t.withDefault)
    s.columns << C{QStringLiteral("PERCENT_VALUE"), QStringLiteral("Является процентом"), C::Kind::Bool}
              << C{QStringLiteral("DEF_VALUE"), QStringLiteral("Значение по умолчанию."), C::Kind::Money};
  s.orderBy = QStringLiteral("ID");
  s.showAdd = s.showOpen = s.showDelete = false;
  s.showPrint = s.showExport = s.showHtml = s.showRefresh = false;
  s.filterRow = false;
  return s;
}

}  // namespace

void setFormulaEditor(ParamOwner owner, FormulaEditor editor) {
  if (editor)
    formulaEditors().insert(int(owner), std::move(editor));
  else
    formulaEditors().remove(int(owner));
}

ParamPage::ParamPage(Session& session, ParamOwner owner, QWidget* parent)
    : QWidget(parent), session_(session), owner_(owner), table_(paramTable(owner)) {
  setObjectName(QStringLiteral("page_") + table_.table);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);
  list_ = new ui::ListForm(session, paramListDeclaration(table_), this);
  lay->addWidget(list_, 1);

  auto* form = new QFormLayout;
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("editName"));
  name_->setMaxLength(255);
  form->addRow(QStringLiteral("Наименование "), name_);
  auto* typeRow = new QHBoxLayout;
  types_ = new QButtonGroup(this);
  for (int i = 0; i < kTypeOrder.size(); ++i) {
    if (kTypeOrder[i] == kTypeCalc && !table_.withDefault) continue;
    auto* r = new QRadioButton(typeCaption(kTypeOrder[i]), this);
    r->setObjectName(QStringLiteral("type") + kTypeOrder[i]);
    types_->addButton(r, i);
    typeRow->addWidget(r);
  }
  typeRow->addStretch(1);
  form->addRow(QStringLiteral("Тип "), typeRow);
  auto* kindRow = new QHBoxLayout;
  kind_ = new QLineEdit(this);
  kind_->setObjectName(QStringLiteral("editKind"));
  kind_->setReadOnly(true);
  kindBtn_ = pageButton(QStringLiteral("Выбрать"), QStringLiteral("btnKind"), this);
  kindRow->addWidget(kind_, 1);
  kindRow->addWidget(kindBtn_);
  form->addRow(QStringLiteral("Тип справочника"), kindRow);
  pos_ = new QLineEdit(this);
  pos_->setObjectName(QStringLiteral("editPos"));
  pos_->setValidator(new QIntValidator(pos_));
  form->addRow(QStringLiteral("Позиция"), pos_);
  if (table_.withDefault) {
    default_ = new QLineEdit(this);
    default_->setObjectName(QStringLiteral("editDefault"));
    form->addRow(QStringLiteral("По умолч."), default_);
    percent_ = new QCheckBox(QStringLiteral("Является процентом"), this);
    percent_->setObjectName(QStringLiteral("checkPercent"));
    form->addRow(QString(), percent_);
  }
  lay->addLayout(form);
  auto* hint = new QLabel(table_.hint, this);
  hint->setObjectName(QStringLiteral("paramHint"));
  hint->setWordWrap(true);
  lay->addWidget(hint);

  auto* row = new QHBoxLayout;
  add_ = pageButton(QStringLiteral("Добавить"), QStringLiteral("btnAdd"), this);
  save_ = pageButton(QStringLiteral("Сохранить/Заменить"), QStringLiteral("btnSave"), this);
  delete_ = pageButton(QStringLiteral("Удалить"), QStringLiteral("btnDelete"), this);
  for (QPushButton* b : {add_, save_, delete_}) row->addWidget(b);
  if (table_.withDefault) {
    calc_ = pageButton(QStringLiteral("Сделать вычисляемым"), QStringLiteral("btnCalc"), this);
    row->addWidget(calc_);
    connect(calc_, &QPushButton::clicked, this, &ParamPage::editFormula);
  }
  row->addWidget(helpButton(table_.helpTopic, this));
  row->addStretch(1);
  lay->addLayout(row);

  connect(add_, &QPushButton::clicked, this, &ParamPage::addParam);
  connect(save_, &QPushButton::clicked, this, &ParamPage::saveParam);
  connect(delete_, &QPushButton::clicked, this, &ParamPage::deleteParam);
  connect(kindBtn_, &QPushButton::clicked, this, &ParamPage::chooseKind);
  connect(list_, &ui::ListForm::currentChanged, this, [this] { holdCurrent(); });
  resetEditors();
}

QRadioButton* ParamPage::typeButton(const QString& code) const {
  return qobject_cast<QRadioButton*>(types_->button(int(kTypeOrder.indexOf(code))));
}

QString ParamPage::chosenType() const {
  const int id = types_->checkedId();
  return id >= 0 ? kTypeOrder[id] : kTypeText;
}

void ParamPage::resetEditors() {
  name_->clear();
  kind_->clear();
  pos_->clear();
  if (default_) default_->clear();
  if (percent_) percent_->setChecked(false);
  held_ = 0;
  for (QAbstractButton* b : types_->buttons()) b->setEnabled(b != typeButton(kTypeCalc));
  typeButton(kTypeText)->setChecked(true);
  kind_->setEnabled(true);
  kindBtn_->setEnabled(true);
  if (calc_) calc_->setText(QStringLiteral("Сделать вычисляемым"));
  updateCommands();
}

void ParamPage::holdCurrent() {
  held_ = list_->currentKey();
  if (held_ == 0) return;
  const std::optional<ParamDefinition> d = readParam(session_, owner_, held_);
  if (!d) return;
  name_->setText(d->name);
  kind_->setText(d->type == kTypeSpr ? d->kind : QString());
  pos_->setText(d->pos.isNull() ? QString() : d->pos.toString());
  if (default_) default_->setText(d->defaultValue.isNull() ? QString() : Money::fromDouble(d->defaultValue.toDouble()).toText());
  if (percent_) percent_->setChecked(d->percent);
  const bool fixed = d->type == kTypeFloat || d->type == kTypeDate;
  for (QAbstractButton* b : types_->buttons())
    b->setEnabled(!d->calc && !fixed && b != typeButton(kTypeCalc));
  if (d->calc) {
    typeButton(kTypeCalc)->setEnabled(true);
    typeButton(kTypeCalc)->setChecked(true);
  } else if (QRadioButton* r = typeButton(d->type.isEmpty() ? kTypeText : d->type)) {
    r->setChecked(true);
  }
  kind_->setEnabled(!d->calc);
  kindBtn_->setEnabled(!d->calc);
  if (default_) default_->setEnabled(!d->calc);
  if (percent_) percent_->setEnabled(!d->calc);
  if (calc_) calc_->setText(d->calc ? QStringLiteral("Настроить вычисляемый параметр") : QStringLiteral("Сделать вычисляемым"));
}

ParamEntry ParamPage::entry() const {
  ParamEntry e;
  e.name = name_->text();
  e.type = chosenType();
  e.kind = kind_->text();
  if (!pos_->text().trimmed().isEmpty()) e.pos = pos_->text().trimmed().toInt();
  if (default_) {
    if (const std::optional<Money> m = Money::parse(default_->text())) e.defaultValue = m->toDouble();
  }
  if (percent_) e.percent = percent_->isChecked();
  return e;
}

void ParamPage::reload() { list_->reload(); }

void ParamPage::updateCommands() {
  const bool edit = session_.rights.may(kParamsRight);
  add_->setEnabled(edit);
  save_->setEnabled(edit);
  delete_->setEnabled(edit);
  if (calc_) calc_->setEnabled(edit && formulaEditors().contains(int(owner_)));
}

void ParamPage::addParam() {
  if (name_->text().isEmpty()) return;
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = references::addParam(session_, owner_, entry()); })) return;
  resetEditors();
  reload();
  list_->selectKey(id);
  resetEditors();
  emit changed();
}

void ParamPage::saveParam() {
  const qint64 key = held_;
  if (name_->text().isEmpty() || key == 0 || list_->rowCount() == 0) return;
  if (!ui::runAndReport([&] { replaceParam(session_, owner_, key, entry()); })) return;
  reload();
  list_->selectKey(key);
  resetEditors();
  emit changed();
}

void ParamPage::deleteParam() {
  const qint64 key = held_;
  if (key == 0 || list_->rowCount() == 0) return;
  if (ui::AskYesNo(QStringLiteral("Удалить дополнительный параметр?")) != ui::kYes) return;
  if (!ui::runAndReport([&] { references::deleteParam(session_, owner_, key); })) return;
  reload();
  resetEditors();
  emit changed();
}

void ParamPage::editFormula() {
  const FormulaEditor editor = formulaEditors().value(int(owner_));
  const qint64 key = held_;
  if (!editor || !session_.rights.may(kParamsRight)) return;
  std::optional<ParamDefinition> d;
  if (key != 0 && !ui::runAndReport([&] { d = readParam(session_, owner_, key); })) return;
  if (!d || (d->type != kTypeFloat && d->type != kTypeCalc)) {
    ui::ShowInfo(kOnlyNumericCalcMessage);
    return;
  }
  if (!editor(session_, owner_, key, d->name, this)) return;
  reload();
  list_->selectKey(key);
  holdCurrent();
  emit changed();
}

void ParamPage::chooseKind() {
  if (!ui::runAndReport([&] { counterparties::ensureDirectoryKinds(session_, standardDirectoryKinds()); })) return;
  // A cancelled choice leaves the field as it was.
  if (const std::optional<QString> kind = counterparties::pickDirectoryKind(session_, {}, this)) kind_->setText(*kind);
}

}  // namespace kv::references
