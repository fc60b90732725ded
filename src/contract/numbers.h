#pragma once
// The four numbers of a contract and the installation's rule whether two contracts may share one
// (the four flags of Setings), what a change of the contract number does to the rest of the
// database, and the random number of the number dialog and of a new sub-contract.
#include <QList>
#include <QString>
#include <functional>

#include "core/refusal.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contract {

enum NumberKind : int {
  kContractNumber = 1,      // Noner_doc
  kAdditionalNumber = 2,    // Dop_nomer
  kOrdinalNumber = 3,       // N_PP, compared as a whole number
  kRegistrationNumber = 4,  // Dop_d1
};

struct NumberKindDef {
  int kind = 0;
  QString column;   // of Dogovor
  QString flag;     // BIT column of Setings; true = repeats are refused
  QString caption;  // the settings window's check box
};
// The four kinds in their order.
const QList<NumberKindDef>& numberKinds();
// nullptr for a kind outside 1 to 4.
const NumberKindDef* numberKind(int kind);

// A number refused by the rule, or one that cannot be compared; message() is the text to show.
class NumberRefusal : public Refusal {
 public:
  explicit NumberRefusal(const QString& message) : Refusal(message) {}
};

// The four flags of the Setings row, in kind order (all false when never saved).
struct RepeatFlags {
  bool refused[4] = {false, false, false, false};
  bool forKind(int kind) const { return kind >= 1 && kind <= 4 && refused[kind - 1]; }
};
RepeatFlags readRepeatFlags(const db::Database& db);
// Writes the four flags into the Setings row (the row is made when missing), in one transaction.
void writeRepeatFlags(const db::Database& db, const RepeatFlags& flags);

// True when `value` may be used as number `kind` of the contract `contractId` (0: a contract not
// saved yet, so snapshot copies count as holders; otherwise snapshot copies and the contract
// itself do not). An empty value, a kind outside 1 to 4 and a kind whose repeats are allowed are
// always free. The flags are read on every call. A kind-3 value that is not a whole number is
// refused with NumberRefusal; database failures are thrown as DbError. Callers that write the
// number call it inside their write transaction, so two writers cannot both find it free.
bool isContractNumberFree(const db::Database& db, int kind, qint64 contractId, const QString& value);

// The messages of the callers when a number is not free: the card's save (by kind) and the
// commands that create a contract (kind 1 only).
QString cardNumberTakenMessage(int kind, const QString& value);
QString newContractNumberTakenMessage(const QString& value);
inline const QString kNumberRequiredMessage = QStringLiteral("Для продолжения необходимо указать номер документа.");

// A change of the contract number: only the Dogovor row takes the new number; the parties,
// payments, approvals and the other rows stay attached by DOG_ID and keep the number texts under
// which they were written. Runs inside the caller's open write transaction (DbError without one,
// or when the contract is gone).
void renumberContract(db::Database& db, qint64 contractId, const QString& oldNumber, const QString& newNumber);

// prefix + a whole number from 0 to 99999 in decimal, drawn again while the number rule refuses
// it for a new contract, so a random number never takes one that is in use where repeats are
// refused. NumberRefusal when no free one was found. `draw` gives the numbers (tests); unset, the
// system's random generator.
QString randomContractNumber(const db::Database& db, const QString& prefix, const std::function<int()>& draw = {});

}  // namespace kv::contract
