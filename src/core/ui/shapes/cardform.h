#pragma once
// The shared card: one record of a table loaded by key into bound editors; tabs that load when
// first shown; save validates, writes the changed columns, the card's own extra rows and one
// journal entry listing old and new values, all in one transaction. A new record is a row the
// caller inserted (Database::insert); closing the card without saving deletes it with the rows
// the card names as its children, so nothing is left behind.
#include <QDialog>
#include <QStringList>
#include <QVariant>
#include <functional>

class QTabWidget;

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::ui {

class PickerField;

struct FieldChange {
  QString column;
  QString caption;
  QVariant oldValue;
  QVariant newValue;
};

// A table whose rows belong to the record: column `ownerColumn` holds the record's key.
struct ChildTable {
  QString table;
  QString ownerColumn;
};

class CardForm : public QDialog {
  Q_OBJECT
 public:
  CardForm(Session& session, const QString& table, const QString& keyColumn, QWidget* parent = nullptr);
  ~CardForm() override;

  // Binds an editor to a column. Supported: QLineEdit, QPlainTextEdit, QTextEdit, QCheckBox,
  // QComboBox (its text), QDateEdit (ISO date text), QDateTimeEdit, QSpinBox, QDoubleSpinBox.
  // The caption names the field in the journal entry (empty: the column is not journalled; a
  // QLineEdit in password mode never is). A date editor at its minimum date stands for NULL.
  void bind(const QString& column, QWidget* editor, const QString& caption = {});
  // Binds a reference field: its key to keyColumn (NULL reads as 0) and, when textColumn is
  // given, its text to textColumn; the caption journals the text (the key when there is no text
  // column).
  void bindReference(PickerField* field, const QString& keyColumn, const QString& textColumn = {},
                     const QString& caption = {});
  // Runs `load` the first time `page` of `tabs` is shown (and at once when it is current).
  void addLazyTab(QTabWidget* tabs, QWidget* page, std::function<void()> load);
  void setChildTables(QList<ChildTable> children) { children_ = std::move(children); }
  // Replaces discardNew's own deletion (the children, then the row) where removing a record takes
  // more; gets the key, runs its own transaction, may throw DbError. The destructor may run it
  // after a derived card is gone: capture no `this`.
  std::function<void(qint64 key)> discardRecord;

  // Loads the row; false (and the message shown) when it is not there: the card then refuses to
  // save. isNew marks a row inserted for this card.
  bool load(qint64 key, bool isNew);
  qint64 key() const { return key_; }
  bool isNew() const { return isNew_; }
  bool loaded() const { return loaded_; }
  bool saved() const { return saved_; }  // a save succeeded since load

  QVariant storedValue(const QString& column) const;  // as loaded (after save: as saved)
  QVariant editorValue(const QString& column) const;
  QList<FieldChange> changes() const;  // bound, journalled or not, whose editor differs

  // Overridables. validate: false stops the save (show the message there); it, writeExtra and
  // journalEntry may throw RightError or DbError to refuse, which is shown and rolls back.
  // writeExtra runs inside the save's transaction after the row's UPDATE. journalEntry returns {type, value};
  // an empty type writes no entry. The default lists every journalled change as
  // "<caption>: '<old>' -> '<new>'" lines under `journalType`.
  std::function<bool()> validate;
  // Runs inside the save's transaction before the row is written, so a test against other rows
  // (a duplicate) sees what the write will; false stops the save and rolls back without a
  // message from the card (the hook shows its own). May throw like validate.
  std::function<bool(const db::Database&)> checkInTransaction;
  std::function<void(const db::Database&)> writeExtra;
  std::function<std::pair<QString, QString>(const QList<FieldChange>&)> journalEntry;
  QString journalType;
  // Columns the card writes itself in writeExtra (never from the bound editors).
  QStringList extraColumns;

  // The save: true when written. Errors (DbError, RightError) are shown and keep the input.
  bool save();
  // Saves and closes with accept() on success.
  void saveAndClose();
  // For a new record not saved: deletes the row and its children in one transaction.
  void discardNew();

  Session& session() const { return session_; }

 protected:
  void done(int r) override;  // closing an unsaved new card discards it

 private:
  void runLazy(int index);
  struct Binding;
  Session& session_;
  QString table_, keyColumn_;
  qint64 key_ = 0;
  bool isNew_ = false, loaded_ = false, saved_ = false;
  QList<ChildTable> children_;
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace kv::ui
