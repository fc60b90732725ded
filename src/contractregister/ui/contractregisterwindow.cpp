#include "contractregister/ui/contractregisterwindow.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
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
#include "core/folders/folderwalks.h"
#include "core/ui/files/filedrop.h"
#include "core/pickers.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/profilepanel.h"
#include "core/ui/shell/mainwindow.h"
#include "core/ui/skins.h"
#include "contractregister/ui/contractcommandsui.h"
#include "contractregister/ui/contractsearchpanel.h"
#include "contractregister/ui/docpickers.h"
#include "contractregister/ui/firstrunhints.h"

namespace kv::contractreg {

namespace {

// Paints each row in the colour of its mark over the grid's own style.
class RowColourDelegate : public QStyledItemDelegate {
 public:
  RowColourDelegate(const ContractRegisterWindow* window, QObject* parent)
      : QStyledItemDelegate(parent), window_(window) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (window_->coloursOff()) return;
    const QColor c = contracts::rowColour(window_->markOf(index.row()));
    if (c.isValid()) option->backgroundBrush = c;
  }

 private:
  const ContractRegisterWindow* window_;
};

// The document-count columns a profile never brings back.
const QStringList& documentCountCaptions() {
  static const QStringList c = {QStringLiteral("Акты"), QStringLiteral("Подписаные акты"),
                                QStringLiteral("Не подписанные акты"), QStringLiteral("Счет-фактуры"),
                                QStringLiteral("Оплаченные счет-фактуры"), QStringLiteral("Не оплаченные счет-фактуры")};
  return c;
}

}  // namespace

