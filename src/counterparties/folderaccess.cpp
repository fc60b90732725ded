#include "counterparties/folderaccess.h"

#include "core/db/database.h"
#include "core/session.h"
#include "core/rights.h"
#include "core/shapes/foldertree.h"

namespace kv::counterparties {

QList<qint64> accessListIds(const QString& inUser) {
  QList<qint64> ids;
  QString digits;
  auto flush = [&] {
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok);
    if (ok) ids << id;
    digits.clear();
  };
  for (const QChar c : inUser) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
      digits += c;
    else
      flush();
  }
  flush();
  return ids;
}

bool accessListAdmits(const QString& inUser, qint64 userId) {
  if (inUser.trimmed().isEmpty()) return true;
  return accessListIds(inUser).contains(userId);
}

bool mayAccessContractFolder(const db::Database& db, qint64 folderKey, qint64 userId) {
  const QVariant inUser = db.scalar(QStringLiteral("SELECT COALESCE(in_user, '') FROM Papki WHERE \"Код\" = ?"),
                                    {folderKey});
  return inUser.isValid() && accessListAdmits(inUser.toString(), userId);
}

void requireContractFolderAccess(const Session& session, qint64 folderKey) {
  if (!mayAccessContractFolder(session.database(), folderKey, session.userId))
    throw RightError(kNoFolderAccessMessage);
}

void requireListedFolderAccess(const Session& session, const shapes::FolderNode& folder) {
  if (!session.isAdmin() && !accessListAdmits(folder.access, session.userId)) throw RightError(kNoFolderAccessMessage);
}

}  // namespace kv::counterparties
