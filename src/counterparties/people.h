#pragma once
// The people directory (table ispoln): executors, approvers, signatories and contact persons,
// with their contacts (Cont_ispoln). Editing is forbidden by the ban IS_SPR_SOG, checked here;
// picking is open to everyone. Every change is one transaction with its journal entry.
#include <QList>
#include <QString>
#include <QStringList>

namespace kv {
struct Session;
namespace shapes {
struct ChildRecord;
}
namespace db {
class Database;
}
}  // namespace kv

namespace kv::counterparties {

inline const QString kPeopleBan = QStringLiteral("IS_SPR_SOG");

// A person as the people picker hands it back.
struct PersonRow {
  qint64 id = 0;     // ispoln."Код"
  QString name;      // name_ispoln
  QString userName;  // USER_NAME
  QString post;      // DOLJN
  QString email;     // EMAIL
};

// Every person with three values of the person's counterparty: MYORG (the count of own
// organisations with that key, above 0 for an own one), AGENTNAME and AGENTINN.
QString peopleListSql();
// The condition over that list that keeps the persons of the own organisations.
inline const QString kOwnOrganisationsCondition = QStringLiteral("MYORG > 0");

// The names of the program users for the card's "Пользователь" list; only the name column is
// read (the user rows also hold password hashes).
QStringList programUserNames(const db::Database& db);
// name_agent of the counterparty, empty when there is none.
QString counterpartyName(const db::Database& db, qint64 counterpartyId);

// Throws RightError when the session's user may not edit the directory.
void requirePeopleRight(const Session& session);

// "Добавить" of the list: a row for the card to fill (the card discards it unless saved).
qint64 addBlankPerson(const Session& session);
// "Удалить" of the list, with its journal entry. The person's contacts and the documents that
// name the person are left as they are. Throws DirectoryRefusal when the row is gone.
void deletePerson(const Session& session, qint64 personId);

// The journal text of a person saved for the first time.
QString personAddedText(const QString& name, const QString& post);

// ---- contacts of a person ----

// The kinds the card offers.
QStringList personContactKinds();

// The contacts' rows for the row writer (owner: the person's "Код"), guarded by the directory's
// ban, journalled with the person's name as the card shows it. A contact is never added under a
// key without a person.
const shapes::ChildRecord& personContactRows();

}  // namespace kv::counterparties
