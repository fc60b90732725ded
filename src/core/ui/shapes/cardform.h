#pragma once
// The shared card: one record of a table loaded by key into bound editors; tabs that load when
// first shown; save validates, writes the changed columns, the card's own extra rows and one
// journal entry listing old and new values, all in one transaction (shapes::writeCard). A new
// record is a row the caller inserted (Database::insert); closing the card without saving
// deletes it with the rows the card names as its children, so nothing is left behind.
//
// A card of a declared record (rec::Record) gets its editors made from the declaration, sized
// and typed by the schema and bound; the window lays them out (formRows, gridRows, or by hand
// through editor()) and adds what is particular to it. The chrome is here too: the command bar,
// the close question, font and skin of the session, the user's hidden tabs, the "Файлы" tab,
// "Печать" of the card's print kind and the "Задачи" tab.
#include <QDialog>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "core/files/objectfiles.h"
#include "core/services.h"
#include "core/shapes/cardsave.h"
#include "core/taskoffer.h"
#include "core/users/tabcatalog.h"

class QAction;
class QFormLayout;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolBar;
class QVBoxLayout;

namespace kv {
struct Session;
namespace db {
class Database;
}
namespace rec {
struct Record;
}
namespace files {
class TLIST_FILE;
}
}  // namespace kv

namespace kv::ui {

class FolderField;
class PickerField;

using shapes::ChildTable;
using shapes::FieldChange;

// The "Файлы" tab of a card: the shared file list of the record's files.
struct CardFiles {
  QString fileKind;                              // FILES_OTHE.IS_FILES
  // The column whose value is the files' KOD_OBJ (a record's number): the list and the drops use
  // it as loaded, and a save that changes it moves the files. Empty: objectKey says.
  QString keyColumn;
  std::function<QString(qint64 key)> objectKey;  // FILES_OTHE.KOD_OBJ of the record
  std::function<QString()> journalSuffix;        // after each load: names the record in file entries
  std::function<bool()> readOnly;                // after each load
  QString dropHint;                              // shown above the list; empty: none
  // Contract files instead (Files rows of a claim or an agreement): the contract and the ids the
  // record's files carry, after each load. fileKind and objectKey are then not used.
  std::function<qint64()> contractId;
  std::function<files::ContractFileLinks(qint64 key)> contractLinks;
};

class CardForm : public QDialog {
  Q_OBJECT
 public:
  CardForm(Session& session, const QString& table, const QString& keyColumn, QWidget* parent = nullptr);
  // A card of the declaration: an editor for every carded field, bound, its objectName the
  // field's, a line's length the column's size, a check box captioned, a date empty at its
  // minimum, a reference a PickerField running its registered pickers (one button per declared
  // source), a text that picks a "..." button, a folder a FolderField. The window's title and
  // journalType are the record's. The declaration must outlive the card (rec::declare).
  // Without bindEditors the editors are only made: a card whose logic reads and writes the
  // whole row itself fills and collects them.
  CardForm(Session& session, const rec::Record& record, QWidget* parent = nullptr, bool bindEditors = true);
  ~CardForm() override;

  const rec::Record* record() const { return record_; }
  // The editor of a column: made from the declaration, bound, or added by the window.
  QWidget* editor(const QString& column) const;
  QLineEdit* lineEditor(const QString& column) const;  // nullptr when it is no line
  PickerField* referenceEditor(const QString& column) const;
  FolderField* folderEditor(const QString& column) const;
  // "Выбрать" of a field declared with a button (or "..." of a text that picks), and the editor
  // with its button as one widget.
  QPushButton* pickButton(const QString& column) const;
  QWidget* fieldWidget(const QString& column) const;
  // Rows "caption | editor" of the group's carded fields in declaration order, or of the
  // columns named; a check box takes its row without a label.
  QFormLayout* formRows(const QString& group);
  QFormLayout* formRows(const QStringList& columns);
  // The same as pairs of label and editor, `perRow` pairs a row, a stretch below.
  QGridLayout* gridRows(const QString& group, int perRow);
  // A page holding formRows(group), for a tab.
  QWidget* formPage(const QString& group, const QString& objectName = {});

