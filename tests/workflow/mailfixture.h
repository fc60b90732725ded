/*
 * Constructing a MailDb creates the database file in a temporary directory, builds tables and
 * grants as SYSDBA, then opens a second connection as KVMAIL under the name the intake uses. A
 * step that fails ends the constructor with `ok` still false and the reason in `error`, so a test
 * checks `ok` first. The helpers below write and read rows through the owner's connection, which
 * the grants do not limit.
 */
#pragma once
// The mail-receiving service's database for tests: a Firebird file of the embedded engine with the
// service's four tables, opened as a user that holds only the grants the intake needs.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "core/filestore/fbconnect.h"
#include "core/filestore/firebird.h"
#include "firebirdtest.h"

namespace kvtest {

// Both connection names are fixed and Qt keeps connections by name for the whole process, so only
// one MailDb may be alive at a time.
struct MailDb {
  QTemporaryDir dir;
  QString path;
  QString error;
  // A connection name, not a database user: this connection logs in as SYSDBA.
  static constexpr const char* kOwner = "kv_mail_owner";
  // The GRANT and REVOKE statements spell this name out, so they have to change together with it.
  static constexpr const char* kUser = "KVMAIL";
  bool ok = false;

  // `revokeUpdate`: the intake user may not set the marks.
  explicit MailDb(bool revokeUpdate = false) {
    path = dir.filePath(QStringLiteral("MAILBASE.FDB"));
    if (!makeFirebirdFile(path, &error)) return;
    if (!open(QString::fromLatin1(kOwner), QStringLiteral("SYSDBA"))) return;
    QSqlQuery q(owner());
    const QStringList ddl = {
        QStringLiteral("CREATE TABLE LETTERS (ID INTEGER NOT NULL PRIMARY KEY, MAIL_ID VARCHAR(500) CHARACTER SET WIN1251, "
                       "MAILS_ID INTEGER, MAIL VARCHAR(250) CHARACTER SET WIN1251, "
                       "BODY_TEXT BLOB SUB_TYPE TEXT CHARACTER SET WIN1251, BODY_HTML BLOB SUB_TYPE BINARY, "
                       "THEME VARCHAR(1000) CHARACTER SET WIN1251, DATE_SEND TIMESTAMP, DATE_GET TIMESTAMP, "
                       "EML_FILE BLOB SUB_TYPE BINARY, IS_EXEC SMALLINT, TYPE_DOC SMALLINT, ID_DOC INTEGER)"),
        QStringLiteral("CREATE TABLE RECIPIENTS (ID INTEGER, LETTER_ID INTEGER, R_TYPE VARCHAR(10), "
                       "NAME VARCHAR(250) CHARACTER SET WIN1251, MAIL VARCHAR(250) CHARACTER SET WIN1251)"),
        QStringLiteral("CREATE TABLE ATTACHMENTS (ID INTEGER NOT NULL PRIMARY KEY, LETTER_ID INTEGER, "
                       "NAME VARCHAR(500) CHARACTER SET WIN1251, FORMAT VARCHAR(50) CHARACTER SET WIN1251, DATA BLOB SUB_TYPE BINARY)"),
        QStringLiteral("CREATE TABLE LOG_EVENT (DATE_EVENT TIMESTAMP, TEXT_EVENT VARCHAR(500) CHARACTER SET WIN1251, "
                       "TYPE_EVENT VARCHAR(50) CHARACTER SET WIN1251)"),
        QStringLiteral("GRANT SELECT, DELETE ON LETTERS TO KVMAIL"),
        QStringLiteral("GRANT UPDATE (IS_EXEC, TYPE_DOC, ID_DOC) ON LETTERS TO KVMAIL"),
        QStringLiteral("GRANT SELECT, DELETE ON RECIPIENTS TO KVMAIL"),
        QStringLiteral("GRANT SELECT, DELETE ON ATTACHMENTS TO KVMAIL"),
        QStringLiteral("GRANT INSERT ON LOG_EVENT TO KVMAIL"),
    };
    // Order matters, as a GRANT needs its table to exist. The first failure stops the setup and
    // puts the statement's text before the driver's message.
    for (const QString& s : ddl)
      if (!q.exec(s)) {
        error = s + QStringLiteral(": ") + q.lastError().text();
        return;
      }
    // Sent before the intake user connects, so no session of that user is open while its rights
    // change.
    if (revokeUpdate && !q.exec(QStringLiteral("REVOKE UPDATE ON LETTERS FROM KVMAIL"))) {
      error = q.lastError().text();
      return;
    }
    if (!open(kv::filestore::mailIntakeConnectionName, QString::fromLatin1(kUser))) return;
    ok = true;
  }
  ~MailDb() {
    // Also runs after a failed setup: an unregistered name yields an invalid handle, and removing
    // it does nothing. The body finishes before `dir` is destroyed, so the file is closed before
    // its directory is deleted.
    for (const QString& n : {QString::fromLatin1(kOwner), kv::filestore::mailIntakeConnectionName}) {
      { QSqlDatabase::database(n, false).close(); }
      QSqlDatabase::removeDatabase(n);
    }
  }
  bool open(const QString& name, const QString& user) {
    return kv::filestore::openFirebirdRaw(name, {QString(), -1, path}, user, QString(), &error,
                                          kv::filestore::mailIntakeConnectOptions);
  }
  // `false` keeps Qt from reopening a closed connection here.
  QSqlDatabase owner() const { return QSqlDatabase::database(QString::fromLatin1(kOwner), false); }

  // Rows as the service writes them, through the owner's connection.
  bool exec(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(owner());
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) {
      error = q.lastError().text();
      return false;
    }
    return true;
  }
  // First column of the first row. An invalid QVariant means a failed statement or no row, and
  // `error` is not set.
  QVariant value(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(owner());
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec() || !q.next()) return {};
    return q.value(0);
  }
  bool message(int id, const QString& theme, const QDateTime& sent, const QVariant& isExec,
               const QString& text = {}, const QByteArray& html = {}, const QVariant& eml = {}) {
    // DATE_GET is a minute after DATE_SEND: sent 10:00:00, received 10:01:00. Empty `html` is
    // stored as NULL, not as an empty blob, and `isExec` is a QVariant so that a test can pass
    // NULL.
    return exec(QStringLiteral("INSERT INTO LETTERS (ID, MAIL_ID, THEME, DATE_SEND, DATE_GET, IS_EXEC, BODY_TEXT, BODY_HTML, "
                               "EML_FILE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, QStringLiteral("<m%1@example.org>").arg(id), theme, sent, sent.addSecs(60), isExec, text,
                 html.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(html), eml});
  }
  // ID stays NULL, and no foreign key requires the letter to exist.
  bool address(int letter, const QString& type, const QString& name, const QString& mail) {
    return exec(QStringLiteral("INSERT INTO RECIPIENTS (LETTER_ID, R_TYPE, NAME, MAIL) VALUES (?, ?, ?, ?)"),
                {letter, type, name, mail});
  }
  bool attachment(int id, int letter, const QString& name, const QString& format, const QByteArray& data) {
    return exec(QStringLiteral("INSERT INTO ATTACHMENTS (ID, LETTER_ID, NAME, FORMAT, DATA) VALUES (?, ?, ?, ?, ?)"),
                {id, letter, name, format, data});
  }
};

}  // namespace kvtest
