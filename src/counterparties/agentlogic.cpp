/*
 * Holds the database side of the counterparty card: the duplicate check, the values saved along
 * with the main record, user parameters, the folder list, visible contracts and the child rows of
 * the pages. Reading functions mostly take just the database, while writing ones take the session,
 * check rights first and then work in one transaction, where a thrown error leaves before the
 * commit. The pages themselves are declared as ChildRecord tables that share one base and differ
 * in journal, check or query. A RowWriter given such a table does the actual reading and writing.
 */
#include "counterparties/agentlogic.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <functional>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/session.h"
#include "core/records/record.h"
#include "core/util/dates.h"
#include "counterparties/records.h"

namespace kv::counterparties {

namespace {

const QString kRowGone = QStringLiteral("Запись не найдена. Возможно, её удалил другой пользователь.");
const QString kCounterpartyGone = QStringLiteral("Контрагент не найден. Возможно, его удалил другой пользователь.");
const QString kPeopleDirectory = QStringLiteral("'Исполнители и согласователи'");

const QString kCardBan = QStringLiteral("IS_SPR_KONTR");

// Asks for the right to the card as a whole and then for that of the page. These are the same two
// names that pageRows puts into `bans`, so a direct write and a page edit depend on the same
// rights.
void requireCardRights(const Session& s, const char* pageBan) {
  requireRight(s, kCardBan);
  requireRight(s, QLatin1String(pageBan));
}

// Called inside the transaction, before child rows are touched. An INSERT or DELETE on a child
// table would not by itself tell the user that the counterparty has been removed meanwhile.
void requireCounterparty(const db::Database& db, qint64 agentId) {
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM ContrAgent WHERE \"Код\" = ?"), {agentId}))
    throw db::DbError(kCounterpartyGone);
}

// A statement that must change exactly the rows of this counterparty it names.
void execOwned(const db::Database& db, const QString& sql, const QVariantList& binds) {
  // Only a count of zero is an error. The exception leaves the caller's function before its
  // commit.
  if (db.exec(sql, binds).numRowsAffected() == 0) throw db::DbError(kRowGone);
}


QString text(const QSqlQuery& q, int i) { return q.value(i).isNull() ? QString() : q.value(i).toString(); }

// For journal text only: apostrophes inside the value stay as they are, so the result is not fit
// for building SQL.
QString quoted(const QString& v) { return QLatin1Char('\'') + v + QLatin1Char('\''); }

}  // namespace

// ---------------------------------------------------------------- types and requisites

const QStringList& counterpartyTypes() {
  static const QStringList types = {kTypeLegal, kTypeSoleTrader, kTypePerson, kTypeSelfEmployed};
  return types;
}

// A self-employed counterparty counts as a person, a sole trader does not. Besides the captions,
// this decides whether duplicates are sought by passport or by name and INN.
bool isPersonType(const QString& type) { return type == kTypePerson || type == kTypeSelfEmployed; }

QString nameCaption(const QString& type) {
  return isPersonType(type) ? QStringLiteral("ФИО") : QStringLiteral("Наименование");
}

QString shortNameCaption(const QString& type) {
  return isPersonType(type) ? QStringLiteral("Фамилия и инициалы") : QStringLiteral("Краткое наименов.");
}

// The order is part of the stored format, since joinRequisites writes the values by position.
// writeCounterpartyExtras also relies on it: INN must stay at index 0 and FOMS6 at index 10.
const QStringList& joinedRequisiteColumns() {
  static const QStringList cols = {
      QStringLiteral("INN"),  QStringLiteral("KPP"),  QStringLiteral("PFR"),  QStringLiteral("OKPOF"),
      QStringLiteral("OGRN"), QStringLiteral("OKATO"), QStringLiteral("OKVD"), QStringLiteral("OKFS"),
      QStringLiteral("OKPO"), QStringLiteral("FSS"),  QStringLiteral("FOMS6")};
  return cols;
}