  // Binds an editor to a column. Supported: QLineEdit, QPlainTextEdit, QTextEdit, QCheckBox,
  // QComboBox (its text), QDateEdit (ISO date text), QDateTimeEdit, QTimeEdit ("HH:mm" text,
  // its minimum blank for none), QSpinBox, QDoubleSpinBox.
  // The caption names the field in the journal entry (empty: the column is not journalled; a
  // QLineEdit in password mode never is). A date editor at its minimum date stands for NULL.
  void bind(const QString& column, QWidget* editor, const QString& caption = {});
  // Binds a reference field: its key to keyColumn (NULL reads as 0) and, when textColumn is
  // given, its text to textColumn; the caption journals the text (the key when there is no text
  // column and no declared place of its text).
  void bindReference(PickerField* field, const QString& keyColumn, const QString& textColumn = {},
                     const QString& caption = {});
  // Binds a folder field the same way (its tree read at each load); the caption journals the name.
  void bindFolder(FolderField* field, const QString& keyColumn, const QString& textColumn = {},
                  const QString& caption = {});
  // Runs `load` the first time `page` of `tabs` is shown (and at once when it is current).
  void addLazyTab(QTabWidget* tabs, QWidget* page, std::function<void()> load);
  void setChildTables(QList<ChildTable> children) { children_ = std::move(children); }
  // Replaces discardNew's own deletion (the children, then the row) where removing a record takes
  // more; gets the key, runs its own transaction, may throw DbError. The destructor may run it
  // after a derived card is gone: capture no `this`.
  std::function<void(qint64 key)> discardRecord;

  // Loads the row; false (and the message shown) when it is not there: the card then refuses to
  // save. isNew marks a row inserted for this card. Applies the session's font and skin and the
  // user's hidden tabs first, and binds the "Файлы" tab after.
  bool load(qint64 key, bool isNew);
  // A record not stored yet: the editors hold `values` (every one a change), and the first save
  // inserts the row with newRow's values as well; closing before it leaves nothing. The "Файлы"
  // tab stays read-only until then.
  bool loadNew(const QVariantMap& values = {});
  QVariantMap newRow;
  qint64 key() const { return key_; }
  bool isNew() const { return isNew_; }
  bool loaded() const { return loaded_; }
  bool saved() const { return saved_; }  // a save succeeded since load

  QVariant storedValue(const QString& column) const;  // as loaded (after save: as saved)
  QVariant editorValue(const QString& column) const;
  QList<FieldChange> changes() const;  // bound, journalled or not, whose editor differs

  // Overridables. The save first refuses a field declared required that is empty (its message
  // shown). validate: false stops the save (show the message there); it, writeExtra and
  // journalEntry may throw a kv::Refusal to refuse, which is shown and rolls back.
  // writeExtra runs inside the save's transaction after the row's UPDATE. journalEntry returns
  // {type, value}; an empty type writes no entry. The default is defaultJournalEntry().
  std::function<bool()> validate;
  // Runs inside the save's transaction before the row is written, so a test against other rows
  // (a duplicate) sees what the write will; false stops the save and rolls back without a
  // message from the card (the hook shows its own). May throw like validate.
  std::function<bool(const db::Database&)> checkInTransaction;
  std::function<void(const db::Database&)> writeExtra;
  std::function<shapes::JournalEntry(const QList<FieldChange>&)> journalEntry;
  QString journalType;  // the record's unless the window sets its own
  // Every journalled change a line under `journalType` as the record words it (its header and
  // line form, a field by its journal name, a reference by its text).
  shapes::JournalEntry defaultJournalEntry(const QList<FieldChange>& changes) const;
  // Columns the card writes itself in writeExtra (never from the bound editors).
  QStringList extraColumns;
  // After a save went through, outside its transaction: what follows a written record. Runs
  // after the declared task offer.
  std::function<void()> afterSave;
  // The task offered after each save, from the row as saved (core/taskoffer.h); a row without its
  // date is offered nothing.
  std::optional<TaskOfferDeclaration> taskOffer;
  // The window caption over the row's columns ("Лицензия номер %NOMER"), set at each load and
  // save from the values as stored; empty: the caption stays as it is.
  QString captionTemplate;

  // The save: true when written. Refusals are shown and keep the input.
  bool save();
  // Saves and closes with accept() on success.
  void saveAndClose();
  // For a new record not saved: deletes the row and its children in one transaction.
  void discardNew();

