/*
 * Shows the contract list with its folder tree, paints rows by their mark and opens contract cards
 * either through a blocking call or on pages of the main window. The constructor builds a ListForm
 * from the declared query, and the rest works on that form's focused row. Row marks are computed
 * when first asked for and kept until the next reload, while pageCards_ remembers which contract
 * has which page. The registration at the end docks the window and connects it to the main
 * window's period and legend settings.
 */
#include "register/ui/contractregisterwindow.h"

#include <QAction>
#include <QPainter>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "core/ui/shapes/actionbar.h"
#include "core/contracts/cardtabs.h"
#include "core/contracts/registercolours.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shell/mainwindow.h"
#include "core/ui/skins.h"
#include "register/ui/contractcommandsui.h"
#include "register/ui/docpickers.h"

namespace kv::contractreg {

namespace {

// Paints each row in the colour of its mark over the grid's own style.
class RowColourDelegate : public QStyledItemDelegate {
 public:
  RowColourDelegate(const ContractRegisterWindow* window, QObject* parent)
      : QStyledItemDelegate(parent), window_(window) {}

 protected:
  // The base class fills the option from the model first, so the brush set afterwards replaces the
  // background it chose. A mark without a valid colour leaves the grid's own background.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (window_->coloursOff()) return;
    const QColor c = contracts::rowColour(window_->markOf(index.row()));
    if (c.isValid()) option->backgroundBrush = c;
  }

 private:
  const ContractRegisterWindow* window_;
};

}  // namespace

ContractRegisterWindow::ContractRegisterWindow(Session& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("contractRegister"));
  bool fast = false;
  // Both values go into the list's declaration below, so they have to be read before the list is
  // built. Until the read succeeds, params_ is empty and fast is false.
  ui::runAndReport([&] {
    params_ = contractParams(session_.database());
    fast = fastRegisterOption(session_.database());
  });
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  list_ = new ui::ListForm(session_, registerListDeclaration(session_, params_, fast), this);
  lay->addWidget(list_, 1);
  // A Qt view does not take ownership of its delegate, so the grid is also made its parent and
  // destroys it.
  list_->grid()->setItemDelegate(new RowColourDelegate(this, list_->grid()));
  list_->onOpen = [this](qint64) { openCurrent(); };
  list_->openAction()->setText(QStringLiteral("Просмотр"));
  commands_ = new ContractCommands(session_, this);
  // window() is looked up during construction, so the parent must already sit inside the main
  // window. Otherwise the action is never created, and openOnPageAt() does nothing while the
  // pointer is null.
  if (qobject_cast<shell::TForm1*>(window()) && contractPageCardWired()) {
    openOnPageAct_ = new QAction(QStringLiteral("На новой вкладке"), list_);
    openOnPageAct_->setObjectName(QStringLiteral("actOpenOnPage"));
    connect(openOnPageAct_, &QAction::triggered, this, &ContractRegisterWindow::openOnPage);
    // Beside "Просмотр", and like it only while there is a row.
    list_->toolBar()->insertAction(list_->deleteAction(), openOnPageAct_);
    QAction* view = list_->openAction();
    // The signal connected below reports later changes only, so the present state is copied once
    // by hand.
    openOnPageAct_->setEnabled(view->isEnabled());
    connect(view, &QAction::changed, openOnPageAct_, [this, view] { openOnPageAct_->setEnabled(view->isEnabled()); });
  }
  // The root "Все" leaves "Удалённые" out; the list starts there.
  list_->setFolder(list_->folderPane() ? list_->folderPane()->tree().rootId() : 0);
  // Marks are stored by row number, and after a reload the same number can belong to another
  // contract. Keeping them would paint rows in the wrong colours.
  connect(list_, &ui::ListForm::reloaded, this, [this] { marks_.clear(); });
  ui::ApplySkin(session_.skinName, this);
}

ContractRegisterWindow::~ContractRegisterWindow() = default;

// Turns the period into a condition on q.Data_z, reckoned from the session's current date, so the
// list's query must keep the alias q. With reload false the condition is only stored and takes
// effect at the next read.
void ContractRegisterWindow::setPeriod(const contracts::ContractPeriod& period, bool reload) {
  const db::SqlPiece c = contracts::contractPeriodCondition(period, session_.now().date(), QStringLiteral("q.Data_z"));
  list_->setCondition(c.sql, c.binds);
  if (reload) list_->reload();
}

// An unchanged value returns early to spare a read of the list. A real change reloads, which also
// empties the cached marks.
void ContractRegisterWindow::setColoursOff(bool off) {
  if (coloursOff_ == off) return;
  coloursOff_ = off;
  list_->reload();
}

// Called from painting, hence the mutable cache in a const method. The mark depends on the
// session's time when it is first computed and then stays the same until a reload, even if a
// deadline passes meanwhile.
contracts::RowMark ContractRegisterWindow::markOf(int row) const {
  const auto it = marks_.constFind(row);
  if (it != marks_.constEnd()) return *it;
  const QStringList& c = serviceColumns();
  auto v = [&](int i) { return list_->value(row, c[i]); };
  // Positional: the first eight names of serviceColumns() must stay in the order of the fields of
  // RowFacts, or facts land in the wrong fields.
  const contracts::RowFacts facts{v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7)};
  const contracts::RowMark m = contracts::rowMark(facts, session_.now());
  marks_.insert(row, m);
  return m;
}

