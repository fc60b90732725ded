#pragma once
// The shared list form: a read-only grid over a query, with an optional folder pane, a search
// box, a filter row, an optional period filter, an optional search panel, the user's saved
// layout, export, print and the add / open / delete commands with their rights. A window
// describes its list as a ListDeclaration (core/shapes/listdeclaration.h) and supplies only what is particular
// to it, through the hooks below; its statement is built by core/shapes/listquery.h.
#include <QDate>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/literals.h"
#include "core/shapes/listdeclaration.h"
#include "core/shapes/listread.h"

class QTableView;
class QTreeView;
class QAction;
class QMenu;
class QLabel;
class QLineEdit;
class QDateEdit;
class QSplitter;
class QSqlQuery;

namespace kv {
struct Session;
}

namespace kv::ui {

class ActionBar;

using shapes::ListColumn;
using shapes::ListDeclaration;
using shapes::ListCommand;
class FolderPane;
class SearchPanel;

// The commands are disabled from the rights (editBan, adminOnly) and runAdd/runOpen/runDelete
// refuse as well, but a disabled button is no protection: the handlers (and the logic they call)
// must check the right themselves and throw RightError.
//
// Hooks: a window adds what is particular to it through these and through its own commands
// (addCommand); it never looks a shared action up and rewires it. The signal reloaded() is the
// hook after every reload.
class ListForm : public QWidget {
  Q_OBJECT
 public:
  // The commands; each gets the current key (0 for add). Left empty, the command is not shown.
  std::function<void()> onAdd;
  std::function<void(qint64 key)> onOpen;
  // Called after the user confirmed; throws a refusal (RightError, DbError) to refuse, shown.
  std::function<void(qint64 key)> onDelete;
  // With it, "Удалить" asks once and hands every selected row (selectedKeys) here instead.
  std::function<void(const QList<qint64>& keys)> onDeleteSelected;
  // Before the question of "Удалить": false or a refusal thrown (shown) stops the deletion.
  std::function<bool(qint64 key)> beforeDelete;
  // "Обновить" runs this instead of reading the folders and the rows again.
  std::function<void()> onRefresh;
  QString deleteQuestion = u"Удалить запись?"_s;

  ListForm(Session& session, ListDeclaration def, QWidget* parent = nullptr);
  ~ListForm() override;

  const ListDeclaration& definition() const { return decl_; }
  Session& session() const { return session_; }

  // Reads the rows again with the current filters, off the window's thread: the first rows of
  // the new read replace the old ones when they come (at once for a list that answers within a
  // moment), the rest follow a few times a second. The current row is kept by its key once it
  // arrives; until then, and when it is gone, the first row is current. Errors are shown and
  // leave the grid empty.
  void reload();
  // The first read of a list about to be shown, started while it is hidden (its rows are taken
  // when it shows); nothing when it has read before.
  void loadAhead();
  // Rows of the last reload are still coming (readFinished() tells when the last is in).
  bool reading() const;
  // Waits for the rest of the rows (what an export or a print of the whole list needs).
  void readToEnd();
  // How long a list on screen waits for its first rows before it lets the window go on with the
  // old ones shown; one not yet shown waits when it shows (-1: every reload waits until they
  // come, for tests that check the rows right after a reload).
  static void setFirstRowsWait(int ms);
  static int firstRowsWait() { return firstRowsWaitMs_; }
  // Reads the folder tree again with its counts (keeping the chosen folder and the open
  // branches), then reload(). What "Обновить" does unless onRefresh says otherwise.
  void reloadFolders();
  // "Обновить": onRefresh when set, else reloadFolders().
  void refresh();
  // A fixed extra condition on the result (e.g. an owner filter), ANDed with the rest.
  void setCondition(const QString& sqlOverResultFields, const QVariantList& binds);
  // Replaces the declaration's query and its binds for the next reload (a search that builds
  // its own statement); the columns stay those declared. Without `keyPages` a list declared in
  // key pages reads the statement whole (one that is cheap whole, such as one narrowed to a few
  // keys, whose binds still start with the whole range).
  void setQuery(const QString& selectSql, const QVariantList& binds, bool keyPages = true);
  void setPeriod(const QDate& from, const QDate& to);
  void setSearchText(const QString& text);
  void setColumnFilter(const QString& field, const QString& text);

  // ---- the folder pane (ListDeclaration::folders) ----
  // Chooses the folder as a click in the tree does: its records and those below it, the search
  // panel's conditions dropped. The root (or a folder that is not there) lists every record.
  void setFolder(qint64 folderKey);
  qint64 currentFolder() const;
  FolderPane* folderPane() const { return pane_; }
  QTreeView* folderTree() const;
  QLabel* folderLabel() const { return folderLabel_; }
  QSplitter* folderSplitter() const { return split_; }
  // "Переместить в папку...": the selected rows into a folder chosen in the folder picker.
  QAction* moveToFolderAction() const { return moveAct_; }
  void moveSelectedToChosenFolder();
  // The selected rows into the folder, without a question; true when moved.
  bool moveSelectedTo(qint64 folderKey);

