#pragma once
// Copies of stored files written so that the desktop can open them. They go to a folder of the
// user's own (the runtime folder, else one under the temporary folder, owner-only), never to the
// shared database folder, each under a new name, and are removed when the program ends; copies
// left by a run that did not end normally are removed at the next start.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

namespace kv::files {

// A stored name reduced to a plain file name that stays inside any folder: the part after the
// last "/" or "\", without control characters and the characters Windows refuses, without
// leading dots and blanks or trailing dots and blanks, a device name ("con", "nul", "com1", ...)
// prefixed with "_", at most 180 bytes of UTF-8 (the extension kept), "файл" when nothing is left.
QString safeFileName(const QString& storedName);

// This run's folder for copies, made owner-only when missing; empty with a Russian message in
// `error` when it cannot be made or is not the user's own.
QString tempCopyFolder(QString* error = nullptr);

// Writes `body` as a new owner-only file named after `storedName` in this run's folder; an
// existing file of that name gets " (2)", " (3)", ... before the extension. The path, or empty
// with a Russian message in `error`.
QString writeTempCopy(const QString& storedName, const QByteArray& body, QString* error = nullptr);
// The same with the body written by `fill` into the new file; when it gives false (no body) the
// file is removed again and the result is empty with no message. What it throws is thrown on,
// the file removed.
QString writeTempCopy(const QString& storedName, const std::function<bool(QIODevice&)>& fill,
                      QString* error = nullptr);

// Removes this run's folder with every copy in it.
void removeTempCopies();
// Removes the folders of earlier runs of this user whose process is gone (at start).
void removeStaleTempCopies();

// Another root for the runs' folders (tests); empty goes back to the user's own folder.
void setTempCopyRoot(const QString& root);
QString tempCopyRoot();

}  // namespace kv::files
