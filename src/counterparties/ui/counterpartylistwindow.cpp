#include "counterparties/ui/counterpartylistwindow.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shapes/listquery.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/cardpages.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/searchpanel.h"
#include "core/ui/skins.h"
#include "counterparties/counterpartylist.h"
#include "counterparties/counterpartystore.h"
#include "core/files/objectfiles.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "counterparties/ui/agentcard.h"
#include "counterparties/ui/bulkwindows.h"
#include "counterparties/ui/scanwindow.h"
#include "counterparties/ui/lookup/lookupdialogs.h"

namespace kv::counterparties {

namespace {

const QString kEditRight = QStringLiteral("IS_SPR_KONTR");

}  // namespace

CounterpartyListWindow::CounterpartyListWindow(Session& session, Options options, QWidget* parent)
    : QWidget(parent), session_(session), opts_(options) {
  setObjectName(QStringLiteral("TLIST_AGENTS"));
  setWindowTitle(QStringLiteral("Контрагенты"));
  ui::runAndReport([&] { params_ = agentParamDefinitions(session_.database()); });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  buildList();
  pages_ = new ui::CardPages(this);
  pages_->setObjectName(QStringLiteral("pageAgents"));
  pages_->setListPage(list_, QStringLiteral("Все контрагенты"));
  outer->addWidget(pages_, 1);
  ui::ApplySkin(session_.skinName, this);
  updateCommands();
}

CounterpartyListWindow::~CounterpartyListWindow() = default;

void CounterpartyListWindow::buildList() {
  list_ = new ui::ListForm(session_, counterpartyListDeclaration(params_, opts_.multiSelect), this);
  // The list's condition is set before the grid first reads it.
  const SqlPiece contract = contractCondition(opts_.contractFilterId);
  list_->setCondition(contract.sql, contract.binds);
  QTableView* grid = list_->grid();
  grid->installEventFilter(this);  // after the list's own: sees Enter first

  addAct_ = list_->addCommand(QStringLiteral("Добавить"), QStringLiteral("actAddAgent"), [this] { addCounterparty(); });
  loadInnAct_ = list_->addCommand(QStringLiteral("Загрузить по ИНН"), QStringLiteral("actLoadByInn"), [this] { loadByInn(); });
  groupAct_ = list_->addCommand(QStringLiteral("Добавить группу"), QStringLiteral("actAddGroup"), [this] { addGroup(); });
  scanFileAct_ = list_->addCommand(QStringLiteral("Загрузить из файла-скана"), QStringLiteral("actScanFile"),
                                   [this] { scanFiles(false); });
  scanAgentAct_ = list_->addCommand(QStringLiteral("Сканирование реквизитов"), QStringLiteral("actScanAgent"),
                                    [this] { scanFiles(true); });
  viewAct_ = list_->addCommand(QStringLiteral("Просмотр"), QStringLiteral("actViewAgent"), [this] { openCurrent(); });
  tabAct_ = list_->addCommand(QStringLiteral("На новой вкладке"), QStringLiteral("actOpenOnTab"), [this] { openOnNewTab(); });
  printAct_ = list_->addCommand(QStringLiteral("Карточка"), QStringLiteral("actAgentCardPrint"), [this] { printCard(); });
  deleteAct_ = list_->addCommand(QStringLiteral("Удалить"), QStringLiteral("actDeleteAgent"), [this] { deleteSelected(); });
  editorAct_ = list_->addCommand(QStringLiteral("Редактор документов"), QStringLiteral("actDocumentEditor"), [this] {
    if (const qint64 id = list_->currentKey()) openDocumentEditor(session_, kDocumentEditorCounterparty, id, this);
  });
  fileSearchAct_ = list_->addCommand(QStringLiteral("Поиск по файлам"), QStringLiteral("actFileSearch"),
                                     [this] { searchFiles(); }, ui::ListForm::Place::End);

  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& pos) {
    updateCommands();
    QMenu menu(this);
    menu.addAction(addAct_);
    menu.addAction(viewAct_);
    menu.addAction(tabAct_);
    menu.addAction(deleteAct_);
    menu.addSeparator();
    menu.addAction(list_->moveToFolderAction());
    menu.addAction(QStringLiteral("Выгрузить файлы"), this, [this] { exportFiles(0); });
    menu.exec(grid->viewport()->mapToGlobal(pos));
  });

  footer_ = new QLabel(this);
  footer_->setObjectName(QStringLiteral("footerSums"));
  footer_->hide();
  list_->addPanel(footer_);
  selectBtn_ = new QPushButton(QStringLiteral("Выбрать"), this);
  selectBtn_->setAutoDefault(false);  // Enter in a search field searches, it never picks
  selectBtn_->setObjectName(QStringLiteral("selectAgent"));
  selectBtn_->setVisible(opts_.selectMode);
  connect(selectBtn_, &QPushButton::clicked, this, &CounterpartyListWindow::pickCurrent);
  auto* btnRow = new QWidget(this);
  auto* btnLay = new QHBoxLayout(btnRow);
  btnLay->setContentsMargins(0, 0, 0, 0);
  btnLay->addStretch(1);
  btnLay->addWidget(selectBtn_);
  list_->addPanel(btnRow, ui::ListForm::Place::End);

  connect(list_, &ui::ListForm::rowActivated, this, [this] {
    // Enter is taken before the list sees it; what comes here is a double click.
    if (opts_.selectMode)
      pickCurrent();
    else
      openCurrent();
  });
  connect(list_, &ui::ListForm::currentChanged, this, [this] { updateCommands(); });
  // The sums once the rows are in: read on the same worker, they would hold up the rows' read.
  auto askFooter = [this] {
    if (!footerDue_) return;
    footerDue_ = false;
    QTimer::singleShot(0, this, [this] { updateFooter(); });
  };
  connect(list_, &ui::ListForm::reloaded, this, [this, askFooter] {
    updateCommands();
    footerDue_ = true;
    if (!list_->reading()) askFooter();
  });
  connect(list_, &ui::ListForm::readFinished, this, askFooter);
}

