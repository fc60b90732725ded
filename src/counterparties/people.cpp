#include "counterparties/people.h"

#include <QSqlQuery>
#include <QVariant>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/session.h"
#include "core/rights.h"
#include "counterparties/directorystore.h"

namespace kv::counterparties {

namespace {

const QString kPersonGone =
    QStringLiteral("Исполнитель не найден. Возможно, его удалил другой пользователь.");
const QString kContactGone = QStringLiteral("Контакт не найден. Возможно, его удалил другой пользователь.");

}  // namespace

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

QString counterpartyName(const db::Database& db, qint64 counterpartyId) {
  if (counterpartyId == 0) return {};
  return db.scalar(QStringLiteral("SELECT name_agent FROM ContrAgent WHERE \"Код\" = ?"), {counterpartyId}).toString();
}

void requirePeopleRight(const Session& session) { requireRight(session, kPeopleBan); }

qint64 addBlankPerson(const Session& session) {
  requirePeopleRight(session);
  const db::Database& db = session.database();
  return db.insertSql(QStringLiteral("INSERT INTO ispoln (name_ispoln) VALUES ('')"));
}

void deletePerson(const Session& session, qint64 personId) {
  requirePeopleRight(session);
  const db::Database& db = session.database();
  db::Transaction t(db);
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

qint64 addPersonContact(const Session& session, qint64 personId, const QString& personName,
                        const PersonContact& contact) {
  requirePeopleRight(session);
  const db::Database& db = session.database();
  db::Transaction t(db);
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM ispoln WHERE \"Код\" = ?"), {personId}))
    throw DirectoryRefusal(kPersonGone);
  const qint64 id = db.insertSql(QStringLiteral("INSERT INTO Cont_ispoln (kod_ispol, Contact_ipol, Tip_con_ispo) VALUES (?, ?, ?)"),
          {personId, contact.contact, contact.kind});
  AddJournalEntry(session, QStringLiteral("Добавление контакта"),
                  QStringLiteral("Добавлен контакт для '") + personName + QStringLiteral("'.") +
                      QStringLiteral(" Вид контакта '") + contact.kind + QStringLiteral("' контакт '") +
                      contact.contact + QStringLiteral("'"));
  t.commit();
  return id;
}

void replacePersonContact(const Session& session, qint64 contactId, const QString& personName,
                          const PersonContact& contact) {
  requirePeopleRight(session);
  const db::Database& db = session.database();
  db::Transaction t(db);
  QSqlQuery q = db.exec(QStringLiteral("SELECT Contact_ipol, Tip_con_ispo FROM Cont_ispoln WHERE \"Код\" = ?"),
                        {contactId});
  if (!q.next()) throw DirectoryRefusal(kContactGone);
  const QString oldContact = q.value(0).toString();
  const QString oldKind = q.value(1).toString();
  q.finish();
  const QString head = QStringLiteral("Изменен контакт для '") + personName + QStringLiteral("'.");
  if (oldKind != contact.kind)
    AddJournalEntry(session, QStringLiteral("Изменение контакта"),
                    head + QStringLiteral(" Вид контакта с '") + oldKind + QStringLiteral("' на '") + contact.kind +
                        QStringLiteral("'"));
  if (oldContact != contact.contact)
    AddJournalEntry(session, QStringLiteral("Изменение контакта"),
                    head + QStringLiteral(" Контакт с '") + oldContact + QStringLiteral("' на '") + contact.contact +
                        QStringLiteral("'"));
  db.exec(QStringLiteral("UPDATE Cont_ispoln SET Contact_ipol = ?, Tip_con_ispo = ? WHERE \"Код\" = ?"),
          {contact.contact, contact.kind, contactId});
  t.commit();
}

void deletePersonContact(const Session& session, qint64 contactId, const QString& personName) {
  requirePeopleRight(session);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QVariant contact =
      db.scalar(QStringLiteral("SELECT Contact_ipol FROM Cont_ispoln WHERE \"Код\" = ?"), {contactId});
  if (!contact.isValid()) throw DirectoryRefusal(kContactGone);
  AddJournalEntry(session, QStringLiteral("Удаление контакта"),
                  QStringLiteral("Удален контакт '") + contact.toString() + QStringLiteral("' для '") + personName +
                      QStringLiteral("'"));
  db.exec(QStringLiteral("DELETE FROM Cont_ispoln WHERE \"Код\" = ?"), {contactId});
  t.commit();
}

}  // namespace kv::counterparties
