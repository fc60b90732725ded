#pragma once
// The main window's ini files in the program folder: "mail.ini" (the settings tab's SMTP
// settings), "apidata.ini" (the requisites service's token), "loaddogovors.ini" (the register's
// default period) and the main window's keys of "userset.ini" (skin, password-saving switch).
// Reading never fails: a missing or unreadable file or key gives the defaults.
#include <QString>

namespace kv::shell {

struct MailIniSettings {
  QString server;    // "SERV"
  QString login;     // "LOG"
  QString password;  // "PASS", unprotected
  QString port = QStringLiteral("25");  // "PORT"; "25" when absent or empty
  bool ssl = false;  // "SSL" is "1"
  // "PASS" held a value that does not unprotect for this user (kept in clear by an older
  // program, or made by another account): it is not used, and the next save replaces it.
  bool passwordUnreadable = false;
};

// Creates an empty "mail.ini" when it is missing, then reads it.
MailIniSettings readMailIni(const QString& programFolder);
// Writes the five keys (other lines stay), the password protected for this user, the file
// owner-only. False with a Russian message when the file cannot be written or the password
// cannot be protected (nothing is written then).
bool writeMailIni(const QString& programFolder, const MailIniSettings& settings, QString* error = nullptr);

// "DadataAPIKey" of "apidata.ini"; empty when the file or key is missing.
QString readServiceToken(const QString& programFolder);

// The contract register's period radio buttons.
enum class PeriodChoice { All = 1, CurrentYear = 2, Range = 3 };
// "DEFALUT_SELECT" of "loaddogovors.ini"; a missing file is created with DEFALUT_SELECT=1; a
// value other than 1, 2, 3 gives All.
PeriodChoice readDefaultPeriod(const QString& programFolder);
bool writeDefaultPeriod(const QString& programFolder, PeriodChoice choice);

// "SAVEPASS" of "userset.ini": set = remembering the login password is forbidden.
bool readSavePasswordForbidden(const QString& programFolder);
// Sets "SAVEPASS"=1 or removes the key; creates the file when missing.
bool writeSavePasswordForbidden(const QString& programFolder, bool forbidden);
// "styles" of "userset.ini" ("Caramel" or "Office2007Blue"); creates the file when missing.
bool writeSkinChoice(const QString& programFolder, const QString& skinName);

}  // namespace kv::shell
