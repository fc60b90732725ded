#pragma once
// The Firebird file store's connection: "host:path" goes to a server, a plain path opens the
// file with the embedded engine.
#include <QString>
#include <optional>

namespace kv::filestore {

struct FirebirdTarget {
  QString host;  // empty: embedded engine
  int port = -1;
  QString path;
};

// Reads "bdpath" values such as "127.0.0.1:/srv/kalvero/BASEFILE.GDB", "db.local/3051:/x.gdb",
// "/srv/x.gdb" or "C:\KALVERO\BASEFILE.GDB". nullopt for an empty value.
std::optional<FirebirdTarget> parseBdPath(const QString& bdpath);

// Opens the named QIBASE connection; false with a Russian message in `error` on any failure.
bool openFirebird(const QString& connectionName, const FirebirdTarget& target, const QString& user,
                  const QString& password, QString* error);
// The same, with the driver's own message in `error` (no prefix), for callers that put their own
// words before it. The message never holds the password. `options` are the driver's connect
// options (the connection's character set).
bool openFirebirdRaw(const QString& connectionName, const FirebirdTarget& target, const QString& user,
                     const QString& password, QString* error, const QString& options = {});

// The start-up step: reads "FireBirdOptions.ini" in the program folder and opens the file store
// connection. Every failure (file missing, empty or wrong value, server down, login refused)
// gives false.
bool connectFileStoreAtStart(const QString& programFolder, const QString& connectionName, const QString& user,
                             const QString& password, QString* error);

inline const QString fileStoreConnectionName = QStringLiteral("kv_filestore");

}  // namespace kv::filestore