ContractRegisterWindow::ContractRegisterWindow(Session& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("contractRegister"));
  bool fast = false;
  ui::runAndReport([&] {
    params_ = contractParams(session_.database());
    fast = fastRegisterOption(session_.database());
  });
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  list_ = new ui::ListForm(session_, registerListDeclaration(session_, params_, fast), this);
  listParams_ = params_;
  fast_ = fast;
  plainQuery_ = {list_->definition().selectSql, list_->definition().selectBinds};
  lay->addWidget(list_, 1);
  list_->grid()->setItemDelegate(new RowColourDelegate(this, list_->grid()));
  list_->onOpen = [this](qint64) { openCurrent(); };
  list_->openAction()->setText(QStringLiteral("Просмотр"));
  commands_ = new ContractCommands(session_, this);
  if (qobject_cast<shell::TForm1*>(window()) && contractPageCardWired()) {
    openOnPageAct_ = new QAction(QStringLiteral("На новой вкладке"), list_);
    openOnPageAct_->setObjectName(QStringLiteral("actOpenOnPage"));
    connect(openOnPageAct_, &QAction::triggered, this, &ContractRegisterWindow::openOnPage);
    // Beside "Просмотр", and like it only while there is a row.
    list_->toolBar()->insertAction(list_->deleteAction(), openOnPageAct_);
    QAction* view = list_->openAction();
    openOnPageAct_->setEnabled(view->isEnabled());
    connect(view, &QAction::changed, openOnPageAct_, [this, view] { openOnPageAct_->setEnabled(view->isEnabled()); });
  }
  // The root "Все" leaves "Удалённые" out; the list starts there.
  list_->setFolder(list_->folderPane() ? list_->folderPane()->tree().rootId() : 0);
  connect(list_, &ui::ListForm::reloaded, this, [this] {
    marks_.clear();
    updateMarkedCount();
  });

  // The search panel, shown by "Поиск".
  search_ = new ContractSearchPanel(session_, list_);
  search_->setParams(params_);
  search_->hide();
  list_->addPanel(search_);
  connect(search_, &ContractSearchPanel::findRequested, this, &ContractRegisterWindow::runSearch);
  connect(search_, &ContractSearchPanel::resetRequested, this, &ContractRegisterWindow::resetSearch);
  connect(search_, &ContractSearchPanel::hideRequested, this, [this] { setSearchShown(false); });
  searchAct_ = list_->addCommand(QStringLiteral("Поиск"), QStringLiteral("ToolButton5"), [this] {
    setSearchShown(searchAct_->isChecked());
  }, ui::ListForm::Place::End);
  searchAct_->setCheckable(true);
  QAction* mine = list_->addCommand(QStringLiteral("Мои согл."), QStringLiteral("ToolButton33"),
                                    [this] { showMyApprovals(); }, ui::ListForm::Place::End);
  mine->setToolTip(QStringLiteral("Договоры с Вашими открытыми согласованиями"));
  // A click on a folder goes back to the folder's list.
  if (ui::FolderPane* pane = list_->folderPane())
    connect(pane, &ui::FolderPane::folderChosen, this, [this] {
      if (!filtered()) return;
      dropFilter();
      list_->reload();
    });

  // The named list profiles under the list; the document counts stay hidden whatever a profile says.
  ui::ProfilePanel::Options po;
  po.kind = shapes::ProfileKind::ContractRegister;
  po.afterApply = [this] {
    for (int i = 0; i < list_->definition().columns.size(); ++i)
      if (documentCountCaptions().contains(list_->definition().columns.at(i).caption))
        list_->grid()->horizontalHeader()->setSectionHidden(i, true);
  };
  profiles_ = ui::ProfilePanel::attach(*list_, po);
  marked_ = new QLabel(list_);
  marked_->setObjectName(QStringLiteral("markedCount"));
  list_->addPanel(marked_, ui::ListForm::Place::End);

  // The first-run hints beside what they explain.
  hints_ = new FirstRunHints(session_.programFolder, this);
  if (QAction* add = commands_->addAction())
    hints_->add(1, QStringLiteral("Внесите свои договоры кнопкой \"Добавить\""), list_->toolBar()->widgetForAction(add),
                FirstRunHints::Where::Right);
  hints_->add(2, QStringLiteral("Поиск договоров"), list_->toolBar()->widgetForAction(searchAct_));
  // The help button of the register's page, above the register.
  hints_->add(3, QStringLiteral("Вызов инструкции (справки)"), [this]() -> QWidget* {
    return window() == this ? nullptr : window()->findChild<QWidget*>(QStringLiteral("ToolButton314"));
  });
  if (ui::FolderPane* pane = list_->folderPane())
    hints_->add(5, QStringLiteral("В данной зоне можно создать дерево папок по договорам"), pane,
                FirstRunHints::Where::Inside);
  if (profiles_)
    hints_->add(6, QStringLiteral("Свои наборы колонок сохраняются по ссылке \"Список профилей\""),
                profiles_->toggleLabel(), FirstRunHints::Where::Above);
  ui::ApplySkin(session_.skinName, this);
}

ContractRegisterWindow::~ContractRegisterWindow() = default;

void ContractRegisterWindow::setPeriod(const contracts::ContractPeriod& period, bool reload) {
  period_ = period;
  dropFilter();
  if (reload) list_->reload();
}

void ContractRegisterWindow::dropFilter() {
  filter_ = {};
  filterAll_ = false;
  narrowTo({});
  const db::SqlPiece c = contracts::contractPeriodCondition(period_, session_.now().date(), QStringLiteral("q.Data_z"));
  list_->setCondition(c.sql, c.binds);
}

void ContractRegisterWindow::narrowTo(const db::SqlPiece& keys, bool pages) {
  // Narrowed by the indexes, the statement is cheap whole: read in pages, each would look the
  // keys up again. Narrowed by a filter, each page finds its own contracts.
  const db::SqlPiece q = keys.isEmpty() ? plainQuery_ : registerListSql(session_, listParams_, fast_, keys);
  list_->setQuery(q.sql, q.binds, keys.isEmpty() || pages);
}

