#include "core/ui/shapes/actionbar.h"
#include "core/ui/files/fileexportwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/skins.h"

namespace kv::ui {

namespace {

const QString kExportHelp = QStringLiteral("vigruzka_files.htm");

QString startFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return desktop;
  return QDir::homePath();
}

}  // namespace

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
  auto* helpBtn = new QToolButton(this);
  helpBtn->setObjectName(QStringLiteral("helpButton"));
  helpBtn->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  helpBtn->setToolTip(QStringLiteral("Справка"));
  connect(helpBtn, &QToolButton::clicked, this, [] { openHelpTopic(kExportHelp); });
  top->addWidget(helpBtn);
  lay->addLayout(top);

  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setReadOnly(true);
  tree_ = new QTreeView(this);
  tree_->setObjectName(QStringLiteral("folderTree"));
  tree_->setModel(model_);
  for (int c = 1; c < model_->columnCount(); ++c) tree_->setColumnHidden(c, true);
  tree_->header()->hide();
  tree_->setMinimumSize(420, 320);
  lay->addWidget(tree_, 1);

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
  for (QPushButton* b : {newFolderBtn_, exportBtn_, cancelBtn_}) b->setAutoDefault(false);
  buttons->addWidget(newFolderBtn_);
  buttons->addStretch(1);
  buttons->addWidget(exportBtn_);
  buttons->addWidget(cancelBtn_);
  lay->addLayout(buttons);
  connect(newFolderBtn_, &QPushButton::clicked, this, &TDogExportFolder::createFolder);
  connect(exportBtn_, &QPushButton::clicked, this, &TDogExportFolder::runExport);
  connect(cancelBtn_, &QPushButton::clicked, this, &TDogExportFolder::reject);

  setRootPath(startFolder());
}

void TDogExportFolder::prepare(files::ExportMode mode, QList<qint64> keys, const files::OtherExportKind* other) {
  mode_ = mode;
  keys_ = std::move(keys);
  if (other) other_ = *other;
}

void TDogExportFolder::setRootPath(const QString& path) {
  root_ = path;
  tree_->setRootIndex(model_->setRootPath(path));
}

QString TDogExportFolder::selectedPath() const {
  const QModelIndex i = tree_->currentIndex();
  return i.isValid() ? model_->filePath(i) : QString();
}

bool TDogExportFolder::selectPath(const QString& path) {
  const QModelIndex i = model_->index(path);
  if (!i.isValid()) return false;
  tree_->setCurrentIndex(i);
  tree_->scrollTo(i);
  return true;
}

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

void TDogExportFolder::setRunning(bool on) {
  running_ = on;
  for (QWidget* w : {static_cast<QWidget*>(exportBtn_), static_cast<QWidget*>(cancelBtn_),
                     static_cast<QWidget*>(newFolderBtn_), static_cast<QWidget*>(tree_)})
    w->setEnabled(!on);
}

void TDogExportFolder::runExport() {
  if (running_ || !mode_) return;
  const QString root = selectedPath();
  if (root.isEmpty()) return;

  files::ExportHooks hooks;
  // The window stays live between files: the bars move and it repaints; its own buttons are
  // off meanwhile, and closing it waits for the end.
  auto pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); };
  hooks.objectStep = [this, pump](int done, int total) {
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
  const bool ok = runAndReport(QStringLiteral("Выгрузка файлов остановлена."), [&] {
    result = files::exportFilesToFolders(session_, *mode_, keys_, root, hooks, other);
  });
  setRunning(false);
  groupLabel_->clear();
  objectsBar_->setValue(0);
  filesBar_->setValue(0);
  if (ok) ShowInfo(files::exportDoneMessage(result));
}

void TDogExportFolder::createFolder() {
  if (running_) return;
  QString name;
  if (InputText(QStringLiteral("Задайте название новой папки"), QStringLiteral("Название новой папки"), name) != kYes)
    return;
  if (name.trimmed().isEmpty()) return;
  QString parent = selectedPath();
  if (parent.isEmpty()) parent = root_;
  QString path;
  if (!runAndReport([&] { path = files::makeExportFolder(parent, name); })) return;
  selectPath(path);
}

void TDogExportFolder::reject() {
  if (running_) return;
  QDialog::reject();
}

void TDogExportFolder::done(int r) {
  if (running_) return;
  mode_.reset();
  QDialog::done(r);
}

void TDogExportFolder::closeEvent(QCloseEvent* e) {
  if (running_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

}  // namespace kv::ui
