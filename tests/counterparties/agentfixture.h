#pragma once
// Counterparties with Cyrillic names and child rows, for the card's logic and window tests.
#include <QSqlQuery>

#include "core/session.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "testdb.h"

namespace kvtest {

struct AgentFixture : MainDb {
  kv::Session session;
  kv::ui::ScriptedDialogs dialogs;

  AgentFixture() {
    session.db = &db;
    session.userId = 1;
    session.userName = QStringLiteral("Иванов");
    session.role = kv::kRoleAdmin;
    session.rights = kv::UserRights::administrator();
    kv::ui::setDialogs(&dialogs);
    // 1 and 2 are the rows a new card may duplicate; 7 is the card's, 8 a neighbour of it.
    exec("INSERT INTO ContrAgent (\"Код\", name_agent, Tip, INN) VALUES (1, 'ООО «Ромашка»', 'Юридическое лицо', "
         "'7701000001')");
    exec("INSERT INTO ContrAgent (\"Код\", name_agent, Tip, INN, passSeries, passNumber) VALUES "
         "(2, 'Сидоров Пётр', 'Физическое лицо', '', '4506', '123456')");
    exec("INSERT INTO ContrAgent (\"Код\", name_agent, Tip, INN, KPP) VALUES (7, 'ООО «Вектор; Юг»', "
         "'Юридическое лицо', '6100000007', '610001001')");
    exec("INSERT INTO ContrAgent (\"Код\", name_agent, Tip) VALUES (8, 'АО «Сосед»', 'Юридическое лицо')");
    for (int owner : {7, 7, 8}) {
      db.exec(QStringLiteral("INSERT INTO BANK (Contr_nom, name_ba, BIK_ba, osn) VALUES (?, 'Банк', '044525225', ?)"),
              {owner, owner == 8 ? 1 : 0});
      db.exec(QStringLiteral("INSERT INTO Adress (Contr_cod, Adress, ur_adr) VALUES (?, 'г. Ростов; ул. Мира, 1', 1)"),
              {owner});
      db.exec(QStringLiteral("INSERT INTO Contact (Contr_nom1, tip_cont, name_cont) VALUES (?, 'E-MAIL', 'a@b.ru')"),
              {owner});
      db.exec(QStringLiteral("INSERT INTO ispoln (AGENT_ID, name_ispoln, dop1) VALUES (?, 'Кузнецова Анна', 'Отдел')"),
              {owner});
    }
  }
  ~AgentFixture() { kv::ui::setDialogs(nullptr); }

  void exec(const char* sql) const { db.exec(QString::fromUtf8(sql)); }
  QVariant value(const QString& sql, const QVariantList& binds = {}) const { return db.scalar(sql, binds); }
  int count(const QString& sql, const QVariantList& binds = {}) const { return db.scalar(sql, binds).toInt(); }
  // Keys of a table's rows of one owner, in key order.
  QList<qint64> keys(const QString& table, const QString& owner, qint64 id) const {
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\" FROM %1 WHERE %2 = ? ORDER BY \"Код\"").arg(table, owner), {id});
    QList<qint64> out;
    while (q.next()) out << q.value(0).toLongLong();
    return out;
  }
  QStringList journal() const {
    QSqlQuery q = db.exec(QStringLiteral("SELECT TYPE_ADD || ': ' || VALUE_ADD FROM Jurnal ORDER BY rowid"));
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
  }
  void restrict(const QStringList& bans) {
    session.role = kv::kRoleUser;
    session.rights = kv::UserRights::restricted(QSet<QString>(bans.begin(), bans.end()));
  }
};

}  // namespace kvtest