void ContractRegisterWindow::applyFilter(const db::SqlPiece& condition, const QString& headerTail, bool all,
                                         const db::SqlPiece& keys) {
  filter_ = condition;
  filterAll_ = all || condition.isEmpty();
  // Without index keys, a filter narrows page by page: the sums of the contracts it keeps alone.
  if (keys.isEmpty() && !condition.isEmpty())
    narrowTo(registerFilterKeys(session_, listParams_, condition), true);
  else
    narrowTo(keys);
  list_->setCondition(condition.sql, condition.binds);
  // In "Все", whatever folder was chosen; the tree shows it chosen.
  if (ui::FolderPane* pane = list_->folderPane()) {
    const qint64 root = pane->tree().rootId();
    if (list_->currentFolder() != root) pane->select(root);
    if (QLabel* header = list_->folderLabel()) {
      const QString base = contractFolders().texts.pathPrefix + pane->pathText(root);
      header->setText(headerTail.isEmpty() ? base : base + QLatin1Char(' ') + headerTail);
    }
  }
  list_->reload();
}

void ContractRegisterWindow::setSearchShown(bool shown) {
  search_->setVisible(shown);
  if (searchAct_->isChecked() != shown) searchAct_->setChecked(shown);
  if (shown) {
    ui::runAndReport([&] { params_ = contractParams(session_.database()); });
    search_->setParams(params_);
  }
}

void ContractRegisterWindow::runSearch() {
  db::SqlPiece c;
  // A search that cannot be built says why; the list stays as it was.
  if (!ui::runAndReport([&] { c = contractSearchCondition(session_, search_->values(), params_); })) return;
  // A search by number or party reads the sums of the contracts its indexes give alone.
  const ContractSearch v = search_->values();
  applyFilter(c, {}, true, searchedContractKeys(v.number, v.counterparty));
}

void ContractRegisterWindow::resetSearch() {
  search_->clear();
  dropFilter();
  if (ui::FolderPane* pane = list_->folderPane()) list_->setFolder(pane->selectedFolder());
  list_->reload();
}

void ContractRegisterWindow::showLegendFilter(contracts::RowMark mark) {
  applyFilter(legendFilterCondition(mark, session_.now()), legendFilterCaption(mark));
}

void ContractRegisterWindow::showMyApprovals() {
  const db::SqlPiece c = myApprovalsCondition(session_, period_, session_.now().date());
  applyFilter(c, QStringLiteral("- мои согласования"));
}

void ContractRegisterWindow::showNoticeFilter(NoticeFilter filter) {
  applyFilter(noticeFilterCondition(filter, session_.now()), {}, filter == NoticeFilter::All);
}

void ContractRegisterWindow::showArchiveChoice(bool deleted) {
  if (!deleted) {
    applyFilter({QStringLiteral("Dogovor.Sost = ?"), {QStringLiteral("Закрыт")}}, QStringLiteral("- закрытые"));
    return;
  }
  dropFilter();
  qint64 folder = 0;
  if (!ui::runAndReport([&] { folder = folders::FolderIdByName(session_.database(), contracts::kDeletedFolder); }))
    return;
  if (ui::FolderPane* pane = list_->folderPane()) pane->select(folder);
  list_->setFolder(folder);
  list_->reload();
}

bool ContractRegisterWindow::currentMarked() const {
  const QVariant v = list_->currentValue(QStringLiteral("CHECK_FIELD"));
  return !v.isNull() && v.toInt() != 0;
}

void ContractRegisterWindow::setMark(bool marked) {
  const qint64 id = list_->currentKey();
  if (id == 0) return;
  if (!ui::runAndReport([&] { setContractMark(session_, id, marked); })) return;
  list_->reload();
  list_->selectKey(id);
}

void ContractRegisterWindow::updateMarkedCount() {
  int n = 0;
  ui::runAndReport([&] { n = markedContractCount(session_); });
  marked_->setText(QStringLiteral("Отмеченные : %1").arg(n));
}

void ContractRegisterWindow::setColoursOff(bool off) {
  if (coloursOff_ == off) return;
  coloursOff_ = off;
  list_->reload();
}

contracts::RowMark ContractRegisterWindow::markOf(int row) const {
  const auto it = marks_.constFind(row);
  if (it != marks_.constEnd()) return *it;
  const QStringList& c = serviceColumns();
  auto v = [&](int i) { return list_->value(row, c[i]); };
  const contracts::RowFacts facts{v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7)};
  const contracts::RowMark m = contracts::rowMark(facts, session_.now());
  marks_.insert(row, m);
  return m;
}

