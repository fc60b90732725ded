#include "core/ui/shapes/cardform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTextEdit>
#include <cmath>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/ui/shapes/pickerfield.h"
#include "core/session.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/util/dates.h"

namespace kv::ui {

namespace {

const QString kNotFound = QStringLiteral("Запись не найдена. Возможно, её удалил другой пользователь.");

QString qn(const QString& n) { return db::quoteName(n); }

bool truthy(const QVariant& v) {
  if (v.isNull()) return false;
  const QString s = v.toString().trimmed().toLower();
  return !(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false"));
}

}  // namespace

struct CardForm::Binding {
  enum class Type { Line, Plain, Rich, Check, Combo, Date, DateTime, Spin, DoubleSpin, RefKey, RefText, Unknown };
  QString column;
  QWidget* editor = nullptr;
  QString caption;
  Type type = Type::Unknown;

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
        return truthy(v);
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
      case Type::Spin:
      case Type::RefKey:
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
      case Type::Spin:
        return qint64(static_cast<QSpinBox*>(editor)->value());
      case Type::DoubleSpin:
        return normalise(static_cast<QDoubleSpinBox*>(editor)->value());
      case Type::RefKey:
        return static_cast<PickerField*>(editor)->key();
      case Type::RefText:
        return static_cast<PickerField*>(editor)->text();
      case Type::Unknown:
        return {};
    }
    return {};
  }

  QString journalText(const QVariant& v) const {
    if (type == Type::Check) return v.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    if (v.isNull()) return {};
    if (type == Type::Date) return QDate::fromString(v.toString(), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
    if (type == Type::DateTime) {
      const auto dt = parseDateTime(v.toString());
      return dt ? dt->toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : v.toString();
    }
    return v.toString();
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
  QList<LazyTab> lazy;
};

CardForm::CardForm(Session& session, const QString& table, const QString& keyColumn, QWidget* parent)
    : QDialog(parent), session_(session), table_(table), keyColumn_(keyColumn), d_(std::make_unique<Private>()) {}

CardForm::~CardForm() {
  // A card destroyed without being closed still leaves nothing behind.
  if (isNew_ && !saved_ && key_ != 0) discardNew();
}

void CardForm::bind(const QString& column, QWidget* editor, const QString& caption) {
  Binding b;
  b.column = column;
  b.editor = editor;
  b.caption = caption;
  using T = Binding::Type;
  if (qobject_cast<QLineEdit*>(editor)) b.type = T::Line;
  else if (qobject_cast<QPlainTextEdit*>(editor)) b.type = T::Plain;
  else if (qobject_cast<QTextEdit*>(editor)) b.type = T::Rich;
  else if (qobject_cast<QCheckBox*>(editor)) b.type = T::Check;
  else if (qobject_cast<QComboBox*>(editor)) b.type = T::Combo;
  else if (qobject_cast<QDateEdit*>(editor)) b.type = T::Date;
  else if (qobject_cast<QDateTimeEdit*>(editor)) b.type = T::DateTime;
  else if (qobject_cast<QDoubleSpinBox*>(editor)) b.type = T::DoubleSpin;
  else if (qobject_cast<QSpinBox*>(editor)) b.type = T::Spin;
  Q_ASSERT_X(b.type != T::Unknown, "CardForm::bind", "unsupported editor");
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
  Binding key;
  key.column = keyColumn;
  key.editor = field;
  key.caption = textColumn.isEmpty() ? caption : QString();
  key.type = Binding::Type::RefKey;
  QList<Binding> add{key};
  if (!textColumn.isEmpty()) {
    Binding text;
    text.column = textColumn;
    text.editor = field;
    text.caption = caption;
    text.type = Binding::Type::RefText;
    add << text;
  }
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
  try {
    t.load();
  } catch (const db::DbError& e) {
    ShowRefusal(e);
  } catch (const RightError& e) {
    ShowInfo(e.message());
  }
}

bool CardForm::load(qint64 key, bool isNew) {
  key_ = key;
  isNew_ = isNew;
  loaded_ = false;
  saved_ = false;
  d_->stored.clear();
  QStringList cols;
  for (const Binding& b : d_->bindings)
    if (!cols.contains(b.column)) cols << b.column;
  for (const QString& c : extraColumns)
    if (!cols.contains(c)) cols << c;
  QStringList quoted;
  for (const QString& c : cols) quoted << qn(c);
  if (quoted.isEmpty()) quoted << QStringLiteral("1");
  try {
    QSqlQuery q = session_.database().exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                               .arg(quoted.join(QStringLiteral(", ")), qn(table_), qn(keyColumn_)),
                                           {key});
    if (!q.next()) {
      ShowInfo(kNotFound);
      return false;
    }
    for (int i = 0; i < cols.size(); ++i) d_->stored.insert(cols[i], q.value(i));
  } catch (const db::DbError& e) {
    ShowRefusal(e);
    return false;
  }
  for (const Binding& b : d_->bindings) b.set(d_->stored.value(b.column));
  loaded_ = true;
  for (LazyTab& t : d_->lazy) t.done = false;
  for (int i = 0; i < d_->lazy.size(); ++i) runLazy(i);
  return true;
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
    if (oldV != newV) out.append({b.column, b.caption, oldV, newV});
  }
  return out;
}

