#include "core/shell/shellsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/secrets.h"
#include "core/settings/skinnames.h"
#include "core/users/loginmemory.h"
#include "core/util/plainini.h"

namespace kv::shell {

namespace {

QString inProgramFolder(const QString& folder, const char* name) {
  return QDir(folder).filePath(QString::fromLatin1(name));
}

void createEmptyWhenMissing(const QString& path) {
  if (QFileInfo::exists(path)) return;
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.close();
}

}  // namespace

MailIniSettings readMailIni(const QString& programFolder) {
  MailIniSettings s;
  const QString path = inProgramFolder(programFolder, "mail.ini");
  createEmptyWhenMissing(path);
  PlainIni ini;
  if (!ini.load(path)) return s;
  s.server = ini.value(QStringLiteral("SERV"));
  s.login = ini.value(QStringLiteral("LOG"));
  const QString stored = ini.value(QStringLiteral("PASS"));
  if (const auto plain = secrets::unprotectForUser(stored))
    s.password = *plain;
  else
    s.passwordUnreadable = true;
  const QString port = ini.value(QStringLiteral("PORT")).trimmed();
  if (!port.isEmpty()) s.port = port;
  s.ssl = ini.value(QStringLiteral("SSL")).trimmed() == QLatin1String("1");
  return s;
}

bool writeMailIni(const QString& programFolder, const MailIniSettings& s, QString* error) {
  const auto pass = secrets::protectForUser(s.password);
  if (!pass) {
    if (error)
      *error = QStringLiteral("Не удалось защитить пароль почты: нет доступа к ключу пользователя %1.")
                   .arg(secrets::userKeyPath());
    return false;
  }
  const QString path = inProgramFolder(programFolder, "mail.ini");
  PlainIni ini;
  if (!ini.load(path, error)) return false;
  ini.setValue(QStringLiteral("SERV"), s.server);
  ini.setValue(QStringLiteral("LOG"), s.login);
  ini.setValue(QStringLiteral("PASS"), *pass);
  ini.setValue(QStringLiteral("PORT"), s.port);
  ini.setValue(QStringLiteral("SSL"), s.ssl ? QStringLiteral("1") : QStringLiteral("0"));
  return ini.save(path, error, /*ownerOnly=*/true);
}

QString readServiceToken(const QString& programFolder) {
  PlainIni ini;
  if (!ini.load(inProgramFolder(programFolder, "apidata.ini"))) return {};
  return ini.value(QStringLiteral("DadataAPIKey")).trimmed();
}

PeriodChoice readDefaultPeriod(const QString& programFolder) {
  const QString path = inProgramFolder(programFolder, "loaddogovors.ini");
  if (!QFileInfo::exists(path)) {
    writeDefaultPeriod(programFolder, PeriodChoice::All);
    return PeriodChoice::All;
  }
  PlainIni ini;
  if (!ini.load(path)) return PeriodChoice::All;
  const QString v = ini.value(QStringLiteral("DEFALUT_SELECT")).trimmed();
  if (v == QLatin1String("2")) return PeriodChoice::CurrentYear;
  if (v == QLatin1String("3")) return PeriodChoice::Range;
  return PeriodChoice::All;
}

bool writeDefaultPeriod(const QString& programFolder, PeriodChoice choice) {
  const QString path = inProgramFolder(programFolder, "loaddogovors.ini");
  PlainIni ini;
  if (!ini.load(path)) return false;
  ini.setValue(QStringLiteral("DEFALUT_SELECT"), QString::number(int(choice)));
  return ini.save(path);
}

bool readSavePasswordForbidden(const QString& programFolder) {
  PlainIni ini;
  if (!ini.load(usersetPath(programFolder))) return false;
  return !ini.value(QStringLiteral("SAVEPASS")).isEmpty();
}

bool writeSavePasswordForbidden(const QString& programFolder, bool forbidden) {
  const QString path = usersetPath(programFolder);
  PlainIni ini;
  if (!ini.load(path)) return false;
  if (forbidden)
    ini.setValue(QStringLiteral("SAVEPASS"), QStringLiteral("1"));
  else
    ini.remove(QStringLiteral("SAVEPASS"));
  return ini.save(path);
}

bool writeSkinChoice(const QString& programFolder, const QString& skinName) {
  const QString path = usersetPath(programFolder);
  PlainIni ini;
  if (!ini.load(path)) return false;
  ini.setValue(QStringLiteral("styles"), ui::normalizedSkinName(skinName));
  return ini.save(path);
}

}  // namespace kv::shell
