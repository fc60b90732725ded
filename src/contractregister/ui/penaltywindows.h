#pragma once
// The small windows over a contract's payments: the payment dialog ("Провести платеж"), the
// history of the penalty calculations and the directory of the central bank's key rates
// ("Ставки ЦБ"). The dialog hands its values back to its caller, which writes them.
#include <QDate>
#include <QDialog>
#include <functional>
#include <optional>

#include "core/ui/shapes/picker.h"
#include "contractregister/penalty.h"

class QLineEdit;
class QDateEdit;

namespace kv {
struct Session;
}

namespace kv::contractreg {

struct PaymentDialogValues {
  QDate paidOn;         // Data_pla
  QString sumText;      // summa_pla, as typed
  QString orderNumber;  // NOMER_PLAT_PORUCH
};

// TPAY_PLAT. "Провести платеж" runs the caller's check (a refusal is shown and the dialog stays
// open), then closes confirmed; any other way out is no confirmation.
class PaymentDialog : public QDialog {
  Q_OBJECT
 public:
  using Check = std::function<void(const PaymentDialogValues&)>;
  explicit PaymentDialog(Session& session, Check check, QWidget* parent = nullptr);

  void setValues(const PaymentDialogValues& v);
  PaymentDialogValues values() const;
  bool confirmed() const { return confirmed_; }
  void confirm();  // "Провести платеж"

  QDateEdit* dateEdit() const { return date_; }
  QLineEdit* sumEdit() const { return sum_; }
  QLineEdit* orderEdit() const { return order_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  Session& session_;
  Check check_;
  QDateEdit* date_ = nullptr;
  QLineEdit* sum_ = nullptr;
  QLineEdit* order_ = nullptr;
  bool confirmed_ = false;
};

// The dialog shown modally with the preset; nullopt unless it was confirmed.
std::optional<PaymentDialogValues> askPayment(Session& session, const PaymentDialogValues& preset,
                                              PaymentDialog::Check check, QWidget* parent = nullptr);

// TNEUST_HISTORY: the stored penalty lines, of one contract and/or one payment (0 = any).
class PenaltyHistoryWindow : public ui::PickerDialog {
  Q_OBJECT
 public:
  PenaltyHistoryWindow(Session& session, qint64 contractId, qint64 paymentId, QWidget* parent = nullptr);
};
void showPenaltyHistory(Session& session, qint64 contractId, qint64 paymentId, QWidget* parent = nullptr);

// TSPR_STAVKA_CB "Ставки ЦБ": the rates with their periods and the editing group
// "Редактирование"; a period that overlaps another is refused.
class KeyRatesWindow : public ui::PickerDialog {
  Q_OBJECT
 public:
  explicit KeyRatesWindow(Session& session, QWidget* parent = nullptr);

  void addRate();
  void replaceRate();
  void deleteRate();

  QLineEdit* rateEdit() const { return rate_; }
  QDateEdit* fromEdit() const { return from_; }
  QDateEdit* toEdit() const { return to_; }
  qint64 heldId() const { return heldId_; }

 private:
  void clearEntry();
  void afterWrite();
  Session& session_;
  QLineEdit* rate_ = nullptr;
  QDateEdit *from_ = nullptr, *to_ = nullptr;
  qint64 heldId_ = 0;
};

// A recalculation over many contracts (the payments report's "Рассчитать неустойку для текущих
// платежей"), off the window's thread with the progress window; closing that window stops the
// run after the contract under way. Ends with "Расчет неустойки завершен." or how far it came;
// nullopt when it did not start or failed (said).
std::optional<PenaltyRunResult> runPenaltiesWithProgress(Session& session, const PenaltyScope& scope,
                                                         QWidget* parent = nullptr);

// The settings tab's "Редактировать справочник ставок ЦБ".
void registerPenaltyWindows();

}  // namespace kv::contractreg
