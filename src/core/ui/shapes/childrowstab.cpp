#include "core/ui/shapes/childrowstab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/dialogs.h"
#include "core/literals.h"
#include "core/records/record.h"
#include "core/session.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/ui/shapes/pickerfield.h"
#include "core/ui/skins.h"

namespace kv::ui {

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;

QString orDefault(const QString& name, const QString& fallback) { return name.isEmpty() ? fallback : name; }

// A combo over an integer column holds keys (the page fills its items); over text it holds text.
bool holdsKeys(const rec::Field& f) { return f.valueKind() == rec::ValueKind::Integer; }

}  // namespace

ChildRowsTab::ChildRowsTab(Session& session, ChildTabDeclaration decl, ChildTabOwner owner, QWidget* parent)
    : QWidget(parent), session_(session), decl_(std::move(decl)), owner_(std::move(owner)), writer_(*decl_.rows) {
  setObjectName(decl_.objectName);
  auto* lay = new QVBoxLayout(this);
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(decl_.objectName + QStringLiteral("ToolBar"));
  const auto command = [this](const QString& text, const QString& name, const QString& fallback,
                              std::function<void()> run) {
    QAction* a = toolBar_->addAction(text, this, std::move(run));
    a->setObjectName(orDefault(name, fallback));
    return a;
  };
  const bool entryMode = !decl_.newEntryPrompt.isEmpty();
  if (entryMode) {
    add_ = command(u"Новый"_s, decl_.addName, QStringLiteral("actNew"), [this] { runNew(); });
    replace_ = command(u"Сохранить"_s, decl_.replaceName, QStringLiteral("actReplace"), [this] { runSave(); });
  } else {
    add_ = command(u"Добавить"_s, decl_.addName, QStringLiteral("actAdd"), [this] { runAdd(); });
    replace_ = command(decl_.replaceCaption, decl_.replaceName, QStringLiteral("actReplace"), [this] { runReplace(); });
  }
  delete_ = command(u"Удалить"_s, decl_.deleteName, QStringLiteral("actDelete"), [this] { runDelete(); });
  excel_ = command(QStringLiteral("Excel"), decl_.excelName, QStringLiteral("actExcel"),
                   [this] { ExportGridToExcel(grid_, this); });
  if (entryMode) {
    excel_->setVisible(false);
    cancel_ = command(u"Отмена"_s, decl_.cancelName, QStringLiteral("actCancel"), [this] { runCancel(); });
    cancel_->setVisible(false);
  }
  lay->addWidget(toolBar_);

  model_ = new QStandardItemModel(this);
  grid_ = new QTableView(this);
  grid_->setObjectName(orDefault(decl_.gridName, decl_.objectName + QStringLiteral("Grid")));
  grid_->setModel(model_);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->installEventFilter(this);
  fitColumnsOnFirstShow(grid_);
  connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { showRow(i.row()); });
  lay->addWidget(grid_, 1);
  QStringList headers;
  for (const rec::Field* f : decl_.rows->record->listFields()) headers << f->listCaption();
  model_->setHorizontalHeaderLabels(headers);

  if (entryMode) {
    prompt_ = new QLabel(decl_.newEntryPrompt, this);
    prompt_->setObjectName(decl_.objectName + QStringLiteral("Prompt"));
    prompt_->setWordWrap(true);
    prompt_->hide();
    lay->addWidget(prompt_);
  }
  panel_ = new QWidget(this);
  panel_->setObjectName(decl_.objectName + QStringLiteral("Panel"));
  lay->addWidget(panel_);
  buildEditors();
  if (decl_.formPanel) layoutForm();
  clearPanel();
  applyRights();
}

