#include "core/installsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "core/secrets.h"

namespace kv {

InstallSettings InstallSettings::load(const QString& folder) {
  InstallSettings s;
  const QString path = QDir(folder).filePath(fileName());
  if (!QFileInfo::exists(path)) return s;
  QSettings ini(path, QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("install"));
  s.fileStoreEnabled = ini.value(QStringLiteral("fileStoreEnabled"), false).toBool();
  s.networkClientMode = ini.value(QStringLiteral("networkClientMode"), false).toBool();
  s.departmentChoiceAtStart = ini.value(QStringLiteral("departmentChoiceAtStart"), false).toBool();
  s.tarnoviksVariant = ini.value(QStringLiteral("tarnoviksVariant"), false).toBool();
  s.databasePassword = ini.value(QStringLiteral("databasePassword")).toString();
  s.firebirdUser = ini.value(QStringLiteral("firebirdUser"), s.firebirdUser).toString();
  s.firebirdPassword = ini.value(QStringLiteral("firebirdPassword")).toString();
  s.secretKey = secrets::parseInstallKey(ini.value(QStringLiteral("secretKey")).toString());
  s.supportPhone = ini.value(QStringLiteral("supportPhone")).toString().trimmed();
  s.supportEmail = ini.value(QStringLiteral("supportEmail")).toString().trimmed();
  s.webSite = ini.value(QStringLiteral("webSite")).toString().trimmed();
  s.videoLessonsUrl = ini.value(QStringLiteral("videoLessonsUrl")).toString().trimmed();
  return s;
}

QString programFolder() {
  static const QString folder = [] {
    const QString exe = QCoreApplication::applicationDirPath();
    if (!exe.isEmpty() && QFileInfo(exe).isWritable()) return exe;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
  }();
  return folder;
}

namespace {
QString& workingFolderSetting() {
  static QString folder;
  return folder;
}
}  // namespace

QString workingFolder() {
  const QString& f = workingFolderSetting();
  return f.isEmpty() ? QDir::currentPath() : f;
}

void setWorkingFolder(const QString& folder) { workingFolderSetting() = QDir(folder).absolutePath(); }

QString reportFolder() {
  const QString dir = QDir(workingFolder()).filePath(QStringLiteral("Report"));
  QDir().mkpath(dir);
  return dir;
}

}  // namespace kv
