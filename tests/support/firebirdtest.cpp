#include "firebirdtest.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>

#include "core/util/plainini.h"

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

}  // namespace kvtest
