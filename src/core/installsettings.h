#pragma once
#include <QString>
#include <optional>

namespace kv {

// Fixed for an installation and read-only at run time; kept in "install.ini" in the program folder.
struct InstallSettings {
  bool fileStoreEnabled = false;        // file bodies in the Firebird file store
  bool networkClientMode = false;       // a client of a shared database folder
  bool departmentChoiceAtStart = false; // the user chooses a department at every start
  bool tarnoviksVariant = false;        // keeps the machine operators' wage column
  // The database password of the older file format. SQLite files are protected by file
  // permissions; the value is kept for the files and tools that still carry it, never logged.
  QString databasePassword;
  // The Firebird file store's login.
  QString firebirdUser = QStringLiteral("SYSDBA");
  QString firebirdPassword;
  // The key that protects secrets every computer of the installation reads back (the users' mail
  // passwords in the database): 64 hex digits; empty when not set or not valid.
  QByteArray secretKey;
  // The maker's contacts shown by the about window; empty when the installation gives none.
  QString supportPhone;
  QString supportEmail;
  QString webSite;
  QString videoLessonsUrl;  // also the "video lessons" picture of the interface tab
  // How long one data set of a print form may take before it is stopped (printQuerySeconds).
  int printQuerySeconds = 30;

  // A value the file gives that cannot be read (a yes/no key with another word): the Russian
  // message naming the key. The key then keeps its default; start-up refuses to go on.
  QString error;

  static InstallSettings load(const QString& programFolder);
  static QString fileName() { return QStringLiteral("install.ini"); }
};

// A yes/no setting as people write it: true/false, 1/0, yes/no, да/нет (any case); nothing else.
std::optional<bool> parseSettingBool(const QString& text);

// The folder of ini files and shipped files: the executable's folder when writable, else the
// user's data folder.
QString programFolder();

// The working folder: the one the program was started in, where "BASE.pat" lives. Start-up
// records it before it changes the current directory; until then it is the current directory.
QString workingFolder();
void setWorkingFolder(const QString& folder);
// "Report" under the working folder, created owner-only when missing: where the file dialogs start.
QString reportFolder();

}  // namespace kv
