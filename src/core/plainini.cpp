#include "core/plainini.h"

#include <QFile>
#include <QSaveFile>

#include "core/location.h"

namespace kv {

namespace {
qsizetype keyLine(const QStringList& lines, const QString& key) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const qsizetype eq = lines.at(i).indexOf(QLatin1Char('='));
    if (eq > 0 && lines.at(i).left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}
}  // namespace

PlainIni PlainIni::load(const QString& path) {
  PlainIni ini;
  ini.path_ = path;
  if (auto lines = readLegacyTextLines(path)) ini.lines_ = *lines;
  return ini;
}

QString PlainIni::value(const QString& key, const QString& defaultValue) const {
  const qsizetype i = keyLine(lines_, key);
  if (i < 0) return defaultValue;
  const QString& l = lines_.at(i);
  return l.mid(l.indexOf(QLatin1Char('=')) + 1);
}

bool PlainIni::contains(const QString& key) const { return keyLine(lines_, key) >= 0; }

void PlainIni::setValue(const QString& key, const QString& value) {
  const QString line = key + QLatin1Char('=') + value;
  const qsizetype i = keyLine(lines_, key);
  if (i < 0)
    lines_ << line;
  else
    lines_[i] = line;
}

bool PlainIni::save(bool ownerOnly) const {
  if (!writeLegacyTextLines(path_, lines_)) return false;
  if (ownerOnly) QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
  return true;
}

}  // namespace kv
