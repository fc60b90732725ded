#pragma once
// The main window's tab "Уведомления": the sub-tabs "Согласования " and "Платежи", each the
// register's contract list over the open approvals or open payments of the contract chosen in
// it, approved through TED_OSN or paid through the payment dialog without opening the card; and
// TFormSog "Просроченные согласования", which the warning line Label30 opens.
#include <QDateEdit>
#include <QDialog>
#include <QWidget>

#include "reminders/quickactions.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

namespace kv {
struct Session;
namespace ui {
class ListForm;
}
}  // namespace kv

namespace kv::reminders {

// TED_OSN, its approval page: "Дата согласования", "Коментарий", "Согласовать", "Отмена".
class TED_OSN : public QDialog {
  Q_OBJECT
 public:
  TED_OSN(Session& session, QWidget* parent = nullptr);
  // The approval to approve; the date starts today, the comment empty.
  void prepare(qint64 approvalKey);
  QDateEdit* dateEdit() const { return date_; }
  QPlainTextEdit* commentEdit() const { return comment_; }
  // "Согласовать": refused with a message (the dialog stays) or approved and closed.
  void approve();

 private:
  Session& session_;
  qint64 approvalKey_ = 0;
  QDateEdit* date_ = nullptr;
  QPlainTextEdit* comment_ = nullptr;
};

// TFormSog "Просроченные согласования".
class TFormSog : public QDialog {
  Q_OBJECT
 public:
  TFormSog(Session& session, QWidget* parent = nullptr);
  void reload();
  QTableView* grid() const { return grid_; }
  int rowCount() const;
  QDateEdit* dateEdit() const { return date_; }
  QPlainTextEdit* commentEdit() const { return comment_; }
  // The menu command "Согласовано" on the current row.
  void approveCurrent();
  // The row's contract in its card.
  void openCurrent();

 signals:
  // After an approval: whether overdue approvals remain (the main window's warning line).
  void overdueLeft(bool any);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  Session& session_;
  QList<OverdueApproval> rows_;
  QTableView* grid_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QDateEdit* date_ = nullptr;
  QPlainTextEdit* comment_ = nullptr;
};

// One sub-tab: the contract list with its filter buttons, and the lower list.
class NotificationsPage : public QWidget {
  Q_OBJECT
 public:
  NotificationsPage(Session& session, QWidget* parent = nullptr);

  QTabWidget* subTabs() const { return tabs_; }
  ui::ListForm* approvalContracts() const { return lists_[0]; }
  ui::ListForm* paymentContracts() const { return lists_[1]; }
  QTableView* approvalsGrid() const { return lower_[0]; }
  QTableView* paymentsGrid() const { return lower_[1]; }
  QLabel* approvalsCaption() const { return captions_[0]; }
  QLabel* paymentsCaption() const { return captions_[1]; }
  QPushButton* approveButton() const { return approve_; }  // RzToolButton7
  QPushButton* payButton() const { return pay_; }          // RzToolButton6
  TED_OSN* approvalDialog() const { return osn_; }

  // The lower lists of the contract chosen in the list of the sub-tab (0 approvals, 1 payments).
  void follow(int which);
  // "Провести платеж" on the current payment: the payment dialog preset with the row's remaining
  // debt; the payment recorded by the payments logic (a part payment keeps the rest owed).
  void payCurrent();
  // "Согласовать" on the current approval (TED_OSN).
  void approveCurrent();

 private:
  void fillLower(int which, qint64 contractId, const QString& number);

  Session& session_;
  QTabWidget* tabs_ = nullptr;
  ui::ListForm* lists_[2] = {};
  QTableView* lower_[2] = {};
  QStandardItemModel* models_[2] = {};
  QLabel* captions_[2] = {};
  QPushButton* approve_ = nullptr;
  QPushButton* pay_ = nullptr;
  TED_OSN* osn_ = nullptr;
  qint64 contractOf_[2] = {};
  QString numberOf_[2];
};

// Docks the page on "Уведомления" and wires the warning line to TFormSog.
void registerNotifications();

}  // namespace kv::reminders
