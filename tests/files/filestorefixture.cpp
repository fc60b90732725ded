#include "filestorefixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include "core/filestore/firebird.h"
#include "core/rights.h"
#include "firebirdtest.h"

namespace kvtest {

namespace {

QString quoted(const QString& s) {
  QString q = s;
  q.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Runs a script through isql-fb on its standard input (so no password shows in the process list).
bool runIsql(const QString& script, QString* error) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("FIREBIRD"));
  env.remove(QStringLiteral("FIREBIRD_LOCK"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStandardPaths::findExecutable(QStringLiteral("isql-fb")), {QStringLiteral("-q"), QStringLiteral("-b")});
  if (!p.waitForStarted()) {
    if (error) *error = QStringLiteral("isql-fb did not start");
    return false;
  }
  p.write(script.toUtf8());
  p.closeWriteChannel();
  if (!p.waitForFinished(120000)) {
    p.kill();
    if (error) *error = QStringLiteral("isql-fb did not finish");
    return false;
  }
  if (p.exitCode() != 0) {
    if (error) *error = QString::fromLocal8Bit(p.readAll());
    return false;
  }
  return true;
}

QString storeScript(const QString& createStatement) {
  return createStatement + QStringLiteral(" DEFAULT CHARACTER SET WIN1251;\nINPUT ") +
         quoted(QStringLiteral(KV_FILESTORE_SQL)) + QStringLiteral(";\nQUIT;\n");
}

}  // namespace

bool makeEmbeddedFileStore(const QString& path, QString* error) {
  if (!runIsql(storeScript(QStringLiteral("CREATE DATABASE %1 USER 'SYSDBA'").arg(quoted(path))), error))
    return false;
  kv::filestore::FirebirdTarget t;
  t.path = path;
  return kv::filestore::openFirebird(kv::filestore::fileStoreConnectionName, t, QStringLiteral("SYSDBA"), {}, error);
}

bool makeServerFileStore(QString* error) {
  const std::optional<FirebirdServer> s = firebirdTestServer();
  if (!s) {
    if (error) *error = QStringLiteral("no Firebird test server (KALVERO_FBTEST_FILE)");
    return false;
  }
  // The test user may not create databases on the server: the store's tables go into the test
  // database once, and every fixture starts them empty.
  kv::filestore::FirebirdTarget t;
  t.host = s->host;
  t.port = s->port;
  t.path = s->database;
  if (!kv::filestore::openFirebird(kv::filestore::fileStoreConnectionName, t, s->user, s->password, error))
    return false;
  QSqlDatabase fb = QSqlDatabase::database(kv::filestore::fileStoreConnectionName, false);
  bool made = false;
  {
    QSqlQuery q(fb);
    made = q.exec(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'FILE_TAB_OTHE'")) &&
           q.next() && q.value(0).toInt() > 0;
  }
  if (!made) {
    const QString target = QStringLiteral("%1/%2:%3").arg(s->host).arg(s->port).arg(s->database);
    const QString script = QStringLiteral("CONNECT %1 USER %2 PASSWORD %3;\nINPUT %4;\nQUIT;\n")
                               .arg(quoted(target), quoted(s->user), quoted(s->password),
                                    quoted(QStringLiteral(KV_FILESTORE_SQL)));
    if (!runIsql(script, error)) return false;
  }
  for (const char* table : {"FILE_TAB", "FILE_TAB_OTHE"}) {
    QSqlQuery q(fb);
    if (!q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)))) {
      if (error) *error = q.lastError().text();
      return false;
    }
  }
  return true;
}

void closeFileStore() {
  {
    QSqlDatabase fb = QSqlDatabase::database(kv::filestore::fileStoreConnectionName, false);
    if (fb.isValid()) fb.close();
  }
  QSqlDatabase::removeDatabase(kv::filestore::fileStoreConnectionName);
}

FilesFixture::FilesFixture(Store store) {
  session.db = &main.db;
  session.userId = 1;
  session.userName = QStringLiteral("Иванов");
  session.role = kv::kRoleAdmin;
  session.rights = kv::UserRights::administrator();
  session.active = true;
  session.dbFolder = main.dir.path() + QLatin1Char('/');
  session.fixedNow = QDateTime(QDate(2026, 3, 14), QTime(10, 20, 30));
  if (store == Store::Blob) return;
  if (!firebirdAvailable()) {
    error = QStringLiteral("Firebird is not installed");
    return;
  }
  session.install.fileStoreEnabled = true;
  const bool ok = store == Store::Embedded ? makeEmbeddedFileStore(main.dir.filePath("BASEFILE.GDB"), &error)
                                           : makeServerFileStore(&error);
  if (ok) error.clear();
  else if (error.isEmpty()) error = QStringLiteral("the file store could not be made");
}

FilesFixture::~FilesFixture() { closeFileStore(); }

QString FilesFixture::writeFile(const QString& name, const QByteArray& bytes) const {
  const QString path = QDir(files.path()).filePath(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  return path;
}

int FilesFixture::storeBodies(qint64 key, bool contract) const {
  QSqlDatabase fb = QSqlDatabase::database(kv::filestore::fileStoreConnectionName, false);
  if (!fb.isOpen()) return -1;
  QSqlQuery q(fb);
  q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID_FILE = ?")
                .arg(contract ? QStringLiteral("FILE_TAB") : QStringLiteral("FILE_TAB_OTHE")));
  q.addBindValue(key);
  if (!q.exec() || !q.next()) return -1;
  return q.value(0).toInt();
}

void FilesFixture::dropStore() {
  QSqlDatabase fb = QSqlDatabase::database(kv::filestore::fileStoreConnectionName, false);
  if (fb.isValid()) fb.close();
}

}  // namespace kvtest
