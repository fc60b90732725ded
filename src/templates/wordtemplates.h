#pragma once
// The organisation's Word templates: SH_HTML rows of the contract kind (IS_PARENT 1) and the
// counterparty kind (4), never mixed. Every change of a template of either kind is refused under
// the ban "Запретить редактирование шаблонов" (USERS.IS_SH); reading and filling them is not.
#include <QByteArray>
#include <QString>
#include <optional>

#include "core/refusal.h"
#include "core/shapes/listdeclaration.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::templates {

enum class TemplateKind { Contract = 1, Counterparty = 4 };  // SH_HTML.IS_PARENT

inline const QString kTemplateBan = QStringLiteral("IS_SH");
inline const QString kTemplateHelp = QStringLiteral("topic38.htm");

// A template that cannot be had or stored: the Russian message says why.
class TemplateError : public Refusal {
 public:
  using Refusal::Refusal;
};

// The list of a kind: "Наименование шаблона" NAME_SH and "Комментарий" COMMENT_SH.
shapes::ListDeclaration templateListDeclaration(TemplateKind kind);

struct TemplateRow {
  qint64 id = 0;
  QString name;
  QString comment;
};
// The row of that kind; nullopt when it is not there (or is of the other kind). Throws DbError.
std::optional<TemplateRow> readTemplate(const db::Database& db, TemplateKind kind, qint64 id);
// Its document as stored (empty when it has none). Throws TemplateError when the row is gone.
QByteArray templateBody(const db::Database& db, TemplateKind kind, qint64 id);

// True when the session's user may change templates; the other throws RightError when not.
bool mayChangeTemplates(const Session& session);
void requireTemplateChange(const Session& session);

// "Создать новый шаблон": a row with the empty document (office::emptyDocx()). The name must not
// be empty (TemplateError). Returns the new key.
qint64 createTemplate(const Session& session, TemplateKind kind, const QString& name, const QString& comment);
// "Переименовать".
void renameTemplate(const Session& session, TemplateKind kind, qint64 id, const QString& name, const QString& comment);
// "Копировать": a new row of the same kind with the same bytes.
qint64 copyTemplate(const Session& session, TemplateKind kind, qint64 id, const QString& name, const QString& comment);
void deleteTemplate(const Session& session, TemplateKind kind, qint64 id);
// A new row of a document that is a .docx (a .doc must be converted first): "Загрузить из файла".
qint64 addTemplate(const Session& session, TemplateKind kind, const QString& name, const QByteArray& docx);
// The edited or converted document into the row; a .docx our reader opens, or a .doc.
void storeTemplateBody(const Session& session, TemplateKind kind, qint64 id, const QByteArray& body);

// What a Word file given for a template is, by its bytes.
enum class WordFileKind { Docx, Doc, Other };
WordFileKind wordFileKind(const QByteArray& bytes);
// True when `bytes` are a .docx package whose main text our reader reads.
bool readableDocx(const QByteArray& bytes);
// What may be stored as a Word document: a readable .docx, or a .doc by its signature.
bool storableWordDocument(const QByteArray& bytes);
// The message for a file that is no Word document.
QString notWordFileMessage();

}  // namespace kv::templates
