#pragma once
// Calculated user parameters: the formula as a token list (DopParamCalc), the two texts derived
// from it, and their evaluation by our own parser. Nothing of a formula ever reaches SQL:
// references are looked up by whole name, so "val_1" is never found inside "val_12".
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "references/params.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contract {

using references::ParamOwner;

// ---- evaluation

enum class FormulaFault {
  None,
  Empty,             // nothing to evaluate
  Syntax,            // a sign or name out of place, unbalanced brackets
  UnknownReference,  // a name that is no numeric parameter (deleted since, or never one)
  BadValue,          // a referenced value whose text is not a number
  DivisionByZero,
  TooLarge,          // beyond what a stored amount can hold
};

struct FormulaResult {
  std::optional<double> value;
  FormulaFault fault = FormulaFault::None;
  QString subject;  // the name or sign the fault is about
};

// What the names of a formula stand for, by name in lower case; a name present without a value
// holds text that is not a number.
using FormulaValues = QHash<QString, std::optional<double>>;

// Numbers ("2", "0,5", ".5"), names, + - * /, brackets and unary minus; blanks are ignored.
FormulaResult evaluateFormula(const QString& formula, const FormulaValues& values);

struct FormulaToken;
// The same over a stored token list (below), a token a lexeme.
FormulaResult evaluateTokens(const QList<FormulaToken>& tokens, const FormulaValues& values);

// The Russian message for a formula of the parameter `paramName` that gave no value; `subject`
// is said as the caller names it (a parameter's name rather than "val_7").
QString formulaFaultText(const QString& paramName, FormulaFault fault, const QString& subject);

// ---- the token list

inline constexpr qint64 kTokenOperator = 0;
inline constexpr qint64 kTokenBuiltin = -1;

struct FormulaToken {
  qint64 kind = kTokenOperator;  // DOPPARAMVAL: 0 operator, -1 built-in field, above 0 a parameter ID
  QString operatorName;          // the sign; the built-in field's caption; empty for a parameter
  int pos = 0;                   // from 1
  QString displayName;           // shown, never stored
  QString fieldName;             // the built-in field's column
};

inline const QStringList kFormulaOperators = {QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("*"),
                                              QStringLiteral("/"), QStringLiteral("("), QStringLiteral(")")};

// The object's own field a formula may use ("Сумма договора" over summa for contracts).
struct BuiltinField {
  QString caption;
  QString column;
};
BuiltinField formulaBuiltinField(ParamOwner owner);

// Inserts `token` after the token at `focusedPos` (0 when the list is empty), moving the later
// ones up; the list stays sorted by POS. Returns the new token's POS.
int insertFormulaToken(QList<FormulaToken>& tokens, int focusedPos, FormulaToken token);
// Removes the token at `pos`, moving the later ones down; nothing on an empty list.
void removeFormulaToken(QList<FormulaToken>& tokens, int pos);

// The user formula (display names) and the technical one (signs, field columns, "val_" + ID).
QString userFormulaText(const QList<FormulaToken>& tokens);
QString technicalFormulaText(const QList<FormulaToken>& tokens);

// What is wrong with the shape of the formula the tokens make ("ошибка в формуле у «/»"),
// nullopt when it can be evaluated.
std::optional<QString> formulaSyntaxFault(const QList<FormulaToken>& tokens);

// The parameters a formula may use: "FLOAT", not calculated, not the edited one.
struct FormulaCandidate {
  qint64 id = 0;
  QString name;
};
QList<FormulaCandidate> formulaCandidates(const db::Database& db, ParamOwner owner, qint64 paramId);

// The stored tokens of the parameter, by POS, each named by the current name of the parameter it
// references, else by its OPERATOR_NAME.
QList<FormulaToken> loadFormulaTokens(const db::Database& db, ParamOwner owner, qint64 paramId);

// "Сохранить": replaces the parameter's tokens and makes the definition calculated (FORMULA,
// TypeParam "CALC", IS_CALC, no percentage, no default), in one transaction. Returns the
// technical formula; an empty one writes nothing. Throws RightError (IS_DOP_PARAMS), Refusal for
// a parameter that is gone or not numeric, DbError.
QString saveFormula(const Session& session, ParamOwner owner, qint64 paramId, const QList<FormulaToken>& tokens);

}  // namespace kv::contract
