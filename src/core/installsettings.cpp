#include "core/installsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "core/secrets.h"
#include "core/util/ownerfolder.h"

namespace kv {

std::optional<bool> parseSettingBool(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t == u"true" || t == u"1" || t == u"yes" || t == u"да") return true;
  if (t == u"false" || t == u"0" || t == u"no" || t == u"нет") return false;
  return std::nullopt;
}

InstallSettings InstallSettings::load(const QString& folder) {
  InstallSettings s;
  const QString path = QDir(folder).filePath(fileName());
  if (!QFileInfo::exists(path)) return s;
  QSettings ini(path, QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("install"));
  // Missing keys keep their defaults; a word that is neither yes nor no is an error, never a guess.
  auto flag = [&](const char* key, bool& into) {
    const QVariant v = ini.value(QLatin1String(key));
    if (!v.isValid()) return;
    // A value with a comma comes back from the ini reader as a list.
    const QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(u',') : v.toString();
    if (const auto b = parseSettingBool(text)) {
      into = *b;
    } else if (s.error.isEmpty()) {
      s.error = QStringLiteral("В файле %1 у настройки %2 значение «%3»: допустимы true или false, 1 или 0, yes или "
                               "no, да или нет. Исправьте файл и запустите программу снова.")
                    .arg(QDir::toNativeSeparators(path), QLatin1String(key), text.left(100));
    }
  };
  flag("fileStoreEnabled", s.fileStoreEnabled);
  flag("networkClientMode", s.networkClientMode);
  flag("departmentChoiceAtStart", s.departmentChoiceAtStart);
  flag("tarnoviksVariant", s.tarnoviksVariant);
  s.databasePassword = ini.value(QStringLiteral("databasePassword")).toString();
  s.firebirdUser = ini.value(QStringLiteral("firebirdUser"), s.firebirdUser).toString();
  s.firebirdPassword = ini.value(QStringLiteral("firebirdPassword")).toString();
  s.secretKey = secrets::parseInstallKey(ini.value(QStringLiteral("secretKey")).toString());
  s.supportPhone = ini.value(QStringLiteral("supportPhone")).toString().trimmed();
  s.supportEmail = ini.value(QStringLiteral("supportEmail")).toString().trimmed();
  s.webSite = ini.value(QStringLiteral("webSite")).toString().trimmed();
  s.videoLessonsUrl = ini.value(QStringLiteral("videoLessonsUrl")).toString().trimmed();
  bool seconds = false;
  const int limit = ini.value(QStringLiteral("printQuerySeconds")).toInt(&seconds);
  if (seconds && limit > 0 && limit <= 3600) s.printQuerySeconds = limit;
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
  makeOwnerOnlyFolder(dir);
  return dir;
}

}  // namespace kv
