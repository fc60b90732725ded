#pragma once
// A record declared once for its list, card and journal: the table, the key and the fields with
// their captions, editors' objectNames and the card tab or group they sit on. Types and sizes
// are never written here: resolve() takes them from the declared schema (db::mainSchema()), and
// checkRecord() says what in a declaration does not match it.
//
//   const rec::Record& personRecord() {
//     static const rec::Record& r = rec::declare({"ispoln", "Код", {
//         rec::Field("name_ispoln", "ФИО").objectName("Edit1"),
//         rec::Field("DOLJN", "Должность").group("Основное"),
//         rec::Field("ID_AGENT", "Организация").reference("counterparty", "NAME_AGENT"),
//     }, "Исполнитель/Согласователь", "Изменение физ. лица"});
//     return r;
//   }
#include <QList>
#include <QString>
#include <QStringList>

#include "core/db/schema.h"
#include "core/literals.h"

namespace kv::shapes {
struct FolderTable;
}

namespace kv::rec {

// How a field is edited in a card; Auto takes it from the column's type.
enum class Editor {
  Auto,
  Line,       // one line of text, its length the column's size
  Memo,       // several lines
  Check,      // a bit
  Combo,      // one of `choices` (or typed, when editable)
  Date,       // a date, empty allowed
  DateTime,   // a date and time
  Time,       // a time of day kept as text "HH:mm", empty allowed
  Integer,    // a whole number
  Decimal,    // a number with decimals (rates, coefficients, quantities)
  Money,      // an amount (kv::Money)
  Reference,  // a key picked from another register, its text kept beside it
  Folder,     // the record's folder in its folder tree (the key, its name kept beside it)
  Password,   // never shown, never journalled
  None,       // a list column only
};

// What a value is, for the list's shown form and the journal's text.
enum class ValueKind { Text, Integer, Decimal, Money, Date, DateTime, Bool, Blob };

struct Field {
  Field() = default;
  Field(QString column, QString caption) : column(std::move(column)), caption(std::move(caption)) {}

  QString column;   // as the database stores it
  QString caption;  // the list's header, the card's label, the journal's name of the field
  QString editorName;  // objectName of the card's editor; empty = the column
  QString groupName;   // the card's tab or group box; empty = the card's main page
  Editor editor = Editor::Auto;
  // Reference, or a text filled from a picker (picks): the picker as registered (core/pickers.h)
  // and the directory kind it is asked for.
  QString pickerName;
  QString pickKind;
  // Reference: further buttons, each its own caption, picker (empty = pickerName) and contract
  // (the key held by the editor of contractColumn: only that contract's objects are offered).
  // Without them the field has one "..." button.
  struct Source {
    QString caption;
    QString picker;
    QString contractColumn;
  };
  QList<Source> sources;
  QString textColumn;  // Reference, Folder: the column of this table that keeps the picked text
  const shapes::FolderTable* folderTable = nullptr;  // Folder: the tree (a static of its register)
  // Reference without a text column: where its text is read (a table's text column by its key),
  // for the card's field and the journal, which names a reference by its text.
  QString shownTable, shownKey, shownText;
  QString buttonName;  // objectName of a "Выбрать" button the card puts beside a line editor
  QStringList choiceList;   // Combo: the values offered
  bool comboEditable = false;
  bool listed = true;        // a column of the list
  bool listShown = true;     // shown at first (the user may show a hidden one)
  int listWidthPx = 0;       // 0 = fit to header and content
  bool carded = true;        // an editor of the card
  bool journalled = true;    // the card's journal entry names its changes
  bool readOnlyField = false;
  QString listCaptionText;  // the list's header where it differs from the caption
  QString journalCaption;   // the journal's name of the field where it differs from the caption
  QString requiredText;     // the card refuses to save the field empty with this message
  // The save refuses a value another row of the table holds ("%1" the value); checked when the
  // value changed, inside the save's transaction.
  QString uniqueText;
  QString refusedChars;     // characters a line editor never takes (typed or pasted)
  QString readOnlyBan;      // the editor is read-only, and the save refuses a change, under this ban
  QString buttonCaption;    // the text of a picking field's button; empty: "..."
  // A choice also fills other fields of the record: {column, the picker's further field} (the
  // "directory" picker's "ADRESS_SPR", "CODE", "SPR_VALUE_DOP"); a further field the choice lacks
  // leaves that editor as it was.
  struct Fill {
    QString column, further;
  };
  QList<Fill> fillList;
  bool queryOnly = false;   // a column the list's query adds (a join), not one of the table

  // Filled from the schema by resolve().
  db::ColType type = db::ColType::Text;
  int size = 0;  // TEXT(n); 0 = no limit

