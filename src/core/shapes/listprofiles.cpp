#include "core/shapes/listprofiles.h"

#include <QSqlQuery>

#include "core/db/database.h"

namespace kv::shapes {

namespace {

int profileKindValue(ProfileKind kind) { return static_cast<int>(kind); }

}  // namespace

QList<ListProfile> listProfiles(const db::Database& db, ProfileKind kind) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT KOD, NAME_SH FROM SH_HTML WHERE IS_PARENT = ? ORDER BY KOD"),
                        {profileKindValue(kind)});
  QList<ListProfile> out;
  while (q.next()) out << ListProfile{q.value(0).toLongLong(), q.value(1).toString()};
  db.check(q);
  return out;
}

std::optional<QByteArray> profileLayout(const db::Database& db, ProfileKind kind, qint64 key) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT PRINT_SH FROM SH_HTML WHERE KOD = ? AND IS_PARENT = ?"),
                        {key, profileKindValue(kind)});
  if (!q.next()) {
    db.check(q);
    return std::nullopt;
  }
  return q.value(0).toByteArray();
}

bool isProfileName(const QString& name) { return !name.trimmed().isEmpty(); }

qint64 addListProfile(const db::Database& db, ProfileKind kind, const QString& name, const QByteArray& layout) {
  if (!isProfileName(name)) return 0;
  return db.insertSql(QStringLiteral("INSERT INTO SH_HTML (NAME_SH, PRINT_SH, IS_PARENT) VALUES (?, ?, ?)"),
                      {name.trimmed(), layout, profileKindValue(kind)});
}

bool updateListProfile(const db::Database& db, ProfileKind kind, qint64 key, const QString& name,
                       const QByteArray& layout) {
  if (!isProfileName(name)) return false;
  const QSqlQuery q = db.exec(QStringLiteral("UPDATE SH_HTML SET NAME_SH = ?, PRINT_SH = ? WHERE KOD = ? AND IS_PARENT = ?"),
                              {name.trimmed(), layout, key, profileKindValue(kind)});
  return q.numRowsAffected() > 0;
}

bool deleteListProfile(const db::Database& db, ProfileKind kind, qint64 key) {
  const QSqlQuery q = db.exec(QStringLiteral("DELETE FROM SH_HTML WHERE KOD = ? AND IS_PARENT = ?"),
                              {key, profileKindValue(kind)});
  return q.numRowsAffected() > 0;
}

}  // namespace kv::shapes