QTreeView* CounterpartyListWindow::folderTree() const { return list_->folderTree(); }

qint64 CounterpartyListWindow::selectedFolder() const { return list_->currentFolder(); }

QString CounterpartyListWindow::folderLabelText() const { return list_->folderLabel()->text(); }

void CounterpartyListWindow::applyFolder(qint64 folderId) { list_->setFolder(folderId); }
void CounterpartyListWindow::find() { list_->runSearch(); }
void CounterpartyListWindow::resetSearch() { list_->resetSearch(); }
void CounterpartyListWindow::setSearchVisible(bool on) { list_->setSearchVisible(on); }
void CounterpartyListWindow::deleteFolder() { list_->folderPane()->deleteFolder(); }
void CounterpartyListWindow::setAlphabetical(bool on) { list_->folderPane()->setAlphabetical(on); }
void CounterpartyListWindow::setFoldersCollapsedByDefault(bool on) { list_->folderPane()->setCollapsedByDefault(on); }
bool CounterpartyListWindow::dropFolder(qint64 folderId, qint64 targetId) {
  return list_->folderPane()->dropFolder(folderId, targetId);
}
bool CounterpartyListWindow::dropCounterparties(const QList<qint64>& ids, qint64 folderId) {
  return list_->folderPane()->dropMembers(ids, folderId);
}
bool CounterpartyListWindow::moveSelectedTo(qint64 folderId) { return list_->moveSelectedTo(folderId); }

// ---- counterparties ----

bool CounterpartyListWindow::mayEdit() const { return session_.rights.may(kEditRight); }

QList<qint64> CounterpartyListWindow::selectedIds() const { return list_->selectedKeys(); }

void CounterpartyListWindow::exportFiles(int scope) {
  list_->runFileExport(scope);
}

qint64 CounterpartyListWindow::folderForNew() const {
  const qint64 folder = list_->currentFolder();
  return list_->folderPane()->tree().find(folder) ? folder : 0;
}

qint64 CounterpartyListWindow::addCounterparty(const QString& mailId, const QStringList& files) {
  qint64 id = 0;
  const qint64 folder = folderForNew();
  if (!ui::runAndReport([&] { id = createCounterparty(session_, folder, mailId); })) return 0;
  if (!files.isEmpty()) {
    QStringList list = files;
    ui::runAndReport([&] {
      const files::ObjectOwner owner{kCounterpartyFileKind, counterpartyFileKey(id), {}};
      const files::AttachResult r = files::AttachFilesToObject(session_, owner, list);
      if (!r.failed.isEmpty()) ui::ShowInfo(r.failureMessage());
    });
  }
  const bool kept = openCounterpartyCard(session_, id, true, this);
  if (!kept) {
    // A card not wired leaves the blank row behind; nothing else may refer to it yet.
    ui::runAndReport([&] {
      const db::Database& db = session_.database();
      if (db.hasRows(QStringLiteral("SELECT 1 FROM ContrAgent WHERE \"Код\" = ? AND COALESCE(name_agent, '') = ''"),
                     {id})) {
        deleteCounterpartyRows(session_, id);
      }
    });
  }
  list_->reloadFolders();
  if (kept) list_->selectKey(id);
  return kept ? id : 0;
}

qint64 CounterpartyListWindow::loadByInn() {
  if (!mayEdit()) {
    ui::ShowInfo(kNoRightMessage);
    return 0;
  }
  lookup::CompanyTarget target;
  target.folderId = folderForNew();
  const std::optional<lookup::LoadedCompany> loaded = lookup::runCompanyLookup(session_, QString(), target, this);
  if (!loaded || loaded->agentId == 0) return 0;
  openCounterparty(loaded->agentId);
  return loaded->agentId;
}

