#pragma once
// A card's tab of child rows: a tool bar ("Добавить", "Сохранить/Заменить" or "Заменить",
// "Удалить", "Excel"), a grid of the owner's rows and an entry panel, all derived from the child
// record's declaration (shapes::ChildRecord); every command writes at once through the row
// writer, independently of the card's own save.
//
// The panel remembers the key of the row it was filled from, and the replace and delete commands
// act on that row only, wherever the grid's cursor has moved since. After every write the panel
// is emptied and the grid read again.
//
// The same tab is the edit-box table of a directory whose rows belong to nobody (a ChildRecord
// without ownerColumn: the whole table, the owner left unset), and ChildRowsPicker shows it as a
// picker.
//
// A tab is declared, not written:
//   ui::ChildTabDeclaration decl;
//   decl.objectName = "TabSheet11";
//   decl.rows = &contactRows();                       // the record, its owner, rights and journal
//   decl.deleteQuestion = "Удалить контакт из списка?";
//   auto* tab = new ui::ChildRowsTab(session, decl, {[this] { return key(); }, [this] { return name(); }});
// A page with particular editors or a layout of its own derives from it (see the hooks below).
#include <QDialog>
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/literals.h"
#include "core/shapes/rowwriter.h"

class QAction;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolBar;

namespace kv {
struct Session;
}

namespace kv::ui {

struct ChildTabDeclaration {
  QString objectName;  // the tab; its grid, panel and tool bar are named after it
  const shapes::ChildRecord* rows = nullptr;
  QString deleteQuestion;
  QString replaceCaption = u"Сохранить/Заменить"_s;
  // The panel's editors in this order; empty: as declared.
  QStringList panelOrder;
  // The panel laid out as form rows ("caption: editor", a check box alone); false: the page lays
  // out the editors itself (panel(), editor()).
  bool formPanel = true;
  // The panel follows the grid's cursor on every key released in the grid, not only on a click.
  bool followsKeys = false;
  // After a write the grid's cursor goes to the row written.
  bool locatesAfterWrite = false;
  // objectNames; empty: objectName + "Grid", and actAdd, actReplace, actDelete, actExcel.
  QString gridName, addName, replaceName, deleteName, excelName;
  // New-entry mode: the tool bar is "Новый", "Сохранить", "Удалить", "Отмена" (no "Excel").
  // "Новый" shows this prompt and empties the panel; "Сохранить" then adds a row, otherwise it
  // changes the row the panel holds. A click or key in the grid, "Отмена" and an added row leave
  // the mode. Empty: the tool bar above. The add command's objectName is then actNew by default.
  QString newEntryPrompt;
  QString cancelName;  // empty: actCancel
};

// What the tab takes from its card.
struct ChildTabOwner {
  std::function<qint64()> key;  // unset for rows of nobody
  std::function<QString()> name;  // the owner as the card shows it, for the journal texts
  // Throws a Refusal when the card may not write (e.g. its load failed); none: it always may.
  std::function<void()> requireWritable;
};

class ChildRowsTab : public QWidget {
  Q_OBJECT
 public:
  ChildRowsTab(Session& session, ChildTabDeclaration decl, ChildTabOwner owner, QWidget* parent = nullptr);

  // Reads the rows again; errors are shown and leave the grid empty. The panel is kept.
  void reload();
  int rowCount() const;
  // The grid row of a key, -1 when it is not listed.
  int rowOf(qint64 key) const;
  qint64 keyAt(int row) const;
  // Fills the panel from a grid row, as a click on it does.
  void showRow(int row);
  // Puts the cursor on the row of the key and shows it; false when it is not listed.
  bool selectKey(qint64 key);
  // The row the panel shows, 0 when it shows none.
  qint64 panelKey() const { return panelKey_; }
  // Empties the panel, as the card's load leaves it.
  virtual void resetPanel();

  void runAdd();
  void runReplace();
  void runDelete();
  // New-entry mode (ChildTabDeclaration::newEntryPrompt): "Новый", "Сохранить", "Отмена".
  void runNew();
  void runSave();
  void runCancel();
  bool inNewEntry() const { return newEntry_; }

  // The writing commands follow the session's rights for the record.
  void applyRights();
  // The three writing commands (a page's own ban).
  void setEditAllowed(bool allowed);
  // The panel and the tool bar (hidden in a read-only card).
  void setEditorsShown(bool shown);

