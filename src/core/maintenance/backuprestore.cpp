#include "core/maintenance/backuprestore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryFile>

#include "core/db/database.h"
#include "core/db/onlinecopy.h"
#include "core/db/schema.h"
#include "core/db/upgrade.h"
#include "core/filestore/firebird.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/externalprogram.h"

namespace kv::maintenance {

namespace {

constexpr int kGbakMs = 60 * 60 * 1000;

// The file store's database as gbak names it: "host/port:path" or the path.
QString fileStoreDatabase() {
  const QSqlDatabase fb = QSqlDatabase::database(filestore::fileStoreConnectionName, false);
  if (!fb.isValid()) throw Refusal(QStringLiteral("Нет подключения к базе файлов."));
  QString host = fb.hostName();
  if (!host.isEmpty() && fb.port() > 0) host += QLatin1Char('/') + QString::number(fb.port());
  return host.isEmpty() ? fb.databaseName() : host + QLatin1Char(':') + fb.databaseName();
}

// Runs gbak with the program's own connection to the store closed (an embedded engine holds the
// file for itself, and a replace needs it free), then opens it again.
QString gbakWithStoreClosed(const Session& session, const QStringList& args) {
  QSqlDatabase fb = QSqlDatabase::database(filestore::fileStoreConnectionName, false);
  fb.close();
  const QString why = runGbak(args, session.install.firebirdUser, session.install.firebirdPassword);
  fb.open();
  return why;
}

}  // namespace

QString safetyCopyPath(const QString& databasePath) {
  const QFileInfo fi(databasePath);
  const QString base = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('_') +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
  QString path = base + QStringLiteral(".RBC");
  for (int n = 2; QFileInfo::exists(path); ++n) path = base + QStringLiteral(" (%1).RBC").arg(n);
  return path;
}

QString runGbak(const QStringList& args, const QString& user, const QString& password) {
  QStringList all{QStringLiteral("-user"), user.isEmpty() ? QStringLiteral("SYSDBA") : user};
  // The password goes through an owner-only file, never the command line.
  QTemporaryFile secret;
  if (!password.isEmpty()) {
    if (!secret.open() || secret.write(password.toUtf8()) < 0 || !secret.flush())
      return QStringLiteral("Не удалось подготовить вход в базу файлов.");
    all << QStringLiteral("-fetch_password") << secret.fileName();
  }
  all << args;
  const CapturedRun r = runAndCapture(QStringLiteral("gbak"), all, kGbakMs);
  if (!r.run.finished()) return r.run.message;
  if (r.run.exitCode != 0) {
    QString why = QString::fromLocal8Bit(r.errors + r.output).trimmed();
    if (!password.isEmpty()) why.replace(password, QStringLiteral("***"));
    return why.isEmpty() ? QStringLiteral("gbak завершился с кодом %1").arg(r.run.exitCode) : why;
  }
  return {};
}

BackupSet backupSetFor(const QString& chosen) {
  QString base = chosen.trimmed();
  for (const char* ext : {".BKV", ".GDB", ".RBC"})
    if (base.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) base.chop(4);
  return {base + QStringLiteral(".BKV"), base + QStringLiteral(".GDB")};
}

BackupSet makeBackup(const Session& session, const QString& chosen) {
  requireDatabaseCommandRole(session);
  const BackupSet set = backupSetFor(chosen);
  if (QFileInfo::exists(set.mainCopy)) throw Refusal(QStringLiteral("Файл %1 уже существует.").arg(set.mainCopy));
  if (session.install.fileStoreEnabled && QFileInfo::exists(set.fileCopy))
    throw Refusal(QStringLiteral("Файл %1 уже существует.").arg(set.fileCopy));
  db::copyDatabaseTo(session.database(), set.mainCopy);
  if (session.install.fileStoreEnabled) {
    QString why;
    try {
      why = gbakWithStoreClosed(session, {QStringLiteral("-b"), fileStoreDatabase(), set.fileCopy});
    } catch (const Refusal& e) {
      why = e.message();
    }
    if (!why.isEmpty()) {
      QFile::remove(set.mainCopy);
      QFile::remove(set.fileCopy);
      throw Refusal(QStringLiteral("Не удалось создать резервную копию базы файлов."), why);
    }
  }
  return set;
}

void checkBackupFile(const QString& path) {
  if (path.trimmed().isEmpty()) throw Refusal(QStringLiteral("Выберите файл резервной копии"));
  if (!QFileInfo(path).isFile()) throw Refusal(QStringLiteral("Файл %1 не найден.").arg(path));
  const QString notOurs = QStringLiteral("Файл %1 не является базой данных программы.").arg(path);
  db::Database copy;
  try {
    copy.open(path, {true});
  } catch (const db::DbError& e) {
    throw Refusal(notOurs, e.fullText());
  }
  db::VersionInfo v;
  try {
    v = db::checkSchemaVersion(copy);
  } catch (const db::DbError& e) {
    throw Refusal(notOurs, e.fullText());
  }
  if (v.state == db::VersionState::NoVersionTable || !copy.tableExists(QStringLiteral("Dogovor")) ||
      !copy.tableExists(QStringLiteral("USERS")))
    throw Refusal(notOurs);
  if (v.state == db::VersionState::Newer)
    throw Refusal(QStringLiteral("Копия %1 сделана более новой версией программы (версия базы %2). Обновите программу.")
                      .arg(path, v.found));
}

RestoreResult restoreBackup(const Session& session, const QString& path) {
  requireDatabaseCommandRole(session);
  checkBackupFile(path);
  RestoreResult r;
  r.safetyCopy = safetyCopyPath(session.database().path());
  db::copyDatabaseTo(session.database(), r.safetyCopy);

  if (session.install.fileStoreEnabled) {
    const QFileInfo chosen(path);
    const QString fileCopy = chosen.absolutePath() + QLatin1Char('/') + chosen.completeBaseName() + QStringLiteral(".GDB");
    if (!QFileInfo::exists(fileCopy)) {
      r.missingFileCopy = fileCopy;
    } else {
      const QString target = fileStoreDatabase();
      // The file database as it was, beside the working database's safety copy.
      QString why = gbakWithStoreClosed(session, {QStringLiteral("-b"), target, r.safetyCopy + QStringLiteral(".GDB")});
      if (!why.isEmpty()) throw Refusal(QStringLiteral("Не удалось сделать страховую копию базы файлов."), why);
      why = gbakWithStoreClosed(session, {QStringLiteral("-rep"), fileCopy, target});
      if (!why.isEmpty())
        throw Refusal(QStringLiteral("Не удалось восстановить базу файлов; рабочая база данных не изменена."), why);
      r.fileStoreRestored = true;
    }
  }
  db::replaceDatabaseFrom(session.database(), path);
  return r;
}

}  // namespace kv::maintenance
