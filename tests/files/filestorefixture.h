#pragma once
// A session over a temporary main database, and a Firebird file store made for the test: a file
// opened with the embedded engine, or a database made on the test server.
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "core/session.h"
#include "testdb.h"

namespace kvtest {

enum class Store { Blob, Embedded, Server };

struct FilesFixture {
  MainDb main;
  kv::Session session;
  QString error;  // why the store could not be made; the test skips then

  // Opens the file store (Embedded, Server) as the start-up connection; false with `error`.
  explicit FilesFixture(Store store);
  ~FilesFixture();
  bool ready() const { return error.isEmpty(); }

  QString writeFile(const QString& name, const QByteArray& bytes) const;  // in a folder of its own
  // Body rows of the file store for the key (ID_FILE) in FILE_TAB_OTHE or FILE_TAB.
  int storeBodies(qint64 key, bool contract = false) const;
  // Closes the store's connection (a store that went away).
  void dropStore();

  QTemporaryDir files;
};

// Writes the tables and id procedures the installation provides into a new database, and opens it
// as the file store connection. Embedded: a file at `path`; server: on the test server.
bool makeEmbeddedFileStore(const QString& path, QString* error);
bool makeServerFileStore(QString* error);

void closeFileStore();

}  // namespace kvtest

Q_DECLARE_METATYPE(kvtest::Store)
