#include "references/directoryimport.h"

#include "core/db/database.h"
#include "core/office/sheetreader.h"
#include "core/session.h"
#include "counterparties/directorystore.h"

namespace kv::references {

namespace {

constexpr int kBatchRows = 200;

}  // namespace

std::optional<QList<ImportTable>> readImportWorkbook(const QString& path, QString* error) {
  const std::optional<QList<office::Sheet>> sheets = office::readWorkbook(path, error);
  if (!sheets) return std::nullopt;
  QList<ImportTable> out;
  for (const office::Sheet& s : *sheets) {
    ImportTable t;
    t.sheetName = s.name;
    // The sheet holds only its filled cells; the first sheet row names the columns.
    const office::CellRange range = office::usedRange(s);
    if (!range.isEmpty()) {
      for (int c = 0; c <= range.right; ++c) t.headers << s.cell(0, c);
      int at = 0;
      for (int r = 1; r <= range.bottom; ++r) {
        QStringList row;
        while (at < s.rows.size() && s.rows[at].row < r) ++at;
        if (at < s.rows.size() && s.rows[at].row == r) {
          for (const office::SheetCell& cell : s.rows[at].cells) {
            while (row.size() < cell.column) row << QString();
            row << cell.value;
          }
        }
        t.rows << row;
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
      const QStringList& row = table.rows[done];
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
