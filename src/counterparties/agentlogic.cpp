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
#include "core/util/dates.h"

namespace kv::counterparties {

namespace {

const QString kRowGone = QStringLiteral("Запись не найдена. Возможно, её удалил другой пользователь.");
const QString kCounterpartyGone = QStringLiteral("Контрагент не найден. Возможно, его удалил другой пользователь.");
const QString kPeopleDirectory = QStringLiteral("'Исполнители и согласователи'");

const QString kCardBan = QStringLiteral("IS_SPR_KONTR");

void requireCardRights(const Session& s, const char* pageBan) {
  requireRight(s, kCardBan);
  requireRight(s, QLatin1String(pageBan));
}

void requireCounterparty(const db::Database& db, qint64 agentId) {
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM ContrAgent WHERE \"Код\" = ?"), {agentId}))
    throw db::DbError(kCounterpartyGone);
}

// A statement that must change exactly the rows of this counterparty it names.
void execOwned(const db::Database& db, const QString& sql, const QVariantList& binds) {
  if (db.exec(sql, binds).numRowsAffected() == 0) throw db::DbError(kRowGone);
}


QString text(const QSqlQuery& q, int i) { return q.value(i).isNull() ? QString() : q.value(i).toString(); }
bool flag(const QSqlQuery& q, int i) { return q.value(i).toLongLong() == 1; }
int flagValue(bool on) { return on ? 1 : 0; }

QVariant dateValue(const QDate& d) { return d.isValid() ? QVariant(toDbDate(d)) : QVariant(); }

void journal(const Session& s, const char* type, const QString& value) {
  AddJournalEntry(s, QString::fromUtf8(type), value);
}

QString quoted(const QString& v) { return QLatin1Char('\'') + v + QLatin1Char('\''); }

}  // namespace

// ---------------------------------------------------------------- types and requisites

const QStringList& counterpartyTypes() {
  static const QStringList types = {kTypeLegal, kTypeSoleTrader, kTypePerson, kTypeSelfEmployed};
  return types;
}

bool isPersonType(const QString& type) { return type == kTypePerson || type == kTypeSelfEmployed; }

QString nameCaption(const QString& type) {
  return isPersonType(type) ? QStringLiteral("ФИО") : QStringLiteral("Наименование");
}

QString shortNameCaption(const QString& type) {
  return isPersonType(type) ? QStringLiteral("Фамилия и инициалы") : QStringLiteral("Краткое наименов.");
}

const QStringList& joinedRequisiteColumns() {
  static const QStringList cols = {
      QStringLiteral("INN"),  QStringLiteral("KPP"),  QStringLiteral("PFR"),  QStringLiteral("OKPOF"),
      QStringLiteral("OGRN"), QStringLiteral("OKATO"), QStringLiteral("OKVD"), QStringLiteral("OKFS"),
      QStringLiteral("OKPO"), QStringLiteral("FSS"),  QStringLiteral("FOMS6")};
  return cols;
}

QString joinRequisites(const QStringList& values) {
  QString out;
  for (int i = 0; i < joinedRequisiteColumns().size(); ++i) out += values.value(i) + QLatin1Char(',');
  return out;
}

// ---------------------------------------------------------------- duplicates

std::optional<DuplicateHit> findDuplicateCounterparty(const db::Database& db, const DuplicateProbe& p) {
  // lower() is the connection's Unicode one, so "ромашка" meets "РОМАШКА".
  const auto same = [](const char* column) {
    return QStringLiteral("lower(trim(COALESCE(%1, ''))) = lower(?)").arg(QLatin1String(column));
  };
  QStringList where = {QStringLiteral("\"Код\" <> ?")};
  QVariantList binds = {p.agentId};
  QString message;
  if (isPersonType(p.type)) {
    const QString series = p.passSeries.trimmed(), number = p.passNumber.trimmed();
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
    binds << p.name.trimmed() << p.inn.trimmed();
    message = kDuplicateNameInn;
  }
  const QVariant id = db.scalar(QStringLiteral("SELECT \"Код\" FROM ContrAgent WHERE %1 ORDER BY \"Код\" LIMIT 1")
                                    .arg(where.join(QStringLiteral(" AND "))),
                                binds);
  if (!id.isValid()) return std::nullopt;
  return DuplicateHit{id.toLongLong(), message};
}

