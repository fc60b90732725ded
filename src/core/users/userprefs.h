#pragma once
// Settings a user changes for themselves from the registers (not the administrator's card).
#include <QString>

namespace kv {

struct Session;

// The box "Свернуть по умолчанию папки" of a register: writes the CLOSE_*_FOLDER column of the
// session user's row and keeps the session's copy in step. Only those eight columns are taken;
// any other name throws DbError before any SQL.
void setFolderCollapsed(Session& session, const QString& column, bool collapsed);

}  // namespace kv
