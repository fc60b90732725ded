#pragma once
// Managing users: the list, adding, deleting and saving a user with bans, hidden tabs and denied
// contract folders. Only administrators manage users: every function starts with requireAdmin
// and throws RightError for anyone else, before it reads or changes anything.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "core/rights.h"
#include "core/users/tabcatalog.h"

namespace kv {
struct Session;
}

namespace kv::users {

// A refusal of the user list or card (a check of the save, the last administrator); message()
// is the Russian text to show. A RightError, so every handler that shows refusals shows it.
class UserError : public RightError {
 public:
  explicit UserError(const QString& message) : RightError(message) {}
};

// Throws UserError when the user may not be deleted (the last administrator).
void checkDeleteUser(const Session& session, qint64 userId);

// The grid's query: the key and the shown columns, never a password.
QString usersListSql();

struct UserListRow {
  qint64 id = 0;
  QString name;
  QString role;
  bool hideSums = false;    // visible_summa
  bool ownApprovals = false;  // MY_SOG
};
QList<UserListRow> listUsers(const Session& session);

// Inserts the row a new user starts as: empty name, no password (it can never log in) and
// reminders off. Returns its key.
qint64 addBlankUser(const Session& session);

// Deletes the user with its hidden tabs and denied folders and journals it, in one
// transaction. Refuses the last administrator.
void deleteUser(const Session& session, qint64 userId);

struct PendingTab {
  TabCatalogKind kind = TabCatalogKind::MainWindow;
  QString name;
  QString caption;
};

// What the user card saves.
struct UserEdit {
  qint64 id = 0;
  QString name;
  QString role;      // as typed; roleForSave decides what is stored
  QString email;     // LOG
  QString password;  // typed; empty keeps the stored hash of a stored user
  QString passwordHash;  // the hash of `password` made beforehand, so the save need not hash
  QString smtpServer;    // SERV, written back as read
  // PASS: the user's own mail password as typed on the card; nullopt keeps the stored one, empty
  // clears it. It is written protected with the installation key and never read back.
  std::optional<QString> smtpPassword;
  bool smtpPasswordStored = false;  // PASS holds a value (readUser)
  // Every column of editBanSwitches, documentBanSwitches and userOptionSwitches; a missing one
  // is saved as false.
  QHash<QString, bool> switches;
  QSet<qint64> deniedFolders;  // Papki."Код"
  // Tabs hidden on the card of a new user, written with the save.
  QList<PendingTab> pendingTabs;
};

// The stored row as the card starts from (the password left empty). Throws DbError when there
// is no such row.
UserEdit readUser(const Session& session, qint64 userId);

inline const QString kNoSecretKeyMessage = QStringLiteral(
    "Пароль почты не сохранён: в файле install.ini программы не задан ключ secretKey (64 шестнадцатеричные цифры).");

// The checks of the save, in order; throws UserError with the first refusal (a typed mail
// password without a valid installation key: kNoSecretKeyMessage).
void checkUser(const Session& session, const UserEdit& data, bool isNew);
// Checks, then writes the row, the denied folders, the pending tabs of a new user and (for a
// new user) the journal entry, in one transaction. The password is stored only as its hash.
void saveUser(const Session& session, const UserEdit& data, bool isNew);

// Hidden tabs of a user: (name, caption) in the order they were hidden.
TabList hiddenTabs(const Session& session, TabCatalogKind kind, qint64 userId);
// The names of the tabs the signed-in user hid for themselves, which every window of the kind
// hides when it opens; needs no right.
QSet<QString> ownHiddenTabs(const Session& session, TabCatalogKind kind);
// The catalogue's tabs that are not hidden from the user, in page order.
TabList availableTabs(const Session& session, TabCatalogKind kind, qint64 userId);
// Stored at once. Hiding a tab already hidden changes nothing.
void hideTab(const Session& session, TabCatalogKind kind, qint64 userId, const QString& name,
             const QString& caption);
void showTab(const Session& session, TabCatalogKind kind, qint64 userId, const QString& name);

// One contract folder of the card's denial tree ("Все" and "Удалённые" are never listed).
struct FolderNode {
  qint64 id = 0;
  qint64 parentId = 0;  // IS_PARENT
  QString name;
  bool denied = false;  // the user has a SETPAPK row for it
};
QList<FolderNode> folderDenialTree(const Session& session, qint64 userId);

// The folder and every folder below it among `nodes`; a loop in the parent links ends the walk.
QList<qint64> folderSubtreeIds(const QList<FolderNode>& nodes, qint64 rootId);
// The parent each folder is shown under: its IS_PARENT when that folder is listed and the link
// does not close a loop, else 0 (top level).
QHash<qint64, qint64> folderDisplayParents(const QList<FolderNode>& nodes);

}  // namespace kv::users
