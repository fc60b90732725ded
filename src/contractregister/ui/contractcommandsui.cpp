#include "contractregister/ui/contractcommandsui.h"

#include "contractregister/ui/archivewindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/ui/files/filelist.h"
#include "core/services.h"
#include "core/session.h"
#include "core/contracts/visibility.h"
#include "core/ui/files/fileexportwindow.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/skins.h"
#include "contractregister/ui/archivewindow.h"
#include "contractregister/contractcommands.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "contractregister/ui/deletewhereui.h"

namespace kv::contractreg {

namespace {

ContractNumberAsker& asker() {
  static ContractNumberAsker a;
  return a;
}

AddGroupOpener& groupOpener() {
  static AddGroupOpener o;
  return o;
}

}  // namespace

CommandProgress commandProgress(int total, QWidget* parent) {
  if (total <= kProgressThreshold) return {};
  auto dlg = std::make_shared<QProgressDialog>(QStringLiteral("Обработка договоров..."), QStringLiteral("Отмена"), 0, total,
                                               parent);
  dlg->setWindowModality(Qt::WindowModal);
  dlg->setMinimumDuration(0);
  return [dlg](int done, int all) {
    dlg->setMaximum(all);
    dlg->setValue(done);
    QCoreApplication::processEvents();
    return !dlg->wasCanceled();
  };
}

namespace {

QDialogButtonBox* buttons(QDialog* dlg, const QString& ok, const QString& cancel) {
  auto* box = new QDialogButtonBox(dlg);
  box->addButton(ok, QDialogButtonBox::AcceptRole);
  box->addButton(cancel, QDialogButtonBox::RejectRole);
  QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
  return box;
}

}  // namespace

void setContractNumberAsker(ContractNumberAsker a) { asker() = std::move(a); }

std::optional<ContractNumberAnswer> askContractNumber(Session& session, QWidget* parent) {
  if (!asker()) return std::nullopt;
  return asker()(session, parent);
}
void setAddGroupOpener(AddGroupOpener o) { groupOpener() = std::move(o); }

// ---- "Параметры копирования"

TFormCopyDoc::TFormCopyDoc(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormCopyDoc"));
  setWindowTitle(QStringLiteral("Параметры копирования"));
  auto* lay = new QVBoxLayout(this);
  parties_ = new QCheckBox(QStringLiteral("Контрагенты"), this);
  parties_->setObjectName(QStringLiteral("cxCheckBox1"));
  other_ = new QCheckBox(QStringLiteral("Прочее"), this);
  other_->setObjectName(QStringLiteral("cxCheckBox2"));
  parties_->setChecked(true);
  other_->setChecked(true);
  lay->addWidget(parties_);
  lay->addWidget(other_);
  lay->addWidget(buttons(this, QStringLiteral("Продолжить"), QStringLiteral("Отмена")));
  connect(this, &QDialog::accepted, this, [this] { confirmed = 1; });
  connect(this, &QDialog::rejected, this, [this] { confirmed = 0; });
}

void TFormCopyDoc::showEvent(QShowEvent* e) {
  confirmed = 0;
  QDialog::showEvent(e);
}

// ---- "Доступ к папке"

TFormPapka::TFormPapka(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("FormPapka"));
  auto* lay = new QVBoxLayout(this);
  label_ = new QLabel(QStringLiteral("Разрешить доступ к папке следующим пользователям"), this);
  users_ = new QListWidget(this);
  users_->setObjectName(QStringLiteral("cxCheckListBox1"));
  lay->addWidget(label_);
  lay->addWidget(users_, 1);
  lay->addWidget(buttons(this, QStringLiteral("Принять"), QStringLiteral("Отмена")));
  resize(380, 420);
}

void TFormPapka::load(qint64 folderId, const QString& folderName) {
  folderId_ = folderId;
  setWindowTitle(QStringLiteral("Доступ к папке : ") + folderName);
  ui::ApplySkin(session_.skinName, this);
  users_->clear();
  const QList<AccessUser> users = folderAccessUsers(session_.database(), folderId);
  QHash<QString, int> named;
  for (const AccessUser& a : users) ++named[a.name];
  for (const AccessUser& a : users) {
    // By name; two users of one name are told apart by their number.
    const QString text = named.value(a.name) > 1 ? QStringLiteral("%1 (№ %2)").arg(a.name).arg(a.id) : a.name;
    auto* item = new QListWidgetItem(text, users_);
    item->setData(Qt::UserRole, a.id);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(a.admitted ? Qt::Checked : Qt::Unchecked);
  }
}

