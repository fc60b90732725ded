#pragma once
// Workbooks read as sheets of cells, one interface for .xlsx and .xls. Values come as the user
// sees them: text as typed, numbers with a decimal comma ("1200,5"), dates "dd.MM.yyyy" (with
// " HH:mm" or " HH:mm:ss" when the cell shows a time), logical values "ИСТИНА"/"ЛОЖЬ".
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv::office {

struct SheetCell {
  int column = 0;  // zero-based
  QString value;
};
struct SheetRow {
  int row = 0;              // zero-based
  QList<SheetCell> cells;   // filled cells only, in column order
};

struct Sheet {
  QString name;
  // Only the filled cells: rows in order, each with its cells in order. A sheet costs what it
  // holds, however far apart its cells are; a missing cell is empty.
  QList<SheetRow> rows;

  QString cell(int row, int column) const;
  // Puts a value (an empty one puts nothing).
  void setCell(int row, int column, const QString& value);
};

// The smallest block that holds every filled cell (zero-based, inclusive).
struct CellRange {
  int top = 0, left = 0, bottom = -1, right = -1;
  bool isEmpty() const { return bottom < top || right < left; }
  int rowCount() const { return isEmpty() ? 0 : bottom - top + 1; }
  int columnCount() const { return isEmpty() ? 0 : right - left + 1; }
};
CellRange usedRange(const Sheet& sheet);

// Every worksheet in workbook order, chosen by the extension (.xlsx, .xlsm or .xls). nullopt with
// a Russian message when the file cannot be read as a workbook. A workbook of more filled cells
// than kMaxWorkbookCells (readlimits.h) gives its first ones, and `cut` says so.
std::optional<QList<Sheet>> readWorkbook(const QString& path, QString* error = nullptr, QString* cut = nullptr);
std::optional<QList<Sheet>> readXlsxWorkbook(const QString& path, QString* error = nullptr, QString* cut = nullptr);
std::optional<QList<Sheet>> readXlsWorkbook(const QString& path, QString* error = nullptr, QString* cut = nullptr);
// .xls through the library in this process. Only the reader helper calls it: the library does
// not survive every damaged file. Throws std::bad_alloc when the library runs out of memory.
std::optional<QList<Sheet>> readXlsWorkbookInProcess(const QString& path, QString* error = nullptr,
                                                     QString* cut = nullptr);

// How a stored number is shown: numbers without a format ("1200,5", "42"), and the date forms
// for the serial day numbers of the workbook's calendar (days since 1899-12-30, or since 1904-01-01).
QString shownNumber(double value);
struct DateShape {
  bool date = false, time = false, seconds = false;
  bool any() const { return date || time; }
};
// Which of date and time a number format shows: a built-in format number, or a format's code.
DateShape dateShapeOfFormat(int builtinId, const QString& formatCode);
QString shownSerialDate(double serial, const DateShape& shape, bool calendar1904 = false);

}  // namespace kv::office