// Writes eleven fields whatever the length of the list, each followed by a comma, the last one
// too. Missing values become empty fields, so {"77", "12"} gives "77,12," and nine more commas,
// and every field keeps its position.
QString joinRequisites(const QStringList& values) {
  QString out;
  for (int i = 0; i < joinedRequisiteColumns().size(); ++i) out += values.value(i) + QLatin1Char(',');
  return out;
}

// ---------------------------------------------------------------- duplicates

std::optional<DuplicateHit> findDuplicateCounterparty(const db::Database& db, const DuplicateProbe& p) {
  // lower() is the connection's Unicode one, so "ромашка" meets "РОМАШКА".
  const auto same = [](const char* column) {
    // COALESCE lets a NULL column equal an empty value. The column is trimmed in SQL but the bound
    // value is not, so it has to be trimmed before it is bound.
    return QStringLiteral("lower(trim(COALESCE(%1, ''))) = lower(?)").arg(QLatin1String(column));
  };
  // Keeps the record being edited from matching itself. Its key is the first bind, and every
  // condition added below must append its value in the same order.
  QStringList where = {QStringLiteral("\"Код\" <> ?")};
  QVariantList binds = {p.agentId};
  QString message;
  if (isPersonType(p.type)) {
    const QString series = p.passSeries.trimmed(), number = p.passNumber.trimmed();
    // Without any passport data there is nothing to compare. With only one of the two parts given,
    // the search goes by that part alone.
    if (series.isEmpty() && number.isEmpty()) return std::nullopt;
    if (!series.isEmpty()) {
      where << same("passSeries");
      binds << series;
    }
    if (!number.isEmpty()) {
      where << same("passNumber");
      binds << number;
    }
    message = kDuplicatePassport;
  } else {
    where << same("name_agent") << same("INN");
    // Both conditions are added even when a value is empty, so a counterparty without INN matches
    // another of the same name only if that one has no INN either.
    binds << p.name.trimmed() << p.inn.trimmed();
    message = kDuplicateNameInn;
  }
  // The lowest key wins when several records match, so the same probe keeps naming the same
  // record.
  const QVariant id = db.scalar(QStringLiteral("SELECT \"Код\" FROM ContrAgent WHERE %1 ORDER BY \"Код\" LIMIT 1")
                                    .arg(where.join(QStringLiteral(" AND "))),
                                binds);
  // An invalid value means that no row was found.
  if (!id.isValid()) return std::nullopt;
  return DuplicateHit{id.toLongLong(), message};
}

// ---------------------------------------------------------------- the save

QStringList counterpartySaveJournalValues(const QString& oldName, const QString& newName, const QString& oldType,
                                          const QString& newType) {
  // Gives no line, one or two, with the name before the type. The type line quotes the new name,
  // so after a change from 'A' to 'B' together with the type it speaks of 'B', which the line
  // before has just introduced.
  QStringList out;
  if (oldName != newName)
    out << QStringLiteral(" В справочнике изменено наименование контрагента с ") + quoted(oldName) +
               QStringLiteral(" на ") + quoted(newName);
  if (oldType != newType)
    out << QStringLiteral(" В справочнике изменен тип контрагента ") + quoted(newName) + QStringLiteral(" с ") +
               quoted(oldType) + QStringLiteral(" на ") + quoted(newType);
  return out;
}

