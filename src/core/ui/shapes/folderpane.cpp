#include "core/ui/shapes/folderpane.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTimer>
#include "core/literals.h"
#include "core/ui/shapes/actionbar.h"
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>

#include "core/db/database.h"
#include "core/db/readworker.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::ui {

namespace {

constexpr int kIdRole = Qt::UserRole;
const QString kFolderMime = QStringLiteral("application/x-kalvero-folder");

QByteArray keysToBytes(const QList<qint64>& keys) {
  QStringList parts;
  for (qint64 k : keys) parts << QString::number(k);
  return parts.join(QLatin1Char(',')).toLatin1();
}

QList<qint64> keysFromBytes(const QByteArray& bytes) {
  QList<qint64> keys;
  for (const QByteArray& part : bytes.split(',')) {
    bool ok = false;
    const qint64 k = part.toLongLong(&ok);
    if (ok) keys << k;
  }
  return keys;
}

QModelIndex findFolderIndex(const QStandardItemModel* model, qint64 id) {
  const QModelIndexList hit =
      model->match(model->index(0, 0), kIdRole, id, 1, Qt::MatchExactly | Qt::MatchRecursive);
  return hit.isEmpty() ? QModelIndex() : hit.first();
}

}  // namespace

const QString FolderPane::kRowsMime = QStringLiteral("application/x-kalvero-rows");

// The pane's tree: takes folders dragged inside it and records dragged from the list; the pane
// decides what a drop may do.
class FolderView : public QTreeView {
 public:
  using QTreeView::QTreeView;
  std::function<bool(const QMimeData*, qint64)> accepts;
  std::function<void(const QMimeData*, qint64)> dropped;
  std::function<bool(qint64)> mayDrag;

 protected:
  // The folder under the point; -1 where there is none (0 is the key of a tree's own root).
  qint64 folderAt(const QPoint& pos) const {
    const QModelIndex idx = indexAt(pos);
    return idx.isValid() ? idx.data(kIdRole).toLongLong() : -1;
  }
  void startDrag(Qt::DropActions) override {
    const QModelIndex idx = currentIndex();
    if (!idx.isValid()) return;
    const qint64 id = idx.data(kIdRole).toLongLong();
    if (mayDrag && !mayDrag(id)) return;
    auto* mime = new QMimeData;
    mime->setData(kFolderMime, QByteArray::number(id));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasFormat(kFolderMime) || e->mimeData()->hasFormat(FolderPane::kRowsMime))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    const QPoint pos = e->position().toPoint();
    const qint64 target = folderAt(pos);
    const QModelIndex idx = indexAt(pos);
    if (idx.isValid() && !isExpanded(idx)) expand(idx);
    if (target >= 0 && accepts && accepts(e->mimeData(), target))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dropEvent(QDropEvent* e) override {
    const qint64 target = folderAt(e->position().toPoint());
    if (target < 0 || !accepts || !accepts(e->mimeData(), target)) {
      e->ignore();
      return;
    }
    e->acceptProposedAction();
    // The questions run after the drag has ended, not inside the drag's own loop.
    auto* copy = new QMimeData;
    for (const QString& f : e->mimeData()->formats()) copy->setData(f, e->mimeData()->data(f));
    QTimer::singleShot(0, this, [this, copy, target] {
      if (dropped) dropped(copy, target);
      delete copy;
    });
  }
};

