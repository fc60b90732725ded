#pragma once
// User-parameter definitions of the five object kinds (contracts, counterparties, calendar-plan
// stages, requests, tenders): the five definition tables differ only in names, so one table of
// names (ParamTable) serves all five pages. A parameter's type changes only between "TEXT" and
// "SPR" once it exists, so no stored value ever stops being readable by its type; deleting a
// parameter deletes its values in the same transaction.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "references/books.h"

namespace kv::references {

enum class ParamOwner { Contract, Counterparty, Stage, Request, Tender };

struct ParamTable {
  ParamOwner owner;
  QString table;          // DopParam, PARAM_AGENT, ...
  QString nameColumn;     // Name / NAMEPARAM
  QString typeColumn;     // TypeParam / TYPEPARAM
  QString kindColumn;     // selectSPR / SELECTSPR
  QString valueTable;     // DopParamVal, PARAM_AGENT_VAL, ...
  QString valueParamColumn;  // dopparam_id / IDPARAM
  bool withDefault = false;  // DEF_VALUE, PERCENT_VALUE, IS_CALC, FORMULA (contracts, tenders)
  QString caption;        // the page's caption
  QString hint;           // the page's hint about restarting
  QString helpTopic;
};
const ParamTable& paramTable(ParamOwner owner);
const QList<ParamOwner>& paramOwners();

// Type codes and their captions.
inline const QString kTypeText = QStringLiteral("TEXT");
inline const QString kTypeFloat = QStringLiteral("FLOAT");
inline const QString kTypeDate = QStringLiteral("DATE");
inline const QString kTypeSpr = QStringLiteral("SPR");
inline const QString kTypeCalc = QStringLiteral("CALC");
QString typeCaption(const QString& code);  // "Текст", ...; the code itself when unknown

// Only a number may become calculated.
inline const QString kOnlyNumericCalcMessage = QStringLiteral(
    "Вычисляемым можно сделать только числовой параметр! Выберите из списка числовой параметр!");

// The right that guards every definition page.
inline const QString kParamsRight = QStringLiteral("IS_DOP_PARAMS");

struct ParamDefinition {
  qint64 id = 0;
  QString name;
  QString type;  // as stored, trimmed and in capitals
  QString kind;
  QVariant pos;  // null when none
  QVariant defaultValue;  // null when none
  bool percent = false;
  bool calc = false;
};
QList<ParamDefinition> readParams(const Session& session, ParamOwner owner);  // table order
std::optional<ParamDefinition> readParam(const Session& session, ParamOwner owner, qint64 id);

struct ParamEntry {
  QString name;
  QString type = kTypeText;  // "TEXT", "FLOAT", "DATE" or "SPR"
  QString kind;              // for "SPR"
  QVariant pos;              // null: none
  double defaultValue = 0;   // kept only when greater than 0 (a "FLOAT" with defaults)
  bool percent = false;
};

// Why the stored type may not become `wanted`; empty when it may.
QString typeChangeRefusal(const QString& stored, const QString& wanted);

// "Добавить": nothing (0) for an empty name. Throws RightError, BookRefusal, DbError.
qint64 addParam(const Session& session, ParamOwner owner, const ParamEntry& entry);
// "Сохранить/Заменить" on the definition `id`; the type rules above; a calculated parameter
// keeps its type. Throws BookRefusal with the type messages.
void replaceParam(const Session& session, ParamOwner owner, qint64 id, const ParamEntry& entry);
// Deletes the definition and every value of it.
void deleteParam(const Session& session, ParamOwner owner, qint64 id);

// The standard directory kinds a "SPR" parameter may name, made sure to exist before the kind
// list is shown.
const QStringList& standardDirectoryKinds();

}  // namespace kv::references
