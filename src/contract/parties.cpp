/*
 * Changes a contract's Spisok_agent rows and gathers what is shown about a party. Adding and
 * replacing take the same path: right check, transaction, counterparty lookup, row write, role,
 * derived columns, journal entry, commit. Removal follows it without the lookup and the role. The
 * contract number is read inside the transaction, so the row and its journal entry carry the same
 * text. Loading and the summary only read, while the e-mail lookup may store a new contact.
 */
#include "contract/parties.h"

#include <QSqlQuery>
#include <optional>

#include "contract/derivedcolumns.h"
#include "core/contracts/cardtabs.h"
#include "core/db/database.h"
#include "core/db/queryhelpers.h"
#include "core/journal/journal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "core/util/money.h"

namespace kv::contract {

namespace {

QString partiesUtf8(const char* s) { return QString::fromUtf8(s); }

const QString kForContract = QStringLiteral(" Для договора № : ");

// The number the contract has now: the journal names it as the register shows it.
QString currentNumber(const db::Database& db, const contracts::ContractContext& c) {
  const QVariant v = db.scalar(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {c.id});
  // An invalid result is taken to mean that the contract row is gone. The exception leaves the
  // calling method before its commit.
  if (!v.isValid()) throw Refusal(QStringLiteral("Договор не найден!"));
  return v.toString();
}

// One map serves adding, replacing and the first party of a new contract, so a replacement
// overwrites all eight columns. With mailing off the address is stored empty, even if the entry
// still holds one. Name and role are trimmed here, so callers that log them must trim as well.
QVariantMap rowValues(const PartyEntry& e, const QString& number, qint64 contractId) {
  return {{partiesUtf8("Name_ag"), e.name.trimmed()},
          {partiesUtf8("rol_contr"), e.role.trimmed()},
          {partiesUtf8("Kod_doc"), number},
          {partiesUtf8("is_mail"), e.mail ? 1 : 0},
          {partiesUtf8("name_mail"), e.mail ? e.mailAddress : QString()},
          {partiesUtf8("BANK_ID"), e.bankId},
          {partiesUtf8("DOG_ID"), contractId},
          {partiesUtf8("AGENT_ID"), e.agentId}};
}

// A typed role joins the roles once; an existing one is not repeated.
void keepTypedRole(const db::Database& db, const PartyEntry& e) {
  // Trimmed as in rowValues, so the list of roles and the party row hold the same text.
  const QString role = e.role.trimmed();
  if (!e.roleTyped || role.isEmpty()) return;
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM Roli WHERE name_rol = ?"), {role}))
    db.insert(QStringLiteral("Roli"), {{partiesUtf8("name_rol"), role}});
}

// Money in the summary: plain decimals, no grouping, no trailing zeros.
QString plainSum(Money m) {
  QString t = m.toText();
  // Zeros may be cut only behind a decimal comma, or "1500" would shrink to "15". "1500,50"
  // becomes "1500,5", and "1500,00" loses its zeros and then the comma, leaving "1500".
  if (t.contains(QLatin1Char(','))) {
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char(','))) t.chop(1);
  }
  return t;
}

// Text that does not parse as money counts as zero, so one unreadable amount does not stop a whole
// sum.
Money amountOf(const QVariant& v) { return Money::parse(v.toString()).value_or(Money()); }

}  // namespace

QList<PartyRow> loadParties(const db::Database& db, qint64 contractId) {
  // The left joins keep a party whose counterparty or bank row is missing; its INN, tax and bank
  // fields then come out empty. A missing AGENT_ID or BANK_ID reads as 0, the value PartyRow uses
  // for none.
  QSqlQuery q = db.exec(QStringLiteral(
                            "SELECT s.\"Код\", s.Name_ag, s.rol_contr, s.PRINT_ROLE_STR, COALESCE(s.AGENT_ID, 0),"
                            " COALESCE(s.BANK_ID, 0), c.INN, c.NALOG_CODE, b.name_ba, b.RAS_ba, b.BIK_ba, s.is_mail, s.name_mail"
                            " FROM Spisok_agent s LEFT JOIN ContrAgent c ON c.\"Код\" = s.AGENT_ID"
                            " LEFT JOIN BANK b ON b.\"Код\" = s.BANK_ID WHERE s.DOG_ID = ? ORDER BY s.\"Код\""),
                        {contractId});
  QList<PartyRow> out;
  while (q.next()) {
    PartyRow r;
    r.key = q.value(0).toLongLong();
    r.name = q.value(1).toString();
    r.role = q.value(2).toString();
    r.printRole = q.value(3).toString();
    r.agentId = q.value(4).toLongLong();
    r.bankId = q.value(5).toLongLong();
    r.inn = q.value(6).toString();
    r.taxSystem = q.value(7).toString();
    r.bankName = q.value(8).toString();
    r.bankAccount = q.value(9).toString();
    r.bankBik = q.value(10).toString();
    // Compared as text: only "1", with blanks around it allowed, turns mailing on. NULL reads as
    // an empty string and so as off.
    r.mail = q.value(11).toString().trimmed() == QLatin1String("1");
    r.mailAddress = q.value(12).toString();
    out << r;
  }
  db.check(q);
  return out;
}