  // The panel's editor of a declared column (QLineEdit, QCheckBox, QComboBox, QSpinBox,
  // QDateEdit, QPlainTextEdit), nullptr when it has none.
  QWidget* editor(const QString& column) const { return editors_.value(column); }
  template <class W>
  W* editorAs(const QString& column) const {
    return qobject_cast<W*>(editor(column));
  }
  // The rows as last read, in grid order.
  const QList<shapes::ChildRow>& rows() const { return rows_; }
  const shapes::RowWriter& writer() const { return writer_; }
  Session& session() const { return session_; }

  QTableView* grid() const { return grid_; }
  QToolBar* toolBar() const { return toolBar_; }
  QWidget* panel() const { return panel_; }
  QAction* addAction() const { return add_; }
  QAction* replaceAction() const { return replace_; }
  QAction* deleteAction() const { return delete_; }
  QAction* excelAction() const { return excel_; }
  QAction* cancelAction() const { return cancel_; }
  QLabel* promptLabel() const { return prompt_; }
  // The button beside the editor of a field declared with button() ("Выбрать", the page runs it)
  // or picks() ("...", the picker's choice fills the editor); nullptr if none.
  QPushButton* pickButton(const QString& column) const { return buttons_.value(column); }
  // A carried column's value (shapes::ChildRecord::carried) for the row the panel holds: taken
  // from the row the panel is filled from, emptied with the panel, written with its values.
  QVariant carried(const QString& column) const { return carried_.value(column); }
  void setCarried(const QString& column, const QVariant& value);

 signals:
  // After every write that went through.
  void rowsChanged();

 protected:
  // Reads the rows the grid shows; the writer's rows of the owner unless a page shows more.
  virtual QList<shapes::ChildRow> fetch();
  // Empties every editor.
  virtual void clearPanel();
  // Fills the editors from a row (after clearPanel).
  virtual void fillPanel(const shapes::ChildRow& row);
  // What the panel holds, by column.
  virtual shapes::RowValues panelValues() const;

  qint64 ownerKey() const { return owner_.key ? owner_.key() : 0; }
  QString ownerName() const { return owner_.name ? owner_.name() : QString(); }
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void buildEditors();
  void layoutForm();
  bool runWrite(const std::function<void()>& write);
  // The key the panel holds for a replace or delete; 0 (told when the grid has rows) when none.
  qint64 heldKey(const QAction* command) const;
  void afterWrite(qint64 locate);
  void setCurrentRow(int row);
  void setNewEntry(bool on);

  Session& session_;
  const ChildTabDeclaration decl_;
  const ChildTabOwner owner_;
  const shapes::RowWriter writer_;
  QHash<QString, QWidget*> editors_;
  QStringList editorOrder_;
  QList<shapes::ChildRow> rows_;
  QTableView* grid_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QWidget* panel_ = nullptr;
  QAction* add_ = nullptr;
  QAction* replace_ = nullptr;
  QAction* delete_ = nullptr;
  QAction* excel_ = nullptr;
  QAction* cancel_ = nullptr;
  QLabel* prompt_ = nullptr;
  QHash<QString, QPushButton*> buttons_;
  QHash<QString, QWidget*> placed_;  // an editor with its button, as laid out
  QVariantMap carried_;
  qint64 panelKey_ = 0;
  bool newEntry_ = false;
};

// An edit-box table shown modally to choose a row from: "Выбрать" first on its tool bar (and a
// double click) takes the grid's current row and closes; the rows can be edited meanwhile as the
// tab allows.
class ChildRowsPicker : public QDialog {
  Q_OBJECT
 public:
  ChildRowsPicker(Session& session, ChildTabDeclaration decl, const QString& caption, QWidget* parent = nullptr);
  ChildRowsTab* tab() const { return tab_; }
  QAction* chooseAction() const { return choose_; }
  // "Выбрать": false on an empty grid.
  bool choose();
  const std::optional<shapes::ChildRow>& chosen() const { return chosen_; }

 private:
  ChildRowsTab* tab_ = nullptr;
  QAction* choose_ = nullptr;
  std::optional<shapes::ChildRow> chosen_;
};

}  // namespace kv::ui
