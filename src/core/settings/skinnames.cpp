#include "core/settings/skinnames.h"

#include "core/users/loginmemory.h"
#include "core/util/plainini.h"

namespace kv::ui {

namespace {
bool isBlue(const QString& name) { return name.trimmed() == kSkinOffice2007Blue; }
}  // namespace

SkinColors skinColors(const QString& name) {
  if (isBlue(name)) return {QColor(255, 255, 255), QColor(227, 239, 255), QColor(21, 66, 139), QColor(61, 124, 201)};
  return {QColor(255, 251, 240), QColor(240, 155, 20), QColor(255, 255, 255), QColor(160, 90, 0)};
}

QString normalizedSkinName(const QString& name) { return isBlue(name) ? kSkinOffice2007Blue : kSkinCaramel; }

QString readSkinName(const QString& programFolder) {
  PlainIni ini;
  if (!ini.load(usersetPath(programFolder))) return kSkinCaramel;
  return normalizedSkinName(ini.value(QStringLiteral("styles")));
}

}  // namespace kv::ui