  // ---- the search panel (ListDeclaration::search) ----
  SearchPanel* searchPanel() const { return searchPanel_; }
  QAction* searchAction() const { return searchAct_; }
  void setSearchVisible(bool on);  // "Поиск"
  void runSearch();                // "Найти": the panel's conditions in the chosen folder
  void resetSearch();              // "Сброс"

  // ---- what a window adds ----
  enum class Place { Start, End };
  // A command of the window's own on the tool bar (before the shared ones, or after them). One
  // that `writes` is disabled and refused under the list's edit ban (editBan, adminOnly); a window
  // that enables it itself asks mayEdit() as well.
  QAction* addCommand(const QString& text, const QString& objectName, std::function<void()> run,
                      Place place = Place::Start, bool writes = false);
  // A drop-down menu beside a command of the tool bar (the command itself still runs on a click).
  void setDropDown(QAction* command, QMenu* menu);
  // Neither the edit ban nor adminOnly stands in the way of writing.
  bool mayEdit() const;
  // A window's own controls under the grid: above the search panel, or at the very bottom.
  void addPanel(QWidget* panel, Place place = Place::Start);

  qint64 currentKey() const;  // 0 when no row
  // Keys of the selected rows in grid order; the current row alone when none is selected.
  QList<qint64> selectedKeys() const;
  QVariant currentValue(const QString& field) const;
  // Makes the row of the key current; a row not read yet is made current when it comes (unless
  // the user chooses another first), and false is returned for now.
  bool selectKey(qint64 key);
  // Keys of every row the list holds as last read (while rows are still coming, read again with
  // the same statement). Throws DbError.
  QList<qint64> allKeys() const;
  int rowCount() const;  // rows in the grid so far
  // Fields of `columns`, the key and `hiddenFields`; a Masked column gives "******".
  QVariant value(int row, const QString& field) const;

  QTableView* grid() const { return grid_; }
  ActionBar* toolBar() const { return toolBar_; }
  QAction* addAction() const { return addAct_; }
  QAction* openAction() const { return openAct_; }
  QAction* deleteAction() const { return deleteAct_; }
  QAction* refreshAction() const { return refreshAct_; }
  QDateEdit* periodFrom() const { return from_; }
  QDateEdit* periodTo() const { return to_; }
  QLineEdit* searchBox() const { return search_; }

  // The commands as the tool bar runs them (tests call them directly).
  void runAdd();
  void runOpen();
  void runDelete();
  // "Выгрузки" (ListDeclaration::fileExport): the current row's files (scope 0) or every row's.
  void runFileExport(int scope);

  // Enables the commands from the rights and the state; called after reload and by windows.
  void updateCommands();

  // ---- the grid's layout (named profiles keep it) ----
  // The columns' order, widths, visibility and sorting as bytes (gridlayout.h).
  QByteArray captureLayout() const;
  // Applies such bytes and keeps them as the user's layout; false, the grid left as it was, when
  // they are not a layout this program can read.
  bool applyLayout(const QByteArray& layout);
  // The columns as declared: their order, widths and shown state, no sorting.
  void resetLayout();

  // One row of aggregates (SQL over the result fields, as shapes::buildListAggregate takes them)
  // over the rows of the last reload, read on a connection of its own off the window's thread.
  // `done` gets the values on the window's thread unless a later reload or request came first;
  // a failure gives an empty list.
  void readAggregates(const QStringList& aggregates, std::function<void(const QVariantList&)> done);

  // The SQL and binds of the last reload (for tests and benchmarks).
  QString lastSql() const { return lastSql_; }
  QVariantList lastBinds() const { return lastBinds_; }

 signals:
  void currentChanged(qint64 key);
  // After every reload, once its first rows are in the grid (or it failed).
  void reloaded();
  // The last row of a reload is in the grid.
  void readFinished();
  // A double click or Enter on a row (after which "open" runs when it is offered).
  void rowActivated(qint64 key);

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void buildFolders(QWidget* right);
  void arrangeCommands();
  void rowsArrived();
  void takeRows();
  void awaitFirstRows();
  void loadLayout();
  void takeSavedSort();
  void showFirstRows(std::vector<shapes::ListRead::Chunk>&& chunks, std::exception_ptr failure);
  void afterFirstRows();
  void placeCurrent(int row);
  void applyFolder(qint64 folderKey);
  void updateFolderLabel();
  void placeFilterEditors();
  bool mayRun(QAction* act);
  void activateCurrent();
  void saveLayout();
  void applyDesign();
  void layoutChangedByCommand();
  void startRowDrag();

  struct Private;
  Session& session_;
  ListDeclaration decl_;
  std::unique_ptr<Private> d_;
  QTableView* grid_ = nullptr;
  ActionBar* toolBar_ = nullptr;
  QAction* addAct_ = nullptr;
  QAction* openAct_ = nullptr;
  QAction* deleteAct_ = nullptr;
  QAction* refreshAct_ = nullptr;
  QAction* searchAct_ = nullptr;
  QAction* moveAct_ = nullptr;
  QLineEdit* search_ = nullptr;
  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  FolderPane* pane_ = nullptr;
  QLabel* folderLabel_ = nullptr;
  QSplitter* split_ = nullptr;
  SearchPanel* searchPanel_ = nullptr;
  QString lastSql_;
  QVariantList lastBinds_;
  static int firstRowsWaitMs_;
};

}  // namespace kv::ui
