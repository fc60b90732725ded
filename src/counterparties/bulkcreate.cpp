/*
 * Turns a list of files into counterparties with those files attached. The folder functions
 * collect rows, bulkKey decides which rows belong together, and bulkName derives the name from
 * that key. The creating function settles each key once, by reuse or by a new row, and then
 * attaches the files one at a time, so one refused file does not undo its counterparty.
 */
#include "counterparties/bulkcreate.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "core/db/database.h"
#include "core/files/objectfiles.h"
#include "core/rights.h"
#include "core/session.h"
#include "counterparties/counterpartylist.h"
#include "counterparties/counterpartystore.h"

namespace kv::counterparties {

namespace {

// Hidden entries are listed too; without NoDotAndDotDot the folder itself and its parent would
// count as sub-folders.
QFileInfoList entries(const QString& folder, QDir::Filters filter) {
  return QDir(folder).entryInfoList(filter | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

}  // namespace

QList<BulkFile> filesOfFolder(const QString& folder) {
  QList<BulkFile> out;
  // cleanPath drops a trailing slash, which would leave bulkName an empty last part: "docs/Acme/"
  // becomes "docs/Acme" and yields "Acme".
  const QString dir = QDir::cleanPath(folder);
  for (const QFileInfo& f : entries(dir, QDir::Files)) out << BulkFile{dir, f.absoluteFilePath()};
  return out;
}

QList<BulkFile> filesOfSubfolders(const QString& folder) {
  QList<BulkFile> out;
  for (const QFileInfo& d : entries(QDir::cleanPath(folder), QDir::Dirs)) out << filesOfFolder(d.absoluteFilePath());
  return out;
}

void sortByFolder(QList<BulkFile>& files) {
  std::stable_sort(files.begin(), files.end(), [](const BulkFile& a, const BulkFile& b) { return a.dir < b.dir; });
}

QString bulkKey(const BulkFile& f, BulkVariant variant) { return variant == BulkVariant::PerFolder ? f.dir : f.file; }

QString bulkName(const QString& key) {
  QString name = key;
  const qsizetype slash = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  if (slash >= 0) name = name.mid(slash + 1);
  // Folder names are cut as well: "Acme v1.2" gives "Acme v1".
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  return name;
}

int plannedCount(const QList<BulkFile>& files, BulkVariant variant) {
  QSet<QString> keys;
  for (const BulkFile& f : files) keys.insert(bulkKey(f, variant));
  return int(keys.size());
}

BulkResult createCounterpartiesFromFiles(const Session& session, const QList<BulkFile>& files, BulkVariant variant,
                                         bool reuseExisting, qint64 folderId,
                                         const std::function<bool(int done)>& progress) {
  requireRight(session, QStringLiteral("IS_SPR_KONTR"));
  const db::Database& db = session.database();
  BulkResult r;
  // A missing key reads as 0, meaning not settled yet, so rows of one key need not be adjacent.
  QHash<QString, qint64> settled;  // key -> counterparty
  for (int i = 0; i < files.size(); ++i) {
    const BulkFile& f = files[i];
    const QString key = bulkKey(f, variant);
    qint64 agent = settled.value(key);
    if (agent == 0) {
      const QString name = bulkName(key);
      if (reuseExisting)
        agent = db.scalar(QStringLiteral("SELECT \"Код\" FROM ContrAgent WHERE name_agent = ? ORDER BY \"Код\" LIMIT 1"),
                          {name})
                    .toLongLong();
      if (agent != 0) {
        ++r.reused;
      } else {
        // Row and name are committed together, before any file is attached.
        db::Transaction t(db);
        agent = createCounterparty(session, folderId);
        db.exec(QStringLiteral("UPDATE ContrAgent SET name_agent = ?, NAME_SHORT = ? WHERE \"Код\" = ?"),
                {name, name, agent});
        t.commit();
        ++r.created;
      }
      settled.insert(key, agent);
    }
    // Only a Refusal becomes a failure line; other exceptions end the run, and counterparties
    // committed earlier stay.
    try {
      const files::ObjectOwner owner{kCounterpartyFileKind, counterpartyFileKey(agent), {}};
      if (files::AddObjectFile(session, owner, f.file))
        ++r.attached;
      else
        r.failures << QStringLiteral("%1: файл не найден.").arg(f.file);
    } catch (const Refusal& e) {
      r.failures << QStringLiteral("%1: %2").arg(f.file, e.message());
    }
    if (progress && !progress(i + 1)) {
      // Stopping after the last row is not a cancellation: with 3 files, i = 2 gives 3 < 3, false.
      r.cancelled = i + 1 < files.size();
      break;
    }
  }
  return r;
}

}  // namespace kv::counterparties
