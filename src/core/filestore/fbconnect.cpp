/*
 * Joins a typed server and path into one "server:path" value, parses it back and opens a named Qt
 * connection from it. The test, the stored choice, the probe and the mail connection go through
 * the same opening helper, so they accept the same input. Connections live in Qt's registry, and
 * the functions pass names around instead of handles. Storing a choice comes last: the database
 * must have answered a query before the ini file is touched.
 */
#include "core/filestore/fbconnect.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <atomic>

#include "core/util/plainini.h"

namespace kv::filestore {

namespace {

const QString kNotConnected = QStringLiteral("Не удалось подключится к базе данных");

// The value names a server (not a local file the embedded engine would open), so what is tested
// here is what start-up connects to later from the stored "bdpath".
bool openOnServer(const QString& name, const QString& server, const QString& path, const QString& user,
                  const QString& password, QString* error, const QString& options = {}) {
  // "db.local" and "/srv/x.gdb" become "db.local:/srv/x.gdb", which parses with host db.local.
  // Server "C" with "/x.gdb" becomes "C:/x.gdb", which parses as a local drive path with no host
  // and is refused below.
  const auto target = parseBdPath(composeBdPath(server, path));
  if (!target || target->host.isEmpty()) {
    if (error) *error = QStringLiteral("Неверно указаны сервер или путь к базе данных.");
    return false;
  }
  return openFirebirdRaw(name, *target, user, password, error, options);
}

bool answers(const QString& name) {
  // The false argument stops Qt from opening a closed connection by itself. RDB$DATABASE is
  // Firebird's one-row system table, so one fetched row proves the database really answers.
  QSqlQuery q(QSqlDatabase::database(name, false));
  return q.exec(QStringLiteral("SELECT 1 FROM RDB$DATABASE")) && q.next();
}

}  // namespace

QString composeBdPath(const QString& server, const QString& path) {
  return server.trimmed() + QLatin1Char(':') + path.trimmed();
}

FbCheck checkFbInput(const QString& server, const QString& path) {
  if (server.trimmed().isEmpty()) return {false, QStringLiteral("Не указан IP - адрес сервера")};
  if (path.trimmed().isEmpty()) return {false, QStringLiteral("Не указан путь к базе на сервере")};
  return {true, {}};
}

void closeFirebird(const QString& name) {
  if (!QSqlDatabase::contains(name)) return;
  {
    // The inner block ends this handle before removeDatabase, because Qt warns and breaks
    // connections that are still in use when removed.
    QSqlDatabase db = QSqlDatabase::database(name, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
}

FbCheck testFileStoreConnection(const QString& server, const QString& path, const QString& user,
                                const QString& password, const QString& connectionName) {
  if (FbCheck input = checkFbInput(server, path); !input.ok) return input;
  closeFirebird(connectionName);
  if (!openOnServer(connectionName, server, path, user, password, nullptr) || !answers(connectionName)) {
    closeFirebird(connectionName);
    return {false, kNotConnected};
  }
  return {true, QStringLiteral("Успешное подключение к базе данных")};
}

FbCheck chooseFileStore(const QString& programFolder, const QString& server, const QString& path,
                        const QString& user, const QString& password) {
  FbCheck r = testFileStoreConnection(server, path, user, password, fileStoreConnectionName);
  if (!r.ok) return r;
  const QString file = QDir(programFolder).filePath(QStringLiteral("FireBirdOptions.ini"));
  PlainIni options;
  QString error;
  // A file that cannot be read is not rewritten: its other lines would be lost.
  if (!options.load(file, &error)) return {false, error};
  options.setValue(QStringLiteral("bdpath"), composeBdPath(server, path));
  if (!options.save(file, &error)) return {false, error};
  return {true, {}};
}

FbCheck probeFirebird(const QString& server, const QString& path, const QString& user, const QString& password) {
  if (FbCheck input = checkFbInput(server, path); !input.ok) return input;
  // Each call takes a fresh number (kv_fbprobe_1, kv_fbprobe_2), so probes running at once on
  // several threads do not share a connection.
  static std::atomic<int> counter{0};
  const QString name = QStringLiteral("kv_fbprobe_%1").arg(++counter);
  const bool ok = openOnServer(name, server, path, user, password, nullptr) && answers(name);
  closeFirebird(name);
  return ok ? FbCheck{true, {}} : FbCheck{false, kNotConnected};
}

MailIntakeStatus connectMailIntake(const QString& serverMailDb, const QString& pathMailDb, const QString& user,
                                   const QString& password) {
  // No server means not tried: the result has no text, and a connection already open under the
  // name is left alone. An empty path is not checked here; "host:" fails to parse and ends up in
  // the error text below.
  if (serverMailDb.trimmed().isEmpty()) return {};
  closeFirebird(mailIntakeConnectionName);
  QString error;
  // The service's columns are WIN1251: the server converts them to and from UTF-8, so Cyrillic
  // comes and goes intact.
  if (!openOnServer(mailIntakeConnectionName, serverMailDb, pathMailDb, user, password, &error,
                    mailIntakeConnectOptions))
    return {false, QStringLiteral(" Ошибка подключения к базе данных сервиса : ") + error};
  return {true, {}};
}

}  // namespace kv::filestore