  // ---- chrome
  // The dialog's own layout, made on first use; the command bar goes first into it.
  QVBoxLayout* outerLayout();
  // The commands a card's bar may hold, in the bar's order.
  enum Command {
    Save = 1,        // "Сохранить" (actSave): saves, the card stays
    SaveClose = 2,   // "Сохранить и закрыть" (actSaveClose)
    Close = 4,       // "Закрыть" (actClose)
    Print = 8,       // "Печать" (actPrint): printKind of the card's key through the print layer
    Help = 16,       // the help button (actHelp, no caption)
  };
  // The tool bar on top with the commands chosen; the window may add its own commands to it
  // (addCommand).
  QToolBar* addCommandBar(const QString& objectName, const QString& helpTopic, int commands = SaveClose | Close | Help);
  // The same with the commands in the order and with the captions declared.
  QToolBar* addCommandBar(const QString& objectName, const QString& helpTopic, const QList<shapes::CardTool>& tools);
  // The command bar moved under everything the card laid out so far (call it after the pages),
  // its captions read as links: orange (240, 155, 20) under the mouse, black otherwise. The
  // bottom bar "Сохранить" (SaveClose) / "Отмена" (Close) of the registers' cards.
  void placeCommandsBelow();
  // A command of the window's own on the command bar; a writing one is disabled under editBan.
  QAction* addCommand(const QString& text, const QString& objectName, std::function<void()> run, bool writes);
  // The print kind of "Печать" (overview's print kinds); it stays disabled, saying why, until
  // a print layer is wired (core/services.h).
  int printKind = 0;
  // What the card's print hands beside its kind and key (the counterparty whose parameters the
  // forms get); none: nothing more.
  std::function<void(PrintRequest&)> completePrint;
  void print();
  // The button row at the bottom: help (btnHelp), then "Сохранить" (btnSave, with withSave),
  // "Сохранить и закрыть" (btnSaveClose) and "Закрыть" (btnClose).
  void addButtonRow(const QString& helpTopic, bool withSave);
  // The ban (a USERS IS_* column) that makes the card read-only: every writing command disabled
  // (the saves and the window's own that write), the file list read-only, closing asks nothing.
  // Empty: none.
  QString editBan;
  bool readOnly() const;
  // Closing otherwise than by the save asks "Сохранить изменения? " of a writable card that is
  // new or has unsaved changes: "Да" saves (and closes when the save went through), "Нет"
  // closes, the third answer keeps the card.
  bool askOnClose = false;
  virtual bool hasUnsavedChanges() const { return !changes().isEmpty(); }
  // False where the load went wrong and nothing may be written.
  virtual bool writable() const { return loaded_; }
  void reject() override;
  // The tabs of `tabs` the user hid for this kind of card (SETTINGSTABAGENT, ...), hidden at
  // each load, the first shown one made current.
  void setHiddenTabs(QTabWidget* tabs, TabCatalogKind kind);
  // A page with the record's file list, made at the first load, rebound at each; files dropped
  // on the page are added. The window puts the page where it belongs.
  QWidget* makeFilesPage(const QString& objectName, CardFiles files);
  files::TLIST_FILE* fileList() const;
  // A "Задачи" tab at the end of `tabs` with the task list of the owner that `owner` names at each
  // load; only once a task list is wired (core/services.h), made when first shown. nullptr
  // without one.
  QWidget* addTasksTab(QTabWidget* tabs, const QString& objectName, std::function<TaskOwner()> owner);
  // A "Движения" page listing the document's movements (made anew at each load); nullptr while no
  // movement list is wired.
  QWidget* addMovementsTab(QTabWidget* tabs, const QString& objectName, std::function<MovedDocument()> document);

  Session& session() const { return session_; }

 signals:
  // The file list's rows changed (added, dropped, removed).
  void filesChanged();

 protected:
  void done(int r) override;  // closing an unsaved new card discards it
  // An editor of the window's own under a column name, for editor().
  void addEditor(const QString& column, QWidget* editor);

 private:
  void makeEditors(bool bound);
  void wirePickers(PickerField* field, const rec::Field& f);
  void bindKeyAndText(QWidget* field, int keyType, const QString& keyColumn, const QString& textColumn,
                      const QString& caption);
  bool requiredFilled();
  void bindFiles();
  void applyChrome();  // save commands by the ban, hidden tabs, fields read-only under a ban
  void applyCaption();
  void startLoad(qint64 key, bool isNew);
  bool finishLoad();
  void offerDeclaredTask();
  void runLazy(int index);
  struct Binding;
  Session& session_;
  const rec::Record* record_ = nullptr;
  QString table_, keyColumn_;
  qint64 key_ = 0;
  bool isNew_ = false, loaded_ = false, saved_ = false;
  QList<ChildTable> children_;
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace kv::ui
