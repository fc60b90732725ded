#pragma once
// What a list is: its query, columns, filters, folder tree, search panel and commands. A window
// describes its list as a ListDeclaration; the list form (core/ui/shapes/listform.h) shows it and
// listquery.h builds its statement. Widget-free, so the logic and tests use it as well.
#include <QStringList>
#include <QVariant>
#include <limits>
#include <optional>

#include "core/files/fileexport.h"
#include "core/literals.h"
#include "core/shapes/foldertree.h"
#include "core/shapes/search.h"

namespace kv::rec {
struct Record;
}

namespace kv::shapes {

struct ListColumn {
  enum class Kind { Text, Integer, Money, Date, DateTime, Bool, Masked };
  QString field;    // column name of the query's result (the program's own name)
  QString caption;  // header text
  Kind kind = Kind::Text;
  int width = 0;    // 0 = fit
  bool visible = true;
  // Masked columns are not read: the grid shows "******" whatever the row holds.
};

// The shared commands of a list's tool bar.
enum class ListCommand { Add, Open, Delete, Search, Refresh, Print, Excel, Html, FileExport, Help };
struct ToolCommand {
  ListCommand command;
  QString caption;  // empty: the command's own ("Открыть", "Выгрузки", ...)
};

// The hint of a filter row whose filters find a part of the text after a leading "%".
inline const QString kFilterRowHint = u"Для поиска по части текста в фильтре по столбцам, сначала введите знак процента %, далее без "
    "пробела укажите необходимый фрагмент для поиска."_s;

// "Выгрузки": the files of the current row or of every row, exported into folders the user picks.
struct ListFileExport {
  files::ExportMode mode = files::ExportMode::Other;
  std::optional<files::OtherExportKind> other;  // the object kind in the Other mode
  QString currentItem;                          // "Выгрузка файлов текущего контрагента"
};

struct ListDeclaration {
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
  // A folder tree beside the grid; its member column is a field of the query's result.
  // Choosing a folder lists its records and those of every folder below it.
  std::optional<FolderTable> folders;
  // A search panel under the grid, opened by "Поиск"; "Найти" searches in the chosen folder.
  std::optional<SearchDeclaration> search;
  QString layoutName;  // USERS layout column, empty = the layout is not kept
  QString editBan;     // IS_* column that forbids add, delete and every writing command, empty = none
  bool openEdits = false;  // "open" changes the record: editBan forbids it as well
  bool adminOnly = false;  // add, open and delete only for administrators
  QString helpTopic;       // shows the help button
  bool showAdd = true, showOpen = true, showDelete = true;
  bool showExport = true, showPrint = true;
  bool showHtml = true;      // "HTML" beside "Excel" (with showExport)
  bool printFirst = false;   // "Печать" before the exports
  bool showRefresh = true;   // "Обновить"
  // The shared commands in this order and with these captions; those left out are not shown
  // (the show* flags above then follow from it). Empty: the order of the flags above.
  QList<ToolCommand> commands;
  // "Печать" prints the current row's record by this print kind through the print layer
  // (core/services.h), disabled until one is registered; 0: the grid as it is shown.
  int printKind = 0;
  QString filterHint;  // a line under the grid (kFilterRowHint), empty = none
  std::optional<ListFileExport> fileExport;  // "Выгрузки" at the end of the tool bar
  bool multiSelect = false;  // several rows selectable at once (selectedKeys)
  QString emptyText;         // shown over an empty grid, empty = nothing
  // Fields read with each row for value()/currentValue() but never shown (e.g. a picker's
  // extra fields). The key is always read.
  QStringList hiddenFields;
  // Read in pages of record keys, so the first rows show before grouped sub-queries are made
  // over every record. The statement's first two binds are a page's key range (above the first,
  // up to the second; the whole range, kNoKeyBelow and kNoKeyAbove, as declared) and its own
  // conditions restrict itself to it; pages are counted over `table`'s integer `key`. A list
  // with an order is read as one page.
  struct KeyPages {
    QString table, key;
  };
  std::optional<KeyPages> keyPages;
  // Fields that cost a look-up of their own for every row (sub-selects, first rows of child
  // tables). Unless a filter, the order or a condition uses one of them, the list's statement
  // reads them as NULL and the grid reads them for the rows it shows, by the statement narrowed
  // to those rows' keys (and for every row before an export or a print). Needs keyColumn.
  QStringList lateFields;
};

inline constexpr qint64 kNoKeyBelow = std::numeric_limits<qint64>::min();
inline constexpr qint64 kNoKeyAbove = std::numeric_limits<qint64>::max();

// The columns of a declared record's list fields, in declaration order or, with `order`, in
// that order (every name a declared field): captions, widths and shown state from the
// declaration, the kind from the field's value (a password is masked).
QList<ListColumn> listColumns(const rec::Record& record, const QStringList& order = {});

}  // namespace kv::shapes
