#include "core/ui/shapes/cardform.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

#include "core/db/database.h"
#include "core/literals.h"
#include "core/rights.h"
#include "core/dialogs.h"
#include "core/records/record.h"
#include "core/session.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/folderfield.h"
#include "core/ui/shapes/inputrules.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/pickerfield.h"
#include "core/ui/skins.h"
#include "core/users/userlogic.h"
#include "core/util/dates.h"

namespace kv::ui {

namespace {

const QDate kCardNoDate(1900, 1, 1);

bool cardTruthy(const QVariant& v) {
  if (v.isNull()) return false;
  const QString s = v.toString().trimmed().toLower();
  return !(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false"));
}

// A stored time of day as the time editor gives it: "HH:mm", empty when there is none (or it
// is no time).
QString cardTimeText(const QVariant& v) {
  const QString s = v.toString().trimmed();
  for (const char* format : {"H:mm", "H:mm:ss"})
    if (const QTime t = QTime::fromString(s, QLatin1String(format)); t.isValid()) return t.toString(QStringLiteral("HH:mm"));
  return {};
}

}  // namespace

struct CardForm::Binding {
  enum class Type { Line, Plain, Rich, Check, Combo, Date, DateTime, Time, Spin, DoubleSpin, RefKey, RefText, FolderKey, FolderText, Unknown };
  QString column;
  QWidget* editor = nullptr;
  QString caption;
  Type type = Type::Unknown;
  const rec::Field* field = nullptr;  // the declared field, when the record has one

  // A password box is never journalled, whatever caption it was bound with.
  bool journalled() const {
    if (caption.isEmpty()) return false;
    if (auto* e = qobject_cast<QLineEdit*>(editor)) return e->echoMode() == QLineEdit::Normal;
    return true;
  }

  // The stored value in the form the editor gives, so an unchanged editor compares equal.
  QVariant normalise(const QVariant& v) const {
    switch (type) {
      case Type::Check:
        return cardTruthy(v);
      case Type::Date: {
        if (v.isNull()) return QVariant();
        const auto d = parseDate(v.toString());
        return d ? QVariant(toDbDate(*d)) : QVariant();
      }
      case Type::DateTime: {
        if (v.isNull()) return QVariant();
        const auto dt = parseDateTime(v.toString());
        return dt ? QVariant(toDbDateTime(*dt)) : QVariant();
      }
      case Type::Time:
        return cardTimeText(v);
      case Type::Spin:
      case Type::RefKey:
      case Type::FolderKey:
        return v.isNull() ? 0 : v.toLongLong();
      case Type::DoubleSpin: {
        auto* s = static_cast<QDoubleSpinBox*>(editor);
        const double p = std::pow(10.0, s->decimals());
        return v.isNull() ? 0.0 : std::round(v.toDouble() * p) / p;
      }
      default:
        return v.isNull() ? QString() : v.toString();
    }
  }

