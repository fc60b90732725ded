#pragma once
// The documents made from Word templates for one contract (tab_dop.DOG_ID) or one counterparty
// (tab_dop.pole1, its key as text): the list of the contract card's "Шаблоны (Word)" and the
// counterparty card's "Шаблоны Word", and what their commands do to a row. A row is always
// taken by its key together with its owner, so no command reaches another owner's document.
// The contract's documents are changed only without the ban IS_DOG_SH.
#include <QByteArray>
#include <QString>
#include <optional>

#include "core/shapes/listdeclaration.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::templates {

struct DocumentOwner {
  enum class Kind { Contract, Counterparty };
  Kind kind = Kind::Contract;
  qint64 id = 0;
  QString number;  // the contract's number, for the journal
  static DocumentOwner contract(qint64 id, const QString& number) { return {Kind::Contract, id, number}; }
  static DocumentOwner counterparty(qint64 id) { return {Kind::Counterparty, id, {}}; }
};

shapes::ListDeclaration generatedDocumentList(const DocumentOwner& owner);
int generatedDocumentCount(const db::Database& db, const DocumentOwner& owner);

// What IS_USERS says a row holds.
enum class DocumentFormat { Html = 1, Word = 2, Other = 0 };

struct GeneratedDocument {
  qint64 id = 0;
  QString name;  // pole3
  DocumentFormat format = DocumentFormat::Other;
  QByteArray body;
};
// nullopt when the row is gone or belongs to another owner. Throws DbError.
std::optional<GeneratedDocument> readGeneratedDocument(const db::Database& db, const DocumentOwner& owner, qint64 id);

// The name its copy is opened under: pole3 with ".htm" for an HTML document, ".docx" or ".doc"
// for a Word document as its bytes are.
QString viewFileName(const GeneratedDocument& doc);

// True when the session's user may change the owner's documents.
bool mayChangeDocuments(const Session& session, const DocumentOwner& owner);

void renameGeneratedDocument(const Session& session, const DocumentOwner& owner, qint64 id, const QString& name);
// Deletes the row; for a contract with its journal entry "Удаление шаблона", in one transaction.
void deleteGeneratedDocument(const Session& session, const DocumentOwner& owner, qint64 id);
// The edited document into the row (its bytes checked as the editor checked them).
void storeGeneratedDocumentBody(const Session& session, const DocumentOwner& owner, qint64 id, const QByteArray& body);

}  // namespace kv::templates
