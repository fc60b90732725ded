#pragma once
// A contract's user parameters: the rows the card edits (one per DopParam definition, in POS
// order, with the contract's DopParamVal text), storing the edited values and computing the
// calculated ones. Values are text in every type: numbers in the Russian form ("1234,5"), dates
// "dd.MM.yyyy", directory values and texts as they are. A value is never stored empty.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/refusal.h"
#include "core/util/money.h"

namespace kv::db {
class Database;
}

namespace kv::contract {

struct UserParamRow {
  qint64 paramId = 0;
  QString name;
  QString type;           // "TEXT", "FLOAT", "DATE", "SPR", "CALC" (trimmed, in capitals)
  QString value;          // what the card holds
  QString directoryKind;  // selectSPR of a "SPR" parameter
  bool percent = false;
  QString storedValue;    // the contract's value as it was read; empty when it had none
  bool calc() const { return type == QLatin1String("CALC"); }
};

// A value the card cannot store (a number that is not one); the save is abandoned.
class UserParamError : public Refusal {
 public:
  using Refusal::Refusal;
};

// Every definition in POS order with the contract's value (0: a contract not yet saved). An
// empty "FLOAT" value takes the definition's DEF_VALUE when `withDefaults`.
QList<UserParamRow> loadUserParams(const db::Database& db, qint64 contractId, bool withDefaults = true);

// Writes the rows whose value differs from what was read (so another user's change of a value
// this card left alone stays); "CALC" rows never. Inside the caller's write transaction (or a
// transaction of its own). Throws UserParamError for a "FLOAT" value that is not a number.
// Returns the change journal's lines of the values written ("Параметр 'Имя' с 'было' на 'стало';").
QStringList storeUserParams(const db::Database& db, qint64 contractId, const QList<UserParamRow>& rows);

// Computes every calculated parameter of the contract from its stored values and sum and stores
// the results. A formula that gives no value (division by zero, an unknown parameter, a broken
// formula) leaves the parameter without a value; the returned messages say which and why, one
// per parameter, for the caller to show once the save is done. Inside the caller's transaction.
QStringList recalcUserParams(const db::Database& db, qint64 contractId);

// Numbers as stored: up to four decimals, no trailing zeros ("1234,5", "100").
QString paramNumberText(Money m);
// Numbers as the card shows them: grouped, at least two decimals ("1 234,50").
QString paramNumberShown(Money m);
// The number a stored text holds: Russian or plain ("1 234,5", "1234.5", ",5" = 0,5).
std::optional<Money> paramNumber(const QString& text);

}  // namespace kv::contract