// ---------------------------------------------------------------- the save

QStringList counterpartySaveJournalValues(const QString& oldName, const QString& newName, const QString& oldType,
                                          const QString& newType) {
  QStringList out;
  if (oldName != newName)
    out << QStringLiteral(" В справочнике изменено наименование контрагента с ") + quoted(oldName) +
               QStringLiteral(" на ") + quoted(newName);
  if (oldType != newType)
    out << QStringLiteral(" В справочнике изменен тип контрагента ") + quoted(newName) + QStringLiteral(" с ") +
               quoted(oldType) + QStringLiteral(" на ") + quoted(newType);
  return out;
}

void writeCounterpartyExtras(const Session& session, qint64 agentId, const CounterpartyExtras& x) {
  requireRight(session, kCardBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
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

void writeCounterpartyParams(const Session& session, qint64 agentId, const QList<std::pair<qint64, QString>>& values) {
  requireRight(session, kCardBan);
  requireRight(session, QStringLiteral("IS_SPR_KONTR_PARAM"));
  const db::Database& db = session.database();
  db::Transaction t(db);
  requireCounterparty(db, agentId);
  for (const auto& [param, value] : values) {
    if (value.isEmpty()) {
      db.exec(QStringLiteral("DELETE FROM PARAM_AGENT_VAL WHERE IDPARAM = ? AND IDAGENT = ?"), {param, agentId});
      continue;
    }
    QSqlQuery u = db.exec(QStringLiteral("UPDATE PARAM_AGENT_VAL SET PARAMVALUE = ? WHERE IDPARAM = ? AND IDAGENT = ?"),
                          {value, param, agentId});
    if (u.numRowsAffected() == 0)
      db.exec(QStringLiteral("INSERT INTO PARAM_AGENT_VAL (IDPARAM, IDAGENT, PARAMVALUE) VALUES (?, ?, ?)"),
              {param, agentId, value});
  }
  t.commit();
}

// ---------------------------------------------------------------- folders

QList<AgentFolder> readCounterpartyFolders(const db::Database& db) {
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
    if (f.parentId == 0 || f.parentId == f.id || !byId.contains(f.parentId)) roots << i;
    else children[f.parentId] << i;
  }
  // The root folder leads.
  std::stable_partition(roots.begin(), roots.end(), [&](int i) { return all[i].name == kRootFolderName; });
  QList<AgentFolder> out;
  QSet<qint64> seen;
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
  const contracts::SqlCondition vis = contracts::contractVisibility(session, {}, QDate::currentDate());
  QString party = QStringLiteral("s.AGENT_ID = ?");
  QVariantList binds = vis.binds;
  binds << agentId;
  if (!agentName.trimmed().isEmpty()) {
    party = QStringLiteral("(s.AGENT_ID = ? OR s.Name_ag = ?)");
    binds << agentName;
  }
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

// ---------------------------------------------------------------- child rows: reading

const QStringList& contactKinds() {
  static const QStringList kinds = {kContactEmail,          QStringLiteral("Телефон"), QStringLiteral("Телефон\\Факс"),
                                    QStringLiteral("ICQ"),  QStringLiteral("Веб-сайт"), QStringLiteral("Skype"),
                                    QStringLiteral("Viber"), QStringLiteral("WhatsUp"), QStringLiteral("Прочее")};
  return kinds;
}

int countEmployees(const db::Database& db, qint64 agentId) {
  return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ispoln WHERE AGENT_ID = ?"), {agentId}).toInt();
}

int countRelations(const db::Database& db, qint64 agentId) {
  return db.scalar(QStringLiteral("SELECT COUNT(*) FROM AGENT_RELATION WHERE AGENT_ID = ?"), {agentId}).toInt();
}

QList<BankRow> readBanks(const db::Database& db, qint64 agentId) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", name_ba, RAS_ba, Krat_ba, BIK_ba, osn FROM BANK "
                                       "WHERE Contr_nom = ? ORDER BY \"Код\""),
                        {agentId});
  QList<BankRow> out;
  while (q.next()) out.append({q.value(0).toLongLong(), text(q, 1), text(q, 2), text(q, 3), text(q, 4), flag(q, 5)});
  return out;
}

