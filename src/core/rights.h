#pragma once
// Roles and per-user bans. A ban is a BIT column of USERS (true = forbidden); only the columns
// listed here are ever read or written, so their names can go into SQL text.
#include <QSet>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

#include "core/refusal.h"

namespace kv {

namespace db {
class Database;
}
struct Session;

inline const QString kRoleAdmin = QStringLiteral("Администратор");
inline const QString kRoleUser = QStringLiteral("Пользователь");
inline const QString kRoleGuest = QStringLiteral("Гость");
inline const QString kRoleApprover = QStringLiteral("Согласователь");

bool isAdminRole(const QString& role);
// The role a saved user gets: the four known roles stay, anything else (empty included) becomes
// "Пользователь", never "Администратор".
QString roleForSave(const QString& typed);
// The two roles the user card offers.
QStringList offeredRoles();

// One switch of the user card: column, group box (empty for the ungrouped lists), caption.
struct UserSwitch {
  const char* column;
  const char* group;
  const char* caption;
};
// Edit bans (IS_*), in the card's order, with their groups.
const std::vector<UserSwitch>& editBanSwitches();
// Document access bans (doc*).
const std::vector<UserSwitch>& documentBanSwitches();
// Display and task switches (visible_summa, is_plat, MY_SOG, IS_TASK_VISBLE, TASK_*,
// NOSHOW_SEND_TODATE).
const std::vector<UserSwitch>& userOptionSwitches();
// The CLOSE_*_FOLDER columns.
const QStringList& folderCollapseColumns();
// Every BIT column above; the allow-list of names that go into SQL.
bool isUserSwitchColumn(const QString& column);

// The bans in force for the session's user. An administrator is never restricted.
class UserRights {
 public:
  UserRights() = default;
  static UserRights administrator();
  static UserRights restricted(QSet<QString> bannedColumns);

  bool isAdmin() const { return admin_; }
  // True when the user may do what the ban column guards.
  bool may(const QString& banColumn) const { return admin_ || !banned_.contains(banColumn); }
  bool banned(const QString& banColumn) const { return !may(banColumn); }
  const QSet<QString>& bannedColumns() const { return banned_; }
  bool operator==(const UserRights&) const = default;

 private:
  bool admin_ = false;
  QSet<QString> banned_;
};

// Reads the user's row (by "Код") and returns the rights of its role and bans. Throws DbError
// when the row is not there.
UserRights LoadUserRights(const db::Database& db, int userId);

// Refusal of an action the user may not take; message() is the Russian text to show.
class RightError : public Refusal {
 public:
  explicit RightError(const QString& message) : Refusal(message) {}
};

inline const QString kNoRightMessage =
    QStringLiteral("Недостаточно прав для выполнения этого действия.");
// Throws RightError unless the session's user may do what banColumn guards.
void requireRight(const Session& session, const QString& banColumn);
// Throws RightError unless the session's user is an administrator.
void requireAdmin(const Session& session);
// Throws RightError for the role "Пользователь": the settings tab's database commands (backup,
// synchronisation, the 1C exchange) are closed to it, as the tab disables them.
void requireDatabaseCommandRole(const Session& session);

}  // namespace kv
