#pragma once
// The payment schedule of a contract (Grafic_Plat rows): planned payments entered by hand or
// generated monthly or weekly, and the actual payments accepted against them. Every command
// checks the payments right and the closed-contract lock, and writes its rows with their journal
// entries in one transaction. Sums are kv::Money; the text columns keep them in the shown form
// ("50 000,00"), which the one parser reads back.
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "core/refusal.h"
#include "core/shapes/listdeclaration.h"
#include "core/taskoffer.h"
#include "core/util/money.h"
#include "contractregister/penalty.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
namespace contracts {
struct ContractContext;
}
}  // namespace kv

namespace kv::contract {

inline const QString kPaymentsBan = QStringLiteral("IS_DOG_PLAT");
inline const QString kPaymentOpen = QStringLiteral("Открыт");
inline const QString kPaymentClosed = QStringLiteral("Закрыт");

// What the lock says, by the command that met it.
enum class LockedCommand { New, Change, Accept };
QString closedContractMessage(LockedCommand command);

// A change refused because the contract is closed; message() is the command's text.
class ClosedContractRefusal : public Refusal {
 public:
  explicit ClosedContractRefusal(LockedCommand command) : Refusal(closedContractMessage(command)) {}
};

// True when the contract's state is "Закрыт".
bool isContractClosed(const db::Database& db, qint64 contractId);

// One row as the schedule lists it.
struct PaymentRow {
  qint64 key = 0;
  QString number;       // nom_plat
  QString extraNumber;  // DOP_NUM
  QString orderNumber;  // NOMER_PLAT_PORUCH
  QString state;        // sosot
  QDate planned;        // Data_graf
  Money plannedSum;     // Summa_graf
  QDate paidOn;         // data_plat
  Money paidSum;        // plat_Sum
  QDate noticeOn;       // data_soobsh
  QString payer, payee, user, basis;
  QString stageKey, stageText;  // Dop_p5, Dop_p4
  std::optional<double> penalty;  // NEUST_VALUE
  QDate penaltyOn;                // NEUST_DATE
  Money difference() const { return plannedSum - paidSum; }
  bool closed() const { return state.trimmed() == kPaymentClosed; }
};
// The contract's rows in the order they were written.
QList<PaymentRow> loadSchedule(const db::Database& db, qint64 contractId);
std::optional<PaymentRow> loadPayment(const db::Database& db, qint64 contractId, qint64 key);

// What the manual editor holds.
struct PaymentEntry {
  QString number;
  QDate planned;
  QString sumText;  // as typed
  QDate noticeOn;   // kept on a change; a new payment gets none
  QString payer, payee, user, basis, extraNumber;
  bool withoutStage = true;
  QString stageKey, stageText;
};

// Refusals of the manual editor, in the order it checks them: the number, the stage, the sum
// (missing or unreadable).
void checkPaymentEntry(const PaymentEntry& entry);

// "Сохранить" in new-payment mode: a new open row, nothing paid. Returns its key.
qint64 addPayment(const Session& session, const contracts::ContractContext& contract, const PaymentEntry& entry);
// "Сохранить" on a row: the planned columns are rewritten; what was paid stays, and the state
// follows the new planned sum only when something was paid. One journal entry per changed
// field. False when the row is gone.
bool changePayment(const Session& session, const contracts::ContractContext& contract, qint64 key,
                   const PaymentEntry& entry);
// False when the row is gone (nothing written). The payment's penalty history goes with it.
bool deletePayment(const Session& session, const contracts::ContractContext& contract, qint64 key);

// The schedule list of the payments tab: the contract's rows in the order they were written,
// with the planned and paid sums read as amounts and their difference.
shapes::ListDeclaration scheduleListDeclaration(qint64 contractId);

// The task offered after a new payment was saved.
TaskOffer paymentTaskOffer(const contracts::ContractContext& contract, qint64 key, const PaymentEntry& entry);

// ---- generation

enum class ScheduleKind { Monthly, Weekly };
// The dates of `count` payments from `first`: weekly seven days apart; monthly on the first
// date's day, or the month's last day where the month is shorter (31 January, 29 February,
// 31 March).
QList<QDate> scheduleDates(ScheduleKind kind, const QDate& first, int count);

struct ScheduleRequest {
  ScheduleKind kind = ScheduleKind::Monthly;
  QDate first;
  int count = 0;
  QString sumText;
  QString payer, payee, user;
  // "Удалить текущий график платежей?" answered yes: the rows with nothing paid go; rows with a
  // payment are always kept.
  bool replace = false;
};
struct ScheduleResult {
  int added = 0;
  int removed = 0;
  int keptPaid = 0;  // rows a replace kept because something was paid on them
};
// Refusals before anything is asked: the sum (missing or unreadable), the first date.
void checkScheduleRequest(const ScheduleRequest& request);
ScheduleResult generateSchedule(const Session& session, const contracts::ContractContext& contract,
                                const ScheduleRequest& request);

// ---- accepting a payment

struct PaymentAcceptance {
  QDate paidOn;
  QString sumText;
  QString orderNumber;
};
// What the payment dialog starts with: the planned date and sum; for a row paid in part the
// remainder of its debt; for a closed row the payment it holds (the one being corrected).
PaymentAcceptance acceptancePreset(const PaymentRow& row);

enum class AcceptMode {
  Add,      // the sum is paid on top of what the row holds (a further part payment)
  Replace,  // the sum replaces what the row holds (a correction)
};
// Records the payment on the row. Added to an open row, a part less than what is owed becomes a
// closed row of its own (its date, sum and order number; a part the row held from before too)
// and the row stays open with the rest as its planned sum; the rest or more closes the row. A
// replacement rewrites the row's payment. The paid date is written as the planned date is.
// Returns the row's new state; nullopt when the row is gone.
std::optional<QString> acceptPayment(const Session& session, const contracts::ContractContext& contract, qint64 key,
                                     const PaymentAcceptance& payment, AcceptMode mode);

// The penalty settings the card's editors hold (the card's form values: NEUST_TYPE,
// NEUST_ADD_DAY, STAVKA_CB, KOF_NEUST, NEUST_PERCENT, NEUST_SUMM), for "Рассчитать неустойки".
// What cannot be read counts as not given.
contractreg::PenaltyOverrides penaltyOverridesFromForm(const QVariantMap& values);

// The refusals of the payment dialog: "Введите дату платежа", "Введите сумму платежа", an
// unreadable sum.
void checkAcceptance(const PaymentAcceptance& payment);

}  // namespace kv::contract