// The extras go onto a ContrAgent row that must exist already. The journal lines are added after
// the update has found its row and before the commit, so a counterparty that is gone leaves no
// entry about a change.
void writeCounterpartyExtras(const Session& session, qint64 agentId, const CounterpartyExtras& x) {
  requireRight(session, kCardBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
  // INN and FOMS6 are stored twice, inside the joined dop1 and on their own in dop3 and dop6, so
  // all three columns must be written together. A folder id of zero or less is stored as NULL.
  execOwned(db,
            QStringLiteral("UPDATE ContrAgent SET dop1 = ?, dop3 = ?, dop6 = ?, PAPKA = ?, NALOG_CODE_ID = ? "
                           "WHERE \"Код\" = ?"),
            {joinRequisites(x.requisites), x.requisites.value(0), x.requisites.value(10),
             x.folderId > 0 ? QVariant(x.folderId) : QVariant(), x.taxSystemId, agentId});
  for (const QString& v : counterpartySaveJournalValues(x.oldName, x.newName, x.oldType, x.newType))
    AddJournalEntry(session, kJournalCounterpartyChange, v);
  t.commit();
}

// ---------------------------------------------------------------- user parameters

QList<AgentParam> readCounterpartyParams(const db::Database& db, qint64 agentId) {
  // Starts from the parameter definitions, so a parameter without a value for this counterparty is
  // still listed, with empty text. The subquery takes the value row with the lowest ID, which
  // keeps one line per parameter even if several value rows exist.
  QSqlQuery q = db.exec(
      QStringLiteral("SELECT p.ID, p.NAMEPARAM, p.TYPEPARAM, p.SELECTSPR, "
                     "(SELECT v.PARAMVALUE FROM PARAM_AGENT_VAL v WHERE v.IDPARAM = p.ID AND v.IDAGENT = ? "
                     "ORDER BY v.ID LIMIT 1) "
                     "FROM PARAM_AGENT p ORDER BY p.POS, p.ID"),
      {agentId});
  QList<AgentParam> out;
  while (q.next()) out.append({q.value(0).toLongLong(), text(q, 1), text(q, 2), text(q, 3), text(q, 4)});
  return out;
}

// Touches only the parameters in `values`; those left out keep what they have. An empty value
// removes the stored row instead of saving an empty text, and readCounterpartyParams returns empty
// text for it afterwards.
void writeCounterpartyParams(const Session& session, qint64 agentId, const QList<std::pair<qint64, QString>>& values) {
  requireRight(session, kCardBan);
  requireRight(session, QStringLiteral("IS_SPR_KONTR_PARAM"));
  const db::Database& db = session.database();
  db::Transaction t(db);
  // Needed because the DELETE and INSERT below do not check that the counterparty still exists.
  requireCounterparty(db, agentId);
  for (const auto& [param, value] : values) {
    if (value.isEmpty()) {
      db.exec(QStringLiteral("DELETE FROM PARAM_AGENT_VAL WHERE IDPARAM = ? AND IDAGENT = ?"), {param, agentId});
      continue;
    }
    QSqlQuery u = db.exec(QStringLiteral("UPDATE PARAM_AGENT_VAL SET PARAMVALUE = ? WHERE IDPARAM = ? AND IDAGENT = ?"),
                          {value, param, agentId});
    // The UPDATE is tried first and a row is inserted only if none was there. When a parameter has
    // several value rows, the UPDATE sets them all, so the one that readCounterpartyParams picks
    // has the new value.
    if (u.numRowsAffected() == 0)
      db.exec(QStringLiteral("INSERT INTO PARAM_AGENT_VAL (IDPARAM, IDAGENT, PARAMVALUE) VALUES (?, ?, ?)"),
              {param, agentId, value});
  }
  t.commit();
}

// ---------------------------------------------------------------- folders

QList<AgentFolder> readCounterpartyFolders(const db::Database& db) {
  // The sort order of this query is also the order of siblings in the result, because the indexes
  // below are collected in row order.
  QSqlQuery q = db.exec(QStringLiteral("SELECT ID, PARENT, NAMEPAPKA FROM PAPKI_AGENT "
                                       "ORDER BY NAMEPAPKA COLLATE RUSSIAN, ID"));
  QList<AgentFolder> all;
  QHash<qint64, int> byId;
  while (q.next()) {
    byId.insert(q.value(0).toLongLong(), int(all.size()));
    all.append({q.value(0).toLongLong(), q.value(1).toLongLong(), text(q, 2), 0});
  }
  QHash<qint64, QList<int>> children;
  QList<int> roots;
  for (int i = 0; i < all.size(); ++i) {
    const AgentFolder& f = all[i];
    // A NULL parent reads as 0. A folder that names itself or a folder that is not in the table is
    // shown at the top instead of being lost.
    if (f.parentId == 0 || f.parentId == f.id || !byId.contains(f.parentId)) roots << i;
    else children[f.parentId] << i;
  }
  // The root folder leads.
  std::stable_partition(roots.begin(), roots.end(), [&](int i) { return all[i].name == kRootFolderName; });
  QList<AgentFolder> out;
  QSet<qint64> seen;
  // Adds a folder and then everything below it, so a parent comes directly before its subtree and
  // `depth` gives the indent. The `seen` check ends loops: if 1 and 2 are each other's parent,
  // neither is a root, and the last pass starts at whichever comes first, say 1 at depth 0, then 2
  // at depth 1, and stops on returning to 1.
  const std::function<void(int, int)> walk = [&](int i, int depth) {
    if (seen.contains(all[i].id)) return;
    seen.insert(all[i].id);
    AgentFolder f = all[i];
    f.depth = depth;
    out << f;
    for (int c : children.value(f.id)) walk(c, depth + 1);
  };
  for (int r : roots) walk(r, 0);
  // Folders only reachable through a loop of parent links.
  for (int i = 0; i < all.size(); ++i) walk(i, 0);
  return out;
}

// ---------------------------------------------------------------- contracts

QList<AgentContract> readCounterpartyContracts(const Session& session, qint64 agentId, const QString& agentName) {
  // The visibility condition is %1 in the query, ahead of the party condition, so its binds have
  // to come before the counterparty's.
  const contracts::SqlCondition vis = contracts::contractVisibility(session, {}, QDate::currentDate());
  QString party = QStringLiteral("s.AGENT_ID = ?");
  QVariantList binds = vis.binds;
  binds << agentId;
  // Party rows may also match by name, not just by key. A blank name is left out, as it would
  // match rows whose name is blank, and the brackets keep the OR from escaping the DOG_ID
  // condition.
  if (!agentName.trimmed().isEmpty()) {
    party = QStringLiteral("(s.AGENT_ID = ? OR s.Name_ag = ?)");
    binds << agentName;
  }
  // EXISTS rather than a join, so a contract is listed once even when several of its party rows
  // match.
  QSqlQuery q = session.database().exec(
      QStringLiteral("SELECT Dogovor.\"Код\", Dogovor.Noner_doc FROM Dogovor WHERE %1 AND EXISTS "
                     "(SELECT 1 FROM Spisok_agent s WHERE s.DOG_ID = Dogovor.\"Код\" AND %2) "
                     "ORDER BY Dogovor.Noner_doc COLLATE RUSSIAN, Dogovor.\"Код\"")
          .arg(vis.sql, party),
      binds);
  QList<AgentContract> out;
  while (q.next()) out.append({q.value(0).toLongLong(), text(q, 1)});
  return out;
}

// ---------------------------------------------------------------- child rows

const QStringList& contactKinds() {
  static const QStringList kinds = {kContactEmail,          QStringLiteral("Телефон"), QStringLiteral("Телефон\\Факс"),
                                    QStringLiteral("ICQ"),  QStringLiteral("Веб-сайт"), QStringLiteral("Skype"),
                                    QStringLiteral("Viber"), QStringLiteral("WhatsUp"), QStringLiteral("Прочее")};
  return kinds;
}

// Counts by the link in AGENT_ID, so a person unlinked from the counterparty is no longer included
// though the row stays in ispoln.
int countEmployees(const db::Database& db, qint64 agentId) {
  return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ispoln WHERE AGENT_ID = ?"), {agentId}).toInt();
}

int countRelations(const db::Database& db, qint64 agentId) {
  return db.scalar(QStringLiteral("SELECT COUNT(*) FROM AGENT_RELATION WHERE AGENT_ID = ?"), {agentId}).toInt();
}

namespace {

using shapes::ChildRecord;
using shapes::JournalLine;
using shapes::RowEvent;
using Kind = shapes::RowEvent::Kind;

// A page of the card: its rows belong to the counterparty through `ownerColumn`.
ChildRecord pageRows(const rec::Record& record, const char* ownerColumn, const char* pageBan) {
  ChildRecord c;
  // Only the address is kept, so the record passed in must live as long as the result, which the
  // callers below hold in statics.
  c.record = &record;
  c.ownerColumn = QString::fromUtf8(ownerColumn);
  c.ownerTable = QStringLiteral("ContrAgent");
  c.ownerGone = kCounterpartyGone;
  c.rowGone = kRowGone;
  c.bans = {kCardBan, QString::fromUtf8(pageBan)};
  return c;
}

QList<JournalLine> addressJournal(const RowEvent& e) {
  const QString owner = QStringLiteral(" для контрагента ") + quoted(e.ownerName);
  switch (e.kind) {
    case Kind::Added:
      return {{QStringLiteral("Добавление адреса"), QStringLiteral("Добавлен адрес ") + quoted(e.now("Adress")) + owner}};
    case Kind::Changed:  // written whether or not the text changed
      return {{QStringLiteral("Изменение адреса"), QStringLiteral("Изменен адрес с ") + quoted(e.old("Adress")) +
                                                      QStringLiteral(" на ") + quoted(e.now("Adress")) + owner}};
    case Kind::Removed:
      return {{QStringLiteral("Удаление адреса"), QStringLiteral("Удален адрес ") + quoted(e.old("Adress")) + owner}};
  }
  return {};
}

// An added or removed person gives one line. A change gives one line for each journalled column
// that differs, so a new name and a new phone in one save make two lines, and a save that alters
// none of them makes no line.
QList<JournalLine> employeeJournal(const RowEvent& e) {
  const QString type = QStringLiteral("Изменение физ. лица");
  switch (e.kind) {
    case Kind::Added:
      return {{QStringLiteral("Добавление физ. лица"), QStringLiteral("В справочник ") + kPeopleDirectory +
                                                          QStringLiteral(" добавлен ") + quoted(e.now("name_ispoln")) +
                                                          QStringLiteral(" с должностью ") + quoted(e.now("dop1"))}};
    case Kind::Removed:
      // The person stays in the people directory (other contracts and tasks may name it).
      return {{QStringLiteral("Удаление физ. лица"), QStringLiteral("Из сотрудников контрагента ") +
                                                        quoted(e.ownerName) + QStringLiteral(" исключен ") +
                                                        quoted(e.old("name_ispoln"))}};
    case Kind::Changed:
      break;
  }
  // A changed post (DOLJN) is not journalled.
  const QString head = QStringLiteral("В справочнике ") + kPeopleDirectory;
  // The new name, so the other lines of the same save name the person as the directory now does.
  const QString name = quoted(e.now("name_ispoln"));
  const auto fromTo = [&](const char* column) {
    return QStringLiteral(" с ") + quoted(e.old(column)) + QStringLiteral(" на ") + quoted(e.now(column));
  };
  QList<JournalLine> out;
  if (e.changed("name_ispoln")) out.append({type, head + QStringLiteral(" изменено ФИО") + fromTo("name_ispoln")});
  if (e.changed("dop1"))
    out.append({type, head + QStringLiteral(" изменена должность для ") + name + fromTo("dop1")});
  if (e.changed("EMAIL")) out.append({type, head + QStringLiteral(" изменен E-mail для ") + name + fromTo("EMAIL")});
  if (e.changed("PHONE")) out.append({type, head + QStringLiteral(" изменен телефон для ") + name + fromTo("PHONE")});
  return out;
}

// Runs as the check of relationRows. A CONTACT_ID that is absent, NULL or 0 means no contact
// person and passes; otherwise the person must be linked to this very counterparty, not merely
// exist in ispoln.
void requireOwnEmployee(const db::Database& db, qint64 agentId, const shapes::RowValues& values) {
  const qint64 contactId = values.value(QStringLiteral("CONTACT_ID")).toLongLong();
  if (contactId == 0) return;
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM ispoln WHERE \"Код\" = ? AND AGENT_ID = ?"), {contactId, agentId}))
    throw AgentError(QStringLiteral("Контактным лицом может быть только сотрудник этого контрагента."));
}

}  // namespace

