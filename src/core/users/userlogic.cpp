#include "core/users/userlogic.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/secrets.h"
#include "core/session.h"
#include "core/users/passwords.h"
#include "core/rights.h"
#include "core/util/treewalk.h"

namespace kv::users {

namespace {

const QString kLastAdminDelete = QStringLiteral(
    "Данного пользователя нельзя удалить, т.к. в системе должен быть хотя бы один администратор!");
const QString kLastAdminDemote = QStringLiteral(
    "Для данного пользователя нельзя изменить права доступа, т.к. в системе должен быть хотя бы "
    "один администратор!");

// The columns the card edits as check boxes, in the card's order.
QStringList cardSwitchColumns() {
  QStringList out;
  for (const auto* table : {&editBanSwitches(), &documentBanSwitches(), &userOptionSwitches()})
    for (const UserSwitch& sw : *table) out << QString::fromUtf8(sw.column);
  return out;
}

int adminCount(const db::Database& db) {
  return db.scalar(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE PRAVA=?"), {kRoleAdmin}).toInt();
}

// The stored role; throws DbError when the row is not there.
QString storedRole(const db::Database& db, qint64 userId) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT PRAVA FROM USERS WHERE \"Код\"=?"), {userId});
  if (!q.next()) throw db::DbError(QStringLiteral("Пользователь не найден."));
  return q.value(0).toString();
}

void insertHiddenTab(const db::Database& db, TabCatalogKind kind, qint64 userId,
                     const QString& name, const QString& caption) {
  const QString table = db::quoteName(hiddenTabTable(kind));
  if (db.hasRows(QStringLiteral("SELECT 1 FROM %1 WHERE USER_ID=? AND TABNAME=?").arg(table),
                 {userId, name}))
    return;
  db.exec(QStringLiteral("INSERT INTO %1 (TABNAME, TABCAPTION, USER_ID) VALUES (?, ?, ?)").arg(table),
          {name, caption, userId});
}

}  // namespace

QString usersListSql() {
  return QStringLiteral("SELECT \"Код\", NAME_US, PRAVA, visible_summa, MY_SOG FROM USERS");
}

QList<UserListRow> listUsers(const Session& session) {
  requireAdmin(session);
  QSqlQuery q = session.database().exec(usersListSql() + QStringLiteral(" ORDER BY \"Код\""));
  QList<UserListRow> out;
  while (q.next()) {
    UserListRow r;
    r.id = q.value(0).toLongLong();
    r.name = q.value(1).toString();
    r.role = q.value(2).toString();
    r.hideSums = q.value(3).toInt() != 0;
    r.ownApprovals = q.value(4).toInt() != 0;
    out << r;
  }
  return out;
}

qint64 addBlankUser(const Session& session) {
  requireAdmin(session);
  const db::Database& db = session.database();
  QSqlQuery q = db.exec(QStringLiteral("INSERT INTO USERS (NAME_US, is_nap_false) VALUES ('', 1)"));
  return q.lastInsertId().toLongLong();
}

void checkDeleteUser(const Session& session, qint64 userId) {
  requireAdmin(session);
  const db::Database& db = session.database();
  if (isAdminRole(storedRole(db, userId)) && adminCount(db) <= 1) throw UserError(kLastAdminDelete);
}

void deleteUser(const Session& session, qint64 userId) {
  requireAdmin(session);
  const db::Database& db = session.database();
  db::Transaction t(db);
  // Checked inside the write transaction, so two administrators deleting each other at the
  // same time cannot both succeed.
  checkDeleteUser(session, userId);
  const QString name =
      db.scalar(QStringLiteral("SELECT NAME_US FROM USERS WHERE \"Код\"=?"), {userId}).toString();
  db.exec(QStringLiteral("DELETE FROM USERS WHERE \"Код\"=?"), {userId});
  for (TabCatalogKind kind : tabCatalogKinds())
    db.exec(QStringLiteral("DELETE FROM %1 WHERE USER_ID=?").arg(db::quoteName(hiddenTabTable(kind))),
            {userId});
  db.exec(QStringLiteral("DELETE FROM SETPAPK WHERE USER_ID=?"), {userId});
  AddJournalEntry(session, QStringLiteral("Удаление пользователя"),
                  QStringLiteral(" Удален пользователь \"%1\"").arg(name));
  t.commit();
}