  void set(const QVariant& raw) const {
    const QVariant v = normalise(raw);
    switch (type) {
      case Type::Line:
        static_cast<QLineEdit*>(editor)->setText(v.toString());
        break;
      case Type::Plain:
        static_cast<QPlainTextEdit*>(editor)->setPlainText(v.toString());
        break;
      case Type::Rich:
        static_cast<QTextEdit*>(editor)->setPlainText(v.toString());
        break;
      case Type::Check:
        static_cast<QCheckBox*>(editor)->setChecked(v.toBool());
        break;
      case Type::Combo: {
        auto* c = static_cast<QComboBox*>(editor);
        const QString t = v.toString();
        if (c->isEditable()) {
          c->setCurrentText(t);
        } else {
          int i = c->findText(t);
          // A stored value the list does not offer stays, rather than being lost on save.
          if (i < 0 && !t.isEmpty()) {
            c->addItem(t);
            i = c->count() - 1;
          }
          c->setCurrentIndex(i);
        }
        break;
      }
      case Type::Date: {
        auto* e = static_cast<QDateEdit*>(editor);
        e->setDate(v.isNull() ? e->minimumDate() : QDate::fromString(v.toString(), Qt::ISODate));
        break;
      }
      case Type::DateTime: {
        auto* e = static_cast<QDateTimeEdit*>(editor);
        e->setDateTime(v.isNull() ? e->minimumDateTime()
                                  : QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        break;
      }
      case Type::Time: {
        auto* e = static_cast<QTimeEdit*>(editor);
        const QString t = v.toString();
        e->setTime(t.isEmpty() ? e->minimumTime() : QTime::fromString(t, QStringLiteral("HH:mm")));
        break;
      }
      case Type::Spin:
        static_cast<QSpinBox*>(editor)->setValue(int(v.toLongLong()));
        break;
      case Type::DoubleSpin:
        static_cast<QDoubleSpinBox*>(editor)->setValue(v.toDouble());
        break;
      case Type::RefKey:
        static_cast<PickerField*>(editor)->setKey(v.toLongLong());
        break;
      case Type::RefText:
        static_cast<PickerField*>(editor)->setText(v.toString());
        break;
      case Type::FolderKey:  // the load fills the field from the tree with both values
      case Type::FolderText:
      case Type::Unknown:
        break;
    }
  }

  // Dates at the editor's minimum stand for an empty value.
  QVariant get() const {
    switch (type) {
      case Type::Line:
        return static_cast<QLineEdit*>(editor)->text();
      case Type::Plain:
        return static_cast<QPlainTextEdit*>(editor)->toPlainText();
      case Type::Rich:
        return static_cast<QTextEdit*>(editor)->toPlainText();
      case Type::Check:
        return static_cast<QCheckBox*>(editor)->isChecked();
      case Type::Combo:
        return static_cast<QComboBox*>(editor)->currentText();
      case Type::Date: {
        auto* e = static_cast<QDateEdit*>(editor);
        if (e->date() == e->minimumDate() || !e->date().isValid()) return QVariant();
        return toDbDate(e->date());
      }
      case Type::DateTime: {
        auto* e = static_cast<QDateTimeEdit*>(editor);
        if (e->dateTime() == e->minimumDateTime() || !e->dateTime().isValid()) return QVariant();
        return toDbDateTime(e->dateTime());
      }
      case Type::Time: {
        auto* e = static_cast<QTimeEdit*>(editor);
        return e->time() == e->minimumTime() ? QString() : e->time().toString(QStringLiteral("HH:mm"));
      }
      case Type::Spin:
        return qint64(static_cast<QSpinBox*>(editor)->value());
      case Type::DoubleSpin:
        return normalise(static_cast<QDoubleSpinBox*>(editor)->value());
      case Type::RefKey:
        return static_cast<PickerField*>(editor)->key();
      case Type::RefText:
        return static_cast<PickerField*>(editor)->text();
      case Type::FolderKey:
        return static_cast<FolderField*>(editor)->folderId();
      case Type::FolderText:
        return static_cast<FolderField*>(editor)->folderName();
      case Type::Unknown:
        return {};
    }
    return {};
  }

  rec::ValueKind kind() const {
    switch (type) {
      case Type::Check: return rec::ValueKind::Bool;
      case Type::Date: return rec::ValueKind::Date;
      case Type::DateTime: return rec::ValueKind::DateTime;
      default: return rec::ValueKind::Text;
    }
  }
};

struct LazyTab {
  QTabWidget* tabs = nullptr;
  QWidget* page = nullptr;
  std::function<void()> load;
  bool done = false;
};

struct CardForm::Private {
  QList<Binding> bindings;
  QVariantMap stored;
  QHash<QString, QString> refTexts;  // a reference's text as loaded, by key column
  QList<LazyTab> lazy;
  QHash<QString, QWidget*> editors;
  QHash<QString, QPushButton*> buttons;
  QHash<QString, QWidget*> fieldWidgets;
  QToolBar* bar = nullptr;
  QList<QAction*> writing;  // the bar's commands that write: disabled under the ban
  QAction* printAction = nullptr;
  QPushButton* saveButton = nullptr;
  QPushButton* saveCloseButton = nullptr;
  QVBoxLayout* outer = nullptr;
  QList<QPair<QTabWidget*, TabCatalogKind>> hiddenTabs;
  QWidget* filesPage = nullptr;
  CardFiles files;
  files::TLIST_FILE* fileList = nullptr;
};

CardForm::CardForm(Session& session, const QString& table, const QString& keyColumn, QWidget* parent)
    : QDialog(parent), session_(session), table_(table), keyColumn_(keyColumn), d_(std::make_unique<Private>()) {}

CardForm::CardForm(Session& session, const rec::Record& record, QWidget* parent, bool bindEditors)
    : QDialog(parent),
      session_(session),
      record_(&record),
      table_(record.table),
      keyColumn_(record.key),
      d_(std::make_unique<Private>()) {
  if (!record.title.isEmpty()) setWindowTitle(record.title);
  journalType = record.journalType;
  makeEditors(bindEditors);
}

CardForm::~CardForm() {
  // A card destroyed without being closed still leaves nothing behind.
  if (isNew_ && !saved_ && key_ != 0) discardNew();
}

// ---------------------------------------------------------------- editors of the declaration

void CardForm::makeEditors(bool bound) {
  using E = rec::Editor;
  for (const rec::Field& f : record_->fields) {
    if (!f.carded) continue;
    const E kind = f.resolvedEditor();
    const QString caption = f.journalled ? f.journalName() : QString();
    QWidget* w = nullptr;
    switch (kind) {
      case E::None:
        continue;
      case E::Auto:
      case E::Line:
      case E::Password: {
        auto* e = new QLineEdit(this);
        if (f.size > 0) e->setMaxLength(f.size);
        if (kind == E::Password) e->setEchoMode(QLineEdit::Password);
        if (!f.refusedChars.isEmpty()) refuseCharacters(e, f.refusedChars);
        w = e;
        break;
      }
      case E::Memo:
        w = new QPlainTextEdit(this);
        break;
      case E::Check:
        w = new QCheckBox(f.caption, this);
        break;
      case E::Combo: {
        auto* c = new QComboBox(this);
        c->setEditable(f.comboEditable);
        c->addItems(f.choiceList);
        w = c;
        break;
      }
      case E::Date:
        w = makeDateEdit(f.objectNameOrColumn(), this);  // the minimum stands for "no date"
        break;
      case E::DateTime: {
        auto* e = new QDateTimeEdit(this);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
        e->setCalendarPopup(true);
        e->setMinimumDateTime(QDateTime(kCardNoDate, QTime(0, 0)));
        e->setSpecialValueText(QStringLiteral(" "));
        e->setDateTime(e->minimumDateTime());
        w = e;
        break;
      }
      case E::Time:
        w = new TimeEdit(this);  // the minimum stands for "no time"
        break;
      case E::Integer: {
        auto* e = new QSpinBox(this);
        e->setRange(-2147483647, 2147483647);
        w = e;
        break;
      }
      case E::Decimal:
      case E::Money: {
        auto* e = new QDoubleSpinBox(this);
        e->setRange(-1e15, 1e15);
        e->setDecimals(kind == E::Money ? 2 : 4);
        w = e;
        break;
      }
      case E::Reference: {
        auto* p = new PickerField(this);
        p->setObjectName(f.objectNameOrColumn());
        wirePickers(p, f);
        if (!f.fillList.isEmpty())
          connect(p, &PickerField::picked, this, [this, &f](const PickedRef& chosen) {
            fillFromChoice(f, chosen, [this](const QString& c) { return editor(c); });
          });
        d_->editors.insert(f.column, p);
        if (bound) bindReference(p, f.column, f.textColumn, caption);
        d_->fieldWidgets.insert(f.column, p);
        continue;
      }
      case E::Folder: {
        auto* p = new FolderField(*f.folderTable, this);
        p->setObjectName(f.objectNameOrColumn());
        d_->editors.insert(f.column, p);
        if (bound) bindFolder(p, f.column, f.textColumn, caption);
        d_->fieldWidgets.insert(f.column, p);
        continue;
      }
    }
    w->setObjectName(f.objectNameOrColumn());
    d_->editors.insert(f.column, w);
    if (bound) bind(f.column, w, caption);
    const EditorWithButton placed = withPickButton(session_, w, f, this, [this](const QString& c) { return editor(c); });
    if (placed.button) d_->buttons.insert(f.column, placed.button);
    d_->fieldWidgets.insert(f.column, placed.placed);
  }
}

void CardForm::wirePickers(PickerField* field, const rec::Field& f) {
  // The contract a source restricts the choice to is the one its editor holds when it is pressed.
  const auto context = [this, kind = f.pickKind, further = f.furtherFields()](const QString& contractColumn) {
    return [this, kind, further, contractColumn] {
      PickContext c{kind, 0, further};
      if (!contractColumn.isEmpty()) c.contractId = editorValue(contractColumn).toLongLong();
      return c;
    };
  };
  if (f.sources.isEmpty()) {
    field->setPicker(namedPicker(session_, f.pickerName, context({})));
    return;
  }
  for (const rec::Field::Source& s : f.sources)
    field->addSource(s.caption, namedPicker(session_, s.picker.isEmpty() ? f.pickerName : s.picker, context(s.contractColumn)));
}

QWidget* CardForm::editor(const QString& column) const { return d_->editors.value(column); }

QLineEdit* CardForm::lineEditor(const QString& column) const { return qobject_cast<QLineEdit*>(editor(column)); }

PickerField* CardForm::referenceEditor(const QString& column) const { return qobject_cast<PickerField*>(editor(column)); }

FolderField* CardForm::folderEditor(const QString& column) const { return qobject_cast<FolderField*>(editor(column)); }

QPushButton* CardForm::pickButton(const QString& column) const { return d_->buttons.value(column); }

QWidget* CardForm::fieldWidget(const QString& column) const {
  QWidget* w = d_->fieldWidgets.value(column);
  return w ? w : editor(column);
}

void CardForm::addEditor(const QString& column, QWidget* e) { d_->editors.insert(column, e); }

QFormLayout* CardForm::formRows(const QString& group) {
  QStringList columns;
  if (record_)
    for (const rec::Field* f : record_->inGroup(group)) columns << f->column;
  return formRows(columns);
}

QFormLayout* CardForm::formRows(const QStringList& columns) {
  auto* form = new QFormLayout;
  for (const QString& c : columns) {
    QWidget* w = fieldWidget(c);
    if (!w) continue;
    const rec::Field* f = record_ ? record_->field(c) : nullptr;
    if (qobject_cast<QCheckBox*>(w) || !f) form->addRow(QString(), w);
    else form->addRow(f->caption, w);
  }
  return form;
}

QGridLayout* CardForm::gridRows(const QString& group, int perRow) {
  auto* grid = new QGridLayout;
  int i = 0;
  if (record_)
    for (const rec::Field* f : record_->inGroup(group)) {
      QWidget* w = fieldWidget(f->column);
      if (!w) continue;
      const int row = i / perRow, col = (i % perRow) * 2;
      grid->addWidget(new QLabel(f->caption), row, col);
      grid->addWidget(w, row, col + 1);
      ++i;
    }
  grid->setRowStretch((i + perRow - 1) / perRow, 1);
  return grid;
}

QWidget* CardForm::formPage(const QString& group, const QString& objectName) {
  auto* page = new QWidget(this);
  if (!objectName.isEmpty()) page->setObjectName(objectName);
  page->setLayout(formRows(group));
  return page;
}

// ---------------------------------------------------------------- binding

void CardForm::bind(const QString& column, QWidget* editor, const QString& caption) {
  Binding b;
  b.column = column;
  b.editor = editor;
  b.caption = caption;
  b.field = record_ ? record_->field(column) : nullptr;
  using T = Binding::Type;
  if (qobject_cast<QLineEdit*>(editor)) b.type = T::Line;
  else if (qobject_cast<QPlainTextEdit*>(editor)) b.type = T::Plain;
  else if (qobject_cast<QTextEdit*>(editor)) b.type = T::Rich;
  else if (qobject_cast<QCheckBox*>(editor)) b.type = T::Check;
  else if (qobject_cast<QComboBox*>(editor)) b.type = T::Combo;
  else if (qobject_cast<QDateEdit*>(editor)) b.type = T::Date;
  else if (qobject_cast<QTimeEdit*>(editor)) b.type = T::Time;
  else if (qobject_cast<QDateTimeEdit*>(editor)) b.type = T::DateTime;
  else if (qobject_cast<QDoubleSpinBox*>(editor)) b.type = T::DoubleSpin;
  else if (qobject_cast<QSpinBox*>(editor)) b.type = T::Spin;
  Q_ASSERT_X(b.type != T::Unknown, "CardForm::bind", "unsupported editor");
  if (!d_->editors.contains(column)) d_->editors.insert(column, editor);
  for (Binding& old : d_->bindings)
    if (old.column == column) {
      old = b;
      if (loaded_) b.set(d_->stored.value(column));
      return;
    }
  d_->bindings << b;
  if (loaded_) b.set(d_->stored.value(column));
}

void CardForm::bindReference(PickerField* field, const QString& keyColumn, const QString& textColumn,
                             const QString& caption) {
  bindKeyAndText(field, int(Binding::Type::RefKey), keyColumn, textColumn, caption);
}

void CardForm::bindFolder(FolderField* field, const QString& keyColumn, const QString& textColumn, const QString& caption) {
  bindKeyAndText(field, int(Binding::Type::FolderKey), keyColumn, textColumn, caption);
}

void CardForm::bindKeyAndText(QWidget* field, int keyType, const QString& keyColumn, const QString& textColumn,
                              const QString& caption) {
  const auto type = Binding::Type(keyType);
  Binding key;
  key.column = keyColumn;
  key.editor = field;
  key.caption = textColumn.isEmpty() ? caption : QString();
  key.type = type;
  key.field = record_ ? record_->field(keyColumn) : nullptr;
  QList<Binding> add{key};
  if (!textColumn.isEmpty()) {
    Binding text;
    text.column = textColumn;
    text.editor = field;
    text.caption = caption;
    text.type = type == Binding::Type::RefKey ? Binding::Type::RefText : Binding::Type::FolderText;
    add << text;
  }
  if (!d_->editors.contains(keyColumn)) d_->editors.insert(keyColumn, field);
  for (const Binding& b : add) {
    bool replaced = false;
    for (Binding& old : d_->bindings)
      if (old.column == b.column) {
        old = b;
        replaced = true;
      }
    if (!replaced) d_->bindings << b;
    if (loaded_) b.set(d_->stored.value(b.column));
  }
}

void CardForm::addLazyTab(QTabWidget* tabs, QWidget* page, std::function<void()> load) {
  d_->lazy.append({tabs, page, std::move(load), false});
  const int i = d_->lazy.size() - 1;
  connect(tabs, &QTabWidget::currentChanged, this, [this, i](int) { runLazy(i); });
  runLazy(i);
}

void CardForm::runLazy(int i) {
  if (i < 0 || i >= d_->lazy.size()) return;
  LazyTab& t = d_->lazy[i];
  if (t.done || !loaded_ || t.tabs->currentWidget() != t.page) return;
  t.done = true;
  runAndReport([&] { t.load(); });
}

// ---------------------------------------------------------------- loading

void CardForm::startLoad(qint64 key, bool isNew) {
  key_ = key;
  isNew_ = isNew;
  loaded_ = false;
  saved_ = false;
  d_->stored.clear();
  d_->refTexts.clear();
  applyFontSize(this, session_.fontSize);
  ApplySkin(session_.skinName, this);
  applyChrome();
}

// The record is in the editors: the caption, the files page and the tab shown follow it.
bool CardForm::finishLoad() {
  loaded_ = true;
  applyCaption();
  if (d_->filesPage && !runAndReport([&] { bindFiles(); })) {
    loaded_ = false;
    return false;
  }
  for (LazyTab& t : d_->lazy) t.done = false;
  for (int i = 0; i < d_->lazy.size(); ++i) runLazy(i);
  return true;
}

bool CardForm::load(qint64 key, bool isNew) {
  startLoad(key, isNew);
  QStringList cols;
  for (const Binding& b : d_->bindings)
    if (!cols.contains(b.column)) cols << b.column;
  QStringList more = extraColumns + shapes::namedColumns(captionTemplate);
  if (d_->filesPage && !d_->files.keyColumn.isEmpty()) more << d_->files.keyColumn;
  for (const QString& c : more)
    if (!cols.contains(c)) cols << c;
  std::optional<QVariantMap> row;
  const bool read = runAndReport([&] {
    row = shapes::readCardRow(session_.database(), table_, keyColumn_, key, cols);
    if (!row) throw db::DbError(shapes::kCardRowGone);
    d_->stored = *row;
    for (const Binding& b : d_->bindings)
      if (b.type == Binding::Type::RefKey && b.field && !b.field->shownTable.isEmpty())
        d_->refTexts.insert(b.column,
                            shapes::referenceText(session_.database(), *b.field, b.normalise(row->value(b.column)).toLongLong()));
    // A folder field reads its tree and shows the record's folder, by its kept name as well.
    for (const Binding& b : d_->bindings)
      if (b.type == Binding::Type::FolderKey) {
        QString name;
        for (const Binding& t : d_->bindings)
          if (t.editor == b.editor && t.type == Binding::Type::FolderText) name = row->value(t.column).toString();
        static_cast<FolderField*>(b.editor)->load(session_, b.normalise(row->value(b.column)).toLongLong(), name);
      }
  });
  if (!read) return false;
  for (const Binding& b : d_->bindings) {
    b.set(d_->stored.value(b.column));
    if (b.type == Binding::Type::RefKey && d_->refTexts.contains(b.column))
      static_cast<PickerField*>(b.editor)->setText(d_->refTexts.value(b.column));
  }
  return finishLoad();
}

bool CardForm::loadNew(const QVariantMap& values) {
  startLoad(0, true);
  const bool read = runAndReport([&] {
    for (const Binding& b : d_->bindings)
      if (b.type == Binding::Type::FolderKey) static_cast<FolderField*>(b.editor)->load(session_, 0, {});
  });
  if (!read) return false;
  for (const Binding& b : d_->bindings) b.set(values.value(b.column));
  return finishLoad();
}

QVariant CardForm::storedValue(const QString& column) const { return d_->stored.value(column); }

QVariant CardForm::editorValue(const QString& column) const {
  for (const Binding& b : d_->bindings)
    if (b.column == column) return b.get();
  return {};
}

QList<FieldChange> CardForm::changes() const {
  QList<FieldChange> out;
  for (const Binding& b : d_->bindings) {
    const QVariant oldV = b.normalise(d_->stored.value(b.column));
    const QVariant newV = b.get();
    if (oldV == newV) continue;
    FieldChange c{b.column, b.caption, oldV, newV, b.journalled(), {}, {}};
    if (b.type == Binding::Type::RefKey && d_->refTexts.contains(b.column)) {
      c.oldText = d_->refTexts.value(b.column);
      c.newText = static_cast<PickerField*>(b.editor)->text();
    } else {
      c.oldText = shapes::journalText(b.kind(), oldV);
      c.newText = shapes::journalText(b.kind(), newV);
    }
    out.append(c);
  }
  return out;
}

shapes::JournalEntry CardForm::defaultJournalEntry(const QList<FieldChange>& changes) const {
  if (!record_) return shapes::defaultJournalEntry(journalType, changes);
  const QString header = record_->journalHeader.isEmpty()
                             ? QString()
                             : record_->journalHeader.arg(editorValue(record_->journalNameColumn).toString());
  return shapes::defaultJournalEntry(journalType, changes, header, record_->journalLine);
}

bool CardForm::requiredFilled() {
  if (!record_) return true;
  for (const rec::Field& f : record_->fields)
    if (!f.requiredText.isEmpty() && editorValue(f.column).toString().trimmed().isEmpty()) {
      ShowInfo(f.requiredText);
      return false;
    }
  return true;
}

// ---------------------------------------------------------------- saving

bool CardForm::save() {
  if (!loaded_) {
    ShowInfo(shapes::kCardRowGone);
    return false;
  }
  if (readOnly()) {
    ShowInfo(kNoRightMessage);  // the saves are disabled; a window calling one is refused too
    return false;
  }
  if (refuseUnreadDate(this) || !requiredFilled()) return false;
  QList<FieldChange> list;
  bool written = false;
  const bool ran = runAndReport([&] {
    if (validate && !validate()) return;
    list = changes();  // after validate, which may put the input in its stored form
    shapes::CardWrite w;
    w.table = table_;
    w.keyColumn = keyColumn_;
    w.key = key_;
    w.changes = list;
    w.record = record_;
    w.editBan = editBan;
    if (d_->filesPage && !d_->files.keyColumn.isEmpty())
      for (const FieldChange& c : list)
        if (c.column == d_->files.keyColumn)
          w.movedFiles = shapes::MovedFiles{d_->files.fileKind, d_->stored.value(c.column).toString(), c.newValue.toString()};
    w.checkInTransaction = checkInTransaction;
    w.writeExtra = writeExtra;
    // The record's own wording unless the window words the entry itself.
    w.journalEntry = journalEntry ? journalEntry : [this](const QList<FieldChange>& c) { return defaultJournalEntry(c); };
    w.journalType = journalType;
    qint64 inserted = 0;
    if (key_ == 0) {
      w.newRow = newRow;
      w.newKey = &inserted;
    }
    written = shapes::writeCard(session_, w);
    if (written && key_ == 0) {
      key_ = inserted;
      for (auto it = newRow.cbegin(); it != newRow.cend(); ++it) d_->stored.insert(it.key(), it.value());
    }
  });
  if (!ran || !written) return false;
  for (const FieldChange& c : list) {
    d_->stored[c.column] = c.newValue;
    if (d_->refTexts.contains(c.column)) d_->refTexts[c.column] = c.newText;
  }
  saved_ = true;
  isNew_ = false;  // stored now: a later load or close must never discard it
  applyCaption();
  // The file list follows a renumber and names the record as saved.
  if (d_->filesPage) runAndReport([&] { bindFiles(); });
  offerDeclaredTask();
  if (afterSave) afterSave();
  return true;
}

void CardForm::applyCaption() {
  if (captionTemplate.isEmpty()) return;
  setWindowTitle(shapes::expandColumns(captionTemplate, [this](const QString& column) -> std::optional<QString> {
    if (!d_->stored.contains(column)) return std::nullopt;
    return d_->stored.value(column).toString();
  }));
}

void CardForm::offerDeclaredTask() {
  if (!taskOffer) return;
  TaskOffer offer;
  const bool read = runAndReport([&] {
    const auto row = shapes::readCardRow(session_.database(), table_, keyColumn_, key_, taskOfferColumns(*taskOffer));
    if (row) offer = declaredTaskOffer(*taskOffer, record_, key_, *row);
  });
  if (read && offer.date.isValid()) offerTask(session_, offer, this);
}

void CardForm::saveAndClose() {
  if (save()) accept();
}

void CardForm::discardNew() {
  if (!isNew_ || saved_ || key_ == 0) return;
  const bool gone = runAndReport([&] {
    if (discardRecord) discardRecord(key_);
    else shapes::deleteCardRecord(session_.database(), table_, keyColumn_, key_, children_);
  });
  if (!gone) return;
  isNew_ = false;
  loaded_ = false;
}

void CardForm::done(int r) {
  if (isNew_ && !saved_) discardNew();
  QDialog::done(r);
}

// ---------------------------------------------------------------- chrome

QVBoxLayout* CardForm::outerLayout() {
  if (!d_->outer) d_->outer = new QVBoxLayout(this);
  return d_->outer;
}

QToolBar* CardForm::addCommandBar(const QString& objectName, const QString& helpTopic, int commands) {
  using C = shapes::CardCommand;
  QList<shapes::CardTool> tools;
  for (const auto& [flag, command] : {std::pair{Save, C::Save}, std::pair{SaveClose, C::SaveClose}, std::pair{Close, C::Close},
                                      std::pair{Print, C::Print}, std::pair{Help, C::Help}})
    if (commands & flag) tools.append({command, {}});
  return addCommandBar(objectName, helpTopic, tools);
}

QToolBar* CardForm::addCommandBar(const QString& objectName, const QString& helpTopic,
                                  const QList<shapes::CardTool>& tools) {
  auto* bar = new QToolBar(this);
  bar->setObjectName(objectName);
  d_->bar = bar;
  using C = shapes::CardCommand;
  for (const shapes::CardTool& t : tools) {
    const auto caption = [&t](const QString& own) { return t.caption.isEmpty() ? own : t.caption; };
    switch (t.command) {
      case C::Save:
        addCommand(caption(u"Сохранить"_s), QStringLiteral("actSave"), [this] { save(); }, true);
        break;
      case C::SaveClose:
        addCommand(caption(u"Сохранить и закрыть"_s), QStringLiteral("actSaveClose"), [this] { saveAndClose(); }, true);
        break;
      case C::Close:
        addCommand(caption(u"Закрыть"_s), QStringLiteral("actClose"), [this] { reject(); }, false);
        break;
      case C::Print:
        d_->printAction = addCommand(caption(u"Печать"_s), QStringLiteral("actPrint"), [this] { print(); }, false);
        break;
      case C::Help: {
        QAction* help = bar->addAction(style()->standardIcon(QStyle::SP_DialogHelpButton), t.caption, this,
                                       [helpTopic] { openHelpTopic(helpTopic); });
        help->setObjectName(QStringLiteral("actHelp"));
        help->setToolTip(u"Справка"_s);
        break;
      }
    }
  }
  outerLayout()->insertWidget(0, bar);
  return bar;
}

void CardForm::placeCommandsBelow() {
  Q_ASSERT_X(d_->bar, "CardForm::placeCommandsBelow", "no command bar");
  outerLayout()->removeWidget(d_->bar);
  outerLayout()->addWidget(d_->bar);
  d_->bar->setStyleSheet(u"QToolButton:hover { color: #F09B14; }"_s);
}

QAction* CardForm::addCommand(const QString& text, const QString& objectName, std::function<void()> run, bool writes) {
  Q_ASSERT_X(d_->bar, "CardForm::addCommand", "no command bar");
  QAction* a = d_->bar->addAction(text, this, [run = std::move(run)] {
    if (run) run();
  });
  a->setObjectName(objectName);
  if (writes) d_->writing << a;
  return a;
}

void CardForm::print() {
  if (!loaded_ || printKind == 0) return;
  PrintRequest r{printKind, key_, 0, {}};
  if (completePrint) completePrint(r);
  printObject(session_, r, this);
}

void CardForm::addButtonRow(const QString& helpTopic, bool withSave) {
  auto* row = new QHBoxLayout;
  const auto button = [&](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* help = button(u"Справка"_s, "btnHelp");
  connect(help, &QPushButton::clicked, this, [helpTopic] { openHelpTopic(helpTopic); });
  row->addWidget(help);
  row->addStretch(1);
  if (withSave) {
    d_->saveButton = button(u"Сохранить"_s, "btnSave");
    connect(d_->saveButton, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(d_->saveButton);
  }
  d_->saveCloseButton = button(u"Сохранить и закрыть"_s, "btnSaveClose");
  connect(d_->saveCloseButton, &QPushButton::clicked, this, &CardForm::saveAndClose);
  row->addWidget(d_->saveCloseButton);
  QPushButton* close = button(u"Закрыть"_s, "btnClose");
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(close);
  outerLayout()->addLayout(row);
}

bool CardForm::readOnly() const { return !editBan.isEmpty() && session_.rights.banned(editBan); }

void CardForm::reject() {
  // Nothing to ask where nothing can be saved, nor of a stored record left as it was loaded. A
  // new record is asked about even untouched: closing removes it.
  if (!askOnClose || readOnly() || !loaded_ || !writable() || (!isNew_ && !hasUnsavedChanges())) {
    QDialog::reject();
    return;
  }
  switch (AskYesNoCancel(u"Сохранить изменения? "_s)) {
    case kYncYes:
      saveAndClose();  // a refused save keeps the card open
      return;
    case kYncNo:
      QDialog::reject();
      return;
    default:
      return;
  }
}

void CardForm::setHiddenTabs(QTabWidget* tabs, TabCatalogKind kind) { d_->hiddenTabs.append({tabs, kind}); }

void CardForm::applyChrome() {
  const bool editable = !readOnly();
  for (QAction* a : d_->writing) a->setEnabled(editable);
  if (d_->printAction) {
    d_->printAction->setEnabled(printKind != 0 && printLayerWired());
    d_->printAction->setToolTip(printLayerWired() ? u"Печать"_s : kPrintLayerMissing);
  }
  if (d_->saveButton) d_->saveButton->setEnabled(editable);
  if (d_->saveCloseButton) d_->saveCloseButton->setEnabled(editable);
  if (record_)
    for (const rec::Field& f : record_->fields)
      if (!f.readOnlyBan.isEmpty() && session_.rights.banned(f.readOnlyBan))
        if (QWidget* w = fieldWidget(f.column)) makeInputReadOnly(w);
  for (const auto& [tabs, tabKind] : d_->hiddenTabs) {
    const TabCatalogKind kind = tabKind;  // a lambda may not capture a structured binding in every compiler
    QSet<QString> hidden;
    runAndReport([&] { hidden = users::ownHiddenTabs(session_, kind); });
    int firstShown = -1;
    for (int i = 0; i < tabs->count(); ++i) {
      const bool shown = !hidden.contains(tabs->widget(i)->objectName());
      tabs->setTabVisible(i, shown);
      if (shown && firstShown < 0) firstShown = i;
    }
    if (firstShown >= 0) tabs->setCurrentIndex(firstShown);
  }
}

QWidget* CardForm::makeFilesPage(const QString& objectName, CardFiles files) {
  d_->files = std::move(files);
  d_->filesPage = new QWidget(this);
  d_->filesPage->setObjectName(objectName);
  auto* l = new QVBoxLayout(d_->filesPage);
  l->setContentsMargins(0, 0, 0, 0);
  if (!d_->files.dropHint.isEmpty()) {
    auto* hint = new QLabel(d_->files.dropHint, d_->filesPage);
    hint->setObjectName(QStringLiteral("filesDropHint"));
    // Wrapped: one long line would set the card's least width.
    hint->setWordWrap(true);
    l->addWidget(hint);
  }
  files::acceptFileDrops(d_->filesPage, [this](const QStringList& paths) {
    if (!d_->fileList || !loaded_ || !writable()) return;
    d_->fileList->attachDroppedFiles(paths);
    emit filesChanged();
  });
  return d_->filesPage;
}

files::TLIST_FILE* CardForm::fileList() const { return d_->fileList; }

QWidget* CardForm::addTasksTab(QTabWidget* tabs, const QString& objectName, std::function<TaskOwner()> owner) {
  if (!taskListWired()) return nullptr;
  auto* page = new QWidget(tabs);
  page->setObjectName(objectName);
  (new QVBoxLayout(page))->setContentsMargins(0, 0, 0, 0);
  tabs->addTab(page, u"Задачи"_s);
  // Made anew at each load, for the owner as loaded.
  addLazyTab(tabs, page, [this, page, owner = std::move(owner)] {
    qDeleteAll(page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    if (QWidget* list = makeTaskList(session_, owner(), page)) page->layout()->addWidget(list);
  });
  return page;
}

QWidget* CardForm::addMovementsTab(QTabWidget* tabs, const QString& objectName, std::function<MovedDocument()> document) {
  if (!movementListWired()) return nullptr;
  auto* page = new QWidget(tabs);
  page->setObjectName(objectName);
  (new QVBoxLayout(page))->setContentsMargins(0, 0, 0, 0);
  tabs->addTab(page, u"Движения"_s);
  addLazyTab(tabs, page, [this, page, document = std::move(document)] {
    qDeleteAll(page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    if (QWidget* list = makeMovementList(session_, document(), page)) page->layout()->addWidget(list);
  });
  return page;
}

void CardForm::bindFiles() {
  const CardFiles& f = d_->files;
  const QString objectKey = !f.keyColumn.isEmpty() ? d_->stored.value(f.keyColumn).toString()
                            : f.objectKey            ? f.objectKey(key_)
                                                     : QString();
  const QString suffix = f.journalSuffix ? f.journalSuffix() : QString();
  // A record not stored yet has no key its files could name.
  const bool ro = key_ == 0 || (f.readOnly && f.readOnly());
  if (!d_->fileList) {
    d_->fileList = files::createObjectFileList(session_, f.fileKind, objectKey, {}, true, d_->filesPage);
    d_->filesPage->layout()->addWidget(d_->fileList);
    // Files added or removed in the list show at once.
    connect(d_->fileList->list(), &ListForm::reloaded, this, [this] {
      if (loaded_) emit filesChanged();
    });
  }
  d_->fileList->objectKind = f.fileKind;
  d_->fileList->objectKey = objectKey;
  if (f.contractId) {
    d_->fileList->contractId = f.contractId();
    d_->fileList->contractLinks = f.contractLinks ? f.contractLinks(key_) : files::ContractFileLinks{};
  }
  d_->fileList->journalSuffix = suffix;
  d_->fileList->readOnly = ro;
  d_->fileList->apply();
}

}  // namespace kv::ui
