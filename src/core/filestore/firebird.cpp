/*
 * Turns the stored "bdpath" text into host, port and path, and opens a named QIBASE connection
 * from them. Start-up reads the ini file, parses the value and passes it to openFirebird, which
 * wraps openFirebirdRaw and adds a prefix to the driver's message. The opened connection stays in
 * Qt's registry under its name after the local handle is gone. A failed open removes the name
 * again.
 */
#include "core/filestore/firebird.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>

#include "core/util/plainini.h"

namespace kv::filestore {

std::optional<FirebirdTarget> parseBdPath(const QString& value) {
  const QString v = value.trimmed();
  if (v.isEmpty()) return std::nullopt;
  FirebirdTarget t;
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
  const qsizetype colon = v.indexOf(QLatin1Char(':'));
  // Local forms are recognised before the colon is taken as the host separator; otherwise
  // "C:\x.gdb" would give host C. A value with no colon (-1) or with a leading one (0) is kept
  // whole as a path.
  if (v.startsWith(QLatin1Char('/')) || drive.match(v).hasMatch() || colon <= 0) {
    t.path = v;
    return t;
  }
  QString host = v.left(colon);
  t.path = v.mid(colon + 1);
  if (t.path.isEmpty()) return std::nullopt;
  // "db.local/3051:/x.gdb" has "db.local/3051" before its first colon, giving port 3051 and host
  // db.local. Without a slash the port stays -1.
  const qsizetype slash = host.indexOf(QLatin1Char('/'));
  if (slash >= 0) {
    bool ok = false;
    t.port = host.mid(slash + 1).toInt(&ok);
    // A port that is not a number or lies outside 1 to 65535 rejects the whole value instead of
    // falling back to the default port.
    if (!ok || t.port <= 0 || t.port > 65535) return std::nullopt;
    host = host.left(slash);
  }
  if (host.isEmpty()) return std::nullopt;
  t.host = host;
  return t;
}

bool openFirebirdRaw(const QString& name, const FirebirdTarget& target, const QString& user,
                     const QString& password, QString* error, const QString& options) {
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE"))) {
    if (error) *error = QStringLiteral("Не установлен драйвер Firebird для Qt (libqt6sql6-ibase).");
    return false;
  }
  // Adding a name that exists would replace it with a warning, so the old connection goes first.
  // Callers must hold no handle or query on it by then.
  if (QSqlDatabase::contains(name)) QSqlDatabase::removeDatabase(name);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
  db.setHostName(target.host);
  // With the port left at -1, the driver uses its own default.
  if (target.port > 0) db.setPort(target.port);
  db.setDatabaseName(target.path);
  db.setUserName(user);
  db.setPassword(password);
  if (!options.isEmpty()) db.setConnectOptions(options);
  if (!db.open()) {
    if (error) {
      const QSqlError e = db.lastError();
      *error = (e.databaseText().isEmpty() ? e.driverText() : e.databaseText()).trimmed();
    }
    // The handle is emptied before the name is removed, since Qt must see no remaining user of the
    // connection. The error text has been copied out by then.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    return false;
  }
  return true;
}

bool openFirebird(const QString& name, const FirebirdTarget& target, const QString& user, const QString& password,
                  QString* error) {
  QString raw;
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
    return openFirebirdRaw(name, target, user, password, error);  // says the driver is missing
  if (openFirebirdRaw(name, target, user, password, &raw)) return true;
  if (error) *error = QStringLiteral("Не удалось подключиться к базе файлов: %1").arg(raw);
  return false;
}

bool connectFileStoreAtStart(const QString& programFolder, const QString& name, const QString& user,
                             const QString& password, QString* error) {
  const QString ini = QDir(programFolder).filePath(QStringLiteral("FireBirdOptions.ini"));
  if (!QFileInfo::exists(ini)) {
    if (error) *error = QStringLiteral("Не найден файл FireBirdOptions.ini.");
    return false;
  }
  PlainIni options;
  if (!options.load(ini)) {
    if (error) *error = QStringLiteral("Не удалось прочитать файл FireBirdOptions.ini.");
    return false;
  }
  const auto target = parseBdPath(options.value(QStringLiteral("bdpath")));
  // A value parseBdPath rejects for any reason, a bad port included, gets this same message.
  if (!target) {
    if (error) *error = QStringLiteral("В FireBirdOptions.ini не указан путь к базе файлов.");
    return false;
  }
  return openFirebird(name, *target, user, password, error);
}

}  // namespace kv::filestore