UserEdit readUser(const Session& session, qint64 userId) {
  requireAdmin(session);
  const db::Database& db = session.database();
  const QStringList switches = cardSwitchColumns();
  QStringList quoted;
  for (const QString& c : switches) quoted << db::quoteName(c);
  QSqlQuery q = db.exec(
      QStringLiteral("SELECT NAME_US, PRAVA, LOG, SERV, PASS, %1 FROM USERS WHERE \"Код\"=?")
          .arg(quoted.join(QStringLiteral(", "))),
      {userId});
  if (!q.next()) throw db::DbError(QStringLiteral("Пользователь не найден."));
  UserEdit u;
  u.id = userId;
  u.name = q.value(0).toString();
  u.role = q.value(1).toString();
  u.email = q.value(2).toString();
  u.smtpServer = q.value(3).toString();
  u.smtpPasswordStored = !q.value(4).toString().isEmpty();
  for (int i = 0; i < switches.size(); ++i) u.switches.insert(switches[i], q.value(5 + i).toInt() != 0);
  q.finish();
  QSqlQuery f = db.exec(QStringLiteral("SELECT IDPAPK FROM SETPAPK WHERE USER_ID=?"), {userId});
  while (f.next()) u.deniedFolders.insert(f.value(0).toLongLong());
  return u;
}

void checkUser(const Session& session, const UserEdit& data, bool isNew) {
  requireAdmin(session);
  const db::Database& db = session.database();
  const QString role = roleForSave(data.role);
  const QString oldRole = storedRole(db, data.id);
  if (data.name.trimmed().isEmpty()) throw UserError(QStringLiteral("Не указано имя пользователя!"));
  // lower() is the program's Unicode-aware one, so Cyrillic names differing in case collide.
  if (db.hasRows(QStringLiteral("SELECT 1 FROM USERS WHERE lower(NAME_US)=lower(?) AND \"Код\"<>?"),
                 {data.name, data.id}))
    throw UserError(QStringLiteral("Пользователь с таким именем уже существует!"));
  if (!isNew && isAdminRole(oldRole) && !isAdminRole(role) && adminCount(db) <= 1)
    throw UserError(kLastAdminDemote);
  if (isNew && data.password.isEmpty()) throw UserError(QStringLiteral("Не указан пароль пользователя!"));
  if (data.smtpPassword && !data.smtpPassword->isEmpty() && session.install.secretKey.isEmpty())
    throw UserError(kNoSecretKeyMessage);
}

void saveUser(const Session& session, const UserEdit& data, bool isNew) {
  requireAdmin(session);
  const db::Database& db = session.database();
  const QString role = roleForSave(data.role);
  checkUser(session, data, isNew);
  // Hashing takes a moment: done before the write lock is taken.
  const QString hash = data.password.isEmpty()       ? QString()
                       : !data.passwordHash.isEmpty() ? data.passwordHash
                                                      : hashPassword(data.password);

  db::Transaction t(db);
  // Again under the write lock: another administrator may have changed the users meanwhile.
  checkUser(session, data, isNew);

  QStringList sets = {QStringLiteral("NAME_US=?"), QStringLiteral("PRAVA=?"), QStringLiteral("SERV=?"),
                      QStringLiteral("LOG=?")};
  QVariantList binds = {data.name, role, data.smtpServer, data.email};
  if (data.smtpPassword) {
    const std::optional<QString> kept = secrets::protectWithKey(*data.smtpPassword, session.install.secretKey);
    if (!kept) throw UserError(kNoSecretKeyMessage);
    sets << QStringLiteral("PASS=?");
    binds << *kept;
  }
  if (!hash.isEmpty()) {
    sets << QStringLiteral("PAROL_US=?");
    binds << hash;
  }
  for (const QString& c : cardSwitchColumns()) {
    sets << db::quoteName(c) + QStringLiteral("=?");
    binds << int(data.switches.value(c, false));
  }
  binds << data.id;
  QSqlQuery u = db.exec(
      QStringLiteral("UPDATE USERS SET %1 WHERE \"Код\"=?").arg(sets.join(QStringLiteral(", "))), binds);
  if (u.numRowsAffected() < 1) throw db::DbError(QStringLiteral("Пользователь не найден."));

  db.exec(QStringLiteral("DELETE FROM SETPAPK WHERE USER_ID=?"), {data.id});
  for (qint64 folder : data.deniedFolders)
    db.exec(QStringLiteral("INSERT INTO SETPAPK (USER_ID, IDPAPK) VALUES (?, ?)"), {data.id, folder});

  if (isNew) {
    for (const PendingTab& tab : data.pendingTabs) insertHiddenTab(db, tab.kind, data.id, tab.name, tab.caption);
    AddJournalEntry(session, QStringLiteral("Добавление пользователя"),
                    QStringLiteral(" Добавлен пользователь \"%1\" с правами доступа \"%2\"")
                        .arg(data.name, role));
  }
  t.commit();
}