FolderPane::FolderPane(Session& session, shapes::FolderTable table, QWidget* parent)
    : QWidget(parent), session_(session), table_(std::move(table)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  if (table_.editable) {
    auto* bar = bar_ = new ActionBar(this);
    bar->setObjectName(QStringLiteral("folderToolBar"));
    addAct_ = bar->addAction(table_.texts.addCommand, this, &FolderPane::addFolder);
    addAct_->setObjectName(QStringLiteral("actFolderAdd"));
    if (!table_.texts.addSubCommand.isEmpty()) {
      addSubAct_ = bar->addAction(table_.texts.addSubCommand, this, &FolderPane::addSubfolder);
      addSubAct_->setObjectName(QStringLiteral("actFolderAddSub"));
    }
    renameAct_ = bar->addAction(u"Изменить"_s, this, &FolderPane::renameFolder);
    renameAct_->setObjectName(QStringLiteral("actFolderRename"));
    deleteAct_ = bar->addAction(u"Удалить папку"_s, this, &FolderPane::deleteFolder);
    deleteAct_->setObjectName(QStringLiteral("actFolderDelete"));
    deleteAct_->setToolTip(u"Удалить папку"_s);
    refreshAct_ = bar->addAction(u"Обновить"_s, this, [this] { refresh(); });
    refreshAct_->setObjectName(QStringLiteral("actFolderRefresh"));
    refreshAct_->setToolTip(u"Обновить"_s);
    lay->addWidget(bar);
  }
  alphabetical_ = table_.rules.alphabetical;
  if (table_.rules.sortBox) {
    sortBox_ = new QCheckBox(u"Сортировать по алфавиту"_s, this);
    sortBox_->setObjectName(QStringLiteral("checkSortFolders"));
    sortBox_->setChecked(alphabetical_);
    connect(sortBox_, &QCheckBox::toggled, this, &FolderPane::setAlphabetical);
    lay->addWidget(sortBox_);
  }

  view_ = new FolderView(this);
  view_->setObjectName(table_.objectName);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  model_ = new QStandardItemModel(this);
  view_->setModel(model_);
  if (table_.editable) {
    view_->setDragEnabled(true);
    view_->setAcceptDrops(true);
    view_->setDropIndicatorShown(true);
    view_->setDragDropMode(QAbstractItemView::DragDrop);
    view_->accepts = [this](const QMimeData* m, qint64 target) { return acceptsDrop(m, target); };
    view_->dropped = [this](const QMimeData* m, qint64 target) { dropped(m, target); };
    view_->mayDrag = [this](qint64 id) { return mayEdit() && !tree_.isSystem(id); };
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
      updateCommands();
      QMenu menu(this);
      menu.addAction(table_.texts.addCommand, this, &FolderPane::addFolder)->setEnabled(addAct_->isEnabled());
      if (addSubAct_)
        menu.addAction(table_.texts.addSubCommand, this, &FolderPane::addSubfolder)->setEnabled(addSubAct_->isEnabled());
      menu.addAction(u"Изменить"_s, this, &FolderPane::renameFolder)->setEnabled(renameAct_->isEnabled());
      menu.addAction(u"Удалить"_s, this, &FolderPane::deleteFolder)->setEnabled(deleteAct_->isEnabled());
      menu.addAction(u"Обновить"_s, this, [this] { refresh(); });
      menu.exec(view_->viewport()->mapToGlobal(pos));
    });
  }
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& idx) {
    if (!idx.isValid()) return;
    selected_ = idx.data(kIdRole).toLongLong();
    updateCommands();
    emit folderChosen(selected_);
  });
  lay->addWidget(view_, 1);

  if (!table_.collapseFlag.isEmpty()) {
    collapseBox_ = new QCheckBox(u"Свернуть по умолчанию папки"_s, this);
    collapseBox_->setObjectName(QStringLiteral("checkCollapseFolders"));
    collapseBox_->setChecked(session_.folderCollapse.value(table_.collapseFlag));
    connect(collapseBox_, &QCheckBox::toggled, this, &FolderPane::setCollapsedByDefault);
    lay->addWidget(collapseBox_);
  }

  // "Все" made when the tree has no folder; the tree as the first showing finds it.
  if (table_.rules.storedRoot && table_.rules.rootMadeByShowing && table_.editable) runAndReport([&] { ensureRootFolder(session_.database(), table_); });
  reread();
  selected_ = tree_.rootId();
  rebuild();
  updateCommands();
}

FolderPane::~FolderPane() { *countsStop_ = true; }

QTreeView* FolderPane::view() const { return view_; }

QString FolderPane::pathText(qint64 id) const {
  if (tree_.isRoot(id) || !tree_.find(id)) return shapes::kAllFolderName;
  return tree_.path(id);
}

bool FolderPane::mayEdit() const {
  return table_.editable && (table_.editRight.isEmpty() || session_.rights.may(table_.editRight));
}

void FolderPane::updateCommands() {
  if (!addAct_) return;
  const bool edit = mayEdit();
  addAct_->setEnabled(edit);
  const bool system = tree_.isSystem(selected_);
  if (addSubAct_) addSubAct_->setEnabled(edit);
  renameAct_->setEnabled(edit && !system);
  deleteAct_->setEnabled(edit && !system);
}

void FolderPane::reread() {
  runAndReport([&] {
    shapes::FolderTree t = shapes::readFolderTree(session_, table_, false);
    t.setCounts(counts_.direct, counts_.total);
    tree_ = std::move(t);
  });
}

