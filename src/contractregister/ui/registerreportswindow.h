#pragma once
// The register's reports sub-tab: the twenty one-click reports, the scope menu, the period and
// folder filter, one report grid with its footer sums, Excel and the row opener.
#include <QWidget>
#include <functional>

#include "contractregister/registerreports.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class QDateEdit;
class QLineEdit;
class QVBoxLayout;

namespace kv {
struct Session;
namespace ui {
class ListForm;
}
}  // namespace kv

namespace kv::contractreg {

// The scope menu's choice, one for every report sub-tab, kept until the program closes.
class ReportScopeHub : public QObject {
  Q_OBJECT
 public:
  static ReportScopeHub& instance();
  ReportScope scope() const { return scope_; }
  void setScope(ReportScope scope);
  // The menu PopupReport for a scope button: its five items, the checked one the hub's.
  QMenu* makeMenu(QWidget* parent);

 signals:
  void scopeChanged(ReportScope scope);

 private:
  ReportScope scope_ = ReportScope::All;
};

// Replaces the grid of `host` by the report's rows, with its footer under it; a row opens its
// contract by key (contacts: the counterparty).
struct ReportGridOptions {
  bool contacts = false;  // the rows are counterparties' contacts
  bool counter = false;   // the rows' positions, counted from 1, beside them
  bool counts = false;    // the footer starts with the number of rows and of marked contracts
};
ui::ListForm* showReportGrid(Session& session, QWidget* owner, QVBoxLayout* host, ui::ListForm* old, QLabel* footer,
                             const RegisterReport& report, const db::SqlPiece& query, ReportGridOptions options = {});
// The editor with a "..." button beside it that runs the named picker (core/pickers.h): the
// pick's text goes into the editor and its key into the editor's property "pickedId". Typed
// text filters as well; closing the picker without a choice changes nothing.
QWidget* withPickButton(Session& session, QLineEdit* edit, const QString& pickerName, const QString& kind = {});
// The folder tree flattened in order into a folder chooser, each folder indented under its parent.
void fillFolderChooser(Session& session, QComboBox* box);
// "Excel" (or "Экспорт в HTML") of a report grid: every row, through the grid's shared export.
void exportReportGrid(ui::ListForm* list, QWidget* parent, bool html);

// The register's selected contract and its rows, from the register window of `w`'s main window.
RegisterListState registerStateNear(const QWidget* w);

class RegisterReportsWindow : public QWidget {
  Q_OBJECT
 public:
  RegisterReportsWindow(Session& session, QWidget* parent = nullptr);

  // Where the scope's contracts come from: the register's selected contract and its rows. Left
  // empty, the register window of the main window is asked.
  std::function<RegisterListState()> registerState;

  void runReport(RegisterReportKind kind);
  void runShownReport();  // "Сформировать"
  void setScope(ReportScope scope);  // a scope item: checks it and runs the shown report again
  ReportScope scope() const { return ReportScopeHub::instance().scope(); }
  void exportExcel();
  void openCurrentRow();

  ui::ListForm* list() const { return list_; }
  QLabel* title() const { return title_; }
  QLabel* footer() const { return footer_; }
  QDateEdit* periodFrom() const { return from_; }
  QDateEdit* periodTo() const { return to_; }
  QCheckBox* folderBox() const { return folderBox_; }
  QComboBox* folderChooser() const { return folderPick_; }

 private:
  RegisterListState currentRegisterState() const;
  void fillFolders();

  Session& session_;
  std::optional<RegisterReportKind> shown_;
  QToolButton* scopeButton_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* periodLabel_ = nullptr;
  QWidget* filterPanel_ = nullptr;
  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  QCheckBox* folderBox_ = nullptr;
  QComboBox* folderPick_ = nullptr;
  QVBoxLayout* gridHost_ = nullptr;
  ui::ListForm* list_ = nullptr;
  QLabel* footer_ = nullptr;
};

// The payments report of the sub-tab "Платежи".
class PaymentReportWindow : public QWidget {
  Q_OBJECT
 public:
  PaymentReportWindow(Session& session, QWidget* parent = nullptr);
  std::function<RegisterListState()> registerState;

  void runReport();  // "Сформировать"
  void reset();      // "Сброс": the texts and dates emptied but the receiver, then run
  // "Рассчитать неустойку для текущих платежей": every payment of the report, with progress and
  // cancel, then the report again.
  void runPenalties();
  void showPenaltyHistory();  // "История расчета неустойки" of the current payment
  PaymentReportFilter filter() const;

  ui::ListForm* list() const { return list_; }
  QLabel* footer() const { return footer_; }
  QDateEdit *from = nullptr, *to = nullptr, *concludedFrom = nullptr, *concludedTo = nullptr;
  QLineEdit *payer = nullptr, *receiver = nullptr, *object = nullptr, *subject = nullptr, *number = nullptr;
  QCheckBox *folderBox = nullptr, *kindBox = nullptr;
  QComboBox *folderPick = nullptr, *kindPick = nullptr;

 private:
  Session& session_;
  QToolButton* scopeButton_ = nullptr;
  QVBoxLayout* gridHost_ = nullptr;
  ui::ListForm* list_ = nullptr;
  QLabel* footer_ = nullptr;
};

// Docks the reports on the reports tab.
void registerRegisterReports();

}  // namespace kv::contractreg
