/*
 * Works out default paths and moves the backup settings between a BackupSettings value and an ini
 * file. readSettings lays the stored values over the given defaults, and writeSettings stores the
 * same keys back. The record of the last copy goes its own way: readSettings reads it, but only
 * writeLastCopy writes it, so saving settings leaves it alone.
 */
#include "backupsettings.h"

#include <QDir>

#include "core/util/strings.h"
#include "core/util/plainini.h"
#include "schedule.h"

namespace kv::backup {

DefaultPaths defaultPaths(const QString& workingFolder) {
  DefaultPaths paths;
  QString folder = workingFolder;
  const PathFileLines pat = readPathFileLines(QDir(workingFolder).filePath(QStringLiteral("BASE.pat")));
  // With a problem or fewer than two lines the working folder stays in use, so the paths are
  // filled in either way.
  if (!pat.problem.isEmpty()) {
    paths.problem = pat.problem;
  } else if (pat.lines && pat.lines->size() >= 2) {
    const QString dir = pat.lines->at(1).trimmed();
    if (!dir.isEmpty()) folder = QDir::fromNativeSeparators(dir);
  }
  const QDir dir(folder);
  paths.mainBD = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  paths.fileBD = dir.filePath(QStringLiteral("BASEFILE.GDB"));
  paths.backupFolder = dir.filePath(QStringLiteral("Backup"));
  return paths;
}

// The last-copy fields are left out, so a finished backup alone doesn't count as a change of
// settings.
bool settingsDiffer(const BackupSettings& a, const BackupSettings& b) {
  return a.days != b.days || a.time != b.time || a.mainBD != b.mainBD || a.fileBD != b.fileBD ||
         a.pathCopy != b.pathCopy || a.automaticOff != b.automaticOff || a.fileCopy != b.fileCopy ||
         a.autoStart != b.autoStart;
}

namespace {

void takeText(const PlainIni& ini, const char* key, QString& into) {
  const QString v = ini.value(QLatin1String(key));
  if (!v.isEmpty()) into = v;
}

// Only an exact "1" is on. A missing key gives false, so for flags the defaults passed to
// readSettings don't survive.
bool flag(const PlainIni& ini, const char* key) { return ini.value(QLatin1String(key)) == u"1"; }

QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

}  // namespace

BackupSettings readSettings(const PlainIni& ini, const BackupSettings& defaults) {
  BackupSettings s = defaults;
  bool ok = false;
  const int days = ini.value(QStringLiteral("day")).trimmed().toInt(&ok);
  // Text that isn't a number keeps the default; numbers are forced into range, so 0 becomes 1 and
  // 400 becomes 365.
  if (ok) s.days = std::clamp(days, 1, 365);
  if (auto t = parseLongTime(ini.value(QStringLiteral("time")))) s.time = *t;
  takeText(ini, "path_bd", s.mainBD);
  takeText(ini, "path_bd_fb", s.fileBD);
  takeText(ini, "path_arch", s.pathCopy);
  s.automaticOff = flag(ini, "avto_copy");
  s.fileCopy = flag(ini, "bdfile_copy");
  s.autoStart = flag(ini, "auto_start");
  const QString last = ini.value(QStringLiteral("data_last_copy"));
  if (!last.isEmpty()) {
    // Token numbers start at 1 and follow the order in writeLastCopy: path, date, time.
    s.lastPath = GetDelimitedToken(last, u';', 1);
    s.lastDate = GetDelimitedToken(last, u';', 2);
    s.lastTime = GetDelimitedToken(last, u';', 3);
  }
  return s;
}

void writeSettings(PlainIni& ini, const BackupSettings& s) {
  ini.setValue(QStringLiteral("day"), QString::number(s.days));
  ini.setValue(QStringLiteral("time"), longTimeText(s.time));
  ini.setValue(QStringLiteral("path_bd"), s.mainBD);
  ini.setValue(QStringLiteral("path_bd_fb"), s.fileBD);
  ini.setValue(QStringLiteral("path_arch"), s.pathCopy);
  ini.setValue(QStringLiteral("avto_copy"), flagText(s.automaticOff));
  ini.setValue(QStringLiteral("bdfile_copy"), flagText(s.fileCopy));
  ini.setValue(QStringLiteral("auto_start"), flagText(s.autoStart));
}

void writeLastCopy(PlainIni& ini, const QString& archivePath, const QString& date, const QString& time) {
  ini.setValue(QStringLiteral("data_last_copy"), archivePath + u';' + date + u';' + time);
}

}  // namespace kv::backup