QList<AddressRow> readAddresses(const db::Database& db, qint64 agentId) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", Adress, IndexStr, ur_adr, fact_adr, kor_adr FROM Adress "
                                       "WHERE Contr_cod = ? ORDER BY \"Код\""),
                        {agentId});
  QList<AddressRow> out;
  while (q.next())
    out.append({q.value(0).toLongLong(), text(q, 1), text(q, 2), flag(q, 3), flag(q, 4), flag(q, 5)});
  return out;
}

QList<ContactRow> readContacts(const db::Database& db, qint64 agentId) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", tip_cont, name_cont FROM Contact WHERE Contr_nom1 = ? "
                                       "ORDER BY \"Код\""),
                        {agentId});
  QList<ContactRow> out;
  while (q.next()) out.append({q.value(0).toLongLong(), text(q, 1), text(q, 2)});
  return out;
}

QList<EmployeeRow> readEmployees(const db::Database& db, qint64 agentId) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", name_ispoln, dop1, DOLJN, EMAIL, PHONE FROM ispoln "
                                       "WHERE AGENT_ID = ? ORDER BY \"Код\""),
                        {agentId});
  QList<EmployeeRow> out;
  while (q.next()) out.append({q.value(0).toLongLong(), text(q, 1), text(q, 2), text(q, 3), text(q, 4), text(q, 5)});
  return out;
}

QList<RelationRow> readRelations(const db::Database& db, qint64 agentId) {
  QSqlQuery q = db.exec(
      QStringLiteral("SELECT r.ID, r.REL_NUM, r.REL_DATE, r.REL_TYPE, r.REL_METOD, r.CONTACT_ID, r.REL_DOG_LINK, "
                     "r.COMMENT, i.name_ispoln, i.dop1, i.EMAIL, i.PHONE, d.Noner_doc "
                     "FROM AGENT_RELATION r "
                     "LEFT JOIN ispoln i ON i.\"Код\" = r.CONTACT_ID "
                     "LEFT JOIN Dogovor d ON d.\"Код\" = r.REL_DOG_LINK "
                     "WHERE r.AGENT_ID = ? ORDER BY r.ID"),
      {agentId});
  QList<RelationRow> out;
  while (q.next()) {
    RelationRow r;
    r.id = q.value(0).toLongLong();
    r.number = q.value(1).toLongLong();
    r.date = parseDate(text(q, 2)).value_or(QDate());
    r.type = text(q, 3);
    r.method = text(q, 4);
    r.contactId = q.value(5).toLongLong();
    r.contractId = q.value(6).toLongLong();
    r.comment = text(q, 7);
    r.contactName = text(q, 8);
    r.contactPosition = text(q, 9);
    r.contactEmail = text(q, 10);
    r.contactPhone = text(q, 11);
    r.contractNumber = text(q, 12);
    out << r;
  }
  return out;
}

// ---------------------------------------------------------------- banks

qint64 addBank(const Session& s, qint64 agentId, const BankRow& row) {
  requireCardRights(s, "IS_SPR_KONTR_BANK");
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireCounterparty(db, agentId);
  if (row.main) db.exec(QStringLiteral("UPDATE BANK SET osn = 0 WHERE Contr_nom = ?"), {agentId});
  const qint64 id = db.insertSql(QStringLiteral("INSERT INTO BANK (name_ba, RAS_ba, Krat_ba, BIK_ba, Contr_nom, osn) VALUES (?, ?, ?, ?, ?, ?)"),
          {row.name, row.account, row.corrAccount, row.bik, agentId, flagValue(row.main)});
  t.commit();
  return id;
}

void updateBank(const Session& s, qint64 agentId, const BankRow& row) {
  requireCardRights(s, "IS_SPR_KONTR_BANK");
  const db::Database& db = s.database();
  db::Transaction t(db);
  execOwned(db,
            QStringLiteral("UPDATE BANK SET name_ba = ?, RAS_ba = ?, Krat_ba = ?, BIK_ba = ?, osn = ? "
                           "WHERE \"Код\" = ? AND Contr_nom = ?"),
            {row.name, row.account, row.corrAccount, row.bik, flagValue(row.main), row.id, agentId});
  if (row.main)
    db.exec(QStringLiteral("UPDATE BANK SET osn = 0 WHERE Contr_nom = ? AND \"Код\" <> ?"), {agentId, row.id});
  t.commit();
}

