/*
 * Lets the user choose a folder and exports into it the files of one list row or of the whole
 * list. exportListFiles collects the keys, creates the window on first use, prepares it and runs
 * it modally. Inside the window the path box holds the chosen folder and the tree follows it;
 * runExport hands that folder, the mode and the keys to exportFilesToFolders, whose hooks move the
 * bars. While running_ is set the window cannot close. prepare must precede each exec, because
 * closing clears the mode.
 */
#include "core/ui/shapes/actionbar.h"
#include "core/ui/files/fileexportwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/skins.h"
#include "core/ui/filedialogs.h"

namespace kv::ui {

namespace {

const QString kExportHelp = QStringLiteral("vigruzka_files.htm");

const QString kChooseFolderMessage = QStringLiteral("Выберите папку для выгрузки.");

}  // namespace

// run receives 0 for the current row and 1 for the whole list, the same scope numbers
// fileExportKeys reads. The list owns the menu and is the context of its actions, so they end with
// it.
QAction* addFileExportCommand(ListForm* list, const QString& currentItem, std::function<void(int scope)> run) {
  QAction* act = list->addCommand(QStringLiteral("Выгрузки"), QStringLiteral("actExportFiles"), {}, ListForm::Place::End);
  auto* menu = new QMenu(list);
  menu->addAction(currentItem, list, [run] { run(0); })->setObjectName(QStringLiteral("actExportCurrent"));
  menu->addAction(QStringLiteral("Выгрузка файлов текущего списка"), list, [run] { run(1); })
      ->setObjectName(QStringLiteral("actExportList"));
  act->setMenu(menu);
  if (QToolButton* b = list->toolBar()->buttonFor(act)) b->setPopupMode(QToolButton::InstantPopup);
  return act;
}

QList<qint64> fileExportKeys(const ListForm* list, int scope) {
  // Only keys the list gave: it already keeps out what the user may not see.
  QList<qint64> keys;
  if (scope == 1)
    runAndReport([&] { keys = list->allKeys(); });
  else if (const qint64 key = list->currentKey())
    keys << key;
  return keys;
}

void exportListFiles(Session& session, const ListForm* list, int scope, files::ExportMode mode,
                     TDogExportFolder*& window, QWidget* parent, const files::OtherExportKind* other) {
  const QList<qint64> keys = fileExportKeys(list, scope);
  if (keys.isEmpty()) return;
  // window refers to the caller's own pointer: the first call fills it and later calls reuse the
  // window, with the folder chosen before still in it. The parent owns it.
  if (!window) window = new TDogExportFolder(session, parent);
  window->prepare(mode, keys, other);
  window->exec();
}

TDogExportFolder::TDogExportFolder(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TDogExportFolder"));
  setWindowTitle(QStringLiteral("Выгрузка файлов по договорам"));
  setModal(true);

  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* pathLabel = new QLabel(QStringLiteral("Путь для выгрузки файлов"), this);
  pathLabel->setObjectName(QStringLiteral("pathLabel"));
  top->addWidget(pathLabel, 1);
  auto* pathRow = new QHBoxLayout;
  // The chosen folder, also typed or pasted; Enter shows it in the tree.
  pathEdit_ = new QLineEdit(this);
  pathEdit_->setObjectName(QStringLiteral("pathEdit"));
  pathEdit_->setPlaceholderText(QStringLiteral("папка не выбрана"));
  pathLabel->setBuddy(pathEdit_);
  connect(pathEdit_, &QLineEdit::returnPressed, this, [this] { selectPath(selectedPath()); });
  pathRow->addWidget(pathEdit_, 1);
  upBtn_ = new QToolButton(this);
  upBtn_->setObjectName(QStringLiteral("upButton"));
  upBtn_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  upBtn_->setToolTip(QStringLiteral("На уровень выше"));
  connect(upBtn_, &QToolButton::clicked, this, &TDogExportFolder::goUp);
  pathRow->addWidget(upBtn_);
  auto* helpBtn = new QToolButton(this);
  helpBtn->setObjectName(QStringLiteral("helpButton"));
  helpBtn->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  helpBtn->setToolTip(QStringLiteral("Справка"));
  connect(helpBtn, &QToolButton::clicked, this, [] { openHelpTopic(kExportHelp); });
  top->addWidget(helpBtn);
  lay->addLayout(top);
  lay->addLayout(pathRow);

  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
  // Folders cannot be renamed or moved from the tree; new ones are made through createFolder.
  model_->setReadOnly(true);
  model_->setIconProvider(nameOnlyIcons());
  tree_ = new QTreeView(this);
  tree_->setObjectName(QStringLiteral("folderTree"));
  tree_->setModel(model_);
  for (int c = 1; c < model_->columnCount(); ++c) tree_->setColumnHidden(c, true);
  tree_->header()->hide();
  tree_->setMinimumSize(420, 320);
  lay->addWidget(tree_, 1);
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
    // typing_ stops the echo from the textEdited handler below. Without it, a half-typed path such
    // as "/home/us" that matches no folder would give an invalid index and empty the box under the
    // user's hands.
    if (!typing_) pathEdit_->setText(i.isValid() ? QDir::toNativeSeparators(model_->filePath(i)) : QString());
  });
  // While the user types, the tree marks the typed folder when it shows it, else nothing.
  connect(pathEdit_, &QLineEdit::textEdited, this, [this] {
    // setText does not raise textEdited, so text written by the tree or by selectPath does not
    // come back here.
    const QString typed = selectedPath();
    const QModelIndex i = typed.isEmpty() ? QModelIndex() : model_->index(typed);
    typing_ = true;
    tree_->setCurrentIndex(i);
    if (!i.isValid()) tree_->clearSelection();
    typing_ = false;
  });

  groupLabel_ = new QLabel(this);
  groupLabel_->setObjectName(QStringLiteral("groupLabel"));
  lay->addWidget(groupLabel_);
  auto* exportLabel = new QLabel(QStringLiteral("Экспорт"), this);
  exportLabel->setObjectName(QStringLiteral("exportLabel"));
  lay->addWidget(exportLabel);
  objectsBar_ = new QProgressBar(this);
  objectsBar_->setObjectName(QStringLiteral("objectsProgress"));
  filesBar_ = new QProgressBar(this);
  filesBar_->setObjectName(QStringLiteral("filesProgress"));
  for (QProgressBar* b : {objectsBar_, filesBar_}) {
    b->setRange(0, 1);
    b->setValue(0);
    lay->addWidget(b);
  }

  auto* buttons = new QHBoxLayout;
  newFolderBtn_ = new QPushButton(QStringLiteral("Создать папку"), this);
  newFolderBtn_->setObjectName(QStringLiteral("newFolderButton"));
  exportBtn_ = new QPushButton(QStringLiteral("Выгрузить"), this);
  exportBtn_->setObjectName(QStringLiteral("exportButton"));
  cancelBtn_ = new QPushButton(QStringLiteral("Отмена"), this);
  cancelBtn_->setObjectName(QStringLiteral("cancelButton"));
  // Push buttons in a QDialog are auto-default, so Enter in the path box would press one of them
  // as well as show the folder.
  for (QPushButton* b : {newFolderBtn_, exportBtn_, cancelBtn_}) b->setAutoDefault(false);
  buttons->addWidget(newFolderBtn_);
  buttons->addStretch(1);
  buttons->addWidget(exportBtn_);
  buttons->addWidget(cancelBtn_);
  lay->addLayout(buttons);
  connect(newFolderBtn_, &QPushButton::clicked, this, &TDogExportFolder::createFolder);
  connect(exportBtn_, &QPushButton::clicked, this, &TDogExportFolder::runExport);
  connect(cancelBtn_, &QPushButton::clicked, this, &TDogExportFolder::reject);

  // The home folder is shown and chosen until the user chooses another.
  setRootPath(QDir::homePath());
  selectPath(QDir::homePath());
}

