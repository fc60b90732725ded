#pragma once
// Two more report pages over the register's builder: the approvals report of "Уведомления"
// ("Согласования (отчет)") and the reports tab's "Итоги по суммам".
#include <QWidget>

#include "contractregister/registerreports.h"
#include "contractregister/sumtotals.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace kv {
struct Session;
namespace ui {
class ListForm;
}
}  // namespace kv

namespace kv::contractreg {

class ApprovalReportWindow : public QWidget {
  Q_OBJECT
 public:
  ApprovalReportWindow(Session& session, QWidget* parent = nullptr);

  void runReport();  // "Сформировать"
  ApprovalReportFilter filter() const;

  ui::ListForm* list() const { return list_; }
  QDateEdit *from = nullptr, *to = nullptr;
  QLineEdit* approver = nullptr;
  QCheckBox* folderBox = nullptr;
  QComboBox* folderPick = nullptr;
  QRadioButton *agreementsOnly = nullptr, *contractsOnly = nullptr, *all = nullptr;

 private:
  Session& session_;
  QVBoxLayout* gridHost_ = nullptr;
  ui::ListForm* list_ = nullptr;
  QLabel* footer_ = nullptr;
};

class SumTotalsWindow : public QWidget {
  Q_OBJECT
 public:
  SumTotalsWindow(Session& session, QWidget* parent = nullptr);

  void runReport();  // "Сформировать": the captions take the document side chosen now
  // The document-kind box: hides the money columns of the other groups (does not run again).
  void showGroup(const QString& item);
  SumTotalsFilter filter() const;

  ui::ListForm* list() const { return list_; }
  QLabel* footer() const { return footer_; }
  // The grid column of a result field, -1 when it has none.
  int columnOf(const QString& field) const;

  QDateEdit *from = nullptr, *to = nullptr;
  QCheckBox *folderBox = nullptr, *roleBox = nullptr, *kindBox = nullptr;
  QComboBox *folderPick = nullptr, *rolePick = nullptr, *kindPick = nullptr, *groupPick = nullptr;
  QRadioButton *sideAll = nullptr, *sideIncome = nullptr, *sideExpense = nullptr, *sideOther = nullptr;
  QLineEdit* sideValue = nullptr;

 private:
  void fillRoles();

  Session& session_;
  QVBoxLayout* gridHost_ = nullptr;
  ui::ListForm* list_ = nullptr;
  QLabel* footer_ = nullptr;
};

// Docks "Итоги по суммам" on the reports tab.
void registerSumTotals();

}  // namespace kv::contractreg
