#pragma once
// Letters (Letters, their folders PAPKI_LETER) without widgets: the record the card and the list
// are made from, the number counters of outgoing and incoming letters (REG1, REG2), adding with
// the duplicate test inside the write, renumbering that re-keys the letter's files and tasks,
// deletion with everything that hangs on the letter, and which letters a user sees.
#include <QList>
#include <QString>
#include <QStringList>

#include "core/db/sqlpiece.h"
#include "core/shapes/listdeclaration.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
namespace rec {
struct Record;
}
}  // namespace kv

namespace kv::workflow {

inline const QString kLetterOutgoing = QStringLiteral("Исходящие");
inline const QString kLetterIncoming = QStringLiteral("Входящие");
inline const QString kLetterFileKind = QStringLiteral("2");
inline const QString kLetterBan = QStringLiteral("IS_LET");
inline const QString kContractLetterBan = QStringLiteral("IS_DOG_LET");
inline const QString kLetterFileBan = QStringLiteral("IS_LET_FILE");
inline const QString kLetterHelp = QStringLiteral("pisma_modul.htm");
inline const int kLetterPrintKind = 23;
inline const QString kLetterNumberEmpty = QStringLiteral("Для продолжения необходимо указать номер документа.");
inline const QString kLetterCardNumberEmpty = QStringLiteral("Для продолжения укажите номер письма");
inline const QString kLetterDeleteQuestion = QStringLiteral("Удалить письмо?");

const rec::Record& letterRecord();
const shapes::FolderTable& letterFolders();
// The letters of a contract (id > 0) or all; for a user who may not see a contract, its letters
// are left out (letters without a contract stay).
shapes::ListDeclaration letterListDeclaration(const Session& session, qint64 contractId);
db::SqlPiece letterVisibility(const Session& session, const QString& alias);

// "И" + (REG1 + 1) for outgoing, "В" + (REG2 + 1) for incoming, read now; empty for another type.
QString proposedLetterNumber(const db::Database& db, const QString& type);
// The type's letter ("И", "В", none) and a number from 0 to 99999 no letter has yet.
QString randomLetterNumber(const db::Database& db, const QString& type);
// Another letter (not `exceptKey`) has this number, compared ignoring case (Cyrillic too).
bool letterNumberTaken(const db::Database& db, const QString& number, qint64 exceptKey = 0);
QString letterDuplicateOnAdd(const QString& number);
QString letterDuplicateOnSave(const QString& number);

// What the list's "Добавить" is handed (the e-mail intake fills it) and what it returns.
struct LetterHandOver {
  QString subject;       // PREDMET
  QString mailId;        // MAIL_ID
  QStringList files;     // attached to the new letter
};
struct NewLetter {
  QString number, type;
  qint64 contractId = 0;
  QString contractNumber;
  qint64 folder = 0;
  QString employee;  // KOD_SOTR
};
struct AddedLetter {
  qint64 key = 0;
  QString description;  // "Письмо. Тип: "..."", Номер: ..., Дата: ..."
};
// The row with its "Добавление письма" entry in one write transaction: the number tested there
// (Refusal letterDuplicateOnAdd), the type's counter advanced there, N_PP one above the largest.
// Throws RightError (IS_LET, IS_DOG_LET), Refusal, DbError.
AddedLetter addLetter(const Session& session, const NewLetter& letter, const LetterHandOver& handOver = {});

// Inside the card's save transaction: the files "2" and the "Письмо" tasks of the old number
// follow the new one.
void rekeyLetter(const db::Database& db, const QString& oldNumber, const QString& newNumber);

// Each letter with its tasks (their rows and files), its files "2" (bodies in either store), the
// row and its "Удаление письма" entry, all in one transaction. Throws RightError, DbError.
void deleteLetters(const Session& session, const QList<qint64>& keys);
// Refuses moving letters into a folder under IS_LET or IS_DOG_LET.
void requireLetterMove(const Session& session);

}  // namespace kv::workflow
