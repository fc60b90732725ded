#pragma once
// Reaching a Firebird server as "server:path": the file-store connection dialog's test and choice,
// and the mail-intake service's database. The login is the installation's Firebird user and
// password, never shown or logged.
#include <QString>

#include "core/filestore/firebird.h"

namespace kv::filestore {

struct FbCheck {
  bool ok = false;
  QString message;  // what the user is told; empty when there is nothing to say
};

inline const QString mailIntakeConnectionName = QStringLiteral("kv_mailintake");
inline const QString mailIntakeConnectOptions = QStringLiteral("ISC_DPB_LC_CTYPE=UTF8");

// server + ":" + path, each trimmed: the "bdpath" value.
QString composeBdPath(const QString& server, const QString& path);

// "Не указан IP - адрес сервера" / "Не указан путь к базе на сервере"; ok when both are given.
FbCheck checkFbInput(const QString& server, const QString& path);

// Closes and forgets the named connection (nothing when there is none).
void closeFirebird(const QString& connectionName);

// Drops the connection, connects it to server:path and asks the database for one row. On success
// the connection stays open ("Успешное подключение к базе данных"); on any failure it is closed
// ("Не удалось подключится к базе данных"). Nothing is written.
FbCheck testFileStoreConnection(const QString& server, const QString& path, const QString& user,
                                const QString& password,
                                const QString& connectionName = fileStoreConnectionName);

// The same checks and connection as the test, as the file store's connection; on success writes
// "bdpath" into "FireBirdOptions.ini" in the program folder (other lines kept, the file made when
// missing) and gives ok with no message. On failure nothing is written.
FbCheck chooseFileStore(const QString& programFolder, const QString& server, const QString& path,
                        const QString& user, const QString& password);

// One connection attempt on a connection of its own, closed again at once; callable from any
// thread. Reaching a host that does not answer can take long, so the dialog runs this off the
// UI thread before making the real connection (QSqlDatabase connections belong to their thread).
FbCheck probeFirebird(const QString& server, const QString& path, const QString& user, const QString& password);

struct MailIntakeStatus {
  bool connected = false;
  QString statusText;  // the status label's text; empty when connected or not tried
};

// The mail-receiving service's database on the connection `mailIntakeConnectionName`: not tried
// when the server is empty; otherwise server:path, and a failure gives
// " Ошибка подключения к базе данных сервиса : " followed by the error's message.
MailIntakeStatus connectMailIntake(const QString& serverMailDb, const QString& pathMailDb, const QString& user,
                                   const QString& password);

}  // namespace kv::filestore
