/*
 * Collects folder keys downwards and folder names upwards through parent links, one level of the
 * tree at a time. Each walk gives walkTreeLevels a callback that maps one level's keys to the next
 * level's; the callback reads them with selectIn, which splits long key lists over several
 * statements. The downward walks differ only in the table description they pass and in what they
 * do with the levels.
 */
#include "core/folders/folderwalks.h"

#include <QSqlQuery>
#include <QStringList>

#include "core/db/database.h"
#include "core/util/treewalk.h"

namespace kv::folders {

namespace {

// The names are UTF-8 literals, one of them Cyrillic, so they must be read with fromUtf8 and
// quoted before entering a statement.
struct FolderTable {
  const char* table;
  const char* key;
};
constexpr FolderTable kContractFolders{"Papki", "Код"};
constexpr FolderTable kLetterFolders{"PAPKI_LETER", "KOD"};
constexpr FolderTable kPropertyFolders{"PAPKI_IM", "KOD"};

// Well below SQLite's limit of bound values in one statement.
constexpr qsizetype kChunk = 500;

QString marks(qsizetype n) {
  QStringList m;
  m.reserve(n);
  for (qsizetype i = 0; i < n; ++i) m << QStringLiteral("?");
  return m.join(QLatin1Char(','));
}

// Runs `sqlTemplate` (its %1 the marks) for `keys` in chunks and hands every row to `row`.
template <typename Row>
void selectIn(const db::Database& db, const QString& sqlTemplate, const QList<qint64>& keys, Row row) {
  // 1200 keys run as 500, 500 and 200; no keys run no statement. The ORDER BY of the template
  // therefore sorts within a chunk, not over the whole level.
  for (qsizetype at = 0; at < keys.size(); at += kChunk) {
    const QList<qint64> part = keys.mid(at, kChunk);
    QVariantList binds;
    for (qint64 k : part) binds << k;
    QSqlQuery q = db.exec(sqlTemplate.arg(marks(part.size())), binds);
    while (q.next()) row(q);
  }
}

QList<QList<qint64>> subtreeLevels(const db::Database& db, const FolderTable& t, const QList<qint64>& roots) {
  const QString key = db::quoteName(QString::fromUtf8(t.key));
  // The three-argument arg() fills its places in one pass, so the "%1" put in for %3 survives as
  // the slot that selectIn later fills with the question marks.
  const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE IS_PARENT IN (%3) ORDER BY %1")
                          .arg(key, db::quoteName(QString::fromUtf8(t.table)), QStringLiteral("%1"));
  return walkTreeLevels(roots, [&](const QList<qint64>& level) {
    QList<qint64> children;
    selectIn(db, sql, level, [&](const QSqlQuery& q) { children << q.value(0).toLongLong(); });
    return children;
  });
}

}  // namespace

QString keyListText(const QList<qint64>& keys) {
  QStringList parts;
  parts.reserve(keys.size());
  for (qint64 k : keys) parts << QString::number(k);
  return parts.join(QLatin1Char(','));
}

QList<qint64> FolderSubtreeIds(const db::Database& db, const QList<qint64>& rootIds) {
  return flattenLevels(subtreeLevels(db, kContractFolders, rootIds));
}

QList<qint64> FolderSubtreeIdList(const db::Database& db, const QList<qint64>& rootIds) {
  QList<QList<qint64>> levels = subtreeLevels(db, kContractFolders, rootIds);
  // The first level holds the roots. With root 5, children 7 and 8, and 9 below 7, the result is
  // 0,7,8,9, where FolderSubtreeIds gives 5,7,8,9. Without roots it is just 0.
  if (!levels.isEmpty()) levels.removeFirst();
  return QList<qint64>{0} + flattenLevels(levels);
}

QList<qint64> LetterFolderSubtreeIds(const db::Database& db, const QList<qint64>& rootIds) {
  return flattenLevels(subtreeLevels(db, kLetterFolders, rootIds));
}

QList<qint64> PropertyFolderSubtreeIds(const db::Database& db, const QList<qint64>& rootIds) {
  return flattenLevels(subtreeLevels(db, kPropertyFolders, rootIds));
}

QString FolderPath(const db::Database& db, const QList<qint64>& folderIds, const QString& suffix) {
  const QString sql = QStringLiteral(
      "SELECT name_papka, IS_PARENT FROM Papki WHERE \"Код\" IN (%1) ORDER BY \"Код\"");
  QStringList parts;  // one per level, the folder itself first
  // Here the "next level" is the parents, so the same walk climbs. An empty list starts at 0, the
  // parent value that marks the top.
  walkTreeLevels(folderIds.isEmpty() ? QList<qint64>{0} : folderIds, [&](const QList<qint64>& level) {
    QStringList names;
    QList<qint64> parents;
    selectIn(db, sql, level, [&](const QSqlQuery& q) {
      names << q.value(0).toString();
      parents << q.value(1).toLongLong();  // empty counts as the top
    });
    // Each level goes in front of the deeper ones: C, then B\C, then A\B\C. Several folders on one
    // level are joined in key order within a chunk, and a level without rows adds nothing.
    if (!names.isEmpty()) parts.prepend(names.join(QLatin1Char('\\')));
    return parents;
  });
  if (!suffix.isEmpty()) parts << suffix;
  return parts.join(QLatin1Char('\\'));
}

qint64 FolderIdByName(const db::Database& db, const QString& name) {
  // The key order makes the choice stable when several folders share the name. A null result
  // converts to 0.
  return db.scalar(QStringLiteral("SELECT \"Код\" FROM Papki WHERE name_papka = ? ORDER BY \"Код\" LIMIT 1"), {name})
      .toLongLong();
}

}  // namespace kv::folders
