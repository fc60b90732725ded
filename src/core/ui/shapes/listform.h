#pragma once
// The shared list form: a read-only grid over a query, with an optional folder tree, a search
// box, a filter row, an optional period filter, the user's saved layout, export, print and the
// add / open / delete commands with their rights. A window describes its list as a ListSpec and
// supplies only what is particular to it.
#include <QDate>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QTableView;
class QTreeView;
class QToolBar;
class QAction;
class QLineEdit;
class QDateEdit;
class QSqlQueryModel;

namespace kv {
struct Session;
}

namespace kv::ui {

struct ListColumn {
  enum class Kind { Text, Integer, Money, Date, DateTime, Bool, Masked };
  QString field;    // column name of the query's result (the program's own name)
  QString caption;  // header text
  Kind kind = Kind::Text;
  int width = 0;    // 0 = fit
  bool visible = true;
  // Masked columns are not read: the grid shows "******" whatever the row holds.
};

// A folder tree beside the grid: folder table with key, parent and name columns; the main
// query's `memberColumn` holds the folder key. Choosing a folder lists its members and those of
// every folder below it.
struct FolderTreeSpec {
  QString table;
  QString keyColumn;
  QString parentColumn;
  QString nameColumn;
  QString memberColumn;
  QString objectName;  // of the tree view
};

struct ListSpec {
  QString objectName;  // of the grid (QTableView)
  QString title;       // window caption when shown as a window
  // Fixed SELECT; the form reads it as a sub-query, so its own WHERE and ORDER BY may stay.
  QString selectSql;
  QVariantList selectBinds;
  QString keyColumn;       // integer key of a row
  QList<ListColumn> columns;
  QString orderBy;         // fixed "field [DESC]" of the result, empty = as the query gives
  QStringList searchFields;  // fields the search box looks in, empty = no search box
  bool filterRow = true;     // one filter editor above each visible column
  // Search and filters match the text as shown (case-insensitive, no wildcards); a filter's
  // leading "%" before more text is dropped ("%ром" finds "Ромашка").
  // Period filter on a DATETIME (ISO text) field: [from 00:00, day after `to` 00:00); a Date
  // column is compared as ISO dates. It starts at the current month until setPeriod.
  QString periodField;
  std::optional<FolderTreeSpec> folders;
  QString layoutName;  // USERS layout column, empty = the layout is not kept
  QString editBan;     // IS_* column that forbids add and delete, empty = none
  bool openEdits = false;  // "open" changes the record: editBan forbids it as well
  bool adminOnly = false;  // add, open and delete only for administrators
  QString helpTopic;       // shows the help button
  bool showAdd = true, showOpen = true, showDelete = true;
  bool showExport = true, showPrint = true;
  bool showRefresh = true;   // "Обновить"
  bool multiSelect = false;  // several rows selectable at once (selectedKeys)
  QString emptyText;         // shown over an empty grid, empty = nothing
  // Fields read with each row for value()/currentValue() but never shown (e.g. a picker's
  // extra fields). The key is always read.
  QStringList hiddenFields;
};

// The commands are disabled from the rights (editBan, adminOnly) and runAdd/runOpen/runDelete
// refuse as well, but a disabled button is no protection: the handlers (and the logic they call)
// must check the right themselves and throw RightError.
class ListForm : public QWidget {
  Q_OBJECT
 public:
  // The commands; each gets the current key (0 for add). Left empty, the command is not shown.
  std::function<void()> onAdd;
  std::function<void(qint64 key)> onOpen;
  // Called after the user confirmed; throws RightError or DbError to refuse (shown with ShowInfo).
  std::function<void(qint64 key)> onDelete;
  QString deleteQuestion = QStringLiteral("Удалить запись?");

  ListForm(Session& session, ListSpec def, QWidget* parent = nullptr);
  ~ListForm() override;

  const ListSpec& definition() const { return spec_; }
  Session& session() const { return session_; }

  // Runs the query again with the current filters and keeps the current row when it is still
  // there. Errors are shown with ShowInfo and leave the grid empty.
  void reload();
  // Reads the folder tree again (keeping the chosen folder and the open branches), then reload().
  // "Обновить" runs this.
  void reloadFolders();
  // A fixed extra condition on the result (e.g. an owner filter), ANDed with the rest.
  void setCondition(const QString& sqlOverResultFields, const QVariantList& binds);
  void setPeriod(const QDate& from, const QDate& to);
  void setSearchText(const QString& text);
  void setColumnFilter(const QString& field, const QString& text);
  // 0 = all folders (the tree's root).
  void setFolder(qint64 folderKey);

  qint64 currentKey() const;  // 0 when no row
  // Keys of the selected rows in grid order; the current row alone when none is selected.
  QList<qint64> selectedKeys() const;
  QVariant currentValue(const QString& field) const;
  bool selectKey(qint64 key);
  int rowCount() const;  // rows fetched so far
  // Fields of `columns`, the key and `hiddenFields`; a Masked column gives "******".
  QVariant value(int row, const QString& field) const;

  QTableView* grid() const { return grid_; }
  QTreeView* folderTree() const { return tree_; }
  QToolBar* toolBar() const { return toolBar_; }
  QAction* addAction() const { return addAct_; }
  QAction* openAction() const { return openAct_; }
  QAction* deleteAction() const { return deleteAct_; }
  QDateEdit* periodFrom() const { return from_; }
  QDateEdit* periodTo() const { return to_; }
  QLineEdit* searchBox() const { return search_; }

  // The commands as the tool bar runs them (tests call them directly).
  void runAdd();
  void runOpen();
  void runDelete();

  // Enables the commands from the rights and the state; called after reload and by windows.
  void updateCommands();

  // The SQL and binds of the last reload (for tests and benchmarks).
  QString lastSql() const { return lastSql_; }
  QVariantList lastBinds() const { return lastBinds_; }

 signals:
  void currentChanged(qint64 key);
  void reloaded();
  // A double click or Enter on a row (after which "open" runs when it is offered).
  void rowActivated(qint64 key);

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void placeFilterEditors();
  void loadFolders();
  QList<qint64> folderSubtree(qint64 folderKey) const;
  void buildQuery(QString& sql, QVariantList& binds) const;
  bool mayRun(QAction* act);
  void activateCurrent();
  void saveLayout();

  struct Private;
  Session& session_;
  ListSpec spec_;
  std::unique_ptr<Private> d_;
  QTableView* grid_ = nullptr;
  QTreeView* tree_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QAction* addAct_ = nullptr;
  QAction* openAct_ = nullptr;
  QAction* deleteAct_ = nullptr;
  QLineEdit* search_ = nullptr;
  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  QString lastSql_;
  QVariantList lastBinds_;
};

}  // namespace kv::ui
