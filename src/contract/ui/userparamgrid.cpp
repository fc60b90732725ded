#include "contract/ui/userparamgrid.h"

#include "contract/ui/edituserparam.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/shapes/dateedit.h"
#include "core/util/dates.h"
#include "counterparties/ui/directorywindows.h"
#include "references/ui/referencebooks.h"

namespace kv::contract {

namespace {

const QString kCategory = QStringLiteral("Пользовательские параметры");

bool numeric(const UserParamRow& r) { return r.type == QLatin1String("FLOAT") || r.calc(); }

// The text editor of a row: the editor itself, or the one beside a directory row's button.
QLineEdit* lineOf(QWidget* editor) {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) return line;
  return qobject_cast<QDateEdit*>(editor) ? nullptr : editor->findChild<QLineEdit*>();
}

QString shownNumber(const QString& stored) {
  const std::optional<Money> m = paramNumber(stored);
  return m ? paramNumberShown(*m) : stored;
}

}  // namespace

UserParamGrid::UserParamGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("userParamGrid"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("userParamTree"));
  tree_->setColumnCount(2);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setIndentation(8);
  tree_->setSelectionMode(QAbstractItemView::NoSelection);
  tree_->setFocusPolicy(Qt::NoFocus);
  tree_->header()->setStretchLastSection(true);
  tree_->setColumnWidth(0, 220);
  lay->addWidget(tree_);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item) editInDialog(item->data(0, Qt::UserRole).toLongLong());
  });
}

void UserParamGrid::editInDialog(qint64 paramId) {
  if (!session_ || !editable_) return;
  for (int i = 0; i < rows_.size(); ++i) {
    if (rows_[i].data.paramId != paramId || !paramId) continue;
    UserParamRow now = rows_[i].data;
    now.value = editorText(rows_[i]);
    const std::optional<QString> v = TEditUserParam::edit(*session_, now, this);
    if (!v) return;
    if (auto* d = qobject_cast<QDateEdit*>(rows_[i].editor))
      ui::setDateOf(d, parseDate(*v).value_or(QDate()));
    else if (QLineEdit* line = lineOf(rows_[i].editor))
      line->setText(numeric(now) ? shownNumber(*v) : *v);
    touch(i);
    return;
  }
}

QColor UserParamGrid::calcColour() { return QColor(107, 205, 248); }

void UserParamGrid::load(Session& session, qint64 contractId) {
  session_ = &session;
  contractId_ = contractId;
  QList<UserParamRow> rows;
  ui::runAndReport([&] { rows = loadUserParams(session.database(), contractId); });
  build(rows);
}

void UserParamGrid::rebuild() {
  if (!session_) return;
  QList<UserParamRow> fresh;
  if (!ui::runAndReport([&] { fresh = loadUserParams(session_->database(), contractId_, false); })) return;
  QList<Row> before = rows_;
  QList<UserParamRow> rows;
  QList<std::pair<qint64, QString>> typed;
  for (UserParamRow r : fresh) {
    for (const Row& b : before) {
      if (b.data.paramId != r.paramId) continue;
      r.value = b.data.value;  // what was read (or its default), what the card compares with
      r.storedValue = b.data.storedValue;
      if (b.touched) typed.append({r.paramId, editorText(b)});
    }
    rows << r;
  }
  build(rows);
  for (const auto& [id, text] : typed) {
    for (int i = 0; i < rows_.size(); ++i) {
      if (rows_[i].data.paramId != id) continue;
      Row& row = rows_[i];
      if (auto* d = qobject_cast<QDateEdit*>(row.editor))
        ui::setDateOf(d, parseDate(text).value_or(QDate()));
      else if (QLineEdit* line = lineOf(row.editor))
        line->setText(text);
      row.touched = true;
    }
  }
}

void UserParamGrid::addParameter() {
  if (!session_) return;
  references::openReferenceBooks(*session_, references::kPageContractParams, this);
  rebuild();
}

void UserParamGrid::build(const QList<UserParamRow>& rows) {
  // At once, not later with the items: the old rows' names are the new rows' names.
  for (const Row& r : rows_) delete r.editor;
  tree_->clear();
  rows_.clear();
  auto* category = new QTreeWidgetItem(tree_, {kCategory});
  category->setFirstColumnSpanned(true);
  QFont bold = category->font(0);
  bold.setBold(true);
  category->setFont(0, bold);
  category->setFlags(Qt::ItemIsEnabled);
  for (const UserParamRow& r : rows) rows_ << Row{r, nullptr, false};
  for (int i = 0; i < rows_.size(); ++i) {
    auto* item = new QTreeWidgetItem(category, {rows_[i].data.name});
    item->setData(0, Qt::UserRole, rows_[i].data.paramId);
    item->setToolTip(0, rows_[i].data.name);
    rows_[i].editor = makeEditor(i);
    tree_->setItemWidget(item, 1, rows_[i].editor);
  }
  tree_->expandAll();
  setEditable(editable_);
}

