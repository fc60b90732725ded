#pragma once
// The settings the main window fills after login and writes back: the program-wide row of
// Setings and the user's own reminder and font settings in USERS.
#include <QList>
#include <QString>

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::shell {

// The first Setings row (by key).
struct ProgramSettings {
  int ndsDefault = 0;      // NDS_DEFAULT, whole percent
  double stavkaCb = 1;     // STAVKA_CB, kept exact (7.5 stays 7.5); 0 or empty reads as 1
  double kofNeust = 300;   // KOF_NEUST; 0 or empty reads as 300
  bool loadTextDoc = false;   // LOAD_TEXT_DATE_DOC
  bool loadTextPdf = false;   // LOAD_TEXT_DATE_PDF
  bool optimDogList = false;  // OPTIN_DOG_LIST
  QString serverMailDb, pathMailDb;  // SERVER_MAIL_DB, PATH_MAIL_DB of the mail intake database
};

// The defaults above when the table has no row. Throws DbError.
ProgramSettings readProgramSettings(const db::Database& db);
// "Сохранить" of "Прочие настройки": NDS_DEFAULT, STAVKA_CB, KOF_NEUST and OPTIN_DOG_LIST of the
// first row (made when there is none), in one transaction. Throws DbError.
void saveProgramSettings(const Session& session, const ProgramSettings& settings);
// "Сохранить настройки файлов": LOAD_TEXT_DATE_DOC and LOAD_TEXT_DATE_PDF of the same row.
void saveFileTextSettings(const Session& session, bool loadTextDoc, bool loadTextPdf);

inline constexpr int kContractHorizonCount = 7;
inline constexpr int kTenderHorizonCount = 5;
inline constexpr int kContractHorizonDefault = 10;
inline constexpr int kTenderHorizonDefault = 3;
inline constexpr int kHorizonMin = 1;
inline constexpr int kHorizonMax = 369;
inline constexpr int kDefaultFontSize = 10;

// The user's settings-tab values kept in USERS.
struct UserShellSettings {
  // Reminder horizons in days. Contracts (nap1..nap7): payment, approval, stage, claim, court
  // hearing, licence, end of a supplementary agreement. Tenders (nap8..nap12): tender date,
  // re-bidding, offer deadline, request registration, planned contract date.
  QList<int> contractHorizons = QList<int>(kContractHorizonCount, kContractHorizonDefault);
  QList<int> tenderHorizons = QList<int>(kTenderHorizonCount, kTenderHorizonDefault);
  bool remindersOff = false;  // is_nap_false: "Отключить напоминания"
  bool offerTask = false;     // IS_CREATE_TAST: "Предлагать создавать задачу"
  int fontSize = kDefaultFontSize;  // FONT_SIZE; below 1 reads as 10
};

// The row of the user's key. A horizon that is empty, not a whole number or outside 1..369 reads
// as its default. Throws DbError when there is no such row (nothing is taken from another row).
UserShellSettings readUserShellSettings(const db::Database& db, int userId);

// What the session save writes to the session user's USERS row: nap1..nap12, is_nap_false,
// IS_CREATE_TAST, FONT_SIZE (the size in force, so 14 stays 14), and Dop5 emptied. DOP2 (the
// default list template) and the session mark are left alone: the mark ends with the session
// itself. Throws DbError when the row is not there (nothing is written then) or when the lists do
// not hold seven and five horizons.
void saveUserShellSettings(const Session& session, const UserShellSettings& settings);

// The item of the font combo ("10", "12") that shows a size: 12 for 12, else 10.
int fontComboItem(int fontSize);

}  // namespace kv::shell