void deleteBank(const Session& s, qint64 agentId, qint64 bankId) {
  requireCardRights(s, "IS_SPR_KONTR_BANK");
  execOwned(s.database(), QStringLiteral("DELETE FROM BANK WHERE \"Код\" = ? AND Contr_nom = ?"), {bankId, agentId});
}

// ---------------------------------------------------------------- addresses

qint64 addAddress(const Session& s, qint64 agentId, const QString& agentName, const AddressRow& row) {
  requireCardRights(s, "IS_SPR_KONTR_ADRESS");
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireCounterparty(db, agentId);
  const qint64 id = db.insertSql(QStringLiteral("INSERT INTO Adress (Adress, Contr_cod, IndexStr, ur_adr, fact_adr, kor_adr) "
                         "VALUES (?, ?, ?, ?, ?, ?)"),
          {row.address, agentId, row.index, flagValue(row.legal), flagValue(row.actual), flagValue(row.correspondence)});
  journal(s, "Добавление адреса",
          QStringLiteral("Добавлен адрес ") + quoted(row.address) + QStringLiteral(" для контрагента ") + quoted(agentName));
  t.commit();
  return id;
}

namespace {
QString storedAddress(const db::Database& db, qint64 agentId, qint64 id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT Adress FROM Adress WHERE \"Код\" = ? AND Contr_cod = ?"), {id, agentId});
  if (!q.next()) throw db::DbError(kRowGone);
  return text(q, 0);
}
}  // namespace

void updateAddress(const Session& s, qint64 agentId, const QString& agentName, const AddressRow& row) {
  requireCardRights(s, "IS_SPR_KONTR_ADRESS");
  const db::Database& db = s.database();
  db::Transaction t(db);
  const QString old = storedAddress(db, agentId, row.id);
  journal(s, "Изменение адреса",
          QStringLiteral("Изменен адрес с ") + quoted(old) + QStringLiteral(" на ") + quoted(row.address) +
              QStringLiteral(" для контрагента ") + quoted(agentName));
  execOwned(db,
            QStringLiteral("UPDATE Adress SET Adress = ?, IndexStr = ?, ur_adr = ?, fact_adr = ?, kor_adr = ? "
                           "WHERE \"Код\" = ? AND Contr_cod = ?"),
            {row.address, row.index, flagValue(row.legal), flagValue(row.actual), flagValue(row.correspondence), row.id,
             agentId});
  t.commit();
}

void deleteAddress(const Session& s, qint64 agentId, const QString& agentName, qint64 addressId) {
  requireCardRights(s, "IS_SPR_KONTR_ADRESS");
  const db::Database& db = s.database();
  db::Transaction t(db);
  const QString old = storedAddress(db, agentId, addressId);
  journal(s, "Удаление адреса",
          QStringLiteral("Удален адрес ") + quoted(old) + QStringLiteral(" для контрагента ") + quoted(agentName));
  execOwned(db, QStringLiteral("DELETE FROM Adress WHERE \"Код\" = ? AND Contr_cod = ?"), {addressId, agentId});
  t.commit();
}

std::optional<AddressRow> legalAddressUpdate(const QList<AddressRow>& rows, const QString& address,
                                             const QString& index) {
  for (const AddressRow& r : rows) {
    if (!r.legal) continue;
    const bool sameText = r.address.trimmed() == address.trimmed();
    if (sameText && (index.isEmpty() || r.index == index)) return std::nullopt;
    AddressRow u = r;
    if (!sameText) {
      u.address = address;
      u.actual = u.correspondence = false;
    }
    if (!index.isEmpty() || !sameText) u.index = index;
    return u;
  }
  return AddressRow{0, address, index, true, false, false};
}

void writeLegalAddress(const Session& s, qint64 agentId, const QString& agentName, const QString& address,
                       const QString& index) {
  requireCardRights(s, "IS_SPR_KONTR_ADRESS");
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireCounterparty(db, agentId);
  if (const auto row = legalAddressUpdate(readAddresses(db, agentId), address, index)) {
    if (row->id == 0)
      addAddress(s, agentId, agentName, *row);
    else
      updateAddress(s, agentId, agentName, *row);
  }
  t.commit();
}

// ---------------------------------------------------------------- contacts

