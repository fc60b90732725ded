#pragma once
// The directory import from Excel: a sheet read in-process by the office reader, its first row
// the column names, one column chosen for the code (optional) and one for the value. A value is
// added to the directory kind unless the kind already has it (case-insensitive, Cyrillic
// included) with the same code; each added value is journalled as the value windows journal it.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>

namespace kv {
struct Session;
}

namespace kv::references {

// One row of an import table: its filled cells only, so a row costs what it holds however far to
// the right they stand.
class ImportRow {
 public:
  ImportRow() = default;
  // Every value, in column order (an empty one fills nothing).
  ImportRow(std::initializer_list<QString> values);
  explicit ImportRow(const QStringList& values);
  // Puts a value right of every value put before; an empty one puts nothing.
  void append(int column, const QString& value);
  // The value of the column; empty when the cell is.
  QString value(int column) const;
  // No cell holds more than blanks.
  bool isBlank() const;

 private:
  struct Cell {
    int column;
    QString value;
  };
  QList<Cell> cells_;
};

struct ImportTable {
  QString sheetName;
  // The first row: a name for every column that holds a value in some row, "Колонка N" (its
  // number in the sheet) where the first row leaves it empty. Columns with no value are left out.
  QStringList headers;
  QList<ImportRow> rows;  // the rows after it
};

// Every sheet of the workbook (.xlsx or .xls) as an import table; nullopt with a Russian message
// when the file cannot be read, or when the reader stopped at its bound of filled cells: a cut
// workbook is never taken for the whole one.
std::optional<QList<ImportTable>> readImportWorkbook(const QString& path, QString* error = nullptr);

struct ImportColumns {
  int code = -1;   // column of the code; -1: none
  int value = -1;  // column of the value
};

struct ImportResult {
  int added = 0;
  int skipped = 0;  // empty values and values the kind has already
  bool cancelled = false;
};

// Adds the values of the rows to the kind. `progress` is called after each row with the number
// done; returning false stops the import (what was added stays). Rows are written in batches,
// each one transaction. Throws DbError: the rows of the batches before stay.
ImportResult importDirectoryValues(const Session& session, const QString& kind, const ImportTable& table,
                                   const ImportColumns& columns,
                                   const std::function<bool(int done)>& progress = {});

inline const QString kImportNoFile =
    QStringLiteral("Не выбран файл для загрузки или же файл не содержит данных!");
inline const QString kImportNoValueColumn = QStringLiteral("Не выбрано поле значение из Excel для загрузки!");

}  // namespace kv::references
