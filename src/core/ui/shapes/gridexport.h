#pragma once
// Export and print of any grid: the visible columns in their shown order, every row the model
// holds (fetched to the end first), values as shown.
#include <QString>

class QAbstractItemView;
class QPrinter;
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

// Prints the grid as a table under the title on the printer's pages (PrintGrid makes them
// landscape), scaled down to the page width when the table is wider, so no column is cut. Returns
// the scale (1 when the table fits).
double printGridTo(QAbstractItemView* view, const QString& title, QPrinter* printer);
// The scale printGridTo would use, without printing.
double gridPrintScale(QAbstractItemView* view, const QString& title, QPrinter* printer);

// The window's "Печать": print preview of the grid on landscape pages. When the columns shown are
// so many that their text would come out smaller than half its size, asks first whether to go on
// (hiding columns makes it larger); false when the user did not.
bool PrintGrid(QAbstractItemView* view, const QString& title, QWidget* parent = nullptr);

}  // namespace kv::ui