  Field& objectName(QString name) { editorName = std::move(name); return *this; }
  Field& group(QString name) { groupName = std::move(name); return *this; }
  Field& as(Editor e) { editor = e; return *this; }
  Field& reference(QString picker, QString textCol = {}) {
    editor = Editor::Reference;
    pickerName = std::move(picker);
    textColumn = std::move(textCol);
    return *this;
  }
  Field& kind(QString directoryKind) { pickKind = std::move(directoryKind); return *this; }
  Field& from(QString caption, QString contractColumn = {}, QString picker = {}) {
    sources.append({std::move(caption), std::move(picker), std::move(contractColumn)});
    return *this;
  }
  // A text (line or memo) with a "..." button that puts the picker's choice into it.
  Field& picks(QString picker, QString directoryKind = {}) {
    pickerName = std::move(picker);
    pickKind = std::move(directoryKind);
    return *this;
  }
  Field& folder(const shapes::FolderTable& tree, QString nameColumn = {}) {
    editor = Editor::Folder;
    folderTable = &tree;
    textColumn = std::move(nameColumn);
    return *this;
  }
  Field& shownFrom(QString table, QString key, QString text) {
    shownTable = std::move(table);
    shownKey = std::move(key);
    shownText = std::move(text);
    return *this;
  }
  // A line edited by hand or filled by a choice the window runs from the button.
  Field& button(QString objectName) { buttonName = std::move(objectName); return *this; }
  Field& choices(QStringList values, bool editable = false) {
    editor = Editor::Combo;
    choiceList = std::move(values);
    comboEditable = editable;
    return *this;
  }
  Field& notListed() { listed = false; return *this; }
  Field& hiddenInList() { listShown = false; return *this; }
  Field& width(int px) { listWidthPx = px; return *this; }
  Field& listOnly() { carded = false; editor = Editor::None; return *this; }
  Field& notCarded() { carded = false; return *this; }
  Field& notJournalled() { journalled = false; return *this; }
  Field& readOnly() { readOnlyField = true; return *this; }
  Field& listedAs(QString caption) { listCaptionText = std::move(caption); return *this; }
  Field& journalAs(QString caption) { journalCaption = std::move(caption); return *this; }
  Field& required(QString message) { requiredText = std::move(message); return *this; }
  Field& unique(QString message) { uniqueText = std::move(message); return *this; }
  Field& refuses(QString characters) { refusedChars = std::move(characters); return *this; }
  Field& readOnlyUnder(QString ban) { readOnlyBan = std::move(ban); return *this; }
  Field& buttonText(QString caption) { buttonCaption = std::move(caption); return *this; }
  Field& fills(QString column, QString further) {
    fillList.append({std::move(column), std::move(further)});
    return *this;
  }
  // The further fields the field's picker is asked for.
  QStringList furtherFields() const;
  Field& fromQuery() { queryOnly = true; return listOnly(); }

  QString objectNameOrColumn() const { return editorName.isEmpty() ? column : editorName; }
  QString listCaption() const { return listCaptionText.isEmpty() ? caption : listCaptionText; }
  QString journalName() const { return journalCaption.isEmpty() ? caption : journalCaption; }
  // The list shows a reference (or a folder) by its text column, the field's caption over it.
  QString listedColumn() const { return textColumn.isEmpty() ? column : textColumn; }
  // The editor the card makes: Auto resolved from the column's type.
  Editor resolvedEditor() const;
  ValueKind valueKind() const;
};

struct Record {
  QString table;
  QString key;  // the key column
  QList<Field> fields;
  QString title;        // the card's window caption, when the record has one
  QString journalType;  // the type of the card's journal entry; empty: the card writes none
  // The entry's text: a first line ("%1" the value of journalNameColumn as saved; empty: none),
  // then one line a journalled change ("%1" the field's journal name, "%2" old, "%3" new).
  QString journalHeader;
  QString journalNameColumn;
  QString journalLine = QStringLiteral("%1: '%2' -> '%3'");

  const Field* field(const QString& column) const;  // nullptr when not declared
  // Groups in the order their first field is declared ("" first when used).
  QStringList groups() const;
  QList<const Field*> inGroup(const QString& group) const;  // carded fields only
  QList<const Field*> listFields() const;
  // Every column the card binds: the carded fields and the text columns of references.
  QStringList cardColumns() const;
};

// Fills each field's type and size from the declared schema (names compared without regard to
// case). Fields the schema does not know keep Text with no limit; checkRecord names them.
Record resolve(Record record);

// What in a declaration does not match the schema or itself, one Russian line each; empty when
// it is sound: a table or key not declared, a field or text column not in the table, a column
// or objectName declared twice, a reference without a picker or with a picker nobody registered,
// a folder field without its tree, an editor that cannot hold the column (a blob edited as
// anything, a memo as a check box or a number).
QStringList checkRecord(const Record& record);

// Resolves the declaration, keeps it for the whole run and returns it; every declared record
// is listed by allRecords(), which the start-up check of debug builds and a test go over.
const Record& declare(Record record);
QList<const Record*> allRecords();

}  // namespace kv::rec