qint64 addContact(const Session& s, qint64 agentId, const QString& agentName, const ContactRow& row) {
  requireCardRights(s, "IS_SPR_KONTR_CON");
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireCounterparty(db, agentId);
  const qint64 id = db.insertSql(QStringLiteral("INSERT INTO Contact (name_cont, tip_cont, Contr_nom1) VALUES (?, ?, ?)"),
          {row.contact, row.kind, agentId});
  journal(s, "Добавление контакта",
          QStringLiteral("Добавлен контакт для ") + quoted(agentName) + QStringLiteral(". Вид контакта ") +
              quoted(row.kind) + QStringLiteral(" контакт ") + quoted(row.contact));
  t.commit();
  return id;
}

namespace {
ContactRow storedContact(const db::Database& db, qint64 agentId, qint64 id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT tip_cont, name_cont FROM Contact WHERE \"Код\" = ? AND Contr_nom1 = ?"),
                        {id, agentId});
  if (!q.next()) throw db::DbError(kRowGone);
  return {id, text(q, 0), text(q, 1)};
}
}  // namespace

void updateContact(const Session& s, qint64 agentId, const QString& agentName, const ContactRow& row) {
  requireCardRights(s, "IS_SPR_KONTR_CON");
  const db::Database& db = s.database();
  db::Transaction t(db);
  const ContactRow old = storedContact(db, agentId, row.id);
  const QString head = QStringLiteral("Изменен контакт для ") + quoted(agentName) + QLatin1Char('.');
  if (old.kind != row.kind)
    journal(s, "Изменение контакта",
            head + QStringLiteral(" Вид контакта с ") + quoted(old.kind) + QStringLiteral(" на ") + quoted(row.kind));
  if (old.contact != row.contact)
    journal(s, "Изменение контакта",
            head + QStringLiteral(" Контакт с ") + quoted(old.contact) + QStringLiteral(" на ") + quoted(row.contact));
  execOwned(db, QStringLiteral("UPDATE Contact SET name_cont = ?, tip_cont = ? WHERE \"Код\" = ? AND Contr_nom1 = ?"),
            {row.contact, row.kind, row.id, agentId});
  t.commit();
}

void deleteContact(const Session& s, qint64 agentId, const QString& agentName, qint64 contactId) {
  requireCardRights(s, "IS_SPR_KONTR_CON");
  const db::Database& db = s.database();
  db::Transaction t(db);
  const ContactRow old = storedContact(db, agentId, contactId);
  journal(s, "Удаление контакта",
          QStringLiteral("Удален контакт ") + quoted(old.contact) + QStringLiteral(" для ") + quoted(agentName) +
              QLatin1Char('.'));
  execOwned(db, QStringLiteral("DELETE FROM Contact WHERE \"Код\" = ? AND Contr_nom1 = ?"), {contactId, agentId});
  t.commit();
}

// ---------------------------------------------------------------- employees

qint64 addEmployee(const Session& s, qint64 agentId, const EmployeeRow& row) {
  requireCardRights(s, "IS_SPR_KONTR_FIZ");
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireCounterparty(db, agentId);
  const qint64 id = db.insertSql(QStringLiteral("INSERT INTO ispoln (AGENT_ID, name_ispoln, dop1, EMAIL, PHONE, DOLJN) VALUES (?, ?, ?, ?, ?, ?)"),
          {agentId, row.name, row.department, row.email, row.phone, row.position});
  journal(s, "Добавление физ. лица",
          QStringLiteral("В справочник ") + kPeopleDirectory + QStringLiteral(" добавлен ") + quoted(row.name) +
              QStringLiteral(" с должностью ") + quoted(row.department));
  t.commit();
  return id;
}

namespace {
EmployeeRow storedEmployee(const db::Database& db, qint64 agentId, qint64 id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT name_ispoln, dop1, DOLJN, EMAIL, PHONE FROM ispoln "
                                       "WHERE \"Код\" = ? AND AGENT_ID = ?"),
                        {id, agentId});
  if (!q.next()) throw db::DbError(kRowGone);
  return {id, text(q, 0), text(q, 1), text(q, 2), text(q, 3), text(q, 4)};
}
}  // namespace