void FolderPane::refresh(bool withCounts) {
  reread();
  if (!tree_.find(selected_)) selected_ = tree_.rootId();
  rebuild();
  updateCommands();
  if (withCounts) readCounts();
}

void FolderPane::readCounts() {
  if (table_.memberTable.isEmpty() || !table_.rules.countColumn) return;
  const int request = ++countsRequest_;
  // Counts asked for earlier give way to these.
  *countsStop_ = true;
  countsStop_ = std::make_shared<std::atomic_bool>(false);
  db::SqlPiece counted;
  db::ReadWorker* reader = nullptr;
  if (!runAndReport([&] {
        counted = shapes::countedBy(session_, table_);
        reader = &session_.database().reader();
      }))
    return;
  using Counts = std::optional<shapes::FolderCounts>;
  auto* watcher = new QFutureWatcher<Counts>(this);
  connect(watcher, &QFutureWatcher<Counts>::finished, this, [this, watcher, request] {
    watcher->deleteLater();
    if (request != countsRequest_ || !watcher->future().isResultReadyAt(0) || !watcher->result()) return;
    counts_ = *watcher->result();
    countsKnown_ = true;
    tree_.setCounts(counts_.direct, counts_.total);
    showCounts();
    emit countsRead();
  });
  // A failed count leaves the counts shown as they were; the tree itself was read without fault.
  watcher->setFuture(reader->run<Counts>([table = table_, counted](const db::Database& db) -> Counts {
    try {
      return shapes::countFolderMembers(db, table, counted);
    } catch (const db::DbError&) {
      return std::nullopt;
    }
  }, countsStop_));
}

void FolderPane::showCounts() {
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    for (int r = 0; r < model_->rowCount(parent); ++r) {
      const QModelIndex name = model_->index(r, 0, parent);
      if (const shapes::FolderNode* f = tree_.find(name.data(kIdRole).toLongLong()))
        model_->setData(model_->index(r, 1, parent), QString::number(f->count));
      walk(name);
    }
  };
  walk(QModelIndex());
}

void FolderPane::fill(QStandardItemModel* model) const {
  model->clear();
  const bool countColumn = table_.rules.countColumn;
  model->setHorizontalHeaderLabels(countColumn ? QStringList{u"Папки"_s, u"Кол-во"_s}
                                               : QStringList{u"Папки"_s});
  const bool counted = !table_.memberTable.isEmpty();
  std::function<void(QStandardItem*, qint64)> add = [&](QStandardItem* parent, qint64 id) {
    const shapes::FolderNode* f = tree_.find(id);
    auto* name = new QStandardItem(f->name);
    name->setData(id, kIdRole);
    QList<QStandardItem*> row{name};
    if (countColumn) {
      auto* count = new QStandardItem(counted && countsKnown_ ? QString::number(f->count) : QString());
      count->setData(id, kIdRole);
      count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      row << count;
    }
    if (parent)
      parent->appendRow(row);
    else
      model->appendRow(row);
    for (qint64 c : tree_.shownChildren(id, alphabetical_)) add(name, c);
  };
  for (qint64 id : tree_.shownTop(alphabetical_)) add(nullptr, id);
}

void FolderPane::rebuild() {
  QSet<qint64> expanded;
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    for (int r = 0; r < model_->rowCount(parent); ++r) {
      const QModelIndex i = model_->index(r, 0, parent);
      if (view_->isExpanded(i)) expanded.insert(i.data(kIdRole).toLongLong());
      walk(i);
    }
  };
  walk(QModelIndex());
  QSignalBlocker b(view_->selectionModel());
  fill(model_);
  view_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  view_->header()->setStretchLastSection(false);
  if (model_->columnCount() > 1) view_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  // The tree's own root is open from the start: it is the whole tree.
  if (!table_.rules.storedRoot) expanded.insert(0);
  for (qint64 id : expanded)
    if (const QModelIndex i = findFolderIndex(model_, id); i.isValid()) view_->expand(i);
  select(selected_);
  emit treeRead();
}

void FolderPane::select(qint64 id) {
  selected_ = id;
  const QModelIndex idx = findFolderIndex(model_, id);
  QSignalBlocker b(view_->selectionModel());
  if (idx.isValid()) {
    view_->setCurrentIndex(idx);
    view_->scrollTo(idx);
  }
  updateCommands();
}

