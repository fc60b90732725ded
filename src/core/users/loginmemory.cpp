#include "core/users/loginmemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/users/secretstore.h"
#include "core/util/plainini.h"

namespace kv {

namespace {

const QString kSavePass = QStringLiteral("SAVEPASS");
const QString kCheckUser = QStringLiteral("check_user");
const QString kNameUser = QStringLiteral("name_user");
const QString kPassUser = QStringLiteral("pass_user");

// Older files kept the password here; the line goes at the next save.
void dropPasswordLines(PlainIni& ini) {
  QStringList kept;
  for (const QString& line : ini.lines()) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq >= 0 && QStringView(line).left(eq).compare(kPassUser, Qt::CaseInsensitive) == 0) continue;
    kept << line;
  }
  ini.setLines(kept);
}

}  // namespace

QString usersetPath(const QString& programFolder) {
  return QDir(programFolder).filePath(QStringLiteral("userset.ini"));
}

void ensureUsersetFile(const QString& programFolder) {
  const QString path = usersetPath(programFolder);
  if (QFileInfo::exists(path)) return;
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.close();
}

RememberedLogin readRememberedLogin(const QString& programFolder, SecretStore& store) {
  RememberedLogin r;
  PlainIni ini;
  if (!ini.load(usersetPath(programFolder))) return r;
  if (!ini.value(kSavePass).isEmpty()) return r;
  r.offered = true;
  r.passwordOffered = store.available();
  r.ticked = ini.value(kCheckUser) == QLatin1String("1");
  if (!r.ticked) return r;
  r.name = ini.value(kNameUser);
  if (r.passwordOffered && !r.name.isEmpty()) r.password = store.read(loginSecretKey(r.name)).value_or(QString());
  return r;
}

bool saveRememberedLogin(const QString& programFolder, SecretStore& store, bool remember, const QString& name,
                         const QString& password) {
  const QString path = usersetPath(programFolder);
  PlainIni ini;
  if (!ini.load(path)) return false;
  const QString oldName = ini.value(kNameUser);
  ini.setValue(kCheckUser, remember ? QStringLiteral("1") : QStringLiteral("0"));
  ini.setValue(kNameUser, remember ? name : QString());
  dropPasswordLines(ini);
  if (store.available()) {
    if (!oldName.isEmpty() && (!remember || oldName != name)) store.remove(loginSecretKey(oldName));
    if (remember)
      store.write(loginSecretKey(name), password);
    else
      store.remove(loginSecretKey(name));
  }
  return ini.save(path);
}

}  // namespace kv
