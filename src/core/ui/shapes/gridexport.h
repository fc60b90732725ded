#pragma once
// Export and print of any grid: the visible columns in their shown order, every row the model
// holds (fetched to the end first), values as shown.
#include <QString>

class QAbstractItemView;
class QWidget;

namespace kv::ui {

// Writes an .xlsx workbook (one sheet). Throws std::runtime_error with a Russian message.
void exportViewToXlsx(QAbstractItemView* view, const QString& path, const QString& sheetTitle = {});
// Writes a UTF-8 HTML table, every value escaped.
void exportViewToHtml(QAbstractItemView* view, const QString& path, const QString& title = {});

// The window's "Excel" command: save dialog in the "Report" folder of the current directory,
// the path's extension made ".xlsx", export, then the file opened with the desktop. Errors are
// shown with ShowInfo. Returns the written path, empty when cancelled or failed.
QString ExportGridToExcel(QAbstractItemView* view, QWidget* parent = nullptr);
// The same for HTML.
QString ExportGridToHtml(QAbstractItemView* view, QWidget* parent = nullptr);

// Print preview of the grid as a table under the title.
void PrintGrid(QAbstractItemView* view, const QString& title, QWidget* parent = nullptr);

}  // namespace kv::ui