void FolderPane::setAlphabetical(bool on) {
  alphabetical_ = on;
  if (sortBox_ && sortBox_->isChecked() != on) {
    QSignalBlocker b(sortBox_);
    sortBox_->setChecked(on);
  }
  refresh();
}

void FolderPane::setCollapsedByDefault(bool on) {
  if (collapseBox_ && collapseBox_->isChecked() != on) {
    QSignalBlocker b(collapseBox_);
    collapseBox_->setChecked(on);
  }
  runAndReport([&] { shapes::writeFolderCollapse(session_, table_, on); });
}

void FolderPane::addFolder() {
  // With a sub-folder command of its own, this one adds at the top.
  const bool top = addSubAct_ != nullptr;
  QString name;
  if (InputText(table_.texts.add.caption, table_.texts.add.label, name) != kYes || name.trimmed().isEmpty()) return;
  qint64 id = 0;
  if (!runAndReport([&] { id = shapes::addFolder(session_, table_, top ? 0 : selected_, name); })) return;
  added(id);
}

void FolderPane::addSubfolder() {
  // Told before the name is asked for.
  if (const QString why = shapes::subfolderRefusal(table_, tree_, selected_); !why.isEmpty()) {
    ShowInfo(why);
    return;
  }
  QString name;
  if (InputText(table_.texts.addSub.caption, table_.texts.addSub.label, name) != kYes || name.trimmed().isEmpty())
    return;
  qint64 id = 0;
  if (!runAndReport([&] { id = shapes::addSubfolder(session_, table_, selected_, name); })) return;
  added(id);
}

void FolderPane::added(qint64 id) {
  reread();
  rebuild();
  if (const QModelIndex i = findFolderIndex(model_, id); i.isValid()) view_->expand(i.parent());
}

QString FolderPane::systemRefusal(const QString& declared, const QString& common) const {
  return declared.isEmpty() ? common.arg(tree_.find(selected_)->name.trimmed()) : declared;
}

void FolderPane::renameFolder() {
  const shapes::FolderNode* f = tree_.find(selected_);
  if (!f) return;
  if (tree_.isSystem(selected_)) {
    ShowInfo(systemRefusal(table_.texts.systemRenameRefusal, u"Папка \"%1\" системная и её нельзя изменить!"_s));
    return;
  }
  // The folder's own access is told before the new name is asked for.
  if (table_.hooks.requireAccess && !runAndReport([&] { table_.hooks.requireAccess(session_, *f); })) return;
  QString name;
  if (InputText(table_.texts.rename.caption, table_.texts.rename.label, name, f->name) != kYes || name.trimmed().isEmpty())
    return;
  if (!runAndReport([&] { shapes::renameFolder(session_, table_, selected_, name); })) return;
  reread();
  rebuild();
}

void FolderPane::deleteFolder() {
  const shapes::FolderNode* f = tree_.find(selected_);
  if (!f) return;
  if (tree_.isSystem(selected_)) {
    ShowInfo(systemRefusal(table_.texts.systemDeleteRefusal, u"Папка \"%1\" системная и её нельзя удалить!"_s));
    return;
  }
  shapes::FolderDeletion plan;
  if (!runAndReport([&] { plan = shapes::planFolderDeletion(session_.database(), table_, selected_); })) return;
  QString question = table_.texts.deletionQuestion;
  if (question.isEmpty()) {
    question = u"Удалить папку?"_s;
    if (!plan.keepsMembers && (plan.subfolders > 0 || plan.members > 0))
      question += table_.texts.deletionMoves.arg(plan.subfolders).arg(plan.members).arg(plan.targetName);
  }
  if (AskYesNo(question) != kYes) return;
  if (!runAndReport([&] { shapes::deleteFolder(session_, table_, selected_); })) return;
  selected_ = tree_.rootId();
  refresh();
  emit reapply(selected_);
}

bool FolderPane::acceptsDrop(const QMimeData* mime, qint64 targetId) const {
  if (!mayEdit()) return false;
  if (mime->hasFormat(kFolderMime)) {
    const qint64 folderId = mime->data(kFolderMime).toLongLong();
    // Onto one of its own sub-folders the drop is taken, to say why it is refused.
    return shapes::folderMoveRefusal(tree_, folderId, targetId).isEmpty() ||
           (folderId != targetId && tree_.subtreeIds(folderId).contains(targetId));
  }
  if (mime->hasFormat(kRowsMime) && mime->data(kRowsMime + QStringLiteral("-table")) == table_.memberTable.toUtf8())
    return shapes::memberDropRefusal(table_, tree_, targetId).isEmpty();
  return false;
}

