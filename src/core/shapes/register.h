#pragma once
// The common register: records of a declared table in a folder list, added under a number the
// user types (or a random one), opened in their card, deleted with their files and tasks, each
// step journalled; a contract's own list of them files new ones under that contract. The steps
// are here, widget-free; the windows that run them are core/ui/shapes/registerwindow.h. A
// register with particular needs composes the list form and the card itself and still calls
// these.
#include <QString>
#include <optional>

#include "core/contracts/cardtabs.h"
#include "core/literals.h"
#include "core/shapes/cardsave.h"
#include "core/shapes/listdeclaration.h"
#include "core/taskoffer.h"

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
  // The records' files: FILES_OTHE.IS_FILES (empty: none) and the column whose value is their
  // KOD_OBJ (empty: the key). A card's save that changes that column moves the files with it.
  QString fileKind;
  QString fileKeyColumn;
  // The records' tasks: TASKS.USE_TASK of the card's "Задачи" tab (ID_DOC_TASK the key); empty:
  // none.
  QString taskKind;
  // What a deletion does with the record's files and tasks (in its transaction).
  enum class Owned { Delete, Keep };
  Owned filesOnDelete = Owned::Delete;
  Owned tasksOnDelete = Owned::Delete;
  // Rows of other tables that belong to a record and go with it (its lines, its tasks of a
  // table of its own), in its deletion's transaction.
  QList<ChildTable> children;
  // A right that depends on the record itself (a document bound to a contract answers to the
  // contract's ban too): throws RightError; checked by the deletion inside its transaction.
  std::function<void(const Session&, qint64 key)> guard;
  // The columns of a record's contract (its key and number as the list of one contract files it).
  QString contractColumn, contractNumberColumn;
  struct NumberQuestion {
    QString randomQuestion;  // "Да" takes a random number 0 ... 99999; empty = not asked
    QString caption = u"Создание"_s;
    QString prompt;        // asked until answered or cancelled
    QString emptyMessage;  // an empty answer: shown, and the prompt again
    // Not empty: a number another record holds is refused inside the insert's transaction,
    // this shown ("%1" the number) and the prompt asked again; a random one is drawn again.
    QString takenMessage;
  } number;
  // A new record's values beside its number, folder and contract: fixed ones, and the time of
  // its creation as text (dd.MM.yyyy HH:mm:ss) and the creating user's name where columns are
  // named for them.
  QVariantMap newValues;
  QString createdAtColumn, createdByColumn;
  // Replaces the add step (asking and inserting) where a register needs its own: the new key, 0
  // when nothing was added. The window then selects the record and opens its card as after its
  // own add.
  std::function<qint64(Session&, qint64 folder, const contracts::ContractContext&)> add;
  // "Добавить" asks nothing and opens an empty card: its first save writes the record (with
  // newValues, the stamps, the folder and the contract; `added` is not journalled); a card closed
  // before leaves nothing.
  bool addByCard = false;
  // "%1" the number; an empty type writes no entry.
  JournalEntry added, deleted;
  QString deleteQuestion;
  // The card: the record's fields on `pages` (or a tab per group of the record, the fields of no
  // group on mainTab), "Файлы" of fileKind, "Задачи" of taskKind; its bar of `commands` (empty:
  // "Сохранить", "Сохранить и закрыть", "Закрыть", "Печать" with the list's print kind, help).
  struct Page {
    QString caption;
    QStringList columns;  // in the card's order, apart from the list's and the journal's
  };
  struct Card {
    QString objectName;
    QString mainTab = u"Основные"_s;
    // The card's own ban (its saves). Its files are read-only under their kind's ban
    // (files::fileEditBan), or this one for a kind without.
    QString editBan;
    QString filesSuffix;   // names the record in the file list's entries: "%1" the number
    QString filesHint;     // a line under the file list; empty: none
    QList<Page> pages;
    QList<CardTool> commands;
    bool commandsBelow = false;  // the bar under the pages instead of above them
    // The window caption over the row's columns ("Лицензия номер %NOMER"), set at each load and
    // save; empty: the record's title.
    QString caption;
    QString helpTopic;  // empty: the list's
    std::optional<TaskOfferDeclaration> taskOffer;  // offered after each save
  } card;
};

// The files' key of a record: fileKeyColumn's value or the key.
QString registerFileKey(const RegisterDeclaration& r, qint64 key, const QVariant& keyColumnValue);

// "Добавить" as `number` declares it: the random question, else the prompt until a non-empty
// answer (apostrophes taken out, the register's text rule: the value is bound in any case); the
// record inserted with that number, filed under `folder` (0: none) and, for a contract's list,
// under the contract, with newValues and the creation stamps, journalled `added`, in one
// transaction that refuses a taken number (takenMessage). Returns the new key, 0 when
// cancelled. Throws RightError, DbError.
qint64 addRegisterRecord(const Session& s, const RegisterDeclaration& r, qint64 folder,
                         const contracts::ContractContext& contract = {});
// The values a new record is written with beside what its card holds: newValues, the creation
// stamps, the folder (0: none) and the contract.
QVariantMap newRecordValues(const Session& s, const RegisterDeclaration& r, qint64 folder,
                            const contracts::ContractContext& contract = {});
// The insert alone, with its number: nullopt when takenMessage is declared and another record
// holds the number. Throws RightError, DbError.
std::optional<qint64> insertRegisterRecord(const Session& s, const RegisterDeclaration& r, const QString& number,
                                           qint64 folder, const contracts::ContractContext& contract = {});
// Deletes the record, its files' rows, its tasks (unless declared kept) and its children in one
// transaction, journalled, after the guard; returns the file keys whose bodies files::removeObjectFileBodies then removes.
// Throws RightError, DbError.
QList<qint64> deleteRegisterRecord(const Session& s, const RegisterDeclaration& r, qint64 key);
// Several records in one transaction, as deleteRegisterRecord deletes each: all or none.
QList<qint64> deleteRegisterRecords(const Session& s, const RegisterDeclaration& r, const QList<qint64>& keys);

}  // namespace kv::shapes