void ChildRowsTab::buildEditors() {
  const rec::Record& r = *decl_.rows->record;
  QList<const rec::Field*> fields;
  if (decl_.panelOrder.isEmpty()) {
    for (const rec::Field& f : r.fields)
      if (f.carded) fields << &f;
  } else {
    for (const QString& c : decl_.panelOrder)
      if (const rec::Field* f = r.field(c)) fields << f;
  }
  for (const rec::Field* f : fields) {
    QWidget* w = nullptr;
    switch (f->resolvedEditor()) {
      case rec::Editor::Line:
      case rec::Editor::Decimal:
      case rec::Editor::Money: {
        auto* e = new QLineEdit(panel_);
        if (f->size > 0) e->setMaxLength(f->size);
        w = e;
        break;
      }
      case rec::Editor::Check:
        w = new QCheckBox(f->caption, panel_);
        break;
      case rec::Editor::Combo: {
        auto* c = new QComboBox(panel_);
        c->setEditable(f->comboEditable);
        c->addItems(f->choiceList);
        w = c;
        break;
      }
      case rec::Editor::Integer: {
        auto* s = new QSpinBox(panel_);
        s->setRange(0, 999999999);
        w = s;
        break;
      }
      case rec::Editor::Date:
      case rec::Editor::DateTime:
        w = makeDateEdit(f->objectNameOrColumn(), panel_);
        break;
      case rec::Editor::Memo: {
        auto* m = new QPlainTextEdit(panel_);
        m->setMaximumHeight(80);
        w = m;
        break;
      }
      default:
        continue;  // references, passwords: a page's own editors
    }
    w->setObjectName(f->objectNameOrColumn());
    editors_.insert(f->column, w);
    editorOrder_ << f->column;
    if (const EditorWithButton placed = withPickButton(session_, w, *f, panel_, [this](const QString& c) { return editor(c); });
        placed.button) {
      buttons_.insert(f->column, placed.button);
      placed_.insert(f->column, placed.placed);
    }
  }
}

void ChildRowsTab::layoutForm() {
  auto* form = new QFormLayout(panel_);
  const rec::Record& r = *decl_.rows->record;
  for (const QString& column : editorOrder_) {
    QWidget* w = editors_.value(column);
    if (qobject_cast<QCheckBox*>(w)) form->addRow(w);
    else form->addRow(r.field(column)->caption, placed_.value(column, w));
  }
}

bool ChildRowsTab::eventFilter(QObject* watched, QEvent* e) {
  if (watched == grid_ && decl_.followsKeys && e->type() == QEvent::KeyRelease && grid_->currentIndex().isValid())
    showRow(grid_->currentIndex().row());
  return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------- the grid

QList<shapes::ChildRow> ChildRowsTab::fetch() { return writer_.read(session_.database(), ownerKey()); }

void ChildRowsTab::reload() {
  const qint64 current = keyAt(grid_->currentIndex().row());
  model_->removeRows(0, model_->rowCount());
  rows_.clear();
  if (!runAndReport([&] { rows_ = fetch(); })) {
    rows_.clear();
    return;
  }
  const QList<const rec::Field*> columns = decl_.rows->record->listFields();
  for (const shapes::ChildRow& row : rows_) {
    QList<QStandardItem*> items;
    for (const rec::Field* f : columns) {
      auto* it = new QStandardItem;
      if (f->valueKind() == rec::ValueKind::Bool)
        it->setCheckState(row.values.value(f->column).toBool() ? Qt::Checked : Qt::Unchecked);
      else
        it->setText(row.text(f->column));
      it->setEditable(false);
      items << it;
    }
    if (!items.isEmpty()) items.first()->setData(row.key, kKeyRole);
    model_->appendRow(items);
  }
  setCurrentRow(rowOf(current));
}

int ChildRowsTab::rowCount() const { return model_->rowCount(); }

int ChildRowsTab::rowOf(qint64 key) const {
  if (key == 0) return -1;
  for (int r = 0; r < model_->rowCount(); ++r)
    if (keyAt(r) == key) return r;
  return -1;
}

qint64 ChildRowsTab::keyAt(int row) const {
  if (row < 0 || row >= model_->rowCount()) return 0;
  return model_->index(row, 0).data(kKeyRole).toLongLong();
}

void ChildRowsTab::setCurrentRow(int row) {
  if (row >= 0) grid_->setCurrentIndex(model_->index(row, 0));
}

bool ChildRowsTab::selectKey(qint64 key) {
  const int row = rowOf(key);
  if (row < 0) return false;
  setCurrentRow(row);
  showRow(row);
  return true;
}

// ---------------------------------------------------------------- the panel

void ChildRowsTab::showRow(int row) {
  if (row < 0 || row >= rows_.size() || row >= model_->rowCount()) return;
  setNewEntry(false);
  clearPanel();
  fillPanel(rows_.at(row));
  panelKey_ = keyAt(row);
}

void ChildRowsTab::resetPanel() {
  setNewEntry(false);
  clearPanel();
  panelKey_ = 0;
}

void ChildRowsTab::setNewEntry(bool on) {
  newEntry_ = on && prompt_;
  if (!prompt_) return;
  prompt_->setVisible(newEntry_);
  add_->setVisible(!newEntry_);
  cancel_->setVisible(newEntry_);
}

void ChildRowsTab::setCarried(const QString& column, const QVariant& value) {
  if (decl_.rows->carried.contains(column)) carried_.insert(column, value);
}

void ChildRowsTab::clearPanel() {
  const rec::Record& r = *decl_.rows->record;
  carried_.clear();
  for (const QString& column : editorOrder_) {
    QWidget* w = editors_.value(column);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
    else if (auto* b = qobject_cast<QCheckBox*>(w)) b->setChecked(false);
    else if (auto* s = qobject_cast<QSpinBox*>(w)) s->setValue(s->minimum());
    else if (auto* d = qobject_cast<QDateEdit*>(w)) setDateOf(d, QDate());
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->clear();
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
      if (holdsKeys(*r.field(column))) {
        c->setCurrentIndex(c->count() > 0 ? 0 : -1);
      } else {
        c->setCurrentIndex(-1);
        c->setCurrentText(QString());
      }
    }
  }
}