void CounterpartyListWindow::addGroup() {
  if (!mayEdit()) {
    ui::ShowInfo(kNoRightMessage);
    return;
  }
  runBulkCreate(session_, folderForNew(), this);
  list_->reloadFolders();
}

void CounterpartyListWindow::scanFiles(bool forCurrent, const QStringList& files) {
  ScanTarget t;
  if (forCurrent) {
    t.agentId = list_->currentKey();
    t.agentName = list_->currentValue(QStringLiteral("name_agent")).toString();
  }
  t.folderId = folderForNew();
  if (const shapes::FolderNode* f = list_->folderPane()->tree().find(t.folderId)) t.folderName = f->name;
  const qint64 id = runScanWindow(session_, t, files, this);
  list_->reloadFolders();
  if (id) list_->selectKey(id);
}

void CounterpartyListWindow::dropFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  if (auto* card = qobject_cast<AgentCard*>(currentCard())) {
    files::TLIST_FILE* fileList = card->fileList();
    if (!fileList || !card->writable()) return;
    if (fileList->readOnly) {
      ui::ShowInfo(kNoRightMessage);
      return;
    }
    if (files::askAndAttachFiles(session_, fileList->owner(), paths, this, QStringLiteral("Добавить файлы к контрагенту?")) > 0) {
      fileList->requery();
      emit card->filesChanged();
    }
    return;
  }
  switch (chooseDropAction(this)) {
    case 1: addCounterparty({}, paths); break;
    case 2: scanFiles(true, paths); break;
    default: break;  // closed: nothing is created or attached
  }
}

void CounterpartyListWindow::openCurrent() {
  if (const qint64 id = list_->currentKey()) openCounterparty(id);
}

void CounterpartyListWindow::openCounterparty(qint64 id) {
  if (id == 0) return;
  openCounterpartyCard(session_, id, false, this);
  list_->reloadFolders();
  list_->selectKey(id);
}

QDialog* CounterpartyListWindow::openOnNewTab() {
  const qint64 id = list_->currentKey();
  if (id == 0) return nullptr;
  // One page a counterparty: two cards of one row would save over each other.
  if (QWidget* page = cardPages_.value(id); page && pages_->indexOf(page) > 0) {
    pages_->setCurrentWidget(page);
    return ui::CardPages::cardOn(page);
  }
  QString caption = list_->currentValue(QStringLiteral("NAME_SHORT")).toString().trimmed();
  if (caption.isEmpty()) caption = list_->currentValue(QStringLiteral("name_agent")).toString();
  AgentCard* card = AgentCard::openOnPage(session_, id, pages_, caption);
  if (!card) return nullptr;
  cardPages_.insert(id, pages_->currentWidget());
  // Read again once the card's own closing handler has returned.
  connect(card, &QDialog::finished, this, [this, id] {
    QTimer::singleShot(0, this, [this, id] {
      list_->reloadFolders();
      list_->selectKey(id);
    });
  });
  return card;
}

QDialog* CounterpartyListWindow::currentCard() const {
  return pages_->currentIndex() > 0 ? ui::CardPages::cardOn(pages_->currentWidget()) : nullptr;
}

void CounterpartyListWindow::printCard() {
  if (const qint64 id = list_->currentKey()) printCounterparty(session_, id, true, this);
}

void CounterpartyListWindow::searchFiles() { openFileSearch(session_, this); }

void CounterpartyListWindow::deleteSelected() {
  const QList<qint64> ids = selectedIds();
  if (ids.isEmpty()) return;
  if (!mayEdit()) {
    ui::ShowInfo(kNoRightMessage);
    return;
  }
  CounterpartyDeletionCheck check;
  if (!ui::runAndReport([&] { check = checkCounterpartyDeletion(session_.database(), ids); })) return;
  if (check.items.isEmpty()) return;
  if (check.blocked()) {
    ui::ShowInfo(check.refusal());
    return;
  }
  if (ui::AskYesNo(check.question()) != ui::kYes) return;
  QString fileError;
  ui::runAndReport([&] { deleteCounterparties(session_, ids, &fileError); });
  if (!fileError.isEmpty()) ui::ShowInfo(fileError);
  list_->reloadFolders();
}

