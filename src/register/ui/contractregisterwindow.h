#pragma once
// The contract register on the main window's home tab: the folder tree of contracts and the
// contract list with its user-parameter columns, sums, row colours and period. Built on the
// shared list form; the list, its query and its folders are declared in register/contractlist.h.
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "core/contracts/registercolours.h"
#include "core/contracts/visibility.h"
#include "register/contractlist.h"

class QAction;

namespace kv {
struct Session;
namespace ui {
class ListForm;
}
}  // namespace kv

namespace kv::contractreg {

class ContractCommands;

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
  // The tool bar's commands on contracts.
  ContractCommands* commands() const { return commands_; }

 private:
  void openOnPageAt(const QString& startTab);

  Session& session_;
  QList<ContractParam> params_;
  ui::ListForm* list_ = nullptr;
  ContractCommands* commands_ = nullptr;
  QAction* openOnPageAct_ = nullptr;
  QHash<qint64, QPointer<QWidget>> pageCards_;  // by contract key
  bool coloursOff_ = false;
  mutable QHash<int, contracts::RowMark> marks_;  // by row, until the next reload
};

// Docks the register on the main window's home tab; registers the pickers "contract" and
// "estimate" (core/pickers.h).
void registerContractRegister();

}  // namespace kv::contractreg