void ChildRowsTab::fillPanel(const shapes::ChildRow& row) {
  const rec::Record& r = *decl_.rows->record;
  for (const QString& column : decl_.rows->carried) carried_.insert(column, row.values.value(column));
  for (const QString& column : editorOrder_) {
    QWidget* w = editors_.value(column);
    const QVariant v = row.values.value(column);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(row.text(column));
    else if (auto* b = qobject_cast<QCheckBox*>(w)) b->setChecked(v.toBool());
    else if (auto* s = qobject_cast<QSpinBox*>(w)) s->setValue(int(v.toLongLong()));
    else if (auto* d = qobject_cast<QDateEdit*>(w)) setDateOf(d, v.toDate());
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setPlainText(row.text(column));
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
      if (holdsKeys(*r.field(column))) c->setCurrentIndex(std::max(0, c->findData(v.toLongLong())));
      else c->setCurrentText(row.text(column));
    }
  }
}

shapes::RowValues ChildRowsTab::panelValues() const {
  const rec::Record& r = *decl_.rows->record;
  shapes::RowValues out;
  // A carried column the panel was emptied of is written empty (0 for a key).
  for (const QString& column : decl_.rows->carried) out.insert(column, carried_.value(column));
  for (const QString& column : editorOrder_) {
    QWidget* w = editors_.value(column);
    if (auto* e = qobject_cast<QLineEdit*>(w)) out.insert(column, e->text());
    else if (auto* b = qobject_cast<QCheckBox*>(w)) out.insert(column, b->isChecked());
    else if (auto* s = qobject_cast<QSpinBox*>(w)) out.insert(column, qint64(s->value()));
    else if (auto* d = qobject_cast<QDateEdit*>(w)) out.insert(column, dateOf(d));
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) out.insert(column, m->toPlainText());
    else if (auto* c = qobject_cast<QComboBox*>(w))
      out.insert(column, holdsKeys(*r.field(column)) ? QVariant(c->currentData().toLongLong()) : QVariant(c->currentText()));
  }
  return out;
}

// ---------------------------------------------------------------- the commands

