#pragma once
#include <QString>
#include <QTime>

namespace kv {
class PlainIni;
}

namespace kv::backup {

// The file beside the program and the keys it keeps.
inline constexpr char kSettingsFileName[] = "roptions.ini";

struct BackupSettings {
  int days = 1;
  QTime time{0, 0, 0};
  QString mainBD;
  QString fileBD;
  QString pathCopy;
  bool automaticOff = false;  // avto_copy: no scheduled copies at all
  bool fileCopy = false;      // bdfile_copy: the file database goes into the archive too
  bool autoStart = false;
  // The last copy; each empty while none is known.
  QString lastPath;
  QString lastDate;
  QString lastTime;
};

// The paths shown before the settings name others: the database folder that "BASE.pat" in the
// working folder (where the main program keeps it) gives on its second line, else the working
// folder itself; the backup folder is "Backup" in the database folder.
struct DefaultPaths {
  QString mainBD;
  QString fileBD;
  QString backupFolder;
  QString problem;  // why "BASE.pat" was not used, when it could not be
};
DefaultPaths defaultPaths(const QString& workingFolder);

// True when the two differ in anything "Сохранить настройки" writes.
bool settingsDiffer(const BackupSettings& a, const BackupSettings& b);

// Values the file does not give (missing or empty) keep those of `defaults`.
BackupSettings readSettings(const PlainIni& ini, const BackupSettings& defaults);
// The eight keys of "Сохранить настройки"; data_last_copy stays as it is.
void writeSettings(PlainIni& ini, const BackupSettings& s);
// data_last_copy: archive path, date and time joined by ";".
void writeLastCopy(PlainIni& ini, const QString& archivePath, const QString& date, const QString& time);

}  // namespace kv::backup