int partyCount(const db::Database& db, qint64 contractId) {
  return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Spisok_agent WHERE DOG_ID = ?"), {contractId}).toInt();
}

// Works on its own copy, so the caller's entry is unchanged and the resolved one must be taken
// from the result.
PartyEntry resolvePartyEntry(const db::Database& db, PartyEntry entry) {
  entry.name = entry.name.trimmed();
  // A counterparty already chosen is taken by its key; the name beside it is not looked up.
  if (entry.agentId != 0) return entry;
  if (entry.name.isEmpty()) throw PartyRefusal(QStringLiteral("Выберите контрагента из списка."));
  // Two rows are enough to tell a single match from an ambiguous one, however many share the name.
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\" FROM ContrAgent WHERE name_agent = ? LIMIT 2"), {entry.name});
  QList<qint64> found;
  while (q.next()) found << q.value(0).toLongLong();
  db.check(q);
  if (found.isEmpty())
    throw PartyRefusal(partiesUtf8("Контрагента «%1» нет в справочнике. Выберите контрагента из списка или сначала добавьте его в справочник.")
                           .arg(entry.name));
  if (found.size() > 1)
    throw PartyRefusal(partiesUtf8("В справочнике несколько контрагентов «%1». Выберите нужного из списка.").arg(entry.name));
  entry.agentId = found.first();
  return entry;
}

QString partyEmail(const db::Database& db, qint64 agentId) {
  if (agentId == 0) return {};
  // Contacts are ordered by key, so the same address is chosen on each call while the contacts
  // stay as they are.
  return db.scalar(QStringLiteral("SELECT name_cont FROM Contact WHERE tip_cont = 'E-MAIL' AND Contr_nom1 = ?"
                                  " ORDER BY \"Код\" LIMIT 1"),
                   {agentId})
      .toString()
      .trimmed();
}

QString partyEmailOrAsk(const Session& session, qint64 agentId, const std::function<QString()>& ask) {
  const db::Database& db = session.database();
  if (agentId == 0) return {};
  QString mail = partyEmail(db, agentId);
  // `ask` runs only when no address is stored. Without a callback this is a plain lookup and
  // returns an empty string.
  if (!mail.isEmpty() || !ask) return mail;
  // Trimmed before the test below, so an answer of blanks counts as none and stores no contact.
  mail = ask().trimmed();
  if (mail.isEmpty()) return {};
  db.insert(QStringLiteral("Contact"),
            {{partiesUtf8("name_cont"), mail}, {partiesUtf8("tip_cont"), partiesUtf8("E-MAIL")}, {partiesUtf8("Contr_nom1"), agentId}});
  return mail;
}

