#pragma once
// The rows of a child record that belong to one owner row (a counterparty's banks, a person's
// contacts), and the one writer of them all. A child record is its declaration (rec::Record: the
// table, the key and the fields of the grid and the panel) with the owner column, the bans that
// guard writing, and the record's own rules: the journal texts, a check before a write, the
// "only one main row" flag, and whether a removed row goes or is only unlinked from its owner.
//
// Every write checks the rights first (RightError), runs in one transaction with its journal
// entries, and touches only rows of the owner it is given: a row of another owner, or one gone
// meanwhile, is refused with DbError and nothing is written. Values are keyed by the declared
// column; only the declared, editable columns are ever written.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "core/literals.h"

namespace kv {
struct Session;
class UserRights;
namespace db {
class Database;
}
namespace rec {
struct Record;
}
}  // namespace kv

namespace kv::shapes {

// Column (as declared) -> value: QString for text, bool for a flag, QDate for a date, qint64
// for a number or a key; an amount as typed or shown ("1 234,56"), read with the one parser (an
// unreadable one is refused) and stored as a number or, in a text column, in the shown form.
using RowValues = QVariantMap;

struct ChildRow {
  qint64 key = 0;
  RowValues values;
  // The value as text (empty for null).
  QString text(const QString& column) const;
};

// What a journal text is made from.
struct RowEvent {
  enum class Kind { Added, Changed, Removed };
  Kind kind = Kind::Added;
  QString ownerName;  // the owner as its card shows it
  RowValues before;   // Changed, Removed: the stored row
  RowValues after;    // Added, Changed: what is written
  qint64 owner = 0;
  QString old(const QString& column) const { return before.value(column).toString(); }
  QString now(const QString& column) const { return after.value(column).toString(); }
  bool changed(const QString& column) const { return old(column) != now(column); }
};

struct JournalLine {
  QString type, value;
};

struct ChildRecord {
  const rec::Record* record = nullptr;
  // The child's column that holds the owner's key (or ownerValue's value). Empty: the rows belong
  // to nobody, the whole table is one list (a directory edited in place); the owner given to the
  // writer is then ignored.
  QString ownerColumn;
  // The owner row an added row needs: a row is never added under a key without an owner.
  QString ownerTable;
  QString ownerKey = u"Код"_s;
  // Rows owned through a value of the owner rather than its key (a case's stages keep its number
  // text): the owner table's column whose value ownerColumn holds. The writer is still given the
  // owner's key, reads the value inside each write's transaction and touches only rows of it; the
  // owner's save that changes the value moves the rows (moveOwnedRows).
  QString ownerValue;
  QString ownerGone;  // the message when the owner row is gone
  QString rowGone = u"Запись не найдена. Возможно, её удалил другой пользователь."_s;
  QStringList bans;   // checked in order before any write
  // "Only one main row": a row written with this flag set clears it on the owner's other rows,
  // in the same transaction.
  QString mainColumn;
  // Removing only clears the owner column (the row lives on elsewhere, e.g. in a directory).
  bool unlinkOnRemove = false;
  // Declared columns of no editor that a row carries (the key of a picked catalogue item): the
  // tab keeps their values with the row its panel shows, the page sets them, and the writer
  // takes them with the panel's values.
  QStringList carried;
  // The statement the rows are read with, when the record lists joined columns: the key first,
  // then the declared columns by name, one "?" for the owner. Empty: the declared table columns
  // of the owner's rows in key order.
  QString selectSql;
  // The record's own rule, inside the transaction before an add or a change; throws a Refusal.
  std::function<void(const db::Database&, qint64 owner, const RowValues&)> check;
  // The journal entries of a write; none when not set.
  std::function<QList<JournalLine>(const RowEvent&)> journal;
  // The entries go on the owner (its key and this object kind, e.g. "Dogovor") rather than on
  // no object.
  QString journalKind;
  // Columns the record fills itself on a write, after the given values were checked (a name from
  // the key the user chose, the owner's number); each must be a declared column of the table.
  std::function<RowValues(const db::Database&, qint64 owner, const RowValues& given)> derived;
  // The owner's own rule for any write (add, change, remove), inside the transaction before
  // anything is written: a right that depends on the owner row; throws a Refusal.
  std::function<void(const Session&, const db::Database&, qint64 owner)> guard;
  // Inside the transaction after the write: what the owner row keeps of its rows (totals, a
  // paid state), so it never disagrees with them.
  std::function<void(const db::Database&, qint64 owner)> afterWrite;
};

// A field declared unique (rec::Field::unique) is refused (Refusal, "%1" the value) when another
// row of the same owner, or of the table for rows of nobody, holds the value.
class RowWriter {
 public:
  explicit RowWriter(const ChildRecord& child) : child_(child) {}

  bool owned() const { return !child_.ownerColumn.isEmpty(); }
  // What ownerColumn holds for the owner: its key, or ownerValue's value (ownerGone when the
  // owner row is not there). Throws DbError.
  QVariant ownerMatch(const db::Database& db, qint64 owner) const;
  // Inside an owner's save that changes ownerValue: its rows follow the new value.
  void moveOwnedRows(const db::Database& db, const QVariant& from, const QVariant& to) const;

  const ChildRecord& child() const { return child_; }
  // True when the user's bans let them write these rows.
  bool mayWrite(const UserRights& rights) const;

  // The owner's rows; throws DbError.
  QList<ChildRow> read(const db::Database& db, qint64 owner) const;
  // Returns the new row's key.
  qint64 add(const Session& session, qint64 owner, const RowValues& values, const QString& ownerName = {}) const;
  void update(const Session& session, qint64 owner, qint64 key, const RowValues& values,
              const QString& ownerName = {}) const;
  void remove(const Session& session, qint64 owner, qint64 key, const QString& ownerName = {}) const;

 private:
  void requireRights(const Session& session) const;
  RowValues stored(const db::Database& db, qint64 owner, qint64 key) const;
  // The values to write, converted by the declared kinds; a column not declared is refused.
  QVariantMap toWrite(const RowValues& values) const;
  // toWrite with the record's derived columns.
  QVariantMap toWrite(const db::Database& db, qint64 owner, const RowValues& values, RowValues* event) const;
  void clearOtherMains(const db::Database& db, const QVariant& match, qint64 key, const QVariantMap& written) const;
  void refuseTaken(const db::Database& db, const QVariant& match, qint64 key, const QVariantMap& written) const;
  // " AND owner = ?" (with its bind) for an owned record; nothing for rows of nobody.
  QString ownerCondition(const QVariant& match, QVariantList& binds) const;
  void writeJournal(const Session& session, const RowEvent& event) const;

  const ChildRecord& child_;
};

}  // namespace kv::shapes