// The column names are parameters, so tables that name their kind and contact columns differently
// can share these texts. A change of both columns gives two lines, kind first, and a change of
// neither gives an empty list.
QList<JournalLine> contactJournal(const RowEvent& e, const QString& kindColumn, const QString& contactColumn,
                                  bool removalEndsWithStop) {
  const QString owner = quoted(e.ownerName);
  switch (e.kind) {
    case Kind::Added:
      return {{QStringLiteral("Добавление контакта"), QStringLiteral("Добавлен контакт для ") + owner +
                                                         QStringLiteral(". Вид контакта ") + quoted(e.now(kindColumn)) +
                                                         QStringLiteral(" контакт ") + quoted(e.now(contactColumn))}};
    case Kind::Removed:
      return {{QStringLiteral("Удаление контакта"), QStringLiteral("Удален контакт ") + quoted(e.old(contactColumn)) +
                                                       QStringLiteral(" для ") + owner +
                                                       (removalEndsWithStop ? QStringLiteral(".") : QString())}};
    case Kind::Changed:
      break;
  }
  const QString type = QStringLiteral("Изменение контакта");
  const QString head = QStringLiteral("Изменен контакт для ") + owner + QLatin1Char('.');
  QList<JournalLine> out;
  if (e.changed(kindColumn))
    out.append({type, head + QStringLiteral(" Вид контакта с ") + quoted(e.old(kindColumn)) + QStringLiteral(" на ") +
                          quoted(e.now(kindColumn))});
  if (e.changed(contactColumn))
    out.append({type, head + QStringLiteral(" Контакт с ") + quoted(e.old(contactColumn)) + QStringLiteral(" на ") +
                          quoted(e.now(contactColumn))});
  return out;
}

