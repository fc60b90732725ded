#pragma once
// Directory values (table SPR): one row per value of a directory kind, the kind being a plain
// text. The value windows, the long-text window and the list of kinds edit them through here;
// every change is one transaction with its journal entry.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include "core/refusal.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::counterparties {

// The pass types: their day count is edited, and a renamed type is renamed in the passes.
inline const QString kPassTypeKind = QStringLiteral("Тип пропуска");
// The address directory.
inline const QString kObjectsKind = QStringLiteral("Объекты");

// Kinds whose value the value window edits in a multi-line box.
bool isLongTextKind(const QString& kind);
// Kinds with the day count "Дней до истечения ".
bool hasDayCount(const QString& kind);

// A refused change; message() is the Russian text to show. Nothing was written.
class DirectoryRefusal : public Refusal {
 public:
  explicit DirectoryRefusal(const QString& message) : Refusal(message) {}
};

inline const QString kDuplicateValueMessage = QStringLiteral("Данное значение уже существует!");

// One value as the value window and its picker hand it back.
struct DirectoryValue {
  qint64 id = 0;     // SPR."Код"
  QString value;     // SPR_VALUE
  QString code;      // CODE
  QString address;   // ADRESS_SPR
  int extra = 0;     // SPR_VALUE_DOP: for pass types the days before expiry
};

// What the user typed into a value window.
struct DirectoryEntry {
  QString value;
  QString code;
  QString address;
  int dayCount = 0;
};

struct DirectoryEditMode {
  // An address directory: equal names with different addresses are allowed, so no duplicate test.
  bool withAddress = false;
  // The long-text window: only the value is written; code, address and day count stay.
  bool textOnly = false;
};

// The value window's rows: the kind's values that are neither NULL nor empty (kind markers are
// not values), as a fixed query with the kind as its one parameter.
QString directoryValuesSql();
// The long-text window lists every row of the kind, empty ones included.
QString memoValuesSql();
DirectoryValue readDirectoryValue(const db::Database& db, qint64 id);  // throws DbError when gone

// Add, replace and delete in the value and long-text windows. A duplicate is a row of the same
// kind with the same value (case-insensitive, Cyrillic included) and, when a code is given, the
// same code; the row being replaced is never its own duplicate. Empty values are refused (a row
// without a value is a kind marker and would vanish from the list). Throw DirectoryRefusal or
// DbError; nothing is written then.
qint64 addDirectoryValue(const Session& session, const QString& kind, const DirectoryEntry& entry,
                         const DirectoryEditMode& mode = {});
// id 0 (an empty list) adds the value instead. For a pass type the passes of the old type get
// the new type text and day count, then their state brought up to date.
void replaceDirectoryValue(const Session& session, qint64 id, const QString& kind,
                           const DirectoryEntry& entry, const DirectoryEditMode& mode = {});
void deleteDirectoryValue(const Session& session, qint64 id, const QString& kind);

// The passes of a pass type being renamed (PROPUSK): every pass of the old type takes the new
// type text and day count, then its state as the login raises it by that day count
// (core/passstate.h: "Удаленные" stay, no state is emptied). Runs on the session's
// connection inside the caller's transaction; returns how many passes carry the new type.
int renamePassType(const Session& session, const QString& oldType, const QString& newType, int dayCount,
                   const QDateTime& now);

// ---- directory kinds ----

// The distinct kinds as a fixed query (columns KIND_KEY, SPR_TYPE, USER_KIND); USER_KIND is 1 for
// the kinds created in the kind list (a row with IS_DOC = 1).
QString directoryKindsSql();
bool isUserKind(const db::Database& db, const QString& kind);

// Inserts a kind marker (SPR_TYPE, IS_DOC = 1). Refuses an empty name and a kind that exists
// already (case-insensitive).
void addDirectoryKind(const Session& session, const QString& kind);
// Renames a user kind together with its own rows (marker and values). Refused for a kind the
// program or another register names (not created in the kind list, or named by a parameter
// definition: renaming would cut those off from their values), for an empty name and for a name
// that exists already.
void renameDirectoryKind(const Session& session, const QString& oldKind, const QString& newKind);
// Deletes a user kind's markers. Refused while the kind has values or a parameter definition
// names it, and for kinds not created in the kind list.
void deleteDirectoryKind(const Session& session, const QString& kind);
// Parameter definitions naming the kind (user parameters of the registers).
int kindReferences(const db::Database& db, const QString& kind);

// For the parameter editors: every kind of the list gets a row (SPR_TYPE alone) unless it has one.
void ensureDirectoryKinds(const Session& session, const QStringList& kinds);

}  // namespace kv::counterparties