// Sets up one showing: done resets mode_, and runExport does nothing without it. The kind is
// copied, so the caller's object need not outlive the call.
void TDogExportFolder::prepare(files::ExportMode mode, QList<qint64> keys, const files::OtherExportKind* other) {
  mode_ = mode;
  keys_ = std::move(keys);
  if (other) other_ = *other;
}

void TDogExportFolder::setRootPath(const QString& path) {
  // Kept absolute and clean, without a trailing slash unless it is a file system root, because
  // selectPath compares it as plain text.
  root_ = QDir::cleanPath(QDir(path).absolutePath());
  tree_->setRootIndex(model_->setRootPath(root_));
  upBtn_->setEnabled(!QDir(root_).isRoot());
}

QString TDogExportFolder::rootPath() const { return root_; }

// The box, not the tree, decides what is chosen, so a folder the tree does not show can be used
// too. " /tmp/a/../b/ " gives "/tmp/b"; whether the folder exists is left to the callers to check.
QString TDogExportFolder::selectedPath() const {
  const QString typed = pathEdit_->text().trimmed();
  return typed.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(typed));
}

bool TDogExportFolder::selectPath(const QString& path) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  // A path that is not an existing folder leaves the tree and the box as they were.
  if (!QFileInfo(clean).isDir()) return false;
  // A folder outside the tree's root is shown from its parent.
  const QString parent = QFileInfo(clean).absolutePath();
  // The added slash makes the prefix end at a folder name: with root "/home/ann", "/home/anna"
  // counts as outside and the root becomes "/home". A root of "/" already ends in one, and a
  // second would match nothing.
  if (clean != root_ && !clean.startsWith(root_.endsWith(u'/') ? root_ : root_ + u'/'))
    setRootPath(QDir(clean).isRoot() ? clean : parent);
  const QModelIndex i = model_->index(clean);
  if (!i.isValid()) return false;
  tree_->setCurrentIndex(i);
  tree_->scrollTo(i);
  pathEdit_->setText(QDir::toNativeSeparators(clean));  // the root itself has no row to show it
  return true;
}

