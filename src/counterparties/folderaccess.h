#pragma once
// Access lists of folders: Papki.in_user holds the ids of the users admitted, as decimal numbers
// separated by commas (other separators and blanks are read the same way). A user is admitted
// by the whole id only: "1,3" admits users 1 and 3, never 13 or 31.
#include <QList>
#include <QString>

namespace kv {
struct Session;
namespace db {
class Database;
}
namespace shapes {
struct FolderNode;
}
}  // namespace kv

namespace kv::counterparties {

inline const QString kNoFolderAccessMessage = QStringLiteral("У Вас нет прав доступа к данной папке");

// The ids written in the list, in their order.
QList<qint64> accessListIds(const QString& inUser);
// An empty (or blank) list admits everyone; a list with no id in it admits no one.
bool accessListAdmits(const QString& inUser, qint64 userId);

// The contract folder (Papki."Код") admits the user; false when there is no such folder.
bool mayAccessContractFolder(const db::Database& db, qint64 folderKey, qint64 userId);
// Throws RightError with kNoFolderAccessMessage unless the session's user is admitted.
void requireContractFolderAccess(const Session& session, qint64 folderKey);
// The folder tree's access hook over a folder whose allowed-user list was read with it
// (FolderTable::accessColumn): an administrator is always admitted.
void requireListedFolderAccess(const Session& session, const shapes::FolderNode& folder);

}  // namespace kv::counterparties
