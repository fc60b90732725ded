#pragma once
// The contract card's save without widgets: the Dogovor columns the card edits, the change
// journal's lines, the checks in their order, and the write of the changed columns with their
// journal entry, the derived columns, the optional prepayment payment and the open/close step,
// in one transaction. A row changed by someone else since the card loaded it is reported before
// anything is written, so the card can ask before overwriting.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "contract/userparams.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contract {

inline const QString kStateOpen = QStringLiteral("Открыт");
inline const QString kStateClosed = QStringLiteral("Закрыт");
inline const QString kContractChangeType = QStringLiteral("Изменение договора");
inline const QString kNoNumberMessage = QStringLiteral("Для продолжения укажите номер договора");

// Every column the card loads and compares, as the schema spells them.
const QStringList& contractCardColumns();
// The row by key with those columns; nullopt when it is gone.
std::optional<QVariantMap> loadContractRow(const db::Database& db, qint64 contractId);

// A value in the form the column keeps, from what an editor gives: QString, QDate (invalid =
// none), bool, a number, or an amount as text. Dates kept as text become "dd.MM.yyyy", other
// dates ISO, booleans 1/0, currency columns a number of four decimals, the contract sum its
// Russian text ("1234,56"), empty numbers and dates null. A stored value goes through the same,
// so equal contents compare equal whatever form an older row kept them in.
QVariant storedForm(const QString& column, const QVariant& value);
// The value as the journal and the card show it: dates "dd.MM.yyyy", amounts "1234,56".
QString shownText(const QString& column, const QVariant& value);

// What the card's editors hold. `values` has a value for every column the editors give (see
// contractCardColumns); the flags and texts below are the rules that decide the rest.
struct ContractForm {
  QVariantMap values;
  bool closed = false;       // "Договор закрыт": the closing date and reason are kept
  bool mailing = false;      // "Участвует в автом. рассылке": MAIL_ISPOLN is kept
  bool prepayment = false;   // "Предоплата": the prepayment columns are kept
  QString prepaymentPercent; // as typed
  bool vat = false;          // "НДС": the rate is written
  int vatRate = 0;
};
// The form a loaded row gives the editors (the boxes from their columns).
ContractForm formFromRow(const QVariantMap& row);
// The columns the form writes (not yet compared), with the rules of the boxes applied.
QVariantMap formColumns(const ContractForm& form);
// The columns whose stored form differs from `stored`, in contractCardColumns order.
QStringList changedColumns(const QVariantMap& stored, const QVariantMap& written);
// The change journal's value: the heading line for `number`, then one line per changed field
// in the journal's order and the `more` lines (user parameters); empty when nothing journalled
// changed. `stored` are the old values.
QString changeJournalText(const QString& number, const QVariantMap& stored, const QVariantMap& written,
                          const QStringList& more = {});

// Every money field of the form holds an amount the money parser reads ("1 234,56", "1234.56",
// ",5"; empty is none), and every number of the penalty a number; throws Refusal naming the
// first field that does not.
void checkAmounts(const ContractForm& form);

// The number rule for the four numbers, each only when it differs from the stored one; throws
// Refusal with the kind's message. The empty number is refused first.
void checkContractNumbers(const db::Database& db, qint64 contractId, const QVariantMap& stored,
                          const QVariantMap& written);

// Columns another user's save may have changed, compared before overwriting.
QStringList changedSince(const QVariantMap& loaded, const QVariantMap& current);

struct ContractSave {
  qint64 contractId = 0;
  QString openedNumber;  // the number the card was opened with (Cod)
  QVariantMap loaded;    // the row as the card loaded it: the old values of the change
  // The row the user last saw or agreed to overwrite; the save stops when the row differs.
  QVariantMap baseline;
  ContractForm form;
  bool addPrepaymentPayment = false;  // "Добавить предоплату в платежи? " answered Да
  std::optional<QString> newState;    // the open/close step, answered Да
  // The card's user parameters: the changed values are written and journalled with the row,
  // then the calculated ones are computed from what is stored.
  QList<UserParamRow> userParams;
};

struct ContractSaveResult {
  bool written = false;        // false: the row changed meanwhile (changedColumns says where)
  QStringList changedColumns;  // by someone else since baseline
  QString changedBy, changedAt;  // Dop2, Dop1 of the row now
  QVariantMap stored;          // the row as stored now
  int approvalState = 0;
  bool journalled = false;
  QStringList messages;  // calculated parameters that got no value, to show after the commit
};

// The save in one write transaction; throws RightError when the user may not edit contracts
// (IS_DOG), Refusal (a number taken, the row gone) and DbError, with nothing written.
ContractSaveResult saveContract(const Session& session, const ContractSave& save);

// Whether the save has to ask the open/close question and which state the answer Да gives:
// only a box that differs from the stored state asks.
std::optional<QString> openStateChange(const QVariantMap& stored, bool closedTicked);
QString openStateQuestion(const QString& state);  // "Закрыть договор?" / "Открыть договор?"
// Writes sost through the register's "Закрыть"/"Открыть" (journal entry by the stored number, the
// payments closed, or reopened unless paid), a savepoint inside the save's transaction.
void setContractOpenState(const Session& session, qint64 contractId, const QString& state);

// Whether the save asks "Добавить предоплату в платежи? ": the box ticked, not yet stored.
bool asksForPrepaymentPayment(const QVariantMap& stored, bool prepaymentTicked);

// The executor's e-mail by the name before the first "/": found with an address, it; found
// without, `ask` is asked and a non-empty answer stored on the person; not found, empty.
QString executorEmail(const db::Database& db, const QString& executorText,
                      const std::function<std::optional<QString>()>& ask);

}  // namespace kv::contract
