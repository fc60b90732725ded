#pragma once
// The folder pane of a list: the tree of a folder table with its counts, the folder commands
// ("Добавить" or "Папка" and "Подпапка", "Изменить", "Удалить папку", "Обновить" and the same in
// the tree's menu), the alphabetical order and the counts where the tree offers them, the collapse
// option, folders dragged onto folders and records dragged from
// the list onto a folder. The pane binds these to the folder logic (core/shapes/foldertree.h),
// which checks the rights itself; the list it sits in applies the chosen folder.
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

#include "core/shapes/foldertree.h"

class QAction;
class QCheckBox;
class QMimeData;
class QStandardItemModel;
class QTreeView;

namespace kv {
struct Session;
}

namespace kv::ui {

class ActionBar;
class FolderView;

class FolderPane : public QWidget {
  Q_OBJECT
 public:
  // The drag of records from a list onto a folder carries their keys in this format.
  static const QString kRowsMime;
  // The keys of records of `memberTable` as a drag from their list carries them.
  static QMimeData* rowsMime(const QString& memberTable, const QList<qint64>& keys);

  FolderPane(Session& session, shapes::FolderTable table, QWidget* parent = nullptr);
  ~FolderPane() override;

  const shapes::FolderTable& table() const { return table_; }
  const shapes::FolderTree& tree() const { return tree_; }
  QTreeView* view() const;
  QStandardItemModel* model() const { return model_; }
  qint64 selectedFolder() const { return selected_; }
  // The folder's path as the list's label shows it ("Все" for the root).
  QString pathText(qint64 id) const;

  // Reads the tree again (the selection and the open branches kept; a folder that is gone
  // leaves the root selected), then its counts with readCounts(). Errors are shown; a failed
  // read keeps the tree. The pane's first tree is read without counts: its list asks for them
  // once its first rows are painted, and so does a list that reads its rows again at once.
  void refresh(bool withCounts = true);
  // Counts the records of every folder off the window's thread (the session's read worker) and
  // shows them when they come; the tree, its selection and the open branches stay as they are.
  // Until then the counts last read are shown.
  void readCounts();
  // Selects the folder in the tree without telling the list.
  void select(qint64 id);

  // ---- commands (the tool bar and menu run these; tests call them directly) ----
  // "Добавить" (texts.addCommand): under the chosen folder, or at the top when the tree has a
  // sub-folder command of its own ("Подпапка", texts.addSubCommand), which adds under it.
  void addFolder();
  void addSubfolder();
  void renameFolder();  // the current name offered for editing
  void deleteFolder();
  // A folder dragged onto another; asks before writing. True when moved.
  bool dropFolder(qint64 folderId, qint64 targetId);
  // Records dragged onto a folder; asks before writing. True when moved.
  bool dropMembers(const QList<qint64>& keys, qint64 folderId);
  // The records into the folder without a question ("Переместить в папку...").
  bool moveMembers(const QList<qint64>& keys, qint64 folderId);
  // "Выбор папки": a folder of the tree, any, the root included; nullopt when cancelled.
  std::optional<qint64> chooseFolder();
  void setAlphabetical(bool on);
  void setCollapsedByDefault(bool on);

  bool mayEdit() const;
  void updateCommands();
  // The pane's own tool bar (a window adds its folder commands there); null when not editable.
  ActionBar* toolBar() const { return bar_; }

 signals:
  // A folder clicked (or chosen by a key) in the tree: the list applies it.
  void folderChosen(qint64 id);
  // The tree changed under the list (a deletion, a move): the list applies `id` again.
  void reapply(qint64 id);
  // Records were filed into another folder: the list reads its rows again.
  void membersMoved();
  // The tree was read or rebuilt (names and paths may have changed).
  void treeRead();
  // The counts asked for by readCounts() are shown.
  void countsRead();

 private:
  void rebuild();
  void added(qint64 id);
  QString systemRefusal(const QString& declared, const QString& common) const;
  void fill(QStandardItemModel* model) const;
  void reread();
  void showCounts();
  bool mayDrop();  // the right (told when missing), then the tree read again
  bool acceptsDrop(const QMimeData* mime, qint64 targetId) const;
  void dropped(const QMimeData* mime, qint64 targetId);

  Session& session_;
  shapes::FolderTable table_;
  shapes::FolderTree tree_;
  shapes::FolderCounts counts_;  // as last read, kept across a re-read of the tree
  int countsRequest_ = 0;        // the newest readCounts()
  bool countsKnown_ = false;     // shown once the first counts came
  std::shared_ptr<std::atomic_bool> countsStop_ = std::make_shared<std::atomic_bool>(false);
  qint64 selected_ = 0;
  bool alphabetical_ = false;
  FolderView* view_ = nullptr;
  ActionBar* bar_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QAction *addAct_ = nullptr, *addSubAct_ = nullptr, *renameAct_ = nullptr, *deleteAct_ = nullptr, *refreshAct_ = nullptr;
  QCheckBox *sortBox_ = nullptr, *collapseBox_ = nullptr;
};

}  // namespace kv::ui
