/*
 * Supplies the people directory with its list query, its add and delete operations and the rules
 * for a person's contact rows. Adding and deleting check the directory's right themselves, while
 * contact rows only describe their owner, ban, messages and journal text for the shared row writer
 * to apply.
 */
#include "counterparties/people.h"

#include <QSqlQuery>
#include <QVariant>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/session.h"
#include "core/rights.h"
#include "core/shapes/rowwriter.h"
#include "counterparties/agentlogic.h"
#include "counterparties/directorystore.h"
#include "counterparties/records.h"

namespace kv::counterparties {

namespace {

const QString kPersonGone =
    QStringLiteral("Исполнитель не найден. Возможно, его удалил другой пользователь.");
const QString kContactGone = QStringLiteral("Контакт не найден. Возможно, его удалил другой пользователь.");

}  // namespace

// Subqueries instead of joins keep a person whose AGENT_ID matches no counterparty: AGENTNAME and
// AGENTINN are then NULL, while COUNT still gives 0, so a condition such as MYORG > 0 works
// without a NULL case.
QString peopleListSql() {
  return QStringLiteral(
      "SELECT i.\"Код\", i.name_ispoln, i.name_ispoln_rod, i.FAMILY_INI, i.dop1, i.DOLJN, i.EMAIL, i.PHONE, "
      "i.USER_NAME, i.TAB_NUM, i.AGENT_ID, i.passSeries, i.passNumber, i.passDate, i.passWho, i.passDateWho, "
      "i.dateB, i.areaB, i.MESTO_REG, i.UD_NUM, i.UD_DATE, i.UD_CLASS, "
      "(SELECT COUNT(*) FROM ContrAgent c WHERE c.\"Код\" = i.AGENT_ID AND c.MYORG <> 0) AS MYORG, "
      "(SELECT c.name_agent FROM ContrAgent c WHERE c.\"Код\" = i.AGENT_ID) AS AGENTNAME, "
      "(SELECT c.INN FROM ContrAgent c WHERE c.\"Код\" = i.AGENT_ID) AS AGENTINN "
      "FROM ispoln i");
}

QStringList programUserNames(const db::Database& db) {
  QStringList out;
  QSqlQuery q = db.exec(
      QStringLiteral("SELECT NAME_US FROM USERS WHERE NAME_US IS NOT NULL AND NAME_US <> '' ORDER BY \"Код\""));
  while (q.next()) out << q.value(0).toString();
  return out;
}

// Key 0 stands for no counterparty and skips the query. A key whose row is gone also gives an
// empty string, unlike the function of the same name in the lookup store, which throws.
QString counterpartyName(const db::Database& db, qint64 counterpartyId) {
  if (counterpartyId == 0) return {};
  return db.scalar(QStringLiteral("SELECT name_agent FROM ContrAgent WHERE \"Код\" = ?"), {counterpartyId}).toString();
}

void requirePeopleRight(const Session& session) { requireRight(session, kPeopleBan); }

// The name starts as an empty string, not NULL. No journal entry is written at this point.
qint64 addBlankPerson(const Session& session) {
  requirePeopleRight(session);
  const db::Database& db = session.database();
  return db.insertSql(QStringLiteral("INSERT INTO ispoln (name_ispoln) VALUES ('')"));
}

void deletePerson(const Session& session, qint64 personId) {
  requirePeopleRight(session);
  const db::Database& db = session.database();
  db::Transaction t(db);
  // The name has to be read before the DELETE, both to prove the row exists and to put it in the
  // journal.
  const QVariant name = db.scalar(QStringLiteral("SELECT name_ispoln FROM ispoln WHERE \"Код\" = ?"), {personId});
  if (!name.isValid()) throw DirectoryRefusal(kPersonGone);
  AddJournalEntry(session, QStringLiteral("Удаление физ. лица"),
                  QStringLiteral("Из справочника 'Исполнители и согласователи' удален '") + name.toString() +
                      QStringLiteral("'"));
  db.exec(QStringLiteral("DELETE FROM ispoln WHERE \"Код\" = ?"), {personId});
  t.commit();
}

QString personAddedText(const QString& name, const QString& post) {
  return QStringLiteral("В справочник 'Исполнители и согласователи' добавлен '") + name +
         QStringLiteral("' с должностью '") + post + QStringLiteral("'");
}

QStringList personContactKinds() {
  return {QStringLiteral("E-MAIL"), QStringLiteral("Телефон"), QStringLiteral("Телефон\\Факс"), QStringLiteral("ICQ")};
}

// Built once, on the first call, and shared by reference afterwards. The journal callback names
// the kind and contact columns as text, so they must stay in step with personContactRecord().
const shapes::ChildRecord& personContactRows() {
  static const shapes::ChildRecord c = [] {
    shapes::ChildRecord c;
    c.record = &personContactRecord();
    c.ownerColumn = QStringLiteral("kod_ispol");
    c.ownerTable = QStringLiteral("ispoln");
    c.ownerGone = kPersonGone;
    c.rowGone = kContactGone;
    c.bans = {kPeopleBan};
    c.journal = [](const shapes::RowEvent& e) {
      return contactJournal(e, QStringLiteral("Tip_con_ispo"), QStringLiteral("Contact_ipol"), false);
    };
    return c;
  }();
  return c;
}

}  // namespace kv::counterparties