qint64 addParty(const Session& session, const contracts::ContractContext& contract, const PartyEntry& typed) {
  requireRight(session, kPartiesBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
  // An unknown or ambiguous name throws here, before anything is written.
  const PartyEntry e = resolvePartyEntry(db, typed);
  const QString number = currentNumber(db, contract);
  const qint64 key = db.insert(QStringLiteral("Spisok_agent"), rowValues(e, number, contract.id));
  keepTypedRole(db, e);
  // Must come after the insert, so that the rebuilt columns take in the new party.
  writePartyColumns(db, contract.id);
  AddContractJournalEntry(session, partiesUtf8("Добавление контрагента"),
                          partiesUtf8("Добавлен контрагент ' ") + e.name + partiesUtf8(" ' с ролью ' ") + e.role.trimmed() + partiesUtf8(" '. ") +
                              kForContract + number + partiesUtf8("."),
                          contract.id, kJournalContract);
  // Row, role, derived columns and journal entry become final together; an exception in any step
  // above skips this.
  t.commit();
  return key;
}

bool replaceParty(const Session& session, const contracts::ContractContext& contract, qint64 partyKey,
                  const PartyEntry& typed) {
  requireRight(session, kPartiesBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
  // The key must belong to this very contract: a party key of another contract finds nothing and
  // leads to false.
  QSqlQuery q = db.exec(QStringLiteral("SELECT Name_ag, rol_contr FROM Spisok_agent WHERE \"Код\" = ? AND DOG_ID = ?"),
                        {partyKey, contract.id});
  if (!q.next()) {
    // Separates a failed query from a missing row, since next() is false for both.
    db.check(q);
    return false;
  }
  // The old texts are copied before the update overwrites them, because the journal entries below
  // quote them.
  const QString oldName = q.value(0).toString(), oldRole = q.value(1).toString();
  // Closes the finished SELECT before its table is written.
  q.finish();
  const PartyEntry e = resolvePartyEntry(db, typed);
  const QString number = currentNumber(db, contract);
  // The row keeps its key, so the party also keeps its place in loadParties, which sorts by key.
  db::updateRow(db, QStringLiteral("Spisok_agent"), partyKey, rowValues(e, number, contract.id));
  keepTypedRole(db, e);
  writePartyColumns(db, contract.id);
  // The entries follow the change, so a failed write leaves no entry behind.
  const QString type = partiesUtf8("Изменение контрагента");
  // Name and role are compared separately: changing both writes two entries, changing neither
  // writes none. The role entry names the party by its old name even when the name has changed
  // too.
  if (oldName != e.name)
    AddContractJournalEntry(session, type,
                            partiesUtf8("Изменено наименование контрагента с ' ") + oldName + partiesUtf8(" ' на ' ") + e.name + partiesUtf8(" '. ") +
                                kForContract + number + partiesUtf8("."),
                            contract.id, kJournalContract);
  if (oldRole != e.role.trimmed())
    AddContractJournalEntry(session, type,
                            partiesUtf8("Изменена роль контрагента ") + oldName + partiesUtf8(" с ' ") + oldRole + partiesUtf8(" ' на ' ") +
                                e.role.trimmed() + partiesUtf8(" '. ") + kForContract + number + partiesUtf8("."),
                            contract.id, kJournalContract);
  t.commit();
  return true;
}

bool removeParty(const Session& session, const contracts::ContractContext& contract, qint64 partyKey) {
  requireRight(session, kPartiesBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
  // Read before the delete because the journal entry needs the name, and it also proves that the
  // row belongs to this contract. That is why the DELETE below can go by key alone.
  const QVariant name = db.scalar(QStringLiteral("SELECT Name_ag FROM Spisok_agent WHERE \"Код\" = ? AND DOG_ID = ?"),
                                  {partyKey, contract.id});
  if (!name.isValid()) return false;
  const QString number = currentNumber(db, contract);
  db.exec(QStringLiteral("DELETE FROM Spisok_agent WHERE \"Код\" = ?"), {partyKey});
  writePartyColumns(db, contract.id);
  AddContractJournalEntry(session, partiesUtf8("Удаление контрагента"),
                          partiesUtf8("Удален контрагент ' ") + name.toString() + partiesUtf8(" '. Для договора № : ") + number + partiesUtf8("."),
                          contract.id, kJournalContract);
  t.commit();
  return true;
}

// Takes the agent and the number as given: there is no right check, no name lookup and no reading
// of Dogovor. The role goes into the row but is not added to Roli. Bank and mailing keep the
// defaults of PartyEntry, so the party starts with bank 0 and mailing off.
qint64 addPartyRow(const db::Database& db, qint64 agentId, const QString& name, qint64 contractId,
                   const QString& contractNumber, const QString& role) {
  db::Transaction t(db);
  PartyEntry e;
  e.name = name;
  e.agentId = agentId;
  e.role = role;
  const qint64 key = db.insert(QStringLiteral("Spisok_agent"), rowValues(e, contractNumber, contractId));
  writePartyColumns(db, contractId);
  t.commit();
  return key;
}

QString partySummary(const db::Database& db, qint64 agentId) {
  if (agentId == 0) return {};
  // Each subquery takes the lowest-keyed address carrying its mark. One address with all three
  // marks appears three times in the text; a missing kind leaves its line empty.
  QSqlQuery q = db.exec(QStringLiteral(
                            "SELECT c.INN, c.KPP, c.OGRN, c.name_agent,"
                            " (SELECT a.Adress FROM Adress a WHERE a.Contr_cod = c.\"Код\" AND a.ur_adr = 1 ORDER BY a.\"Код\" LIMIT 1),"
                            " (SELECT a.Adress FROM Adress a WHERE a.Contr_cod = c.\"Код\" AND a.fact_adr = 1 ORDER BY a.\"Код\" LIMIT 1),"
                            " (SELECT a.Adress FROM Adress a WHERE a.Contr_cod = c.\"Код\" AND a.kor_adr = 1 ORDER BY a.\"Код\" LIMIT 1)"
                            " FROM ContrAgent c WHERE c.\"Код\" = ?"),
                        {agentId});
  if (!q.next()) {
    db.check(q);
    return {};
  }
  const QString inn = q.value(0).toString(), kpp = q.value(1).toString(), ogrn = q.value(2).toString();
  const QString agentName = q.value(3).toString();
  const QString legal = q.value(4).toString(), actual = q.value(5).toString(), postal = q.value(6).toString();
  q.finish();

  // Statistics over current contracts only: a snapshot copy repeats its contract's parties.
  std::optional<QDate> first;
  Money total;
  // IN selects a contract once even when the counterparty stands in it twice, so a contract of 100
  // adds 100 to the total and not 200.
  QSqlQuery d = db.exec(QStringLiteral(
                            "SELECT d.Data_s, d.Summa FROM Dogovor d WHERE (d.ORIGIN_ID IS NULL OR d.ORIGIN_ID = 0)"
                            " AND d.\"Код\" IN (SELECT s.DOG_ID FROM Spisok_agent s WHERE s.AGENT_ID = ?)"),
                        {agentId});
  while (d.next()) {
    // Dates are parsed and compared here rather than in SQL. A contract with an unreadable date is
    // passed over for the earliest day, but its amount still counts on the next line.
    if (const auto day = parseDate(d.value(0).toString()); day && (!first || *day < *first)) first = day;
    total += amountOf(d.value(1));
  }
  db.check(d);
  const int count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Spisok_agent s JOIN Dogovor d ON d.\"Код\" = s.DOG_ID"
                                             " WHERE s.AGENT_ID = ? AND (d.ORIGIN_ID IS NULL OR d.ORIGIN_ID = 0)"),
                              {agentId})
                      .toInt();
  Money debt;
  // Schedule rows are matched by the counterparty's name, not its key. Each adds planned minus
  // paid: 100 planned and 40 paid add 60, while 50 planned and 70 paid take 20 off the debt.
  QSqlQuery p = db.exec(QStringLiteral("SELECT Summa_graf, plat_Sum FROM Grafic_Plat WHERE kontr = ?"), {agentName});
  while (p.next()) debt += amountOf(p.value(0)) - amountOf(p.value(1));
  db.check(p);

  // The empty string stands for a blank line between the sections.
  const QString e;
  // Every label is printed even without data: with no readable contract date, the line for the
  // first date ends after its colon.
  const QStringList lines = {partiesUtf8("Реквизиты: "), e,
                             partiesUtf8("ИНН: ") + inn + partiesUtf8(" КПП: ") + kpp + partiesUtf8(" ОГРН: ") + ogrn, e,
                             partiesUtf8("Юридический адрес: "), legal, e,
                             partiesUtf8("Фактический адрес: "), actual, e,
                             partiesUtf8("Адрес для корреспонденции: "), postal, e,
                             partiesUtf8("Статистика по выделенному контрагенту: "), e,
                             partiesUtf8("Дата начала сотрудничества: ") + (first ? toShownDate(*first) : QString()), e,
                             partiesUtf8("Количество договоров: ") + QString::number(count), e,
                             partiesUtf8("Общая сумма договоров : ") + plainSum(total), e,
                             partiesUtf8("Задолженность по графику платежей : ") + plainSum(debt)};
  return lines.join(QLatin1Char('\n'));
}

}  // namespace kv::contract