// Like the page tables below, built on first use and returned by reference for the rest of the
// run. This one names a main column and sets no journal function.
const ChildRecord& bankRows() {
  static const ChildRecord c = [] {
    ChildRecord c = pageRows(bankRecord(), "Contr_nom", "IS_SPR_KONTR_BANK");
    c.mainColumn = QStringLiteral("osn");
    return c;
  }();
  return c;
}

const ChildRecord& addressRows() {
  static const ChildRecord c = [] {
    ChildRecord c = pageRows(addressRecord(), "Contr_cod", "IS_SPR_KONTR_ADRESS");
    c.journal = addressJournal;
    return c;
  }();
  return c;
}

const ChildRecord& contactRows() {
  static const ChildRecord c = [] {
    ChildRecord c = pageRows(contactRecord(), "Contr_nom1", "IS_SPR_KONTR_CON");
    // Adapts contactJournal to the one-argument form of the hook by fixing the columns of this
    // table and the closing full stop on removal.
    c.journal = [](const RowEvent& e) {
      return contactJournal(e, QStringLiteral("tip_cont"), QStringLiteral("name_cont"), true);
    };
    return c;
  }();
  return c;
}

const ChildRecord& employeeRows() {
  static const ChildRecord c = [] {
    ChildRecord c = pageRows(employeeRecord(), "AGENT_ID", "IS_SPR_KONTR_FIZ");
    // Removing an employee here breaks the link to the counterparty and keeps the person's row,
    // which is why employeeJournal words it as an exclusion.
    c.unlinkOnRemove = true;
    c.journal = employeeJournal;
    return c;
  }();
  return c;
}

