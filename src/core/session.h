#pragma once
// The running program's one session: the connection, the user who logged in with role and
// rights, folders, skin and font. Created by the login and passed to every window.
#include <QDateTime>
#include <QHash>
#include <QString>

#include "core/installsettings.h"
#include "core/rights.h"

namespace kv {

namespace db {
class Database;
}

struct Session {
  db::Database* db = nullptr;

  int userId = 0;  // USERS."Код"; 0 before login
  QString userName;
  QString role;  // USERS.PRAVA as stored
  bool hideContractSums = false;  // visible_summa
  bool hidePayments = false;      // is_plat
  QString smtpServer, smtpLogin, smtpPassword;
  // CLOSE_*_FOLDER columns of the user's row: the folder trees that start collapsed.
  QHash<QString, bool> folderCollapse;
  bool ownTasksOnly = false;  // IS_TASK_VISBLE: the task lists show only the user's own tasks
  UserRights rights;
  bool active = false;  // set once the login has finished

  QString programFolder;  // ini files, shipped files
  QString dbFolder;       // folder of the main database, with a trailing slash
  QString skinName = QStringLiteral("Caramel");
  int fontSize = 0;  // 0 = Qt's default

  InstallSettings install;
  // The department chosen at start ("Юридическое бюро", "Корпоративное управление",
  // "Управление имущественным комплексом"); empty when none was chosen.
  QString departmentFilter;
  // The requisites service's token from "apidata.ini"; never shown or logged.
  QString serviceToken;

  bool isAdmin() const { return rights.isAdmin(); }
  // The clock every journal entry and session mark takes; tests may set a fixed one.
  QDateTime now() const { return fixedNow.isValid() ? fixedNow : QDateTime::currentDateTime(); }
  QDateTime fixedNow;

  db::Database& database() const;  // throws DbError when there is no open connection
};

}  // namespace kv
