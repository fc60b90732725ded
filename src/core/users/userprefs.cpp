#include "core/users/userprefs.h"

#include "core/db/database.h"
#include "core/session.h"
#include "core/rights.h"

namespace kv {

void setFolderCollapsed(Session& session, const QString& column, bool collapsed) {
  if (!folderCollapseColumns().contains(column))
    throw db::DbError(QStringLiteral("Неизвестный признак свёрнутых папок: %1").arg(column));
  session.database().exec(QStringLiteral("UPDATE USERS SET %1 = ? WHERE \"Код\" = ?").arg(db::quoteName(column)),
                          {int(collapsed), session.userId});
  session.folderCollapse.insert(column, collapsed);
}

}  // namespace kv