void TFormPapka::accept() {
  QList<qint64> ids;
  for (int i = 0; i < users_->count(); ++i)
    if (users_->item(i)->checkState() == Qt::Checked) ids << users_->item(i)->data(Qt::UserRole).toLongLong();
  if (ui::runAndReport([&] { setFolderAccess(session_, folderId_, ids); })) QDialog::accept();
}

// ---- the commands

ContractCommands::ContractCommands(Session& session, ContractRegisterWindow* window)
    : QObject(window), session_(session), window_(window), copyDoc_(new TFormCopyDoc(window)),
      papka_(new TFormPapka(session, window)), delWhere_(new TDelWhere(session, window)) {
  ui::ListForm* list = window_->list();
  const bool mayEdit = session_.rights.may(QStringLiteral("IS_DOG"));
  if (asker()) {
    addAct_ = list->addCommand(QStringLiteral("Добавить"), QStringLiteral("actAddContract"), [this] { add(); });
    addAct_->setEnabled(mayEdit);
    if (groupOpener()) {
      auto* addMenu = new QMenu(window_);
      addMenu->addAction(QStringLiteral("Добавить группу"), this, &ContractCommands::addGroup)
          ->setObjectName(QStringLiteral("actAddGroup"));
      addAct_->setMenu(addMenu);
      if (auto* b = qobject_cast<QToolButton*>(list->toolBar()->widgetForAction(addAct_)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    }
    copyAct_ = list->addCommand(QStringLiteral("Копир."), QStringLiteral("actCopyContract"), [this] { copy(); },
                                ui::ListForm::Place::End);
    // Copies are for administrators only.
    copyAct_->setEnabled(mayEdit && session_.isAdmin());
  }

  deleteAct_ = list->addCommand(QStringLiteral("Удалить"), QStringLiteral("actDeleteContract"), [this] { moveToDeleted(); },
                                ui::ListForm::Place::End);
  auto* delMenu = new QMenu(window_);
  delMenu->addAction(QStringLiteral("Поместить договор в папку \"Удалённые\""), this, &ContractCommands::moveToDeleted)
      ->setObjectName(QStringLiteral("actToDeleted"));
  delMenu->addAction(QStringLiteral("Удалить договор"), this, &ContractCommands::remove)
      ->setObjectName(QStringLiteral("actRemoveContract"));
  delMenu->addAction(QStringLiteral("По условию"), this, &ContractCommands::deleteWhere)
      ->setObjectName(QStringLiteral("actDeleteWhere"));
  connect(delWhere_, &TDelWhere::contractsChanged, this, [this] { reloadAt(focused(), true); });
  deleteAct_->setMenu(delMenu);
  deleteAct_->setEnabled(mayEdit);

  statusAct_ = list->addCommand(QStringLiteral("Статус"), QStringLiteral("actContractState"), {}, ui::ListForm::Place::End);
  auto* stateMenu = new QMenu(window_);
  stateMenu->addAction(QStringLiteral("Открыть"), this, &ContractCommands::open)->setObjectName(QStringLiteral("actOpenState"));
  stateMenu->addAction(QStringLiteral("Закрыть"), this, &ContractCommands::close)->setObjectName(QStringLiteral("actCloseState"));
  stateMenu->addAction(QStringLiteral("Востановить из удалённых"), this, &ContractCommands::restore)
      ->setObjectName(QStringLiteral("actRestore"));
  statusAct_->setMenu(stateMenu);
  addArchiveMenu(session_, window_);
  statusAct_->setEnabled(mayEdit);
  ui::addFileExportCommand(list, QStringLiteral("Выгрузка файлов текущего договора"),
                           [this](int scope) { exportFiles(scope); });
  if (auto* b = qobject_cast<QToolButton*>(list->toolBar()->widgetForAction(deleteAct_)))
    b->setPopupMode(QToolButton::MenuButtonPopup);
  if (auto* b = qobject_cast<QToolButton*>(list->toolBar()->widgetForAction(statusAct_)))
    b->setPopupMode(QToolButton::InstantPopup);

  list->grid()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list->grid(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu* menu = contextMenu();
    menu->exec(window_->list()->grid()->viewport()->mapToGlobal(at));
    menu->deleteLater();
  });

  if (ui::FolderPane* pane = list->folderPane(); pane && pane->toolBar()) {
    QAction* access = pane->toolBar()->addAction(QStringLiteral("Права доступа"), this, &ContractCommands::folderAccess);
    access->setObjectName(QStringLiteral("actFolderAccess"));
  }
}

QMenu* ContractCommands::contextMenu() {
  ui::ListForm* list = window_->list();
  auto* menu = new QMenu(window_);
  menu->addAction(QStringLiteral("Просмотр "), window_, &ContractRegisterWindow::openCurrent);
  if (window_->openOnPageAction())
    menu->addAction(QStringLiteral("Открыть на новой вкладке"), window_, &ContractRegisterWindow::openOnPage);
  menu->addAction(QStringLiteral("Открыть согласования"), window_, &ContractRegisterWindow::openApprovals)
      ->setObjectName(QStringLiteral("actOpenApprovals"));
  if (window_->openOnPageAction())
    menu->addAction(QStringLiteral("Открыть согласования на новой вкладке"), window_, &ContractRegisterWindow::openApprovalsOnPage)
        ->setObjectName(QStringLiteral("actOpenApprovalsOnPage"));
  if (copyAct_) menu->addAction(QStringLiteral("Копировать"), this, &ContractCommands::copy);
  // The user's own mark on the contract.
  if (list->currentKey() != 0) {
    if (window_->currentMarked())
      menu->addAction(QStringLiteral("Снять отметку"), window_, [this] { window_->setMark(false); })
          ->setObjectName(QStringLiteral("N35"));
    else
      menu->addAction(QStringLiteral("Установить отметку"), window_, [this] { window_->setMark(true); })
          ->setObjectName(QStringLiteral("N110"));
  }
  if (QAction* move = list->moveToFolderAction()) menu->addAction(move);
  // The deleted folder's own contracts are offered the way back instead.
  const bool inDeleted = list->currentValue(QStringLiteral("Papka")).toString() == contracts::kDeletedFolder;
  if (inDeleted)
    menu->addAction(QStringLiteral("Востановить из удалённых"), this, &ContractCommands::restore);
  else
    menu->addAction(QStringLiteral("Поместить в удалённые"), this, &ContractCommands::moveToDeleted);
  menu->addAction(QStringLiteral("Поменять статус договора на \"открытый\""), this, &ContractCommands::open);
  menu->addAction(QStringLiteral("Поменять статус договора на \"закрытый\""), this, &ContractCommands::close);
  menu->addAction(QStringLiteral("Удалить"), this, &ContractCommands::remove);
  menu->addAction(QStringLiteral("Выгрузить файлы"), this, [this] { exportFiles(0); })
      ->setObjectName(QStringLiteral("actExportFilesMenu"));
  return menu;
}

qint64 ContractCommands::focused() const { return window_->list()->currentKey(); }

void ContractCommands::exportFiles(int scope) {
  ui::exportListFiles(session_, window_->list(), scope, files::ExportMode::Contract, export_, window_);
}

void ContractCommands::reloadAt(qint64 key, bool countChanged) {
  if (countChanged) notifyContractCountChanged();
  window_->list()->reloadFolders();
  if (key) window_->list()->selectKey(key);
}

std::optional<ContractNumberAnswer> ContractCommands::askNumber() {
  if (!asker()) return std::nullopt;
  return asker()(session_, window_);
}

void ContractCommands::add(const QStringList& dropped) {
  if (!addAct_ || !addAct_->isEnabled()) return;
  const std::optional<ContractNumberAnswer> n = askNumber();
  if (!n) return;
  ui::ListForm* list = window_->list();
  const qint64 folder = list->folderPane() ? list->currentFolder() : 0;
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = createContract(session_, {n->number, n->type, folder}); })) return;
  if (!dropped.isEmpty()) {
    // The contract stays when a file cannot be added; those files are named.
    QStringList pending = dropped;
    ui::runAndReport([&] {
      const files::AttachResult r = files::AddFilesToContract(session_, id, pending, {}, files::textWithProgress(window_));
      if (!r.failed.isEmpty()) ui::ShowInfo(r.failureMessage());
    });
  }
  reloadAt(id, true);
  // By its key: its row may not be in the list yet.
  window_->openContract(id, n->number);
}

