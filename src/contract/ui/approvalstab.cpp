/*
 * Shows a contract's approval lists on the left and its approvals on the right, with the focused
 * list deciding which approvals appear. The constructor builds both lists and ties their hooks and
 * menus to the run methods; a change of focus goes to showCurrentList, which swaps the approvals'
 * condition and reads them again. Commands on approvals take the contract from context(), work
 * through the data layer or a modal card, and end in afterChange, which reloads the table and
 * refreshes the card's tab counts. Commands on lists reload the left side and then go through
 * showCurrentList too.
 */
#include "contract/ui/approvalstab.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "contract/approvals.h"
#include "contract/approvalviews.h"
#include "contract/ui/approvalwindows.h"
#include "contract/ui/contractcard.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/listform.h"
#include "core/users/userprefs.h"

namespace kv::contract {

namespace {

QString tabUtf8(const char* s) { return QString::fromUtf8(s); }

// One key serves both directions: the check box starts from the value stored under it and writes
// back to it when toggled.
const QString kCollapseColumn = QStringLiteral("CLOSE_SOG_FOLDER");
// The approval sheet: of one list (with the list as second key), or of every approval.
constexpr int kListSheetKind = 14;
constexpr int kAllSheetKind = 13;

// The object name is the handle by which an action can be found from outside; the menu owns the
// action.
QAction* menuAction(QMenu* menu, const char* text, const char* name) {
  QAction* a = menu->addAction(tabUtf8(text));
  a->setObjectName(tabUtf8(name));
  return a;
}

}  // namespace

ApprovalsTab::ApprovalsTab(Session& session, const contracts::ContractContext& contract, QWidget* parent)
    : QWidget(parent), session_(session), contract_(contract) {
  setObjectName(QStringLiteral("approvalsTab"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  split_ = new QSplitter(this);
  split_->setObjectName(QStringLiteral("approvalsSplitter"));
  outer->addWidget(split_);

  auto* side = new QWidget(split_);
  side->setObjectName(QStringLiteral("approvalListsPanel"));
  auto* sideLay = new QVBoxLayout(side);
  sideLay->setContentsMargins(0, 0, 0, 0);
  lists_ = new ui::ListForm(session_, approvalListsDeclaration(contract_.id), side);
  lists_->toolBar()->hide();
  sideLay->addWidget(lists_, 1);
  collapse_ = new QCheckBox(QStringLiteral("Свернуть по умолчанию"), side);
  collapse_->setObjectName(QStringLiteral("checkCollapseLists"));
  // Set before the toggled signal is connected, so restoring the stored state does not write it
  // again.
  collapse_->setChecked(session_.folderCollapse.value(kCollapseColumn));
  sideLay->addWidget(collapse_);
  connect(collapse_, &QCheckBox::toggled, this, [this](bool on) {
    ui::runAndReport([&] { setFolderCollapsed(session_, kCollapseColumn, on); });
  });
  split_->addWidget(side);

  approvals_ = new ui::ListForm(session_, approvalsListDeclaration(contract_.id), split_);
  approvals_->deleteQuestion = QStringLiteral("Удалить согласователя из списка?");
  approvals_->onAdd = [this] { runAdd(); };
  approvals_->onOpen = [this](qint64) { runEdit(); };
  // Reads the row afresh, so the right is judged by what the database holds now and not by what
  // the grid shows. A row that has meanwhile gone gives false without a message.
  approvals_->beforeDelete = [this](qint64 key) {
    std::optional<ApprovalRow> row = loadApproval(session_.database(), key);
    if (row && !mayChangeApproval(session_, *row)) {
      ui::ShowInfo(kNoApprovalRightMessage);
      return false;
    }
    return bool(row);
  };
  // A non-empty bodyError is shown and nothing more: the table and the tab counts are refreshed
  // either way. There is no row to return to, hence 0.
  approvals_->onDelete = [this](qint64 key) {
    QString bodyError;
    deleteApproval(session_, context(), key, &bodyError);
    if (!bodyError.isEmpty()) ui::ShowInfo(bodyError);
    afterChange(0);
  };
  split_->addWidget(approvals_);
  split_->setStretchFactor(1, 1);
  split_->setSizes({220, 900});
  // The list side gets width 0 and the approvals the whole 1120 (220 + 900). This happens at
  // construction only; toggling the box later stores the setting but does not move the splitter.
  if (collapse_->isChecked()) split_->setSizes({0, 1120});

  // "Добавить" with its drop-down, and "Лист согласования" (the sheet printed) with the lists'.
  auto* addMenu = new QMenu(this);
  addGroup_ = menuAction(addMenu, "Добавить группу согласователей", "actAddGroup");
  connect(addGroup_, &QAction::triggered, this, &ApprovalsTab::runAddGroup);
  approvals_->setDropDown(approvals_->addAction(), addMenu);

  print_ = approvals_->addCommand(QStringLiteral("Лист согласования"), QStringLiteral("actPrintSheet"), [this] { runPrint(); },
                                  ui::ListForm::Place::End);
  auto* listMenu = new QMenu(this);
  addList_ = menuAction(listMenu, "Добавить лист согласования", "actAddList");
  editList_ = menuAction(listMenu, "Редактировать лист согласования", "actEditList");
  deleteList_ = menuAction(listMenu, "Удалить лист согласования", "actDeleteList");
  QAction* printFromMenu = menuAction(listMenu, "Печать", "actPrintSheetMenu");
  connect(addList_, &QAction::triggered, this, &ApprovalsTab::runAddList);
  connect(editList_, &QAction::triggered, this, &ApprovalsTab::runEditList);
  connect(deleteList_, &QAction::triggered, this, &ApprovalsTab::runDeleteList);
  connect(printFromMenu, &QAction::triggered, this, &ApprovalsTab::runPrint);
  approvals_->setDropDown(print_, listMenu);
  // The ban leaves the whole tool bar disabled. The sheet waits for the print layer, but the
  // button stays, for the lists' commands under it.
  const bool banned = session_.rights.banned(kApprovalsBan);
  const bool printable = printLayerWired();
  // editList_ and deleteList_ are not in this loop, because showCurrentList sets them each time
  // the focus moves. print_ stays enabled without a print layer, and runPrint then answers with a
  // message.
  for (QAction* a : {print_, addGroup_, addList_}) a->setEnabled(!banned);
  printFromMenu->setEnabled(!banned && printable);
  if (!printable)
    for (QAction* a : {print_, printFromMenu}) a->setToolTip(kPrintLayerMissing);

  connect(lists_, &ui::ListForm::currentChanged, this, [this] { showCurrentList(); });
  lists_->reload();
  // Called directly as well as through currentChanged, so the approvals are read and the list
  // commands set even if the reload above signals no change.
  showCurrentList();
}

// Commands ask for the contract each time they run and do not keep the answer; contract_, as given
// at construction, is passed along and also supplies the id for both list declarations.
contracts::ContractContext ApprovalsTab::context() const { return cardContract(this, contract_); }

qint64 ApprovalsTab::currentList() const { return lists_->currentKey(); }

// No focused list (key 0) counts as shared, and so does a row whose DOG_ID is -1. Callers rely on
// this to pass 0 in place of a list id.
bool ApprovalsTab::currentListShared() const {
  return currentList() == 0 || lists_->currentValue(QStringLiteral("DOG_ID")).toLongLong() == -1;
}

// Clearing the condition brings back all that the approvals' declaration selects for the contract.
// The condition has to be set before the reload, which is what puts it into effect.
void ApprovalsTab::showCurrentList() {
  // The shared list "Все" is neither edited nor deleted here.
  const bool own = !currentListShared() && !session_.rights.banned(kApprovalsBan);
  editList_->setEnabled(own);
  deleteList_->setEnabled(own);
  if (currentListShared())
    approvals_->setCondition(QString(), {});
  else
    approvals_->setCondition(kApprovalListCondition, {currentList()});
  approvals_->reload();
}

// A locate of 0 leaves the selection to the reload. The counts are refreshed only when the
// top-level window is a TForm2; in another window the cast gives null and that step is skipped.
void ApprovalsTab::afterChange(qint64 locate) {
  approvals_->reload();
  if (locate) approvals_->selectKey(locate);
  if (auto* card = qobject_cast<TForm2*>(window())) card->updateTabCounts();
}

// The row is inserted before the card opens, so the card works on a real key; passing true for
// isNew lets it discard the row when closed unsaved. If the insert fails, the error is reported
// and no card opens.
void ApprovalsTab::runAdd() {
  qint64 key = 0;
  if (!ui::runAndReport([&] { key = insertNewApproval(session_, context(), currentListShared() ? 0 : currentList()); }))
    return;
  editApproval(session_, context(), key, true, this);
  afterChange(key);
}

// The ban is tested here too, since the method is public and can be called without its menu
// action. Group 0 means the window was closed without a choice.
void ApprovalsTab::runAddGroup() {
  if (session_.rights.banned(kApprovalsBan)) return;
  const qint64 group = chooseApproverGroup(session_, this);
  if (group == 0) return;
  ui::runAndReport([&] { addGroupApprovals(session_, context(), group, currentListShared() ? 0 : currentList()); });
  afterChange(0);
}

// The table is read again whether or not the card was saved, and the same row is located.
void ApprovalsTab::runEdit() {
  const qint64 key = approvals_->currentKey();
  if (key == 0) return;
  editApproval(session_, context(), key, false, this);
  afterChange(key);
}

// For contract 57 with list 12 focused this asks for kind 14 with keys 57 and 12; under the shared
// list it asks for kind 13 with keys 57 and 0. A false result is taken to mean that no print layer
// is wired.
void ApprovalsTab::runPrint() {
  const bool all = currentListShared();
  if (!printObject(session_, {all ? kAllSheetKind : kListSheetKind, contract_.id, all ? 0 : currentList(), {}}, this))
    ui::ShowInfo(kPrintLayerMissing);
}

// The reload comes first, since a list just created has no row to select before it.
// showCurrentList is called outright because selecting a row that is already current may signal
// nothing.
void ApprovalsTab::locateList(qint64 listId) {
  lists_->reload();
  lists_->selectKey(listId);
  showCurrentList();
}

// List id 0 opens the card for a new list; a result of 0 means nothing was saved, and the focus
// stays where it was.
void ApprovalsTab::runAddList() {
  if (const qint64 id = editApprovalList(session_, context(), 0, this)) locateList(id);
}

void ApprovalsTab::runEditList() {
  if (currentListShared()) return;
  if (const qint64 id = editApprovalList(session_, context(), currentList(), this)) locateList(id);
}

void ApprovalsTab::runDeleteList() {
  // The shared test stands first, so the question is not even asked for the shared list.
  if (currentListShared() || ui::AskYesNo(QStringLiteral("Удалить лист согласований?")) != ui::kYes) return;
  ui::runAndReport([&] { deleteApprovalList(session_, context(), currentList()); });
  lists_->reload();
  showCurrentList();
}

// The pickers are registered together with the tab because the approval and list cards opened from
// it ask for them by name.
void registerApprovalsTab() {
  registerApprovalPickers();
  contracts::registerCardTab({QStringLiteral("TabSheet4"),
                              [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
                                return new ApprovalsTab(s, c, parent);
                              },
                              {}});
}

}  // namespace kv::contract
