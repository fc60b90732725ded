#pragma once
// A temporary main database with a session, scripted dialogs and helpers that make counterparties
// and folders, for the counterparty list's tests.
#include <QVariantMap>

#include "core/db/database.h"
#include "core/session.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "testdb.h"

namespace kvtest {

struct ListFixture : MainDb {
  kv::Session session;
  kv::ui::ScriptedDialogs dialogs;

  ListFixture() {
    session.db = &db;
    session.userId = 7;
    session.userName = QStringLiteral("Иванов");
    session.role = kv::kRoleAdmin;
    session.rights = kv::UserRights::administrator();
    session.fixedNow = QDateTime(QDate(2026, 3, 15), QTime(9, 0));
    db.exec(QStringLiteral("INSERT INTO USERS (\"Код\", NAME_US, PRAVA) VALUES (7, 'Иванов', 'Пользователь')"));
    kv::ui::setDialogs(&dialogs);
  }
  ~ListFixture() { kv::ui::setDialogs(nullptr); }

  void banEditing() { session.rights = kv::UserRights::restricted({QStringLiteral("IS_SPR_KONTR")}); }

  qint64 agent(const QString& name, const QVariantMap& more = {}) {
    QStringList cols{QStringLiteral("name_agent")}, marks{QStringLiteral("?")};
    QVariantList binds{name};
    for (auto it = more.begin(); it != more.end(); ++it) {
      cols << kv::db::quoteName(it.key());
      marks << QStringLiteral("?");
      binds << it.value();
    }
    db.exec(QStringLiteral("INSERT INTO ContrAgent (%1) VALUES (%2)").arg(cols.join(','), marks.join(',')), binds);
    return db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
  }
  qint64 folder(const QString& name, qint64 parent = 0) {
    db.exec(QStringLiteral("INSERT INTO PAPKI_AGENT (NAMEPAPKA, PARENT, IMAGEINDEX) VALUES (?, ?, 0)"), {name, parent});
    return db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
  }
  qint64 rootFolder() const {
    return db.scalar(QStringLiteral("SELECT ID FROM PAPKI_AGENT WHERE NAMEPAPKA = 'Все'")).toLongLong();
  }
  QVariant value(const QString& sql, const QVariantList& binds = {}) const { return db.scalar(sql, binds); }
  int count(const QString& sql, const QVariantList& binds = {}) const { return db.scalar(sql, binds).toInt(); }
};

}  // namespace kvtest