void ContractCommands::addGroup() {
  if (!addAct_ || !addAct_->isEnabled() || !groupOpener()) return;
  ui::ListForm* list = window_->list();
  const qint64 keep = focused();
  groupOpener()(session_, list->folderPane() ? list->currentFolder() : 0, window_);
  // The new contracts and their folder's count.
  reloadAt(keep, true);
}

void ContractCommands::copy() {
  if (!copyAct_ || !copyAct_->isEnabled()) return;
  const qint64 source = focused();
  if (source == 0) return;
  copyDoc_->exec();
  if (copyDoc_->confirmed != 1) return;
  const std::optional<ContractNumberAnswer> n = askNumber();
  if (!n) return;
  qint64 id = 0;
  const CopyOptions options{copyDoc_->partiesBox()->isChecked(), copyDoc_->otherBox()->isChecked()};
  if (!ui::runAndReport([&] { id = copyContract(session_, source, n->number, options); })) return;
  reloadAt(id, true);
  window_->openContract(id, n->number);
}

void ContractCommands::changeState(const QString& question, void (*command)(const Session&, qint64)) {
  if (!statusAct_->isEnabled()) return;
  const qint64 id = focused();
  if (id == 0 || ui::AskYesNo(question, kStateHelpTopic) != ui::kYes) return;
  ui::runAndReport([&] { command(session_, id); });
  reloadAt(id);
}