TabList hiddenTabs(const Session& session, TabCatalogKind kind, qint64 userId) {
  requireAdmin(session);
  QSqlQuery q = session.database().exec(
      QStringLiteral("SELECT TABNAME, TABCAPTION FROM %1 WHERE USER_ID=? ORDER BY ID")
          .arg(db::quoteName(hiddenTabTable(kind))),
      {userId});
  TabList out;
  while (q.next()) out.append({q.value(0).toString(), q.value(1).toString()});
  return out;
}

QSet<QString> ownHiddenTabs(const Session& session, TabCatalogKind kind) {
  QSqlQuery q = session.database().exec(
      QStringLiteral("SELECT TABNAME FROM %1 WHERE USER_ID=?").arg(db::quoteName(hiddenTabTable(kind))),
      {session.userId});
  QSet<QString> out;
  while (q.next()) out.insert(q.value(0).toString());
  return out;
}

TabList availableTabs(const Session& session, TabCatalogKind kind, qint64 userId) {
  QSet<QString> hidden;
  for (const auto& t : hiddenTabs(session, kind, userId)) hidden.insert(t.first);
  TabList out;
  for (const auto& t : tabCatalog(kind))
    if (!hidden.contains(t.first)) out.append(t);
  return out;
}

void hideTab(const Session& session, TabCatalogKind kind, qint64 userId, const QString& name,
             const QString& caption) {
  requireAdmin(session);
  const db::Database& db = session.database();
  db::Transaction t(db);
  insertHiddenTab(db, kind, userId, name, caption);
  t.commit();
}

void showTab(const Session& session, TabCatalogKind kind, qint64 userId, const QString& name) {
  requireAdmin(session);
  session.database().exec(QStringLiteral("DELETE FROM %1 WHERE USER_ID=? AND TABNAME=?")
                              .arg(db::quoteName(hiddenTabTable(kind))),
                          {userId, name});
}

QList<FolderNode> folderDenialTree(const Session& session, qint64 userId) {
  requireAdmin(session);
  QSqlQuery q = session.database().exec(
      QStringLiteral("SELECT Papki.\"Код\", Papki.IS_PARENT, Papki.name_papka, "
                     "(SELECT COUNT(SETPAPK.ID) FROM SETPAPK WHERE SETPAPK.IDPAPK=Papki.\"Код\" "
                     "AND SETPAPK.USER_ID=?) AS CHECKS "
                     "FROM Papki WHERE COALESCE(Papki.name_papka, '') NOT IN (?, ?) "
                     "ORDER BY Papki.\"Код\""),
      {userId, QStringLiteral("Все"), QStringLiteral("Удалённые")});
  QList<FolderNode> out;
  while (q.next()) {
    FolderNode n;
    n.id = q.value(0).toLongLong();
    n.parentId = q.value(1).toLongLong();
    n.name = q.value(2).toString();
    n.denied = q.value(3).toInt() >= 1;
    out << n;
  }
  return out;
}

QList<qint64> folderSubtreeIds(const QList<FolderNode>& nodes, qint64 rootId) {
  QHash<qint64, QList<qint64>> children;
  for (const FolderNode& n : nodes)
    if (n.id != n.parentId) children[n.parentId].append(n.id);
  return flattenLevels(walkTreeLevels({rootId}, [&children](const QList<qint64>& level) {
    QList<qint64> below;
    for (qint64 id : level) below << children.value(id);
    return below;
  }));
}

QHash<qint64, qint64> folderDisplayParents(const QList<FolderNode>& nodes) {
  QHash<qint64, qint64> parentOf;
  for (const FolderNode& n : nodes) parentOf.insert(n.id, n.parentId);
  QHash<qint64, qint64> out;
  for (const FolderNode& n : nodes) {
    qint64 shown = parentOf.contains(n.parentId) ? n.parentId : 0;
    // Walk up from the parent: meeting the folder again means its link closes a loop (it is then
    // shown at the top); a loop further up is cut at its own members.
    QSet<qint64> seen;
    for (qint64 p = shown; p != 0 && parentOf.contains(p) && !seen.contains(p); p = parentOf.value(p)) {
      if (p == n.id) {
        shown = 0;
        break;
      }
      seen.insert(p);
    }
    out.insert(n.id, shown);
  }
  return out;
}

}  // namespace kv::users