void FolderPane::dropped(const QMimeData* mime, qint64 targetId) {
  if (mime->hasFormat(kFolderMime))
    dropFolder(mime->data(kFolderMime).toLongLong(), targetId);
  else if (mime->hasFormat(kRowsMime))
    dropMembers(keysFromBytes(mime->data(kRowsMime)), targetId);
}

bool FolderPane::mayDrop() {
  if (!mayEdit()) {
    ShowInfo(kNoRightMessage);
    return false;
  }
  // The checks go by the tree as it is now, not as this pane last showed it.
  reread();
  return true;
}

bool FolderPane::dropFolder(qint64 folderId, qint64 targetId) {
  if (!mayDrop()) return false;
  const QString why = shapes::folderMoveRefusal(tree_, folderId, targetId);
  if (!why.isEmpty()) {
    ShowInfo(why);
    rebuild();
    return false;
  }
  // Asked before anything is written: "Нет" leaves the folder where it was.
  if (AskYesNo(u"Переместить папку \"%1\" в папку \"%2\"?"_s
                   .arg(tree_.find(folderId)->name.trimmed(), tree_.find(targetId)->name.trimmed())) != kYes)
    return false;
  const bool ok = runAndReport([&] { shapes::moveFolder(session_, table_, folderId, targetId); });
  refresh();
  if (ok && tree_.find(selected_)) emit reapply(selected_);
  return ok;
}

bool FolderPane::dropMembers(const QList<qint64>& keys, qint64 folderId) {
  if (keys.isEmpty() || !mayDrop()) return false;
  if (!shapes::memberDropRefusal(table_, tree_, folderId).isEmpty()) return false;
  const QString folderName = tree_.find(folderId)->name;
  QString question;
  if (keys.size() == 1) {
    QString name;
    const QString nameSql =
        table_.memberNameSql.isEmpty() && !table_.memberNameColumn.isEmpty() ? db::quoteName(table_.memberNameColumn) : table_.memberNameSql;
    if (!nameSql.isEmpty())
      runAndReport([&] {
        name = session_.database()
                   .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                               .arg(nameSql, db::quoteName(table_.memberTable),
                                    db::quoteName(table_.memberKey)),
                           {keys.first()})
                   .toString();
      });
    question = table_.texts.dropOneQuestion.arg(name, folderName.trimmed());
  } else {
    question = table_.texts.dropManyQuestion.arg(keys.size()).arg(folderName.trimmed());
  }
  if (AskYesNo(question) != kYes) return false;
  return moveMembers(keys, folderId);
}

bool FolderPane::moveMembers(const QList<qint64>& keys, qint64 folderId) {
  if (keys.isEmpty() || !tree_.find(folderId)) return false;
  const bool ok = runAndReport([&] { shapes::moveMembersToFolder(session_, table_, keys, folderId); });
  emit membersMoved();
  refresh();
  return ok;
}

std::optional<qint64> FolderPane::chooseFolder() {
  QDialog dlg(this);
  dlg.setObjectName(QStringLiteral("folderPicker"));
  dlg.setWindowTitle(u"Выбор папки"_s);
  auto* lay = new QVBoxLayout(&dlg);
  auto* view = new QTreeView(&dlg);
  auto* model = new QStandardItemModel(&dlg);
  fill(model);
  view->setModel(model);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->expandAll();
  // The names take the room; the counts only what they need.
  view->header()->setStretchLastSection(false);
  view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  if (model->columnCount() > 1) view->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  lay->addWidget(view, 1);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  box->button(QDialogButtonBox::Ok)->setText(u"Выбрать"_s);
  box->button(QDialogButtonBox::Cancel)->setText(u"Отмена"_s);
  connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  connect(view, &QTreeView::doubleClicked, &dlg, &QDialog::accept);
  lay->addWidget(box);
  dlg.resize(360, 420);
  if (dlg.exec() != QDialog::Accepted || !view->currentIndex().isValid()) return std::nullopt;
  return view->currentIndex().data(kIdRole).toLongLong();
}

QMimeData* FolderPane::rowsMime(const QString& memberTable, const QList<qint64>& keys) {
  auto* mime = new QMimeData;
  mime->setData(kRowsMime, keysToBytes(keys));
  mime->setData(kRowsMime + QStringLiteral("-table"), memberTable.toUtf8());
  return mime;
}

}  // namespace kv::ui
