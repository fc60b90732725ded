#pragma once
// Firebird for tests: a database file made with isql-fb for the embedded engine, and the private
// server that scripts/firebird-test-server starts on 127.0.0.1 (scripts/test runs it).
#include <QString>
#include <optional>

namespace kvtest {

// Whether isql-fb and Qt's Firebird driver are installed.
bool firebirdAvailable();

// Creates a new Firebird database file at `path` with the embedded engine; false with the tool's
// message in `error`.
bool makeFirebirdFile(const QString& path, QString* error = nullptr);

struct FirebirdServer {
  QString host;
  int port = 0;
  QString user, password;
  QString database;  // a database on the server
  QString dataDir;   // the folder the server may open databases in
  // "host/port" as the connection dialog's server text takes it.
  QString serverText() const { return host + QLatin1Char('/') + QString::number(port); }
};

// The file store of object files (FILE_TAB_OTHE) in a new Firebird file at `path`, open under the
// program's file store connection while this lives.
struct ObjectBodyStore {
  ~ObjectBodyStore();
  // False with the reason in `error`.
  bool open(const QString& path, QString* error);
  bool addBody(qint64 id, qint64 fileId);
  int bodies() const;
};

// The running test server from the file that KALVERO_FBTEST_FILE names; nullopt when there is none.
std::optional<FirebirdServer> firebirdTestServer();

}  // namespace kvtest
