#include "core/session.h"

#include "core/db/database.h"

namespace kv {

db::Database& Session::database() const {
  if (!db || !db->isOpen())
    throw db::DbError(QStringLiteral("Нет соединения с базой данных."));
  return *db;
}

}  // namespace kv
