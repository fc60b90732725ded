#include "firebirdtest.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>

#include "core/filestore/firebird.h"
#include "core/util/plainini.h"
#include <QSqlError>
#include <QSqlQuery>

namespace kvtest {

bool firebirdAvailable() {
  return !QStandardPaths::findExecutable(QStringLiteral("isql-fb")).isEmpty() &&
         QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE"));
}

bool makeFirebirdFile(const QString& path, QString* error) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(QStringLiteral("isql-fb")), {QStringLiteral("-q")});
  if (!p.waitForStarted()) {
    if (error) *error = QStringLiteral("isql-fb did not start");
    return false;
  }
  QString quoted = path;
  quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
  p.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA'; QUIT;\n").arg(quoted).toUtf8());
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) {
    p.kill();
    if (error) *error = QStringLiteral("isql-fb did not finish");
    return false;
  }
  if (!QFile::exists(path)) {
    if (error) *error = QString::fromLocal8Bit(p.readAllStandardError());
    return false;
  }
  return true;
}

std::optional<FirebirdServer> firebirdTestServer() {
  const QString file = qEnvironmentVariable("KALVERO_FBTEST_FILE");
  if (file.isEmpty() || !QFile::exists(file)) return std::nullopt;
  kv::PlainIni ini;
  if (!ini.load(file)) return std::nullopt;
  FirebirdServer s;
  s.host = ini.value(QStringLiteral("host"));
  s.port = ini.value(QStringLiteral("port")).toInt();
  s.user = ini.value(QStringLiteral("user"));
  s.password = ini.value(QStringLiteral("password"));
  s.database = ini.value(QStringLiteral("database"));
  s.dataDir = ini.value(QStringLiteral("data"));
  if (s.host.isEmpty() || s.port <= 0 || s.database.isEmpty()) return std::nullopt;
  return s;
}

ObjectBodyStore::~ObjectBodyStore() {
  const QString name = kv::filestore::fileStoreConnectionName;
  QSqlDatabase::database(name, false).close();
  QSqlDatabase::removeDatabase(name);
}

bool ObjectBodyStore::open(const QString& path, QString* error) {
  if (!makeFirebirdFile(path, error)) return false;
  const QString name = kv::filestore::fileStoreConnectionName;
  if (!kv::filestore::openFirebird(name, {QString(), -1, path}, QStringLiteral("SYSDBA"), QString(), error)) return false;
  QSqlQuery q(QSqlDatabase::database(name, false));
  if (q.exec(QStringLiteral("CREATE TABLE FILE_TAB_OTHE (ID INTEGER NOT NULL PRIMARY KEY, ID_FILE INTEGER, IS_FILE BLOB)")))
    return true;
  if (error) *error = q.lastError().text();
  return false;
}

bool ObjectBodyStore::addBody(qint64 id, qint64 fileId) {
  QSqlQuery q(QSqlDatabase::database(kv::filestore::fileStoreConnectionName, false));
  return q.exec(QStringLiteral("INSERT INTO FILE_TAB_OTHE (ID, ID_FILE) VALUES (%1, %2)").arg(id).arg(fileId));
}

int ObjectBodyStore::bodies() const {
  QSqlQuery q(QSqlDatabase::database(kv::filestore::fileStoreConnectionName, false));
  return q.exec(QStringLiteral("SELECT COUNT(*) FROM FILE_TAB_OTHE")) && q.next() ? q.value(0).toInt() : -1;
}

}  // namespace kvtest
