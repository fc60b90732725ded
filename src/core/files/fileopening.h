#pragma once
// Opening what a file list holds: stored files through a copy in the user's own temporary
// folder, links to web addresses, files and folders. Only http, https, mailto and local files and
// folders are opened; a file that could run as a program (by its extension or its run bit) is
// opened only after the user said yes to a clear question.
#include <QString>
#include <QUrl>
#include <functional>

#include "core/files/bodystore.h"

namespace kv {
struct Session;
}

namespace kv::files {

struct LinkTarget {
  enum class Kind { Web, Local, Refused };
  Kind kind = Kind::Refused;
  QUrl url;           // Web: the address; Local: the file URL
  QString localPath;  // Local
};
// What a link row's text points at: "http://", "https://", "mailto:" and a bare site name are
// web addresses; "file:" URLs and absolute paths ("/x", "C:\x", "\\server\x") are local; any
// other scheme is refused.
LinkTarget classifyLink(const QString& text);

// A name that the desktop would run rather than show (.exe .bat .cmd .com .msi .sh .desktop .jar
// .ps1 .vbs .js ...).
bool isExecutableName(const QString& fileName);
// The same, or an existing file with a run bit.
bool isExecutableFile(const QString& path);
// The question asked before such a file is opened.
QString executableQuestion(const QString& fileName);

// Hands a URL to the desktop; QDesktopServices unless a test set another (empty goes back).
using DesktopOpener = std::function<bool(const QUrl&)>;
void setDesktopOpener(DesktopOpener opener);
bool openWithDesktop(const QUrl& url);

// The list's "Просмотр" on one row: a folder link opens the folder, a link its target, a stored
// file a fresh copy of its body. Every refusal and failure is told with ShowInfo; true when
// something was handed to the desktop.
bool openFileRow(const Session& session, FileTable table, qint64 key);
// One link's text (a folder link when `folder`).
bool openLink(const QString& text, bool folder);
// A stored file's body under its safe name in this run's folder of copies.
bool openStoredFile(const Session& session, FileTable table, qint64 key);

}  // namespace kv::files
