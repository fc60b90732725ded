#pragma once
// Counterparties with Cyrillic names and child rows, for the card's logic and window tests.
#include <QSqlQuery>

#include "sessionfixture.h"

namespace kvtest {

struct AgentFixture : SessionDb {
  AgentFixture() {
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
  // Keys of a table's rows of one owner, in key order.
  QList<qint64> keys(const QString& table, const QString& owner, qint64 id) const {
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\" FROM %1 WHERE %2 = ? ORDER BY \"Код\"").arg(table, owner), {id});
    QList<qint64> out;
    while (q.next()) out << q.value(0).toLongLong();
    return out;
  }
};

}  // namespace kvtest
