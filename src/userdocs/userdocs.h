#pragma once
// User-defined documents: kinds (DOC_SH) with their parameter sets (PARAM_DOC), the parameters
// shared by every kind (PARAMETR), each one column of DOC_USER that the program adds and drops
// while it runs, and the documents themselves. Every change needs the right that guards
// documents (the ban IS_DOC) and runs in one transaction.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

#include "core/db/sqlpiece.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::userdocs {

inline const QString kDocsBan = QStringLiteral("IS_DOC");
inline const QString kContractDocsBan = QStringLiteral("IS_DOG_DOC");
inline const QString kDocFilesBan = QStringLiteral("IS_DOC_FILE");
inline const QString kFileKind = QStringLiteral("5");
inline const QString kTaskOwnerKind = QStringLiteral("Пользовательский документ");
inline const QString kHelpTopic = QStringLiteral("topic31.htm");
inline const QString kAlreadyInKind = QStringLiteral("Данный параметр уже присутствует в этом документе!");
inline const QString kNoParamsForTemplate = QStringLiteral("Для шаблона не указаны параметры!");

// TYPE_PAR.
enum class ParamType { Text = 1, Date = 2, Memo = 3, Directory = 4, Number = 5 };
bool isParamType(int type);
QString paramTypeCaption(ParamType type);  // "Текст", "Дата", ...

struct Param {
  qint64 id = 0;
  QString name;
  int type = 1;
  QString control;  // NAME_CONTROL, the card's editor
  QString comment;  // COMMENT_PAR: the directory kind of a "Справочник"
  QString field;    // NAME_FIELD, the DOC_USER column
  int width = 150;  // WIDTH_FIELD, 150 when empty
};

// Every parameter, by name.
QList<Param> allParams(const db::Database& db);
// The kind's parameters, in key order.
QList<Param> kindParams(const db::Database& db, qint64 kind);
std::optional<Param> readParam(const db::Database& db, qint64 id);
// The kind's set as PARAM_DOC rows: key and parameter name.
struct KindParam {
  qint64 key = 0;  // PARAM_DOC.KOD
  qint64 param = 0;
  QString name;
};
QList<KindParam> kindParamRows(const db::Database& db, qint64 kind);
// The first of the parameters whose column DOC_USER lacks (or whose name is no parameter
// column), or nothing.
std::optional<Param> firstMissingColumn(const db::Database& db, const QList<Param>& params);
QString missingColumnMessage(const Param& p);

struct ParamInput {
  QString name;
  int type = 1;
  int width = 150;
  QString directoryKind;  // for a "Справочник"
};
// A new parameter and its DOC_USER column together; the number is the lowest above every one
// in use. Returns the key. An empty name is refused.
qint64 createParam(const Session& s, const ParamInput& in);
// Name, width and directory kind; the type, control and column stay.
void editParam(const Session& s, qint64 id, const ParamInput& in);
// Takes the parameter out of every kind, drops its column from every document, deletes it.
void deleteParam(const Session& s, qint64 id);
// Refuses with kAlreadyInKind when the kind has it.
void addParamToKind(const Session& s, qint64 kind, qint64 param);
// The values stay in DOC_USER.
void removeParamFromKind(const Session& s, qint64 paramDocKey);

// ---- kinds
struct Kind {
  qint64 id = 0;
  QString name;
};
QList<Kind> kinds(const db::Database& db);
qint64 addKind(const Session& s, const QString& name);
// The kind, its documents, their files and its parameter set. Returns the file keys whose
// bodies go after the commit (removeObjectFileBodies).
QList<qint64> deleteKind(const Session& s, qint64 kind);

// ---- documents
// NOMER_DOC of a new document: the date and time with "." and ":" taken out.
QString newDocumentNumber(const QDateTime& now);
// A document of the kind, bound to the contract when one is given (its number read from it).
qint64 addDocument(const Session& s, qint64 kind, qint64 contractId);
// The row and its files. Returns the file keys as deleteKind does.
QList<qint64> deleteDocument(const Session& s, qint64 id);

// The documents of the kind (of one contract when contractId > 0) with NDOC, the contract's
// number; documents of contracts in "Удалённые" or not visible to the user are left out.
db::SqlPiece documentsQuery(const Session& s, qint64 kind, qint64 contractId);

struct Document {
  qint64 id = 0, kind = 0, contractId = 0;
  QString number, contractNumber;
  std::array<QString, 4> agents;
};
std::optional<Document> readDocument(const db::Database& db, qint64 id);
// Name_ag of the contract's parties, in key order.
QStringList contractParties(const db::Database& db, qint64 contractId);
// Whether the user may change a document bound (or being bound) to these contracts: the ban on
// contract documents where one is > 0, else the ban on documents.
bool mayChangeDocument(const Session& s, qint64 storedContractId, qint64 newContractId);
void requireDocumentRight(const Session& s, qint64 storedContractId, qint64 newContractId);

// The print forms of a kind (DOC_SH.PRINT_FORM).
QByteArray kindTemplate(const db::Database& db, qint64 kind);
QString kindName(const db::Database& db, qint64 kind);
void storeKindTemplate(const Session& s, qint64 kind, const QByteArray& bytes);

}  // namespace kv::userdocs