// Selecting the old root afterwards keeps it as the export folder: going up from "/home/ann" shows
// "/home" with "ann" marked. At the top cdUp fails and nothing changes.
void TDogExportFolder::goUp() {
  QDir up(root_);
  if (!up.cdUp()) return;
  const QString was = root_;
  setRootPath(up.absolutePath());
  selectPath(was);
}

// One window serves all modes and is reused, so the title, font size and skin are set anew at each
// showing.
void TDogExportFolder::showEvent(QShowEvent* e) {
  applyFontSize(this, uiFontSize());
  ApplySkin(session_.skinName, this);
  if (mode_ == files::ExportMode::Counterparty)
    setWindowTitle(QStringLiteral("Выгрузка файлов по контрагентам"));
  else if (mode_ == files::ExportMode::Other && other_)
    setWindowTitle(other_->caption);
  else
    setWindowTitle(QStringLiteral("Выгрузка файлов по договорам"));
  QDialog::showEvent(e);
}

// Disabling the widgets is not enough by itself: Escape and the title bar's close button still
// work, so reject, done and closeEvent test running_ too. The help button stays enabled.
void TDogExportFolder::setRunning(bool on) {
  running_ = on;
  for (QWidget* w : {static_cast<QWidget*>(exportBtn_), static_cast<QWidget*>(cancelBtn_),
                     static_cast<QWidget*>(newFolderBtn_), static_cast<QWidget*>(tree_),
                     static_cast<QWidget*>(pathEdit_), static_cast<QWidget*>(upBtn_)})
    w->setEnabled(!on);
}

void TDogExportFolder::runExport() {
  // The export processes events between files, so a second call could arrive in the middle of the
  // first; running_ turns it away.
  if (running_ || !mode_) return;
  const QString root = selectedPath();
  if (root.isEmpty()) {
    ShowInfo(kChooseFolderMessage);
    return;
  }
  if (!QFileInfo(root).isDir()) {
    ShowInfo(QStringLiteral("Папки «%1» нет. ").arg(QDir::toNativeSeparators(root)) + kChooseFolderMessage);
    return;
  }

  files::ExportHooks hooks;
  // The window stays live between files: the bars move and it repaints; its own buttons are
  // off meanwhile, and closing it waits for the end.
  auto pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); };
  hooks.objectStep = [this, pump](int done, int total) {
    // With a total of 0 the range becomes 0 to 1: a range of 0 to 0 would turn the bar into a
    // moving busy indicator.
    objectsBar_->setRange(0, std::max(total, 1));
    objectsBar_->setValue(done);
    pump();
  };
  hooks.groupStarted = [this, pump](const QString& label, int total) {
    groupLabel_->setText(label);
    filesBar_->setRange(0, std::max(total, 1));
    filesBar_->setValue(0);
    pump();
  };
  hooks.fileStep = [this, pump](int done) {
    filesBar_->setValue(done);
    pump();
  };
  hooks.groupFinished = [this] { filesBar_->setValue(0); };

  setRunning(true);
  files::FolderExportResult result;
  const files::OtherExportKind* other = other_ ? &*other_ : nullptr;
  // A failed export comes back as false, so the lines below free the window and clear the bars in
  // that case as well.
  const bool ok = runAndReport(QStringLiteral("Выгрузка файлов остановлена."), [&] {
    result = files::exportFilesToFolders(session_, *mode_, keys_, root, hooks, other);
  });
  setRunning(false);
  groupLabel_->clear();
  objectsBar_->setValue(0);
  filesBar_->setValue(0);
  // Shown after setRunning(false), so the window is idle again while the message waits.
  if (ok) ShowInfo(files::exportDoneMessage(result));
}

void TDogExportFolder::createFolder() {
  if (running_) return;
  QString name;
  if (InputText(QStringLiteral("Задайте название новой папки"), QStringLiteral("Название новой папки"), name) != kYes)
    return;
  if (name.trimmed().isEmpty()) return;
  QString parent = selectedPath();
  // When the box is empty or names no existing folder, the new one goes into the tree's root.
  if (!QFileInfo(parent).isDir()) parent = root_;
  QString path;
  if (!runAndReport([&] { path = files::makeExportFolder(parent, name); })) return;
  // The new folder becomes the chosen one at once, so the export can start without another click.
  selectPath(path);
}

void TDogExportFolder::reject() {
  if (running_) return;
  QDialog::reject();
}

// accept and reject both end here, which makes it the one place to clear the mode, and the guard
// also covers a direct call.
void TDogExportFolder::done(int r) {
  if (running_) return;
  mode_.reset();
  QDialog::done(r);
}

// Refusing the event keeps the window, and with it the bars and keys the export is using, until
// the run ends.
void TDogExportFolder::closeEvent(QCloseEvent* e) {
  if (running_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

}  // namespace kv::ui
