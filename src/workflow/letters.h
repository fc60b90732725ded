#pragma once
// Letters (Letters, their folders PAPKI_LETER) without widgets: the record the card and the list
// are made from, the number counters of outgoing and incoming letters (REG1, REG2), adding with
// the duplicate test inside the write, renumbering that re-keys the letter's files and tasks,
// deletion with everything that hangs on the letter, and which letters a user sees.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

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
  qint64 parent = 0;  // PARENT: the letter it is linked under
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

// ---- linked letters

inline const QString kLetterCycleRefusal =
    QStringLiteral("Нельзя связать письмо с самим собой или с письмом, под которым оно уже находится.");
// The whole chain the letter belongs to: its topmost ancestor and every letter below it, each
// once; a parent that is gone ends the upward walk. 0: every letter.
QList<qint64> letterChain(const db::Database& db, qint64 letterId);
// The picked letter (with everything below it) goes under the focused one; a link to the letter
// itself or to one of its ancestors is refused (Refusal kLetterCycleRefusal). Throws RightError.
void linkLetter(const Session& session, qint64 focused, qint64 picked);
void unlinkLetter(const Session& session, qint64 letter);

// ---- letter categories (LETTER_KAT); each change with its entry, one transaction

qint64 addLetterCategory(const Session& session, const QString& name, const QString& subject);
void replaceLetterCategory(const Session& session, qint64 id, const QString& name, const QString& subject);
void deleteLetterCategory(const Session& session, qint64 id);

// ---- letter templates (Files rows with Doc_n_f "SHLETTER")

inline const QString kLetterTemplateTag = QStringLiteral("SHLETTER");
// A .docx or .doc file stored as a template; its key. Refusal for another kind of file.
qint64 addLetterTemplate(const Session& session, const QString& path);
void deleteLetterTemplate(const Session& session, qint64 id);
// The template's copy in the user's own temporary folder under its safe name; the path.
QString letterTemplateCopy(const Session& session, qint64 id);
// The letter's values by placeholder ("[Номер]" ... "[Относится к договору]") as the card shows them.
using LetterValues = QList<std::pair<QString, QString>>;
QStringList letterPlaceholders();
// Fills the template with the values (no length limit) and adds the result as a file of the
// letter through the attach service, its description `comment`; the new file's key. A .doc
// template is refused; a fill that fails stores nothing (Refusal with why).
qint64 addLetterFromTemplate(const Session& session, qint64 templateId, const QString& letterNumber, const LetterValues& values,
                             const QString& comment);

}  // namespace kv::workflow