void ContractCommands::open() { changeState(kOpenQuestion, &openContract); }
void ContractCommands::close() { changeState(kCloseQuestion, &closeContract); }

void ContractCommands::restore() {
  if (!statusAct_->isEnabled()) return;
  const qint64 id = focused();
  if (id == 0) return;
  ui::runAndReport([&] { restoreContract(session_, id); });
  reloadAt(id);
}

void ContractCommands::moveToDeleted() {
  if (!deleteAct_->isEnabled()) return;
  const QList<qint64> ids = window_->list()->selectedKeys();
  if (ids.isEmpty() || ui::AskYesNo(kMoveToDeletedQuestion) != ui::kYes) return;
  const qint64 keep = focused();
  ui::runAndReport([&] { moveContractsToDeleted(session_, ids, commandProgress(ids.size(), window_)); });
  reloadAt(keep);
}

void ContractCommands::remove() {
  if (!deleteAct_->isEnabled()) return;
  const QList<qint64> ids = window_->list()->selectedKeys();
  if (ids.isEmpty()) return;
  DeletionSummary summary;
  if (!ui::runAndReport([&] { summary = deletionSummary(session_.database(), ids); })) return;
  if (ui::AskYesNo(summary.question()) != ui::kYes) return;
  DeletionOutcome out;
  ui::runAndReport([&] { out = deleteContracts(session_, ids, commandProgress(ids.size(), window_)); });
  if (!out.bodiesError.isEmpty()) ui::ShowInfo(out.bodiesError);
  reloadAt(0, true);
}

void ContractCommands::deleteWhere() {
  if (!deleteAct_->isEnabled()) return;
  delWhere_->exec();
}

void ContractCommands::folderAccess() {
  ui::ListForm* list = window_->list();
  if (!list->folderPane()) return;
  const qint64 folder = list->currentFolder();
  QString name;
  if (!ui::runAndReport([&] {
        checkFolderAccessEdit(session_, folder);
        name = list->folderPane()->tree().find(folder) ? list->folderPane()->tree().find(folder)->name : QString();
        papka_->load(folder, name);
      }))
    return;
  if (papka_->exec() == QDialog::Accepted) list->reloadFolders();
}

}  // namespace kv::contractreg