void updateEmployee(const Session& s, qint64 agentId, const EmployeeRow& row) {
  requireCardRights(s, "IS_SPR_KONTR_FIZ");
  const db::Database& db = s.database();
  db::Transaction t(db);
  const EmployeeRow old = storedEmployee(db, agentId, row.id);
  const QString head = QStringLiteral("В справочнике ") + kPeopleDirectory;
  const auto fromTo = [](const QString& a, const QString& b) {
    return QStringLiteral(" с ") + quoted(a) + QStringLiteral(" на ") + quoted(b);
  };
  const char* type = "Изменение физ. лица";
  if (old.name != row.name) journal(s, type, head + QStringLiteral(" изменено ФИО") + fromTo(old.name, row.name));
  if (old.department != row.department)
    journal(s, type,
            head + QStringLiteral(" изменена должность для ") + quoted(row.name) + fromTo(old.department, row.department));
  if (old.email != row.email)
    journal(s, type, head + QStringLiteral(" изменен E-mail для ") + quoted(row.name) + fromTo(old.email, row.email));
  if (old.phone != row.phone)
    journal(s, type, head + QStringLiteral(" изменен телефон для ") + quoted(row.name) + fromTo(old.phone, row.phone));
  execOwned(db,
            QStringLiteral("UPDATE ispoln SET name_ispoln = ?, dop1 = ?, EMAIL = ?, PHONE = ?, DOLJN = ? "
                           "WHERE \"Код\" = ? AND AGENT_ID = ?"),
            {row.name, row.department, row.email, row.phone, row.position, row.id, agentId});
  t.commit();
}

void unlinkEmployee(const Session& s, qint64 agentId, const QString& agentName, qint64 employeeId) {
  requireCardRights(s, "IS_SPR_KONTR_FIZ");
  const db::Database& db = s.database();
  db::Transaction t(db);
  const EmployeeRow old = storedEmployee(db, agentId, employeeId);
  // The person stays in the people directory (other contracts and tasks may name it).
  journal(s, "Удаление физ. лица",
          QStringLiteral("Из сотрудников контрагента ") + quoted(agentName) + QStringLiteral(" исключен ") +
              quoted(old.name));
  execOwned(db, QStringLiteral("UPDATE ispoln SET AGENT_ID = NULL WHERE \"Код\" = ? AND AGENT_ID = ?"),
            {employeeId, agentId});
  t.commit();
}

// ---------------------------------------------------------------- relations

namespace {
void requireOwnEmployee(const db::Database& db, qint64 agentId, qint64 contactId) {
  if (contactId == 0) return;
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM ispoln WHERE \"Код\" = ? AND AGENT_ID = ?"), {contactId, agentId}))
    throw AgentError(QStringLiteral("Контактным лицом может быть только сотрудник этого контрагента."));
}

QVariantList relationValues(const RelationRow& r) {
  return {r.number, r.type, r.method, dateValue(r.date), r.contactId, r.contractId, r.comment};
}
}  // namespace

qint64 addRelation(const Session& s, qint64 agentId, const RelationRow& row) {
  requireCardRights(s, "IS_SPR_KONTR_REL");
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireCounterparty(db, agentId);
  requireOwnEmployee(db, agentId, row.contactId);
  const qint64 id = db.insertSql(QStringLiteral("INSERT INTO AGENT_RELATION (REL_NUM, REL_TYPE, REL_METOD, REL_DATE, CONTACT_ID, "
                         "REL_DOG_LINK, COMMENT, AGENT_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
          relationValues(row) << agentId);
  t.commit();
  return id;
}

void updateRelation(const Session& s, qint64 agentId, const RelationRow& row) {
  requireCardRights(s, "IS_SPR_KONTR_REL");
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireOwnEmployee(db, agentId, row.contactId);
  execOwned(db,
            QStringLiteral("UPDATE AGENT_RELATION SET REL_NUM = ?, REL_TYPE = ?, REL_METOD = ?, REL_DATE = ?, "
                           "CONTACT_ID = ?, REL_DOG_LINK = ?, COMMENT = ? WHERE ID = ? AND AGENT_ID = ?"),
            relationValues(row) << row.id << agentId);
  t.commit();
}

void deleteRelation(const Session& s, qint64 agentId, qint64 relationId) {
  requireCardRights(s, "IS_SPR_KONTR_REL");
  execOwned(s.database(), QStringLiteral("DELETE FROM AGENT_RELATION WHERE ID = ? AND AGENT_ID = ?"),
            {relationId, agentId});
}

}  // namespace kv::counterparties