const ChildRecord& relationRows() {
  static const ChildRecord c = [] {
    ChildRecord c = pageRows(relationRecord(), "AGENT_ID", "IS_SPR_KONTR_REL");
    // The contact's details and the contract number come from other tables, so the query is given
    // in full. LEFT JOIN keeps relations that have no contact person or contract, and the single
    // placeholder is the counterparty's key.
    c.selectSql = QStringLiteral(
        "SELECT r.ID, r.REL_NUM AS REL_NUM, r.REL_DATE AS REL_DATE, d.Noner_doc AS NOMER_DOG, "
        "r.REL_TYPE AS REL_TYPE, r.REL_METOD AS REL_METOD, i.name_ispoln AS CONTACT_NAME, "
        "i.dop1 AS CONTACT_DOLJN, i.PHONE AS CONTACT_PHONE, i.EMAIL AS CONTACT_EMAIL, r.COMMENT AS COMMENT, "
        "r.CONTACT_ID AS CONTACT_ID, r.REL_DOG_LINK AS REL_DOG_LINK "
        "FROM AGENT_RELATION r "
        "LEFT JOIN ispoln i ON i.\"Код\" = r.CONTACT_ID "
        "LEFT JOIN Dogovor d ON d.\"Код\" = r.REL_DOG_LINK "
        "WHERE r.AGENT_ID = ? ORDER BY r.ID");
    c.check = requireOwnEmployee;
    return c;
  }();
  return c;
}