QWidget* UserParamGrid::makeEditor(int index) {
  const UserParamRow& r = rows_[index].data;
  const QString name = QStringLiteral("param_%1").arg(r.paramId);
  if (r.type == QLatin1String("DATE")) {
    QDateEdit* d = ui::makeDateEdit(name, tree_);
    ui::setDateOf(d, parseDate(r.value.trimmed()).value_or(QDate()));
    connect(d, &QDateEdit::dateChanged, this, [this, index] { touch(index); });
    return d;
  }
  auto* line = new QLineEdit(tree_);
  line->setObjectName(name);
  line->setMaxLength(255);
  if (numeric(r)) {
    line->setText(shownNumber(r.value));
    line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The typed number shown as the card shows numbers, once the user leaves the cell.
    connect(line, &QLineEdit::editingFinished, line, [line] {
      if (const std::optional<Money> m = paramNumber(line->text())) line->setText(paramNumberShown(*m));
    });
  } else {
    line->setText(r.value);
  }
  connect(line, &QLineEdit::textEdited, this, [this, index] { touch(index); });
  if (r.calc()) {
    // Computed by every save from its formula: typing into it would be lost.
    line->setReadOnly(true);
    line->setToolTip(QStringLiteral("Вычисляется по формуле при сохранении договора"));
    line->setStyleSheet(QStringLiteral("QLineEdit { background: %1; }").arg(calcColour().name()));
    return line;
  }
  if (r.type != QLatin1String("SPR")) return line;
  auto* holder = new QWidget(tree_);
  holder->setObjectName(name + QStringLiteral("_row"));
  auto* h = new QHBoxLayout(holder);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(2);
  h->addWidget(line, 1);
  auto* button = new QPushButton(QStringLiteral("..."), holder);
  button->setObjectName(name + QStringLiteral("_pick"));
  button->setAutoDefault(false);
  button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 26);
  button->setToolTip(r.directoryKind);
  connect(button, &QPushButton::clicked, this, [this, index] { pick(index); });
  h->addWidget(button);
  return holder;
}

QWidget* UserParamGrid::editor(qint64 paramId) const {
  for (const Row& r : rows_)
    if (r.data.paramId == paramId) return r.editor;
  return nullptr;
}

QString UserParamGrid::editorText(const Row& r) const {
  if (auto* d = qobject_cast<QDateEdit*>(r.editor)) {
    const QDate date = ui::dateOf(d);
    return date.isValid() ? toShownDate(date) : QString();
  }
  const QLineEdit* line = lineOf(r.editor);
  return line ? line->text() : QString();
}

QList<UserParamRow> UserParamGrid::rows() const {
  QList<UserParamRow> out;
  for (const Row& r : rows_) {
    UserParamRow d = r.data;
    if (r.touched) d.value = editorText(r);
    out << d;
  }
  return out;
}

bool UserParamGrid::isModified() const {
  for (const Row& r : rows_) {
    if (!r.touched) continue;
    const QString now = editorText(r);
    if (now == r.data.value) continue;
    if (numeric(r.data)) {
      const std::optional<Money> a = paramNumber(now), b = paramNumber(r.data.value);
      if (a && b && *a == *b) continue;
      if (!a && !b && now.trimmed().isEmpty() && r.data.value.trimmed().isEmpty()) continue;
    }
    return true;
  }
  return false;
}

void UserParamGrid::setEditable(bool editable) {
  editable_ = editable;
  for (const Row& r : rows_) {
    if (r.data.calc()) continue;
    if (auto* d = qobject_cast<QDateEdit*>(r.editor)) {
      d->setReadOnly(!editable);
      continue;
    }
    if (QLineEdit* line = lineOf(r.editor)) line->setReadOnly(!editable);
    for (QPushButton* b : r.editor->findChildren<QPushButton*>()) b->setEnabled(editable);
  }
}

void UserParamGrid::touch(int index) {
  if (index < 0 || index >= rows_.size()) return;
  rows_[index].touched = true;
  emit edited();
}

void UserParamGrid::pick(int index) {
  if (!session_ || index < 0 || index >= rows_.size()) return;
  QLineEdit* line = lineOf(rows_[index].editor);
  if (!line) return;
  std::optional<counterparties::DirectoryValue> v;
  // A cancelled choice leaves the value as it was.
  if (!ui::runAndReport([&] { v = counterparties::pickDirectoryValue(*session_, rows_[index].data.directoryKind, false, this); }) || !v)
    return;
  line->setText(v->value);
  touch(index);
}

}  // namespace kv::contract
