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
    if (!s.rows.isEmpty()) t.headers = s.rows.first();
    int width = int(t.headers.size());
    for (int r = 1; r < s.rows.size(); ++r) width = qMax(width, int(s.rows[r].size()));
    for (int c = int(t.headers.size()); c < width; ++c) t.headers << QString();
    for (int r = 1; r < s.rows.size(); ++r) {
      QStringList row = s.rows[r];
      while (row.size() < width) row << QString();
      t.rows << row;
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