// ---------------------------------------------------------------- addresses

AddressRow addressRow(const shapes::ChildRow& r) {
  // A flag that is missing or NULL reads as false.
  const auto flag = [&](const char* column) { return r.values.value(QLatin1String(column)).toBool(); };
  return {r.key, r.text(QStringLiteral("Adress")), r.text(QStringLiteral("IndexStr")), flag("ur_adr"),
          flag("fact_adr"), flag("kor_adr")};
}

// The reverse of addressRow. Both list the same five columns, so a column added to one has to be
// added to the other, or its value is lost between reading and writing.
shapes::ChildRow addressChildRow(const AddressRow& r) {
  return {r.id,
          {{QStringLiteral("Adress"), r.address},
           {QStringLiteral("IndexStr"), r.index},
           {QStringLiteral("ur_adr"), r.legal},
           {QStringLiteral("fact_adr"), r.actual},
           {QStringLiteral("kor_adr"), r.correspondence}}};
}

QList<AddressRow> readAddresses(const db::Database& db, qint64 agentId) {
  QList<AddressRow> out;
  for (const shapes::ChildRow& r : shapes::RowWriter(addressRows()).read(db, agentId)) out << addressRow(r);
  return out;
}

// Decides what to write without touching the database: nullopt for nothing, a row with id 0 to
// add, any other id to update. Only the first legal address counts. With "A" and index 101000
// stored, a call with "A" and no index changes nothing, "A" with 102000 replaces just the index,
// and "B" without an index sets the address to "B" and empties the index.
std::optional<AddressRow> legalAddressUpdate(const QList<AddressRow>& rows, const QString& address,
                                             const QString& index) {
  for (const AddressRow& r : rows) {
    if (!r.legal) continue;
    const bool sameText = r.address.trimmed() == address.trimmed();
    if (sameText && (index.isEmpty() || r.index == index)) return std::nullopt;
    AddressRow u = r;
    if (!sameText) {
      u.address = address;
      // These marks were given to the old address, so they are not carried over to a different
      // one.
      u.actual = u.correspondence = false;
    }
    // An empty index means "not given" while the address is the same, and the stored one stays.
    // With a new address the old index no longer belongs to it and is replaced even by an empty
    // one.
    if (!index.isEmpty() || !sameText) u.index = index;
    return u;
  }
  return AddressRow{0, address, index, true, false, false};
}

void writeLegalAddress(const Session& s, qint64 agentId, const QString& agentName, const QString& address,
                       const QString& index) {
  requireCardRights(s, "IS_SPR_KONTR_ADRESS");
  const db::Database& db = s.database();
  const shapes::RowWriter writer(addressRows());
  db::Transaction t(db);
  requireCounterparty(db, agentId);
  // The rows are read inside the transaction that writes them. The values hold all five columns,
  // taken from the stored row where legalAddressUpdate left them alone, so an update does not lose
  // them.
  if (const auto row = legalAddressUpdate(readAddresses(db, agentId), address, index)) {
    const shapes::RowValues values = addressChildRow(*row).values;
    if (row->id == 0)
      writer.add(s, agentId, values, agentName);
    else
      writer.update(s, agentId, row->id, values, agentName);
  }
  t.commit();
}

}  // namespace kv::counterparties