void CounterpartyListWindow::pickCurrent() {
  if (list_->rowCount() == 0 || list_->currentKey() == 0) return;
  auto text = [this](const char* field) { return list_->currentValue(QString::fromUtf8(field)).toString(); };
  CounterpartyPick p;
  p.id = list_->currentKey();
  p.name = text("name_agent");
  p.type = text("Tip");
  p.defaultRole = text("DEFROL");
  p.mail = text("mail_str");
  p.postalAddress = text("kor_adr_str");
  p.prefix = text("PREFIXDOC");
  p.actualAddress = text("fact_adr_str");
  if (opts_.multiSelect) {
    const QModelIndexList rows = list_->grid()->selectionModel()->selectedRows();
    QSet<qint64> seen;
    for (const QModelIndex& r : rows) {
      const qint64 id = list_->value(r.row(), QStringLiteral("Код")).toLongLong();
      if (id == 0 || seen.contains(id)) continue;
      seen.insert(id);
      p.selected << SelectedCounterparty{id, list_->value(r.row(), QStringLiteral("name_agent")).toString(),
                                         list_->value(r.row(), QStringLiteral("mail_str")).toString()};
    }
  }
  pick_ = p;
  emit picked();
}

void CounterpartyListWindow::updateCommands() {
  const bool edit = mayEdit();
  const bool hasRow = list_->currentKey() != 0;
  addAct_->setEnabled(edit);
  loadInnAct_->setEnabled(edit);
  groupAct_->setEnabled(edit);
  deleteAct_->setEnabled(edit && hasRow);
  viewAct_->setEnabled(hasRow);
  tabAct_->setEnabled(hasRow);
  printAct_->setEnabled(hasRow && printLayerWired());
  printAct_->setToolTip(printLayerWired() ? QString() : kPrintLayerMissing);
  fileSearchAct_->setEnabled(fileSearchWired());
  editorAct_->setEnabled(hasRow && documentEditorWired());
  list_->moveToFolderAction()->setEnabled(edit && hasRow);
  list_->folderPane()->updateCommands();
  selectBtn_->setEnabled(hasRow);
}

void CounterpartyListWindow::updateFooter() {
  QStringList sums;
  QStringList names;
  for (const AgentParam& p : params_)
    if (p.type == QLatin1String("FLOAT") && !p.name.trimmed().isEmpty()) {
      sums << QStringLiteral("SUM(%1)").arg(shapes::resultField(agentParamColumn(p)));
      names << p.name;
    }
  if (names.isEmpty() || list_->lastSql().isEmpty()) {
    footer_->hide();
    return;
  }
  // One aggregate over the list's conditions, read off the window's thread; the footer shows
  // when it arrives. The sums are a convenience: a failure leaves them out.
  list_->readAggregates(sums, [this, names](const QVariantList& values) {
    QStringList parts;
    for (int i = 0; i < names.size() && i < values.size(); ++i)
      parts << names[i] + QStringLiteral(": ") + Money::fromDouble(values[i].toDouble()).toText(true);
    footer_->setText(QStringLiteral("Итого: ") + parts.join(QStringLiteral("; ")));
    footer_->setVisible(!parts.isEmpty());
  });
}

void CounterpartyListWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  ui::applyFontSize(this, ui::uiFontSize());
  if (!shownOnce_) {
    shownOnce_ = true;
    pick_.reset();
  }
  updateCommands();
}

bool CounterpartyListWindow::eventFilter(QObject* watched, QEvent* e) {
  if (list_ && watched == list_->grid() && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      openCurrent();  // Enter is "Просмотр", also in a picker
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// ---- the picker and the docked list ----

namespace {

class CounterpartyPickerDialog : public QDialog {
 public:
  CounterpartyPickerDialog(Session& session, const PickCounterpartyOptions& o, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("counterpartyPicker"));
    setWindowTitle(QStringLiteral("Контрагенты"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    CounterpartyListWindow::Options opts;
    opts.selectMode = true;
    opts.contractFilterId = o.contractFilterId;
    opts.multiSelect = o.multiSelect;
    list = new CounterpartyListWindow(session, opts, this);
    lay->addWidget(list);
    connect(list, &CounterpartyListWindow::picked, this, &QDialog::accept);
    resize(1000, 640);
  }
  CounterpartyListWindow* list = nullptr;
};

}  // namespace

std::optional<CounterpartyPick> pickCounterparty(Session& session, const PickCounterpartyOptions& options,
                                                 QWidget* parent) {
  CounterpartyPickerDialog dlg(session, options, parent);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.list->pick();
}

void registerCounterpartyList() {
  shell::registerDockedList(shell::DockSlot::Counterparties, [](Session& session, QWidget* host) -> QWidget* {
    auto* list = new CounterpartyListWindow(session, {}, host);
    files::acceptFileDrops(list, [list](const QStringList& paths) { list->dropFiles(paths); });
    return list;
  });
  // Files dropped on the main window while the counterparty tab shows.
  files::registerMainDropHandler(QStringLiteral("TabSheet38"), [](Session&, const QStringList& paths, QWidget* page, QWidget*) {
    if (auto* list = page->findChild<CounterpartyListWindow*>()) list->dropFiles(paths);
  });
}

}  // namespace kv::counterparties
