#pragma once
// Export and print of any grid: the visible columns in their shown order, every row the model
// holds (fetched to the end first), values as shown.
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QWidget;

namespace kv::ui {

// Writes an .xlsx workbook (one sheet). Throws std::runtime_error with a Russian message.
void exportViewToXlsx(QAbstractItemView* view, const QString& path, const QString& sheetTitle = {});
// Writes a UTF-8 HTML table, every value escaped.
void exportViewToHtml(QAbstractItemView* view, const QString& path, const QString& title = {});

// The window's "Excel" command: save dialog in the "Report" folder of the current directory,
// the path's extension made ".xlsx", export, then the file opened with the desktop. Errors are
// shown with ShowInfo. The sheet is named `title` (a docked list's own), else after the view's
// window. Returns the written path, empty when cancelled or failed.
QString ExportGridToExcel(QAbstractItemView* view, QWidget* parent = nullptr, const QString& title = {});
// The same for HTML.
QString ExportGridToHtml(QAbstractItemView* view, QWidget* parent = nullptr, const QString& title = {});

// The shown columns of a grid in their shown order and its rows, as the exports and the print
// take them (every row the model holds, fetched to the end first).
struct GridTable {
  QStringList header;
  QList<int> columns;       // logical, in shown order
  QList<bool> numeric;      // shown right-aligned: numbers and sums
  QList<QModelIndex> rows;  // first cell of each row, depth first
};
GridTable readGridTable(QAbstractItemView* view);
// The text of a row's cell as the grid shows it.
QString gridCellText(const QModelIndex& firstCell, int column);

// The print of a grid, which the report layer provides and the application wires at start-up.
using GridPrinter = std::function<bool(QAbstractItemView* view, const QString& title, QWidget* parent)>;
void setGridPrinter(GridPrinter printer);
// The window's "Печать": the grid's shown columns and rows printed under the title through the
// wired printer (its preview, print and exports). False when nothing was printed or no printer
// is wired.
bool PrintGrid(QAbstractItemView* view, const QString& title, QWidget* parent = nullptr);

}  // namespace kv::ui