void ContractRegisterWindow::openCurrent() {
  const qint64 id = list_->currentKey();
  if (id == 0) return;
  openContract(id, list_->currentValue(QStringLiteral("Noner_doc")).toString());
}

void ContractRegisterWindow::openContract(qint64 id, const QString& number) {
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
  if (ui::FolderPane* pane = list_->folderPane()) pane->readCounts();
}

QWidget* ContractRegisterWindow::pageOf(qint64 contractId) const {
  const QPointer<QWidget> page = pageCards_.value(contractId);
  return page.data();
}

qint64 ContractRegisterWindow::contractOnPage(const QWidget* page) const {
  for (auto it = pageCards_.cbegin(); it != pageCards_.cend(); ++it)
    if (page && it.value() == page) return it.key();
  return 0;
}

void ContractRegisterWindow::dropFiles(const QStringList& paths) {
  if (paths.isEmpty() || session_.rights.banned(QStringLiteral("IS_DOG_FILE"))) return;
  auto* main = qobject_cast<shell::TForm1*>(window());
  QWidget* current = main ? main->cardPages()->currentWidget() : nullptr;
  if (current && main->cardPages()->indexOf(current) > 0) {
    const qint64 id = contractOnPage(current);
    if (id > 0 && files::dropOnContract(session_, id, paths, current) > 0) files::requeryContractFileLists(current, id);
    return;
  }
  if (ui::AskYesNo(files::kDropNewContractQuestion, {}, ui::fileTextHint()) == ui::kYes) commands_->add(paths);
}

void ContractRegisterWindow::openOnPage() { openOnPageAt({}); }

void ContractRegisterWindow::openApprovalsOnPage() { openOnPageAt(contracts::kApprovalsCardTab); }

void ContractRegisterWindow::openOnPageAt(const QString& startTab) {
  QPointer<shell::TForm1> main = qobject_cast<shell::TForm1*>(window());
  if (!main || !openOnPageAct_) return;
  const qint64 id = list_->currentKey();
  if (id == 0) return;
  QTabWidget* pages = main->cardPages();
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
  QPointer<ContractRegisterWindow> self(this);
  QWidget* card = makeContractPageCard(session_, id, number, page, [main, self, held, id] {
    if (main && held) main->requestCloseCardTab(held);
    if (!self) return;
    if (self->pageCards_.value(id) == held) self->pageCards_.remove(id);
    QMetaObject::invokeMethod(self, [self] { if (self) self->list_->reloadFolders(); }, Qt::QueuedConnection);
  }, startTab);
  if (!card) {  // not there or not for this user: the card has said so
    delete page;
    return;
  }
  // Reparenting into the viewport makes the dialog a plain child and shows it.
  page->setWidget(card);
  pageCards_.insert(id, page);
  main->openCardOnTab(page, number);
}

void registerContractRegister() {
  // The document picker's kinds that cards choose from by name.
  for (const auto& choice : {std::pair{"contract", DocKind::Contract}, std::pair{"estimate", DocKind::Estimate}})
    registerPicker(QString::fromLatin1(choice.first), [kind = choice.second](Session& session, const PickContext&, QWidget* parent) -> std::optional<Picked> {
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
      apply(false);
      if (main->registerLegendOff()) w->setColoursOff(true);
      QObject::connect(main, &shell::TForm1::registerPeriodChanged, w, [apply] { apply(true); });
      QObject::connect(main, &shell::TForm1::registerLegendToggled, w, &ContractRegisterWindow::setColoursOff);
      QObject::connect(main, &shell::TForm1::registerLegendClicked, w,
                       [w](int mark) { w->showLegendFilter(contracts::RowMark(mark)); });
    }
    return w;
  });
  // Files dropped on the main window while the register's tab shows.
  files::registerMainDropHandler(QStringLiteral("TabSheet1"), [](Session&, const QStringList& paths, QWidget* page, QWidget*) {
    if (auto* w = page->findChild<ContractRegisterWindow*>()) w->dropFiles(paths);
  });
}

}  // namespace kv::contractreg
