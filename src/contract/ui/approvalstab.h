#pragma once
// The contract card's "Согласования": the contract's approvals beside its approval lists. Its
// commands add an approval (or a whole approver group), open one in the approval card, delete
// one, keep the lists and print the approval sheet. Each writes at once through
// contract/approvals.h, which recomputes the contract's approval state; the card's tab counts
// follow.
#include <QWidget>

#include "core/contracts/cardtabs.h"

class QAction;
class QCheckBox;
class QSplitter;

namespace kv::ui {
class ListForm;
}

namespace kv::contract {

class ApprovalsTab : public QWidget {
  Q_OBJECT
 public:
  ApprovalsTab(Session& session, const contracts::ContractContext& contract, QWidget* parent = nullptr);

  void runAdd();
  void runAddGroup();
  void runEdit();
  // "Лист согласования": the focused list's sheet, or every approval's under "Все"; said so while
  // no print layer is wired.
  void runPrint();
  void runAddList();
  void runEditList();
  void runDeleteList();
  // The approvals of the focused list (all of them under "Все").
  void showCurrentList();
  // The focused list; 0 when none. The shared list "Все" is focused at first.
  qint64 currentList() const;
  bool currentListShared() const;

  ui::ListForm* approvals() const { return approvals_; }
  ui::ListForm* lists() const { return lists_; }
  QCheckBox* collapseBox() const { return collapse_; }
  QSplitter* splitter() const { return split_; }
  QAction* addGroupAction() const { return addGroup_; }
  QAction* printAction() const { return print_; }
  QAction* addListAction() const { return addList_; }
  QAction* editListAction() const { return editList_; }
  QAction* deleteListAction() const { return deleteList_; }

 private:
  contracts::ContractContext context() const;
  void afterChange(qint64 locate);
  void locateList(qint64 listId);

  Session& session_;
  contracts::ContractContext contract_;
  ui::ListForm* approvals_ = nullptr;
  ui::ListForm* lists_ = nullptr;
  QCheckBox* collapse_ = nullptr;
  QSplitter* split_ = nullptr;
  QAction *addGroup_ = nullptr, *print_ = nullptr, *addList_ = nullptr, *editList_ = nullptr, *deleteList_ = nullptr;
};

// Plugs the tab into the contract card and registers the approval pickers.
void registerApprovalsTab();

}  // namespace kv::contract
