#pragma once
// The common register: records of a declared table in a folder list, added under a number the
// user types (or a random one), opened in their card, deleted with their files, each step
// journalled; a contract's own list of them files new ones under that contract. The steps are
// here, widget-free; the windows that run them are core/ui/shapes/registerwindow.h. A register
// with particular needs composes the list form and the card itself and still calls these.
#include <QString>
#include <optional>

#include "core/contracts/cardtabs.h"
#include "core/shapes/cardsave.h"
#include "core/shapes/listdeclaration.h"

namespace kv {
struct Session;
}
namespace kv::rec {
struct Record;
}

namespace kv::shapes {

struct RegisterDeclaration {
  const rec::Record* record = nullptr;  // rec::declare()d: outlives the windows
  // The list: its folders file new records, its editBan guards adding and deleting, its print
  // kind and help topic are the card's as well.
  ListDeclaration list;
  QString numberColumn;  // asked for a new record; "%1" of the journal entries
  QString fileKind;      // FILES_OTHE.IS_FILES of the records' files; empty = none
  // The columns of a record's contract (its key and number as the list of one contract files it).
  QString contractColumn, contractNumberColumn;
  struct NumberQuestion {
    QString randomQuestion;  // "Да" takes a random number 0 ... 99999; empty = not asked
    QString caption = QStringLiteral("Создание");
    QString prompt;        // asked until answered or cancelled
    QString emptyMessage;  // an empty answer: shown, and the prompt again
  } number;
  // "%1" the number.
  JournalEntry added, deleted;
  QString deleteQuestion;
  // The card: a tab per group of the record ("" = mainTab), the "Файлы" tab of fileKind; its bar
  // "Сохранить" (with withSave), "Сохранить и закрыть", "Закрыть", "Печать" (with the list's
  // print kind) and help (with its topic).
  struct Card {
    QString objectName;
    QString mainTab = QStringLiteral("Основные");
    bool withSave = true;
    QString editBan;       // the card's own ban (its saves and its files)
    QString filesSuffix;   // names the record in the file list's entries: "%1" the number
  } card;
};

// The number for a new record as `number` asks for it; nullopt when cancelled. Apostrophes are
// taken out of a typed one (the register's text rule: the value is bound in any case).
std::optional<QString> askRegisterNumber(const RegisterDeclaration& r);

// Inserts a record with the number, filed under `folder` (0: none) and, for a contract's list,
// under the contract; journals `added`; returns its key. Throws RightError, DbError.
qint64 addRegisterRecord(const Session& s, const RegisterDeclaration& r, const QString& number, qint64 folder,
                         const contracts::ContractContext& contract = {});
// Deletes the record and its files' rows in one transaction, journalled; returns the file keys
// whose bodies files::removeObjectFileBodies then removes. Throws RightError, DbError.
QList<qint64> deleteRegisterRecord(const Session& s, const RegisterDeclaration& r, qint64 key);

}  // namespace kv::shapes