// The key is taken before the card opens because the reload afterwards can move the focus;
// selectKey() then looks for the same contract again. Key 0 means there is no contract to open.
void ContractRegisterWindow::openCurrent() {
  const qint64 id = list_->currentKey();
  if (id == 0) return;
  const QString number = list_->currentValue(QStringLiteral("Noner_doc")).toString();
  if (!openContractCard(session_, id, number, this)) {
    ui::ShowInfo(QStringLiteral("Карточка договора недоступна в этой сборке программы."));
    return;
  }
  list_->reloadFolders();
  list_->selectKey(id);
}

void ContractRegisterWindow::openApprovals() {
  const qint64 id = list_->currentKey();
  if (id == 0) return;
  const QString number = list_->currentValue(QStringLiteral("Noner_doc")).toString();
  if (!openContractCard(session_, id, number, this, contracts::kApprovalsCardTab)) {
    ui::ShowInfo(QStringLiteral("Карточка договора недоступна в этой сборке программы."));
    return;
  }
  // The list keeps its rows, focus and cached marks; without a folder pane there is nothing to
  // refresh.
  if (ui::FolderPane* pane = list_->folderPane()) pane->readCounts();
}

// Returns nullptr both for a contract that was never entered and for one whose page has been
// destroyed, since the QPointer clears itself.
QWidget* ContractRegisterWindow::pageOf(qint64 contractId) const {
  const QPointer<QWidget> page = pageCards_.value(contractId);
  return page.data();
}

void ContractRegisterWindow::openOnPage() { openOnPageAt({}); }

void ContractRegisterWindow::openApprovalsOnPage() { openOnPageAt(contracts::kApprovalsCardTab); }

void ContractRegisterWindow::openOnPageAt(const QString& startTab) {
  QPointer<shell::TForm1> main = qobject_cast<shell::TForm1*>(window());
  if (!main || !openOnPageAct_) return;
  const qint64 id = list_->currentKey();
  if (id == 0) return;
  QTabWidget* pages = main->cardPages();
  // Only index 1 or higher counts as an open page. Index -1 means the page has left the tabs
  // though the object still exists; a new page is then built and replaces its entry in pageCards_.
  if (QWidget* open = pageOf(id); open && pages->indexOf(open) > 0) {
    pages->setCurrentWidget(open);  // as the user left it
    return;
  }
  const QString number = list_->currentValue(QStringLiteral("Noner_doc")).toString();
  // The card scrolls inside its page rather than widening the main window past the screen.
  auto* page = new QScrollArea(pages);
  page->setObjectName(QStringLiteral("contractPage"));
  page->setWidgetResizable(true);
  page->setFrameShape(QFrame::NoFrame);
  // The card asks to close from inside its own handler: its page goes later, and the list is
  // read again once that handler has returned.
  QPointer<QWidget> held(page);
  // The card's closing callback may run after the register, the main window or the page is gone,
  // so it holds guarded pointers and tests them before use.
  QPointer<ContractRegisterWindow> self(this);
  QWidget* card = makeContractPageCard(session_, id, number, page, [main, self, held, id] {
    if (main && held) main->requestCloseCardTab(held);
    if (!self) return;
    // If a newer page has been entered for the same contract meanwhile, its entry must survive the
    // closing of the older one.
    if (self->pageCards_.value(id) == held) self->pageCards_.remove(id);
    QMetaObject::invokeMethod(self, [self] { if (self) self->list_->reloadFolders(); }, Qt::QueuedConnection);
  }, startTab);
  if (!card) {  // not there or not for this user: the card has said so
    // The page has not been put on a tab yet; without this it would linger as a hidden child of
    // the tab widget.
    delete page;
    return;
  }
  // Reparenting into the viewport makes the dialog a plain child and shows it.
  page->setWidget(card);
  // From here on a second request for this contract finds the page through pageOf() instead of
  // building another card.
  pageCards_.insert(id, page);
  main->openCardOnTab(page, number);
}

void registerContractRegister() {
  // The document picker's kinds that cards choose from by name.
  for (const auto& choice : {std::pair{"contract", DocKind::Contract}, std::pair{"estimate", DocKind::Estimate}})
    registerPicker(QString::fromLatin1(choice.first), [kind = choice.second](Session& session, const PickContext&, QWidget* parent) -> std::optional<Picked> {
      // The kind is captured by value because the loop's variable no longer exists when the picker
      // runs.
      const std::optional<PickedDocument> d = pickDocument(session, kind, parent);
      if (!d) return std::nullopt;
      return Picked{d->id, d->number, {}};
    });
  shell::registerDockedList(shell::DockSlot::ContractRegister, [](Session& session, QWidget* host) -> QWidget* {
    auto* w = new ContractRegisterWindow(session, host);
    if (auto* main = qobject_cast<shell::TForm1*>(host->window())) {
      auto apply = [w, main](bool reload) {
        const shell::RegisterPeriod p = main->registerPeriod();
        w->setPeriod({p.choice, p.from, p.to}, reload);
      };
      // The period goes in first, without a read, because setColoursOff(true) below reloads the
      // list and that read should already use the condition.
      apply(false);
      if (main->registerLegendOff()) w->setColoursOff(true);
      // With w as the context object Qt drops the connection when the register is destroyed, so
      // the lambda is not called with a dead pointer.
      QObject::connect(main, &shell::TForm1::registerPeriodChanged, w, [apply] { apply(true); });
      QObject::connect(main, &shell::TForm1::registerLegendToggled, w, &ContractRegisterWindow::setColoursOff);
    }
    return w;
  });
}

}  // namespace kv::contractreg