bool ChildRowsTab::runWrite(const std::function<void()>& write) {
  return runAndReport([&] {
    if (owner_.requireWritable) owner_.requireWritable();
    write();
  });
}

void ChildRowsTab::afterWrite(qint64 locate) {
  // Emptied, not reset: a page's starting marks come with the card's load only.
  setNewEntry(false);
  clearPanel();
  panelKey_ = 0;
  reload();
  if (decl_.locatesAfterWrite) setCurrentRow(rowOf(locate));
  emit rowsChanged();
}

void ChildRowsTab::runAdd() {
  // In new-entry mode "Новый" is hidden while a row is entered (and a hidden action is disabled):
  // "Сохранить" is the command that adds.
  if (!(prompt_ ? replace_ : add_)->isEnabled() || refuseUnreadDate(panel_)) return;
  qint64 key = 0;
  const shapes::RowValues values = panelValues();
  if (!runWrite([&] { key = writer_.add(session_, ownerKey(), values, ownerName()); })) return;
  afterWrite(key);
}

qint64 ChildRowsTab::heldKey(const QAction* command) const {
  if (!command->isEnabled() || model_->rowCount() == 0) return 0;
  // Only the row the panel was filled from is ever written, never the one the cursor is on.
  if (panelKey_ == 0) ShowInfo(u"Выберите строку в списке."_s);
  return panelKey_;
}

void ChildRowsTab::runReplace() {
  const qint64 key = heldKey(replace_);
  if (key == 0 || refuseUnreadDate(panel_)) return;
  const shapes::RowValues values = panelValues();
  if (!runWrite([&] { writer_.update(session_, ownerKey(), key, values, ownerName()); })) return;
  afterWrite(key);
}

void ChildRowsTab::runDelete() {
  const qint64 key = heldKey(delete_);
  if (key == 0) return;
  if (AskYesNo(decl_.deleteQuestion) != kYes) return;
  if (!runWrite([&] { writer_.remove(session_, ownerKey(), key, ownerName()); })) return;
  afterWrite(0);
}

void ChildRowsTab::runNew() {
  if (!add_->isEnabled()) return;
  clearPanel();
  panelKey_ = 0;
  setNewEntry(true);
}

void ChildRowsTab::runSave() {
  if (newEntry_) runAdd();
  else runReplace();
}

void ChildRowsTab::runCancel() {
  setNewEntry(false);
  clearPanel();
  panelKey_ = 0;
}

void ChildRowsTab::applyRights() { setEditAllowed(writer_.mayWrite(session_.rights)); }

void ChildRowsTab::setEditAllowed(bool allowed) {
  add_->setEnabled(allowed);
  replace_->setEnabled(allowed);
  delete_->setEnabled(allowed);
}

void ChildRowsTab::setEditorsShown(bool shown) {
  toolBar_->setVisible(shown);
  panel_->setVisible(shown);
}

// ---------------------------------------------------------------- as a picker

ChildRowsPicker::ChildRowsPicker(Session& session, ChildTabDeclaration decl, const QString& caption, QWidget* parent)
    : QDialog(parent) {
  setObjectName(decl.objectName + QStringLiteral("Picker"));
  setWindowTitle(caption);
  auto* lay = new QVBoxLayout(this);
  tab_ = new ChildRowsTab(session, std::move(decl), {}, this);
  lay->addWidget(tab_);
  QToolBar* bar = tab_->toolBar();
  choose_ = new QAction(u"Выбрать"_s, bar);
  choose_->setObjectName(QStringLiteral("actChoose"));
  connect(choose_, &QAction::triggered, this, [this] { choose(); });
  bar->insertAction(bar->actions().value(0), choose_);
  connect(tab_->grid(), &QTableView::doubleClicked, this, [this] { choose(); });
  applyFontSize(this, session.fontSize);
  tab_->reload();
}

bool ChildRowsPicker::choose() {
  const int row = tab_->grid()->currentIndex().row();
  if (row < 0 || row >= tab_->rows().size()) return false;
  chosen_ = tab_->rows().at(row);
  accept();
  return true;
}

}  // namespace kv::ui
