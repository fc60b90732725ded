#pragma once
// Document movements (MOVE_DOC) without widgets: who handed which contract, main document or
// user document to whom and when. The caller names the owner; a new movement is written only by
// the card's save, with its entry, in one transaction.
#include <QDate>
#include <QString>
#include <QStringList>

#include "core/db/sqlpiece.h"
#include "core/shapes/listdeclaration.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::workflow {

inline const QString kMoveBan = QStringLiteral("IS_MOVE");
inline const QString kMoveHelp = QStringLiteral("dvizhenie_modul.htm");
inline const QString kMoveNoKind = QStringLiteral("Не выбран вид документа!");
inline const QString kMoveNoDocument = QStringLiteral("Не выбран документ!");
inline const QString kMoveDeleteQuestion = QStringLiteral("Удалить движение документа ?");

// "Вид документа": the fixed list, IS_DOC its place in it plus one.
QStringList movementDocumentKinds();
int movementKindCode(const QString& kind);  // 0 for none of them

struct MovementOwner {
  int kind = 0;  // IS_DOC: 1 contract, 2 main document, 3 user document; 0 none
  qint64 id = 0;
  QString number;
};

struct Movement {
  QString type;     // TYPE_MOVE
  QString docKind;  // TYPE_DOC
  QString docNumber;
  qint64 docId = 0;
  QDate sent, received;
  QString sender, recipient;
  qint64 senderId = 0, recipientId = 0;
  QString senderContact, recipientContact;
  QString comment;
};

// A new movement of the owner, not written yet.
Movement newMovement(const MovementOwner& owner);
Movement storedMovement(const db::Database& db, qint64 key);
// The change lines after the first, in the card's order; empty without a change.
QStringList movementChangeLines(const Movement& before, const Movement& after);
// Writes the movement (key 0: a new one, its "Добавление движения документа" entry naming the
// document; else the row and its "Изменение движения документа" entry when something changed)
// in one transaction; the key. Throws Refusal (no kind, no document), RightError (IS_MOVE), DbError.
qint64 saveMovement(const Session& session, qint64 key, const Movement& m);
// The row with its "Удаление движения документа" entry in one transaction.
void deleteMovement(const Session& session, qint64 key);

// The register (owner kind 0: every movement) with the owner's current number, leaving out
// movements of contracts the user may not see.
shapes::ListDeclaration movementListDeclaration(const Session& session, const MovementOwner& owner);

}  // namespace kv::workflow
