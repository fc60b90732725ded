#include "references/directoryimport.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <vector>

#include "core/db/database.h"
#include "core/office/readlimits.h"
#include "core/office/sheetreader.h"
#include "core/session.h"
#include "counterparties/directorystore.h"

namespace kv::references {

namespace {

constexpr int kBatchRows = 200;

}  // namespace

ImportRow::ImportRow(std::initializer_list<QString> values) {
  int c = 0;
  for (const QString& v : values) append(c++, v);
}

ImportRow::ImportRow(const QStringList& values) {
  for (int c = 0; c < values.size(); ++c) append(c, values[c]);
}

void ImportRow::append(int column, const QString& value) {
  if (!value.isEmpty()) cells_.push_back({column, value});
}

QString ImportRow::value(int column) const {
  const auto it = std::lower_bound(cells_.cbegin(), cells_.cend(), column,
                                   [](const Cell& c, int col) { return c.column < col; });
  return it != cells_.cend() && it->column == column ? it->value : QString();
}

bool ImportRow::isBlank() const {
  for (const Cell& c : cells_)
    if (!c.value.trimmed().isEmpty()) return false;
  return true;
}

std::optional<QList<ImportTable>> readImportWorkbook(const QString& path, QString* error) {
  QString cut;
  std::optional<QList<office::Sheet>> sheets = office::readWorkbook(path, error, &cut);
  if (!sheets) return std::nullopt;
  if (!cut.isEmpty()) {
    if (error)
      *error = QStringLiteral("Книга Excel «%1» не загружена: в ней больше %2 заполненных ячеек, а столько за одну "
                              "загрузку не читается. Разделите книгу на части и загрузите их по очереди.")
                   .arg(QFileInfo(path).fileName(), QLocale(QLocale::Russian).toString(qlonglong(office::kMaxWorkbookCells)));
    return std::nullopt;
  }
  QList<ImportTable> out;
  for (const office::Sheet& s : *sheets) {
    ImportTable t;
    t.sheetName = s.name;
    // The first sheet row names the columns; only the columns that hold a value somewhere are
    // kept, so a lone cell far to the right costs one column.
    const office::CellRange range = office::usedRange(s);
    if (!range.isEmpty()) {
      std::vector<int> kept(size_t(range.right) + 1, -1);
      for (const office::SheetRow& row : s.rows)
        for (const office::SheetCell& cell : row.cells) kept[size_t(cell.column)] = 0;
      for (int c = 0; c <= range.right; ++c) {
        if (kept[size_t(c)] < 0) continue;
        kept[size_t(c)] = int(t.headers.size());
        const QString name = s.cell(0, c);
        t.headers << (name.isEmpty() ? QStringLiteral("Колонка %1").arg(c + 1) : name);
      }
      qsizetype at = 0;
      t.rows.reserve(range.bottom);
      for (int r = 1; r <= range.bottom; ++r) {
        ImportRow row;
        while (at < s.rows.size() && s.rows[at].row < r) ++at;
        if (at < s.rows.size() && s.rows[at].row == r)
          for (const office::SheetCell& cell : s.rows[at].cells) row.append(kept[size_t(cell.column)], cell.value);
        t.rows << std::move(row);
      }
    }
    out << t;
  }
  return out;
}

ImportResult importDirectoryValues(const Session& session, const QString& kind, const ImportTable& table,
                                   const ImportColumns& columns, const std::function<bool(int done)>& progress) {
  ImportResult result;
  const db::Database& db = session.database();
  int done = 0;
  while (done < table.rows.size()) {
    db::Transaction t(db);
    const int end = qMin(int(table.rows.size()), done + kBatchRows);
    bool stop = false;
    for (; done < end && !stop; ++done) {
      const ImportRow& row = table.rows[done];
      counterparties::DirectoryEntry entry;
      entry.value = row.value(columns.value);
      entry.address = QStringLiteral("");  // an empty address, not none
      if (columns.code >= 0) entry.code = row.value(columns.code);
      if (entry.value.trimmed().isEmpty()) {
        ++result.skipped;
      } else {
        try {
          counterparties::addDirectoryValue(session, kind, entry);
          ++result.added;
        } catch (const counterparties::DirectoryRefusal&) {
          ++result.skipped;  // the kind has the value already
        }
      }
      if (progress && !progress(done + 1)) stop = true;
    }
    t.commit();
    if (stop) {
      result.cancelled = done < table.rows.size();
      break;
    }
  }
  return result;
}

}  // namespace kv::references
