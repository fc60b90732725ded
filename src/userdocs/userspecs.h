#pragma once
// User goods list types: a type's header and line parameters (SPECIF_USER_PARAM), the column
// and caption lists generated from them (kept in SPECIF_USER_TYPE for older readers and files;
// this program's readers generate their SQL from the parameters each time, keys bound), the
// goods schedules with their lines and values, the type's print forms and the exchange file.
// Keys of types, parameters and print forms are time stamps, checked free when inserted.
#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "core/db/sqlpiece.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::userdocs {

inline const QString kSpecHelpTopic = QStringLiteral("complex_specification.htm");
inline const QString kSpecFileKind = QStringLiteral("46");
inline const QString kHeaderTable = QStringLiteral("0");
inline const QString kLineTable = QStringLiteral("1");
inline const QString kObjectsKind = QStringLiteral("Объекты");

// TYPEPARAM codes in the dialog's order.
const QStringList& specKindCodes();  // TEXT MEMO FLOAT INT DATE SPR GOOD KONTR OBJECT SOTR
QString specKindShown(const QString& code);   // "Текст", "Большой текст", ...
QString specKindCaption(const QString& code);  // the dialog's radio button caption
bool isReferenceKind(const QString& code);      // GOOD KONTR OBJECT SOTR

// Lower case (Unicode), then only the blank, digits, "a"-"z", "а"-"я" and "ё".
QString NormaliseParamName(const QString& name);

struct SpecParam {
  QString id;
  QString table;  // "0" header, anything else a line parameter
  QString type;   // the owning type
  QString name;
  QString kind;   // TYPEPARAM
  QString selectSpr;
  int pos = 0;
  bool sum = false;
  bool isHeader() const { return table == kHeaderTable; }
};
QList<SpecParam> specParams(const db::Database& db, const QString& typeId, bool header);
std::optional<SpecParam> readSpecParam(const db::Database& db, const QString& id);

// ---- the generated lists
struct GeneratedLists {
  QString tableSql, printSql, paramList;
  QString tableSqlItem, printSqlItem, paramListItem;
};
// The stored form: CR LF separated lines, keys single-quoted (each checked to be digits).
GeneratedLists generateLists(const QList<SpecParam>& header, const QList<SpecParam>& lines);
// The same column lists for running: every key a bound "?" (appended to `binds` in order).
QString headerColumnsForRun(const QList<SpecParam>& header, bool forPrint, QVariantList& binds);
QString lineColumnsForRun(const QList<SpecParam>& lines, bool forPrint, QVariantList& binds);
// "VAL_key=caption" pairs of a list (the print's captions).
QList<QPair<QString, QString>> captionPairs(const QList<SpecParam>& params);

// ---- types
struct SpecType {
  QString id, name;
  int imageIndex = 1;
};
QList<SpecType> specTypes(const db::Database& db);
QString specTypeName(const db::Database& db, const QString& id);
// A type with its first print form (the blank template).
QString addSpecType(const Session& s, const QString& name);
// Name and the regenerated lists.
void saveSpecType(const Session& s, const QString& id, const QString& name);
// The type, its goods schedules with lines, values and kind-"46" files, parameters and print
// forms. Returns the file keys whose bodies go after the commit.
QList<qint64> deleteSpecType(const Session& s, const QString& id);

// ---- parameters
struct SpecParamInput {
  QString name;  // as typed; normalised here
  QString kind;
  QString selectSpr;
  bool sum = false;
};
// Refuses an empty name and one whose normalised, case-folded form another parameter of the
// type and table has. Lands below `afterId` (first without one); the rows below move down.
QString addSpecParam(const Session& s, const QString& typeId, bool header, const SpecParamInput& in,
                     const QString& afterId);
// A rename refuses a line break and a name another parameter of the type and table has.
void renameSpecParam(const Session& s, const QString& id, const QString& name);
void deleteSpecParam(const Session& s, const QString& id);
// ShiftParamPositions "Выше" (up) and "Ниже".
void moveSpecParam(const Session& s, const QString& id, bool up);
void setSpecParamSum(const Session& s, const QString& id, bool on);
inline const QString kEmptyParamName = QStringLiteral("Не указано наименование параметра!");

// ---- goods schedules
// The list's query: NDOC, the header values as VAL_key, ID, TYPE_ID, DOG_ID, DOC_NUM, DOC_DATE.
db::SqlPiece specListQuery(const db::Database& db, const QString& typeId, qint64 contractId);
qint64 addSpecification(const Session& s, const QString& typeId, const QString& number, qint64 contractId);
// One stored value: text (TEXT, SPR and the references' names), memo, date, amount, integer; the
// referenced row's key for GOOD, KONTR, OBJECT and SOTR.
struct SpecValue {
  QVariant value;
  qint64 ref = 0;
  bool isEmpty() const { return value.isNull() || value.toString().isEmpty(); }
};
using SpecValues = QHash<QString, SpecValue>;  // by parameter key
struct SpecData {
  QString typeId, number;
  QDate date;
  qint64 contractId = 0;
  QString contractNumber;
  SpecValues header;
  QList<SpecValues> lines;  // in key order
};
std::optional<SpecData> readSpecification(const db::Database& db, qint64 id);
inline const QString kNoSpecNumber = QStringLiteral("Не указан номер документа!");
inline const QString kNoSpecDate = QStringLiteral("Не указана дата документа!");
// Header, values and lines rewritten in one transaction with one journal entry; the rights of
// document cards first (IS_DOC; IS_DOG_DOC when bound to a contract).
void saveSpecification(const Session& s, qint64 id, const SpecData& data);
QList<qint64> deleteSpecification(const Session& s, qint64 id);
bool maySpecification(const Session& s, qint64 contractId);

// ---- print forms
struct SpecPrint {
  QString id, name;
  int sorts = 0;
};
QList<SpecPrint> specPrints(const db::Database& db, const QString& typeId);
QByteArray specPrintTemplate(const db::Database& db, const QString& printId);
// Lands below `afterId` (position 1 without one); the forms below move down first.
QString addSpecPrint(const Session& s, const QString& typeId, const QString& name, const QString& afterId,
                     const QByteArray& tpl);
void renameSpecPrint(const Session& s, const QString& id, const QString& name);
void storeSpecPrint(const Session& s, const QString& id, const QByteArray& tpl);
void deleteSpecPrint(const Session& s, const QString& id);
void moveSpecPrint(const Session& s, const QString& id, bool up);
// A new print form's template.
QByteArray blankSpecTemplate(const QString& title);

// ---- the exchange file
// ".kv" appended only when missing.
QString exchangeFilePath(const QString& chosen);
// A new SQLite file with the three tables, holding the type, its parameters and print forms.
void exportSpecType(const db::Database& db, const QString& typeId, const QString& path);
// Reads the file read-only; refuses a file without the tables or a type row, a key that is not
// digits, a type key the database has. Inserts in one transaction and regenerates the lists from
// the imported parameters. Returns the type's key.
QString importSpecType(const Session& s, const QString& path);

}  // namespace kv::userdocs
