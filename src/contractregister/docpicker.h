#pragma once
// What the document picker (TSelectDOC) lists. Contracts come through the one visibility
// function; internal documents, letters, user-defined documents and estimates are listed when they
// belong to no contract or to one the user may see.
#include <QList>
#include <QString>

#include "core/db/sqlpiece.h"
#include "core/shapes/listdeclaration.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contractreg {

enum class DocKind { Contract = 0, InternalDocument = 1, Letter = 2, UserDocument = 3, Estimate = 4 };

// The page caption of a kind ("Договоры", "Документы", ...).
QString docKindCaption(DocKind kind);

// The rows of a kind the session may pick. The contracts' folder is the list's own (the root
// leaves "Удалённые" out); a user-defined document kind is DOC_SH.KOD.
shapes::ListDeclaration docPickerDeclaration(const Session& session, DocKind kind, qint64 userDocKind = 0);

// The user-defined document kinds (DOC_SH) in table order.
struct UserDocKind {
  qint64 id = 0;
  QString name;
};
QList<UserDocKind> userDocKinds(const db::Database& db);

}  // namespace kv::contractreg
