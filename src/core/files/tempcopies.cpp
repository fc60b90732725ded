#include "core/files/tempcopies.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace kv::files {

namespace {

QString g_root;

constexpr int kMaxNameBytes = 180;
constexpr int kMaxExtensionChars = 16;
const QString kRunPrefix = QStringLiteral("run-");

bool isDeviceName(const QString& base) {
  static const QRegularExpression re(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9]|conin\\$|conout\\$)$"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re.match(base).hasMatch();
}

QString trimDotsAndBlanks(QString s) {
  while (!s.isEmpty() && (s.front() == u'.' || s.front().isSpace())) s.remove(0, 1);
  while (!s.isEmpty() && (s.back() == u'.' || s.back().isSpace())) s.chop(1);
  return s;
}

// Cuts `s` to at most `bytes` bytes of UTF-8 without splitting a character.
QString cutUtf8(const QString& s, int bytes) {
  QString out;
  int used = 0;
  for (qsizetype i = 0; i < s.size();) {
    const qsizetype len = (s.at(i).isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
    const QString ch = s.mid(i, len);
    const int n = int(ch.toUtf8().size());
    if (used + n > bytes) break;
    out += ch;
    used += n;
    i += len;
  }
  return out;
}

// The folder must be a real folder of this user, not a link someone placed there.
bool ownFolder(const QString& path, QString* error) {
  QDir().mkpath(path);
  const QFileInfo fi(path);
  if (fi.isSymLink() || !fi.isDir()) {
    if (error) *error = QStringLiteral("Не удалось создать папку для временных копий файлов «%1».").arg(path);
    return false;
  }
  if (fi.ownerId() != uint(::getuid())) {
    if (error)
      *error = QStringLiteral("Папка для временных копий файлов «%1» принадлежит другому пользователю.").arg(path);
    return false;
  }
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  if (QFile::permissions(path).testAnyFlags(others) && !QFile::setPermissions(path, ownerOnly)) {
    if (error) *error = QStringLiteral("Не удалось закрыть доступ к папке временных копий «%1».").arg(path);
    return false;
  }
  return true;
}

QString runFolderPath() {
  return QDir(tempCopyRoot()).filePath(kRunPrefix + QString::number(QCoreApplication::applicationPid()));
}

bool processAlive(qint64 pid) {
  if (pid <= 0) return false;
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

QString safeFileName(const QString& storedName) {
  QString name = storedName;
  const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  if (cut >= 0) name = name.mid(cut + 1);
  QString clean;
  clean.reserve(name.size());
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) continue;
    if (QStringView(u"<>:\"|?*").contains(c)) continue;
    clean += c;
  }
  clean = trimDotsAndBlanks(clean);
  if (clean.isEmpty()) return QStringLiteral("файл");

  const qsizetype dot = clean.lastIndexOf(u'.');
  QString base = dot > 0 ? clean.left(dot) : clean;
  QString ext = dot > 0 ? clean.mid(dot) : QString();  // with its dot
  if (ext.size() > kMaxExtensionChars + 1) {
    base = clean;
    ext.clear();
  }
  const qsizetype firstDot = base.indexOf(u'.');
  if (isDeviceName(firstDot >= 0 ? base.left(firstDot) : base)) base.prepend(u'_');
  const int extBytes = int(ext.toUtf8().size());
  if (int(base.toUtf8().size()) + extBytes > kMaxNameBytes) base = trimDotsAndBlanks(cutUtf8(base, kMaxNameBytes - extBytes));
  if (base.isEmpty()) base = QStringLiteral("файл");
  return base + ext;
}

void setTempCopyRoot(const QString& root) { g_root = root; }

QString tempCopyRoot() {
  if (!g_root.isEmpty()) return g_root;
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!runtime.isEmpty()) return QDir(runtime).filePath(QStringLiteral("kalvero-files"));
  return QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
      .filePath(QStringLiteral("kalvero-files-") + QString::number(::getuid()));
}

QString tempCopyFolder(QString* error) {
  if (!ownFolder(tempCopyRoot(), error)) return {};
  const QString run = runFolderPath();
  if (!ownFolder(run, error)) return {};
  return run;
}

QString writeTempCopy(const QString& storedName, const QByteArray& body, QString* error) {
  return writeTempCopy(storedName, [&](QIODevice& out) { return out.write(body) == body.size(); }, error);
}

QString writeTempCopy(const QString& storedName, const std::function<bool(QIODevice&)>& fill, QString* error) {
  const QString folder = tempCopyFolder(error);
  if (folder.isEmpty()) return {};
  const QString name = safeFileName(storedName);
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString base = dot > 0 ? name.left(dot) : name;
  const QString ext = dot > 0 ? name.mid(dot) : QString();
  for (int n = 1; n < 10000; ++n) {
    const QString candidate =
        QDir(folder).filePath(n == 1 ? name : base + QStringLiteral(" (%1)").arg(n) + ext);
    QFile f(candidate);
    // NewOnly: an existing copy is never reused or overwritten.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (f.exists()) continue;
      if (error) *error = QStringLiteral("Не удалось создать временную копию файла: %1").arg(f.errorString());
      return {};
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    bool filled = false;
    try {
      filled = fill(f);
    } catch (...) {
      f.close();
      f.remove();
      throw;
    }
    if (!filled && f.error() == QFileDevice::NoError) {
      f.close();
      f.remove();
      if (error) error->clear();
      return {};
    }
    if (!filled || !f.flush() || f.error() != QFileDevice::NoError) {
      const QString why = f.errorString();
      f.close();
      f.remove();
      if (error) *error = QStringLiteral("Не удалось записать временную копию файла: %1").arg(why);
      return {};
    }
    f.close();
    return candidate;
  }
  if (error) *error = QStringLiteral("Не удалось подобрать имя для временной копии файла.");
  return {};
}

void removeTempCopies() {
  const QString run = runFolderPath();
  const QFileInfo fi(run);
  if (fi.isDir() && !fi.isSymLink()) QDir(run).removeRecursively();
}

void removeStaleTempCopies() {
  const QDir root(tempCopyRoot());
  const QFileInfo rootInfo(root.path());
  if (!rootInfo.isDir() || rootInfo.isSymLink() || rootInfo.ownerId() != uint(::getuid())) return;
  for (const QFileInfo& fi : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
    if (!fi.fileName().startsWith(kRunPrefix) || fi.isSymLink()) continue;
    bool ok = false;
    const qint64 pid = fi.fileName().mid(kRunPrefix.size()).toLongLong(&ok);
    if (!ok || pid == QCoreApplication::applicationPid() || processAlive(pid)) continue;
    QDir(fi.filePath()).removeRecursively();
  }
}

}  // namespace kv::files
