#pragma once
// The directory import from Excel: a sheet read in-process by the office reader, its first row
// the column names, one column chosen for the code (optional) and one for the value. A value is
// added to the directory kind unless the kind already has it (case-insensitive, Cyrillic
// included) with the same code; each added value is journalled as the value windows journal it.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kv {
struct Session;
}

namespace kv::references {

struct ImportTable {
  QString sheetName;
  QStringList headers;        // the first row
  QList<QStringList> rows;    // the rows after it, each as long as the headers
};

// Every sheet of the workbook (.xlsx or .xls) as an import table; nullopt with the reader's
// Russian message when the file cannot be read.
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
