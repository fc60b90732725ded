#pragma once
// Walks over the folder trees: the contract folders (Papki), the letter folders (PAPKI_LETER)
// and the sections of the property register (PAPKI_IM), each row pointing to its parent by
// IS_PARENT (0 or empty at the top). The walks go level by level and take each folder once, so a
// folder made its own ancestor ends the walk with the folders found so far. Keys pass into the
// statements as bound values.
#include <QList>
#include <QString>

namespace kv::db {
class Database;
}

namespace kv::folders {

// A key list as the registers keep it: decimal keys joined by "," without blanks.
QString keyListText(const QList<qint64>& keys);

// The roots, then their children, then the grandchildren, in Papki. No roots: an empty list.
// Throws DbError.
QList<qint64> FolderSubtreeIds(const db::Database& db, const QList<qint64>& rootIds);
// 0 followed by every folder below the roots in Papki, level by level; the roots themselves are
// left out.
QList<qint64> FolderSubtreeIdList(const db::Database& db, const QList<qint64>& rootIds);
// The same as FolderSubtreeIds over PAPKI_LETER and PAPKI_IM.
QList<qint64> LetterFolderSubtreeIds(const db::Database& db, const QList<qint64>& rootIds);
QList<qint64> PropertyFolderSubtreeIds(const db::Database& db, const QList<qint64>& rootIds);

// The names of the contract folders from the top down to `folderIds` joined with "\", then "\"
// and `suffix` when it is not empty; `suffix` alone when no key names a folder. A folder whose
// parents loop back is shown up to the first folder met again.
QString FolderPath(const db::Database& db, const QList<qint64>& folderIds, const QString& suffix = {});

// "Код" of the first contract folder (lowest key) of that name; 0 when there is none.
qint64 FolderIdByName(const db::Database& db, const QString& name);

}  // namespace kv::folders
