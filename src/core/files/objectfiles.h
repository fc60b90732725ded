#pragma once
// Removing the files attached to an object (FILES_OTHE rows of one kind code and key) together
// with their bodies. The rows go inside the caller's transaction; the bodies, when the
// installation keeps them in the file store, only after the caller has committed, so a rolled
// back deletion never leaves rows without bodies (a body left behind is only unused space).
#include <QList>
#include <QString>

namespace kv {
struct Session;
}

namespace kv::files {

// Deletes the rows on the session's connection and returns their keys. Throws DbError.
QList<qint64> deleteObjectFileRows(const Session& session, const QString& kindCode, const QString& objectKey);

// After the commit: the bodies of those rows in the file store (nothing to do for bodies kept in
// the rows). False with a Russian message when the store could not be reached or refused.
bool removeObjectFileBodies(const Session& session, const QList<qint64>& keys, QString* error = nullptr);
// The same for contract files (Files rows, bodies in FILE_TAB).
bool removeContractFileBodies(const Session& session, const QList<qint64>& keys, QString* error = nullptr);

}  // namespace kv::files
