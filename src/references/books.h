#pragma once
// The small reference books of the "Справочник" window: currencies, roles, contract folders,
// units of measure and categories. Each is one declared table edited through one shape: add a
// row, replace the row whose key the editors hold, delete it. What differs between them is data
// (BookDeclaration): the declaration, the right, the journal texts, the stored texts a rename rewrites
// and the rows that keep a row from being deleted. Every change is one transaction with its
// journal entry; the right is checked here as well as in the window.
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "core/refusal.h"

namespace kv {
struct Session;
namespace rec {
struct Record;
}
}  // namespace kv

namespace kv::references {

// A refused change; nothing was written. message() is the Russian text to show.
class BookRefusal : public Refusal {
 public:
  explicit BookRefusal(const QString& message) : Refusal(message) {}
};

// A stored text elsewhere that follows a rename: `column` of `table`, in the rows whose
// `matchColumn` equals the row's present name, or (byKey) equals the row's key.
struct Rewrite {
  QString table;
  QString column;
  QString matchColumn;
  bool byKey = false;
};

// Rows elsewhere that keep a row from being deleted: `table` rows whose `column` holds its key.
struct KeptBy {
  QString table;
  QString column;
  QString message;  // the refusal
};

struct BookDeclaration {
  const rec::Record* record = nullptr;  // table, key and the edited fields (the first is the name)
  QString right;                        // IS_* ban; empty = everyone may edit
  // Journal entries; an empty type writes none. "%1" the name, "%2" the new name.
  QString addType, addText;
  QString renameType, renameText;
  QString deleteType, deleteText;
  QString deleteQuestion;
  // The question before a rename that rewrites stored texts; empty: no question, no rewrite.
  QString rewriteQuestion;
  bool rewriteCancelable = false;  // asked with "Да" / "Нет" / "Отмена"
  QList<Rewrite> rewrites;
  QList<KeptBy> keptBy;
  bool systemFolders = false;  // "Все" and "Удалённые" are neither renamed nor deleted
  bool emptyNameAllowed = false;
  // Further check of a row before it is changed or deleted (a folder's access list).
  std::function<void(const Session&, qint64 key)> requireAccess;
};

// The books, by the pages of the window.
const BookDeclaration& currencyBook();  // Valuta, page "Валюта "
const BookDeclaration& roleBook();      // Roli, page "Роли "
const BookDeclaration& folderBook();    // Papki, page "Папки"
const BookDeclaration& unitBook();      // Measure, page "Ед. измерения"
const BookDeclaration& categoryBook();  // KATEGORY_SPR, "Справочник категорий"

// True when the session's user may edit the book.
bool mayEditBook(const Session& session, const BookDeclaration& book);

// Inserts a row with the values (columns of the declaration). Returns its key. Throws
// RightError, BookRefusal (an empty name) or DbError.
qint64 addBookRow(const Session& session, const BookDeclaration& book, const QVariantMap& values);
// Writes the values into the row `key`; with `rewriteStored` the stored texts of the book's
// rewrites are rewritten first, matched by the row's present name (or key), all in one
// transaction. A row that is gone, a system folder and a folder the user may not enter are
// refused.
void replaceBookRow(const Session& session, const BookDeclaration& book, qint64 key, const QVariantMap& values,
                    bool rewriteStored);
// Deletes the row `key` unless a system folder, refused by access, or kept by other rows.
void deleteBookRow(const Session& session, const BookDeclaration& book, qint64 key);

// The name (first declared field) of the row; empty when it is gone.
QString bookRowName(const Session& session, const BookDeclaration& book, qint64 key);

// Set when a rename rewrote stored texts (a currency, a role, a folder of contracts), so windows
// that show those texts read them again; the main window clears it.
bool referenceDataChanged();
void setReferenceDataChanged(bool on);

}  // namespace kv::references
