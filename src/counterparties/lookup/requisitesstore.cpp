/*
 * Turns suggestions from the requisites lookup into rows of ContrAgent, BANK and Adress. The three
 * save functions share one path: rights are checked first, then a transaction opens, the rows are
 * written, the journal entry is added and commit() comes last. Where the counterparty should
 * already exist, its name is read before the write. Which company columns change is decided apart,
 * in companyColumnValues(), which touches no database and works from the suggestion and the values
 * stored now.
 */
#include "counterparties/lookup/requisitesstore.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/session.h"
#include "core/rights.h"
#include "counterparties/agentlogic.h"

namespace kv::counterparties::lookup {

namespace {

const QString kLegalEntity = QStringLiteral("Юридическое лицо");
const QString kSoleTrader = QStringLiteral("ИП");
const QString kCharter = QStringLiteral("Устав");

// Doubles as the existence check: an UPDATE that matches no row succeeds silently, so callers read
// the name first and let this throw.
QString counterpartyName(const db::Database& db, qint64 agentId) {
  const QVariant name = db.scalar(QStringLiteral("SELECT name_agent FROM ContrAgent WHERE \"Код\" = ?"), {agentId});
  if (!name.isValid())
    throw db::DbError(QStringLiteral("Контрагент не найден: возможно, его удалил другой пользователь."));
  return name.toString();
}

// The joined requisites and their copies, as the card writes them, so that lists searching them
// find the loaded values at once.
void refreshJoinedRequisites(const db::Database& db, qint64 agentId) {
  static const char* const kJoined[] = {"INN",  "KPP",  "PFR", "OKPOF", "OGRN", "OKATO",
                                        "OKVD", "OKFS", "OKPO", "FSS",  "FOMS6"};
  // Builds one SQL expression per column, each ending in its own comma. COALESCE matters because
  // NULL joined with || gives NULL, so one missing code would wipe the whole text. With INN 123,
  // KPP 45 and the rest empty, dop1 becomes '123,45,' followed by nine more commas, so a value's
  // position still tells its column.
  QStringList parts;
  for (const char* c : kJoined)
    parts << QStringLiteral("COALESCE(%1, '') || ','").arg(db::quoteName(QString::fromLatin1(c)));
  // The values come from the row itself, not from parameters, so this has to run after the
  // requisites are written; run earlier, it would copy the previous ones.
  db.exec(QStringLiteral("UPDATE ContrAgent SET dop1 = %1, dop3 = INN, dop6 = FOMS6 WHERE \"Код\" = ?")
              .arg(parts.join(QStringLiteral(" || "))),
          {agentId});
}


}  // namespace

// A row whose INN is NULL never matches, because comparing NULL does not yield true.
bool companyDuplicateExists(const db::Database& db, const QString& name, const QString& inn) {
  return db.hasRows(
      QStringLiteral("SELECT 1 FROM ContrAgent WHERE LOWER(name_agent) = LOWER(?) AND INN = ?"),
      {name, inn});
}

// A column left out of the returned list is not named in the caller's UPDATE and keeps its stored
// value, while one set to an empty string is overwritten. With the default empty `current`, a
// non-blank head or post counts as new.
QList<std::pair<QString, QVariant>> companyColumnValues(const CompanySuggestion& c, const QVariantMap& current) {
  QList<std::pair<QString, QVariant>> v;
  auto set = [&](const char* col, const QVariant& value) { v.append({QString::fromLatin1(col), value}); };
  auto now = [&](const char* col) { return current.value(QString::fromLatin1(col)).toString(); };
  // The same person or post whatever the letter case and blanks.
  auto same = [](const QString& a, const QString& b) {
    return a.simplified().compare(b.simplified(), Qt::CaseInsensitive) == 0;
  };
  set("name_agent", c.fullName);
  set("NAME_SHORT", c.shortName);
  set("Tip", c.soleTrader ? kSoleTrader : kLegalEntity);
  if (!c.soleTrader) set("OSN_ACTION", kCharter);
  // The answer has no genitive forms: a new head or post leaves them empty for the user to type
  // (never the nominative in their place); the same one keeps what the user typed.
  const QString head = c.soleTrader && !c.traderName.isEmpty() ? c.traderName : c.directorName();
  if (!head.isEmpty()) {
    set("FIO_DIR", head);
    // Stored "Иванов Иван" against "ИВАНОВ  ИВАН" is the same head: FIO_DIR takes the new spelling
    // and the three dependent forms stay. Against "Петров Пётр" all three are emptied.
    if (!same(now("FIO_DIR"), head))
      for (const char* col : {"FIO_DIR_ROD", "FAMILY_INIC", "FAMILY_INIC_ROD"}) set(col, QString());
  }
  if (c.hasDirectorPost()) {
    set("DOLJN_DIR", c.post);
    if (!same(now("DOLJN_DIR"), c.post)) set("DOLJN_DIR_ROD", QString());
  }
  set("INN", c.inn);
  set("KPP", c.kpp);
  set(c.soleTrader ? "OGRNIP" : "OGRN", c.ogrn);
  set("OKATO", c.okato);
  set("OKFS", c.okfs);
  set("OKPO", c.okpo);
  // Codes the answer may lack keep what the user has.
  if (!c.okved.isEmpty()) set("OKVD", c.okved);
  if (!c.opfCode.isEmpty()) set("OKPOF", c.opfCode);
  return v;
}

qint64 saveLoadedCompany(const Session& session, const CompanyTarget& target, const CompanySuggestion& c) {
  requireRight(session, QStringLiteral("IS_SPR_KONTR"));
  requireRight(session, QStringLiteral("IS_SPR_KONTR_ADRESS"));
  const db::Database& db = session.database();
  // Opened before the first read, so the stored values compared below and the write that depends
  // on them belong to one transaction.
  db::Transaction tx(db);

  // Columns written from fixed names only; the values are bound.
  QStringList cols;
  QVariantList vals;
  // Appends to both lists together: the n-th column name must match the n-th bound value in the
  // statements built below.
  auto set = [&](const QString& col, const QVariant& v) {
    cols << col;
    vals << v;
  };
  QVariantMap current;
  if (target.updateExisting) {
    QSqlQuery q = db.exec(QStringLiteral("SELECT FIO_DIR, FIO_DIR_ROD, FAMILY_INIC, FAMILY_INIC_ROD, DOLJN_DIR, "
                                         "DOLJN_DIR_ROD FROM ContrAgent WHERE \"Код\" = ?"),
                          {target.agentId});
    // A missing row only leaves `current` empty here; counterpartyName() below throws for it
    // before anything is written.
    if (q.next())
      for (int i = 0; i < q.record().count(); ++i) current.insert(q.record().fieldName(i), q.value(i));
  }
  for (const auto& [col, v] : companyColumnValues(c, current)) set(col, v);

  qint64 id = 0;
  QString oldName;
  if (target.updateExisting) {
    id = target.agentId;
    // Read before the UPDATE, which may replace name_agent; the journal text needs the earlier
    // name.
    oldName = counterpartyName(db, id);
    QStringList assigns;
    for (const QString& col : cols) assigns << db::quoteName(col) + QStringLiteral(" = ?");
    // The key goes last because the WHERE placeholder follows those of SET: ten columns give
    // eleven bound values.
    QVariantList binds = vals;
    binds << id;
    db.exec(QStringLiteral("UPDATE ContrAgent SET %1 WHERE \"Код\" = ?").arg(assigns.join(QStringLiteral(", "))),
            binds);
  } else {
    set(QStringLiteral("PAPKA"), target.folderId);
    set(QStringLiteral("MYORG"), 0);
    // PAPKA and MYORG are added in this branch only, so an update leaves the counterparty's folder
    // and own-organisation mark alone.
    QStringList names, marks;
    for (const QString& col : cols) {
      names << db::quoteName(col);
      marks << QStringLiteral("?");
    }
    QSqlQuery q = db.exec(QStringLiteral("INSERT INTO ContrAgent (%1) VALUES (%2)")
                              .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                          vals);
    id = q.lastInsertId().toLongLong();
  }
  refreshJoinedRequisites(db, id);
  if (!c.address.isEmpty()) writeLegalAddress(session, id, c.fullName, c.address, c.postalCode);

  if (target.updateExisting) {
    QString value = QStringLiteral("В справочнике загружены реквизиты контрагента '%1' по ИНН '%2'")
                        .arg(c.fullName, c.inn);
    // This comparison is exact, so a change of letter case alone is also journalled as a former
    // name.
    if (oldName != c.fullName) value += QStringLiteral(", прежнее наименование '%1'").arg(oldName);
    AddJournalEntry(session, QStringLiteral("Изменение контрагента"), value);
  } else {
    AddJournalEntry(session, QStringLiteral("Добавление контрагента"),
                    QStringLiteral("В справочник добавлен контрагент '%1' по ИНН '%2'").arg(c.fullName, c.inn));
  }
  tx.commit();
  return id;
}

qint64 saveLoadedBank(const Session& session, qint64 agentId, const BankSuggestion& bank) {
  requireRight(session, QStringLiteral("IS_SPR_KONTR"));
  requireRight(session, QStringLiteral("IS_SPR_KONTR_BANK"));
  if (bank.isEmpty()) throw db::DbError(QStringLiteral("Нет данных банка для загрузки: выполните поиск."));
  const db::Database& db = session.database();
  db::Transaction tx(db);
  const QString agent = counterpartyName(db, agentId);
  // RAS_ba is not among the columns, since only the bank's name, correspondent account and code
  // are written. The fixed 0 in osn keeps the new row from being marked as the main bank.
  QSqlQuery q = db.exec(
      QStringLiteral("INSERT INTO BANK (Contr_nom, name_ba, Krat_ba, BIK_ba, osn) VALUES (?, ?, ?, ?, 0)"),
      {agentId, bank.name, bank.correspondentAccount, bank.bik});
  const qint64 id = q.lastInsertId().toLongLong();
  AddJournalEntry(session, QStringLiteral("Добавление банка"),
                  QStringLiteral("Добавлен банк '%1' (БИК '%2') для контрагента '%3'").arg(bank.name, bank.bik, agent));
  tx.commit();
  return id;
}

qint64 saveSuggestedAddress(const Session& session, qint64 agentId, const AddressSuggestion& address,
                            const AddressKinds& kinds) {
  requireRight(session, QStringLiteral("IS_SPR_KONTR"));
  requireRight(session, QStringLiteral("IS_SPR_KONTR_ADRESS"));
  if (address.address.isEmpty()) throw db::DbError(QStringLiteral("Нет адреса для загрузки: выполните поиск."));
  const db::Database& db = session.database();
  db::Transaction tx(db);
  const QString agent = counterpartyName(db, agentId);
  // The three marks are independent 0/1 values bound in the order legal, actual, correspondence;
  // default AddressKinds give 1, 0, 0.
  QSqlQuery q = db.exec(QStringLiteral("INSERT INTO Adress (Adress, IndexStr, Contr_cod, ur_adr, fact_adr, kor_adr) "
                                       "VALUES (?, ?, ?, ?, ?, ?)"),
                        {address.address, address.postalCode, agentId, kinds.legal ? 1 : 0,
                         kinds.actual ? 1 : 0, kinds.correspondence ? 1 : 0});
  const qint64 id = q.lastInsertId().toLongLong();
  AddJournalEntry(session, QStringLiteral("Добавление адреса"),
                  QStringLiteral("Добавлен адрес '%1' для контрагента '%2'").arg(address.address, agent));
  tx.commit();
  return id;
}

}  // namespace kv::counterparties::lookup
