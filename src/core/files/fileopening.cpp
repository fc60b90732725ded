#include "core/files/fileopening.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "core/db/database.h"
#include "core/files/objectfiles.h"
#include "core/files/tempcopies.h"
#include "core/session.h"
#include "core/dialogs.h"
#include "core/util/externalprogram.h"

namespace kv::files {

namespace {

DesktopOpener g_opener;

bool looksLikeLocalPath(const QString& t) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
  return t.startsWith(u'/') || t.startsWith(QStringLiteral("\\\\")) || drive.match(t).hasMatch();
}

}  // namespace

LinkTarget classifyLink(const QString& text) {
  const QString t = text.trimmed();
  LinkTarget r;
  if (t.isEmpty()) return r;
  if (looksLikeLocalPath(t)) {
    r.kind = LinkTarget::Kind::Local;
    r.localPath = t;
    r.url = QUrl::fromLocalFile(t);
    return r;
  }
  if (t.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
    const QUrl u(t);
    if (u.isValid() && u.isLocalFile()) {
      r.kind = LinkTarget::Kind::Local;
      r.localPath = u.toLocalFile();
      r.url = u;
    }
    return r;
  }
  if (const std::optional<QUrl> web = webAddressUrl(t)) {
    r.kind = LinkTarget::Kind::Web;
    r.url = *web;
  }
  return r;
}

bool isExecutableName(const QString& fileName) {
  static const QSet<QString> kinds = {
      QStringLiteral("exe"),  QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("com"),
      QStringLiteral("msi"),  QStringLiteral("msp"), QStringLiteral("sh"),  QStringLiteral("bash"),
      QStringLiteral("csh"),  QStringLiteral("ksh"), QStringLiteral("zsh"), QStringLiteral("desktop"),
      QStringLiteral("jar"),  QStringLiteral("ps1"), QStringLiteral("psm1"), QStringLiteral("vbs"),
      QStringLiteral("vbe"),  QStringLiteral("js"),  QStringLiteral("jse"), QStringLiteral("wsf"),
      QStringLiteral("wsh"),  QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("cpl"),
      QStringLiteral("hta"),  QStringLiteral("lnk"), QStringLiteral("reg"), QStringLiteral("msc"),
      QStringLiteral("appimage"), QStringLiteral("run"), QStringLiteral("bin"), QStringLiteral("py"),
      QStringLiteral("pyw"),  QStringLiteral("pl"),  QStringLiteral("rb"),  QStringLiteral("deb"),
      QStringLiteral("rpm"),  QStringLiteral("apk"), QStringLiteral("elf"), QStringLiteral("out"),
  };
  QString name = fileName.trimmed();
  const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  if (cut >= 0) name = name.mid(cut + 1);
  // Trailing dots and blanks are dropped by Windows, so "x.exe." still runs there.
  while (name.endsWith(u'.') || name.endsWith(u' ')) name.chop(1);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return false;
  return kinds.contains(name.mid(dot + 1).toLower());
}

bool isExecutableFile(const QString& path) {
  if (isExecutableName(path)) return true;
  const QFileInfo fi(path);
  if (!fi.isFile()) return false;
  return fi.permissions().testAnyFlags(QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup |
                                      QFileDevice::ExeOther);
}

QString executableQuestion(const QString& fileName) {
  return QStringLiteral("Файл «%1» может быть программой или сценарием: при открытии он будет запущен и "
                        "получит доступ к вашим данным. Запускайте только файлы из надёжного источника.\n"
                        "Открыть этот файл?")
      .arg(fileName);
}

void setDesktopOpener(DesktopOpener opener) { g_opener = std::move(opener); }

bool openWithDesktop(const QUrl& url) { return g_opener ? g_opener(url) : QDesktopServices::openUrl(url); }

bool openLink(const QString& text, bool folder) {
  const LinkTarget target = classifyLink(text);
  switch (target.kind) {
    case LinkTarget::Kind::Refused:
      ui::ShowInfo(QStringLiteral("Ссылка «%1» не открыта: открываются только адреса http, https, mailto "
                                  "и пути к файлам и папкам.")
                       .arg(text.trimmed()));
      return false;
    case LinkTarget::Kind::Web:
      if (openWithDesktop(target.url)) return true;
      ui::ShowInfo(QStringLiteral("Не удалось открыть адрес «%1».").arg(target.url.toString()));
      return false;
    case LinkTarget::Kind::Local:
      break;
  }
  const QFileInfo fi(target.localPath);
  if (folder && !fi.isDir()) {
    ui::ShowInfo(QStringLiteral("Папка «%1» не найдена.").arg(target.localPath));
    return false;
  }
  if (!fi.exists()) {
    ui::ShowInfo(QStringLiteral("Файл «%1» не найден.").arg(target.localPath));
    return false;
  }
  if (!fi.isDir() && isExecutableFile(target.localPath) &&
      ui::AskYesNo(executableQuestion(fi.fileName())) != ui::kYes)
    return false;
  if (openWithDesktop(QUrl::fromLocalFile(fi.absoluteFilePath()))) return true;
  ui::ShowInfo(QStringLiteral("Не удалось открыть «%1».").arg(target.localPath));
  return false;
}

bool openStoredFile(const Session& session, FileTable table, qint64 key) {
  const std::optional<FileRow> row = readFileRow(session, table, key);
  if (!row) {
    ui::ShowInfo(QStringLiteral("Файл не найден: возможно, его удалил другой пользователь."));
    return false;
  }
  const QString name = safeFileName(row->name);
  if (isExecutableName(name) && ui::AskYesNo(executableQuestion(name)) != ui::kYes) return false;
  QString error;
  QString copy;
  try {
    std::unique_ptr<BodyStore> store = bodyStoreFor(session);
    copy = writeTempCopy(row->name, [&](QIODevice& out) { return store->readTo(table, key, out); }, &error);
  } catch (const Refusal& e) {
    ui::ShowRefusal(e);
    return false;
  }
  if (copy.isEmpty()) {
    ui::ShowInfo(error.isEmpty() ? QStringLiteral("Содержимое файла «%1» не найдено в базе.").arg(row->name) : error);
    return false;
  }
  if (openWithDesktop(QUrl::fromLocalFile(copy))) return true;
  ui::ShowInfo(QStringLiteral("Не удалось открыть файл «%1»: не найдена программа для файлов этого типа.").arg(name));
  return false;
}

bool openFileRow(const Session& session, FileTable table, qint64 key) {
  std::optional<FileRow> row;
  try {
    row = readFileRow(session, table, key);
  } catch (const db::DbError& e) {
    ui::ShowRefusal(e);
    return false;
  }
  if (!row) {
    ui::ShowInfo(QStringLiteral("Файл не найден: возможно, его удалил другой пользователь."));
    return false;
  }
  if (!row->isStoredFile()) return openLink(row->name, row->isFolder);
  try {
    return openStoredFile(session, table, key);
  } catch (const db::DbError& e) {
    ui::ShowRefusal(e);
    return false;
  }
}

}  // namespace kv::files