bool CardForm::save() {
  if (!loaded_) {
    ShowInfo(kNotFound);
    return false;
  }
  QList<FieldChange> list;
  try {
    if (validate && !validate()) return false;
    list = changes();  // after validate, which may put the input in its stored form
    const db::Database& db = session_.database();
    db::Transaction t(db);
    if (checkInTransaction && !checkInTransaction(db)) return false;
    if (!list.isEmpty()) {
      QStringList sets;
      QVariantList binds;
      for (const FieldChange& c : list) {
        sets << qn(c.column) + QStringLiteral(" = ?");
        binds << c.newValue;
      }
      binds << key_;
      QSqlQuery q = db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                .arg(qn(table_), sets.join(QStringLiteral(", ")), qn(keyColumn_)),
                            binds);
      if (q.numRowsAffected() == 0) throw db::DbError(kNotFound);
    } else if (!db.hasRows(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(qn(table_), qn(keyColumn_)), {key_})) {
      throw db::DbError(kNotFound);
    }
    if (writeExtra) writeExtra(db);
    std::pair<QString, QString> entry;
    if (journalEntry) {
      entry = journalEntry(list);
    } else if (!journalType.isEmpty()) {
      QStringList lines;
      for (const FieldChange& c : list) {
        const Binding* b = nullptr;
        for (const Binding& x : d_->bindings)
          if (x.column == c.column) b = &x;
        if (!b || !b->journalled()) continue;
        lines << QStringLiteral("%1: '%2' -> '%3'").arg(c.caption, b->journalText(c.oldValue), b->journalText(c.newValue));
      }
      if (!lines.isEmpty()) entry = {journalType, lines.join(QLatin1Char('\n'))};
    }
    if (!entry.first.isEmpty()) AddJournalEntry(session_, entry.first, entry.second);
    t.commit();
  } catch (const db::DbError& e) {
    ShowRefusal(e);
    return false;
  } catch (const RightError& e) {
    ShowInfo(e.message());
    return false;
  } catch (const std::exception& e) {
    ShowInfo(QString::fromUtf8(e.what()));
    return false;
  }
  for (const FieldChange& c : list) d_->stored[c.column] = c.newValue;
  saved_ = true;
  isNew_ = false;  // stored now: a later load or close must never discard it
  return true;
}

void CardForm::saveAndClose() {
  if (save()) accept();
}

void CardForm::discardNew() {
  if (!isNew_ || saved_ || key_ == 0) return;
  try {
    if (discardRecord) {
      discardRecord(key_);
    } else {
      const db::Database& db = session_.database();
      db::Transaction t(db);
      for (const ChildTable& c : children_)
        db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(qn(c.table), qn(c.ownerColumn)), {key_});
      db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(qn(table_), qn(keyColumn_)), {key_});
      t.commit();
    }
    isNew_ = false;
    loaded_ = false;
  } catch (const db::DbError& e) {
    ShowRefusal(e);
  }
}

void CardForm::done(int r) {
  if (isNew_ && !saved_) discardNew();
  QDialog::done(r);
}

}  // namespace kv::ui
