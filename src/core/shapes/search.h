#pragma once
// A list's search panel as a declaration: its fields with their kind, the editors the panel
// makes for them (objectName, caption) and the SQL each gives for what the user entered. Every
// entered value is a bound parameter; the wildcards "%" and "_" and every other character of a
// text are plain text.
//
//   shapes::SearchDeclaration s;
//   s.fields = {shapes::SearchField::contains("findName", "Наименование", {"name_agent", "NAME_SHORT"}),
//               shapes::SearchField::contains("findINN", "ИНН", {"INN"}),
//               shapes::SearchField::contains("findContact", "Контакт", {"k.name_cont"})
//                   .within("EXISTS (SELECT 1 FROM Contact k WHERE k.Contr_nom1 = q.\"Код\" AND %1)")};
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/db/sqlpiece.h"
#include "core/util/money.h"

namespace kv::db {
class Database;
}

namespace kv::shapes {

inline const QStringList kComparisons = {QStringLiteral(">"), QStringLiteral("<"), QStringLiteral(">="),
                                         QStringLiteral("<="), QStringLiteral("=")};

// A user parameter that can be searched by: its definition and the list column of its values.
struct UserParam {
  qint64 id = 0;
  QString name;
  QString type;    // "TEXT", "FLOAT", "DATE", "SPR"; anything else is searched as text
  QString hint;    // shown on the value's editor (the directory of an SPR parameter)
  QString column;  // the result field that holds the record's value
};

struct SearchField {
  enum class Kind {
    Contains,   // the text is part of a column (of any of them)
    Exact,      // a column equals the text
    DateRange,  // a date column within [from, to], both days included
    Amount,     // an amount column compared (">", "<", ">=", "<=", "=") with the amount
    Reference,  // picked from another register: the key column equals the picked key, else
                // the text is part of the columns
    UserParam,  // one of the user parameters, by its type as one of the kinds above
  };
  Kind kind = Kind::Contains;
  QString name;     // objectName of the editor
  QString caption;  // its label
  // What is compared: a name without a dot is a field of the list's result (q."name"); one with
  // a dot is an expression of `around`'s sub-select.
  QStringList columns;
  QString around;        // fixed SQL around the comparison, "%1" standing for it
  QStringList choices;   // Contains, Exact: values offered in a drop-down (typing allowed)
  QString keyColumn;     // Reference: the result field of the picked key
  QString pickerName;    // Reference: the picker "Выбрать" runs, as the window provides it
  // UserParam: the parameters to choose from, read when the panel opens.
  std::function<QList<UserParam>(const db::Database&)> params;

  static SearchField contains(QString name, QString caption, QStringList columns);
  static SearchField exact(QString name, QString caption, QStringList columns);
  static SearchField dateRange(QString name, QString caption, QString column);
  static SearchField amount(QString name, QString caption, QString column);
  static SearchField reference(QString name, QString caption, QStringList textColumns, QString picker,
                               QString keyColumn = {});
  static SearchField userParam(QString name, QString caption,
                               std::function<QList<UserParam>(const db::Database&)> params);
  // Contains: the columns are those of a text index (a declared db::TextIndex) whose row id is
  // the result field `keyField`; a search of three letters or more looks there first.
  QString textIndex;
  QString textIndexKey;
  SearchField& within(QString sql) { around = std::move(sql); return *this; }
  SearchField& inTextIndex(QString index, QString keyField) {
    textIndex = std::move(index);
    textIndexKey = std::move(keyField);
    return *this;
  }
  SearchField& offering(QStringList values) { choices = std::move(values); return *this; }
};

struct SearchDeclaration {
  QList<SearchField> fields;
  int perRow = 3;  // fields in one row of the panel
  // "Сброс" lists every record, the folder staying chosen in the tree; otherwise the chosen
  // folder's records.
  bool resetShowsAll = false;
};

// What the user entered in one field; an empty text (or no parameter chosen) adds no condition.
struct SearchValue {
  QString text;
  qint64 key = 0;      // Reference: the picked key
  QDate from, to;      // DateRange
  Money amount;        // Amount
  QString comparison = QStringLiteral(">");  // Amount: empty = no condition
  bool on = true;      // UserParam: "Параметр" ticked
  qint64 param = 0;    // UserParam: the chosen parameter
};
using SearchValues = QHash<QString, SearchValue>;  // by field name

// "%" + the text with its own "%", "_" and "\" escaped + "%", for LIKE ... ESCAPE '\'.
QString containsPattern(const QString& text);

// The conditions of the entered fields ANDed (fields without a value left out). `params` are the
// user parameters a UserParam field chooses from. Throws DbError on a comparison that is not
// one of kComparisons.
db::SqlPiece searchCondition(const SearchDeclaration& decl, const SearchValues& values,
                             const QList<UserParam>& params = {});

}  // namespace kv::shapes
