#pragma once
// The card's reads and its save, without widgets: the row read by key, the changed columns
// written with the card's own extra rows and one journal entry in one transaction, and a new
// record that was never saved deleted with its child rows. The shared card binds editors to
// these; tests call them directly.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

#include "core/literals.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
namespace rec {
struct Field;
struct Record;
enum class ValueKind;
}
}  // namespace kv

namespace kv::shapes {

inline const QString kCardRowGone = u"Запись не найдена. Возможно, её удалил другой пользователь."_s;

struct FieldChange {
  QString column;
  QString caption;
  QVariant oldValue;
  QVariant newValue;
  bool journalled = false;   // the default entry names it (never a password)
  QString oldText, newText;  // as the journal shows them (a reference by its text)
};

// A table whose rows belong to the record: column `ownerColumn` holds the record's key.
struct ChildTable {
  QString table;
  QString ownerColumn;
};

using JournalEntry = std::pair<QString, QString>;  // {type, value}; an empty type writes none

// The commands a card's bar may hold, and one of them as a declaration places it.
enum class CardCommand {
  Save,       // "Сохранить": saves, the card stays
  SaveClose,  // "Сохранить и закрыть"
  Close,      // "Закрыть": closes without saving
  Print,      // "Печать" of the card's print kind
  Help,       // the help button
};
struct CardTool {
  CardCommand command;
  QString caption;  // empty: the command's own
};

// Files keyed by a value of the record (FILES_OTHE.IS_FILES and KOD_OBJ) that a save changes:
// the save moves them from the old value to the new one.
struct MovedFiles {
  QString kind, from, to;
};

struct CardWrite {
  QString table, keyColumn;
  qint64 key = 0;
  QList<FieldChange> changes;
  // The declared record, when there is one: a change of a field declared unique to a value
  // another row holds is refused, and so is a change of a field read-only under a ban the user
  // has.
  const rec::Record* record = nullptr;
  QString editBan;  // the user under this ban writes nothing (RightError)
  std::optional<MovedFiles> movedFiles;
  // Inside the transaction before the row is written, so a test against other rows sees what
  // the write will; false stops the save and rolls back.
  std::function<bool(const db::Database&)> checkInTransaction;
  // Inside the transaction after the row's UPDATE.
  std::function<void(const db::Database&)> writeExtra;
  // The entry written with the save; without it the default entry under journalType.
  std::function<JournalEntry(const QList<FieldChange>&)> journalEntry;
  QString journalType;
  // key 0: the record is not stored yet; the row is inserted with these values and the changes,
  // and its key handed to newKey.
  QVariantMap newRow;
  qint64* newKey = nullptr;
};

// The save in one transaction (the insert of a record not stored yet, key 0). False when
// checkInTransaction refused; throws RightError, a
// Refusal (a unique value taken), DbError (the row gone, a write refused) and whatever the hooks
// throw, with everything rolled back.
bool writeCard(const Session& session, const CardWrite& write);

// Every journalled change a line in `lineForm` ("%1" the caption, "%2" old, "%3" new) under
// `type`, after `header` when there is one; no entry when nothing journalled changed.
JournalEntry defaultJournalEntry(const QString& type, const QList<FieldChange>& changes, const QString& header = {},
                                 const QString& lineForm = QStringLiteral("%1: '%2' -> '%3'"));
// A value as the journal names it: "Да"/"Нет", dates as dd.MM.yyyy.
QString journalText(rec::ValueKind kind, const QVariant& value);

// The text with every "%COLUMN" (a name of letters, digits and '_') replaced by value(column); a
// name value() does not know stays as written.
QString expandColumns(const QString& text, const std::function<std::optional<QString>(const QString& column)>& value);
// The columns a text names so.
QStringList namedColumns(const QString& text);

// The record's columns by key; nothing when the row is not there. Throws DbError.
std::optional<QVariantMap> readCardRow(const db::Database& db, const QString& table, const QString& keyColumn,
                                       qint64 key, const QStringList& columns);
// The text of a reference without a text column of its own (Field::shownFrom); empty for 0 or
// a row that is gone. Throws DbError.
QString referenceText(const db::Database& db, const rec::Field& field, qint64 key);
// A new record closed unsaved: its child rows, then the row, in one transaction.
void deleteCardRecord(const db::Database& db, const QString& table, const QString& keyColumn, qint64 key,
                      const QList<ChildTable>& children);

}  // namespace kv::shapes
