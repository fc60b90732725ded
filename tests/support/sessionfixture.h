#pragma once
// A temporary main database with a logged-in session over it and scripted dialogs: the fixture
// most logic and window tests start from. The session is an administrator until restrict().
#include <QSqlQuery>
#include <QStringList>

#include "core/dialogs.h"
#include "core/rights.h"
#include "core/session.h"
#include "testdb.h"

namespace kvtest {

struct SessionDb : MainDb {
  kv::Session session;
  kv::ui::ScriptedDialogs dialogs;

  explicit SessionDb(int userId = 1, const QString& userName = QStringLiteral("Иванов")) {
    session.db = &db;
    session.userId = userId;
    session.userName = userName;
    session.active = true;
    asAdmin();
    kv::ui::setDialogs(&dialogs);
  }
  ~SessionDb() { kv::ui::setDialogs(nullptr); }
  SessionDb(const SessionDb&) = delete;
  SessionDb& operator=(const SessionDb&) = delete;

  void asAdmin() {
    session.role = kv::kRoleAdmin;
    session.rights = kv::UserRights::administrator();
  }
  // An ordinary user with these rights denied.
  void restrict(const QStringList& bans = {}) {
    session.role = kv::kRoleUser;
    session.rights = kv::UserRights::restricted(QSet<QString>(bans.begin(), bans.end()));
  }

  void exec(const char* sql) const { db.exec(QString::fromUtf8(sql)); }
  QVariant value(const QString& sql, const QVariantList& binds = {}) const { return db.scalar(sql, binds); }
  int count(const QString& sql, const QVariantList& binds = {}) const { return db.scalar(sql, binds).toInt(); }
  // "TYPE: VALUE" of every journal entry, oldest first.
  QStringList journal() const {
    QSqlQuery q = db.exec(QStringLiteral("SELECT TYPE_ADD || ': ' || VALUE_ADD FROM Jurnal ORDER BY rowid"));
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
  }
};

}  // namespace kvtest
