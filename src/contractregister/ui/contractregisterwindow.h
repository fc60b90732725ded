#pragma once
// The contract register on the main window's home tab: the folder tree of contracts and the
// contract list with its user-parameter columns, sums, row colours and period. Built on the
// shared list form; the list, its query and its folders are declared in register/contractlist.h.
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "core/contracts/registercolours.h"
#include "core/contracts/visibility.h"
#include "contractregister/contractfilters.h"
#include "contractregister/contractlist.h"

class QAction;
class QLabel;

namespace kv {
struct Session;
namespace ui {
class ListForm;
class ProfilePanel;
}
}  // namespace kv

namespace kv::contractreg {

class ContractCommands;
class ContractSearchPanel;
class FirstRunHints;

class ContractRegisterWindow : public QWidget {
  Q_OBJECT
 public:
  ContractRegisterWindow(Session& session, QWidget* parent = nullptr);
  ~ContractRegisterWindow() override;

  ui::ListForm* list() const { return list_; }
  const QList<ContractParam>& params() const { return params_; }

  // The period of the main window's panel; the list follows it at once.
  void setPeriod(const contracts::ContractPeriod& period, bool reload = true);
  // "отключить цветовую легенду": rows keep the grid's own style.
  void setColoursOff(bool off);
  bool coloursOff() const { return coloursOff_; }
  // The row's mark as the list paints it.
  contracts::RowMark markOf(int row) const;

  // Opens the focused contract's card; the list is read again and the contract found again.
  void openCurrent();
  // The same for a contract known by its key (one just added, whose row may not be read yet).
  void openContract(qint64 id, const QString& number);
  // "На новой вкладке": the focused contract's card on a page of the main window's MainPage,
  // captioned with its number, not modal. A contract already on a page is shown there, so two
  // cards never overwrite each other's edits. When the card closes its page goes and the list is
  // read again. Offered only inside the main window with the card wired.
  void openOnPage();
  QAction* openOnPageAction() const { return openOnPageAct_; }
  // "Открыть согласования" and "Открыть согласования на новой вкладке": the same on the card's
  // approvals tab; after the modal card only the folder counts are read again.
  void openApprovals();
  void openApprovalsOnPage();
  // The page of the contract's card (a scroll area holding it), or nullptr.
  QWidget* pageOf(qint64 contractId) const;
  // The contract whose card is on the page, 0 for none.
  qint64 contractOnPage(const QWidget* page) const;
  // Files dropped on the main window's register tab: on the register's own page a new contract is
  // made for them ("Добавить"), on a card's page they join that card's contract; each asked
  // first. Ignored under the files ban.
  void dropFiles(const QStringList& paths);
  // The tool bar's commands on contracts.
  ContractCommands* commands() const { return commands_; }

  // ---- what the list shows besides a folder. Each filter lists the contracts of "Все" (outside
  // "Удалённые") that pass it, whatever folder and period were chosen; a click on a folder, the
  // period controls or "Сброс" go back to the folder's list.
  ContractSearchPanel* searchPanel() const { return search_; }
  QAction* searchToggle() const { return searchAct_; }  // ToolButton5 "Поиск"
  void setSearchShown(bool shown);
  void runSearch();    // "Найти": false, the list as it was, when the search could not be built
  void resetSearch();  // "Сброс": the fields emptied, the folder's list again
  void showLegendFilter(contracts::RowMark mark);
  void showMyApprovals();  // "Мои согл."
  // The lists the "Архив" menu sends from: the folder "Удалённые" (`deleted`), or the closed
  // contracts of every other folder.
  void showArchiveChoice(bool deleted);
  void showNoticeFilter(NoticeFilter filter);
  bool filtered() const { return !filter_.isEmpty() || filterAll_; }
  // The condition of the filter in force, over the list's result fields (empty: the folder's).
  db::SqlPiece filterCondition() const { return filter_; }

  // "Установить отметку" / "Снять отметку" on the focused contract; the cursor stays on it.
  void setMark(bool marked);
  bool currentMarked() const;
  QLabel* markedLabel() const { return marked_; }  // "Отмеченные"
  ui::ProfilePanel* profiles() const { return profiles_; }
  FirstRunHints* firstRunHints() const { return hints_; }

 private:
  void openOnPageAt(const QString& startTab);
  // `keys`: the contracts among which every match is (searchedContractKeys), read alone.
  void applyFilter(const db::SqlPiece& condition, const QString& headerTail, bool all = false,
                   const db::SqlPiece& keys = {});
  void dropFilter();
  void narrowTo(const db::SqlPiece& keys, bool pages = false);
  void updateMarkedCount();

  Session& session_;
  QList<ContractParam> params_;
  // What the list's statement was made with, and the statement itself.
  QList<ContractParam> listParams_;
  bool fast_ = false;
  db::SqlPiece plainQuery_;
  ui::ListForm* list_ = nullptr;
  ContractCommands* commands_ = nullptr;
  QAction* openOnPageAct_ = nullptr;
  QHash<qint64, QPointer<QWidget>> pageCards_;  // by contract key
  bool coloursOff_ = false;
  contracts::ContractPeriod period_;
  db::SqlPiece filter_;
  bool filterAll_ = false;  // a filter that adds nothing ("Показать все договоры")
  ContractSearchPanel* search_ = nullptr;
  QAction* searchAct_ = nullptr;
  QLabel* marked_ = nullptr;
  ui::ProfilePanel* profiles_ = nullptr;
  FirstRunHints* hints_ = nullptr;
  mutable QHash<int, contracts::RowMark> marks_;  // by row, until the next reload
};

// Docks the register on the main window's home tab; registers the pickers "contract" and
// "estimate" (core/pickers.h).
void registerContractRegister();

}  // namespace kv::contractreg
