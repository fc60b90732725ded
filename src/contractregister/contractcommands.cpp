#include "contractregister/contractcommands.h"

#include <QSet>
#include <QSqlQuery>

#include "core/contracts/contractops.h"
#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/db/sqldialect.h"
#include "core/folders/folderwalks.h"
#include "core/journal/journal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/shell/sessionsave.h"
#include "core/util/money.h"
#include "counterparties/folderaccess.h"
#include "contractregister/registertools.h"

namespace kv::contractreg {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

const QString kChangeType = QStringLiteral("Изменение договора");
const QString kDeleteType = QStringLiteral("Удаление договора");
const QString kAddType = QStringLiteral("Добавление договора");
const QString kContractRight = QStringLiteral("IS_DOG");

QString named(const QString& number) { return QStringLiteral("Договор № '") + number + QLatin1Char('\''); }

void journal(const Session& s, const QString& type, const QString& value, qint64 id) {
  AddContractJournalEntry(s, type, value, id, kJournalContract);
}

bool reportProgress(const CommandProgress& progress, int done, int total) { return !progress || progress(done, total); }

class Cancelled : public Refusal {
 public:
  Cancelled() : Refusal(QStringLiteral("Действие отменено.")) {}
};

// Every payment of the contract closed.
void closePayments(const db::Database& db, qint64 id) {
  db.exec(QStringLiteral("UPDATE Grafic_Plat SET sosot = ? WHERE DOG_ID = ?"), {kContractClosed, id});
}

// A closed payment goes back to open only while less than planned was paid, so a payment that was
// received stays closed whatever happens to the contract.
void reopenUnpaidPayments(const db::Database& db, qint64 id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", Summa_graf, plat_Sum FROM Grafic_Plat WHERE DOG_ID = ? AND sosot = ?"),
                        {id, kContractClosed});
  QList<qint64> unpaid;
  while (q.next()) {
    const Money planned = Money::parse(q.value(1).toString()).value_or(Money());
    const Money paid = Money::parse(q.value(2).toString()).value_or(Money());
    if (paid < planned) unpaid << q.value(0).toLongLong();
  }
  db.check(q);
  for (qint64 k : unpaid) db.exec(QStringLiteral("UPDATE Grafic_Plat SET sosot = ? WHERE \"Код\" = ?"), {kContractOpen, k});
}

void setState(const Session& s, qint64 id, const QString& state) {
  requireRight(s, kContractRight);
  const db::Database& db = s.database();
  db::Transaction t(db);
  const ContractRow c = commandContract(s, id);
  db.exec(QStringLiteral("UPDATE Dogovor SET Sost = ? WHERE \"Код\" = ?"), {state, id});
  journal(s, kChangeType, named(c.number) + (state == kContractClosed ? u(" закрыт") : u(" открыт")), id);
  if (state == kContractClosed)
    closePayments(db, id);
  else
    reopenUnpaidPayments(db, id);
  t.commit();
}

int countIn(const db::Database& db, const QString& table, const QString& link, const QString& keys) {
  return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN (%3)").arg(table, link, keys)).toInt();
}

NumberFreeCheck& numberCheck() {
  static NumberFreeCheck c;
  return c;
}

// The ordinal number and ID_DOC of a new contract, read inside the caller's write transaction so
// no other writer can take the same ones.
int nextOrdinal(const db::Database& db) {
  // The largest from the top of the N_PP index: a bulk creation does not read every contract
  // for each new one.
  return db.scalar(QStringLiteral("SELECT COALESCE((SELECT N_PP FROM Dogovor WHERE ORIGIN_ID IS NULL OR ORIGIN_ID = 0 "
                                  "ORDER BY N_PP DESC LIMIT 1), 0) + 1"))
      .toInt();
}

QString freeDocumentId(const db::Database& db, const QDateTime& now) {
  // The creation time without its separators; a second contract within the same second gets a
  // running suffix instead of the same identifier.
  const QString stamp = now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).remove(QLatin1Char('.')).remove(QLatin1Char(':'));
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM Dogovor WHERE ID_DOC = ?"), {stamp})) return stamp;
  const QString low = stamp + QLatin1Char('-'), high = stamp + QLatin1Char('.');
  // A busy second (a bulk creation) has taken the suffixes 2, 3, ... in turn: when the count of
  // its suffixes and the largest agree, the next one is the lowest free, found without reading
  // them all.
  QSqlQuery dense = db.exec(QStringLiteral("SELECT COUNT(*), MAX(CAST(substr(ID_DOC, ?) AS INTEGER)) FROM Dogovor "
                                           "WHERE ID_DOC > ? AND ID_DOC < ?"),
                            {int(low.size()) + 1, low, high});
  if (dense.next() && dense.value(0).toInt() > 0 && dense.value(1).toInt() == dense.value(0).toInt() + 1) {
    const QString next = low + QString::number(dense.value(0).toInt() + 2);
    if (!db.hasRows(QStringLiteral("SELECT 1 FROM Dogovor WHERE ID_DOC = ?"), {next})) return next;
  }
  dense.finish();
  // Else those of this second taken already, in one look at the index ("stamp-N" sorts between
  // "stamp-" and "stamp.").
  QSet<QString> taken;
  QSqlQuery q = db.exec(QStringLiteral("SELECT ID_DOC FROM Dogovor WHERE ID_DOC > ? AND ID_DOC < ?"), {low, high});
  while (q.next()) taken.insert(q.value(0).toString());
  QString id = low + QLatin1Char('2');
  for (int n = 3; taken.contains(id); ++n) id = low + QString::number(n);
  return id;
}

}  // namespace

void requireFreeNumber(const db::Database& db, const QString& number) {
  if (number.trimmed().isEmpty()) throw Refusal(u("Для продолжения необходимо указать номер документа."));
  if (!newContractNumberFree(db, 1, number))
    throw Refusal(QStringLiteral("Договор с номером ") + number + QStringLiteral(" уже существует. Укажите другой номер."));
}

ContractRow commandContract(const Session& session, qint64 id) {
  const db::Database& db = session.database();
  QSqlQuery q = db.exec(QStringLiteral("SELECT Noner_doc, Papka, Sost, ORIGIN_ID FROM Dogovor WHERE \"Код\" = ?"), {id});
  if (id <= 0 || !q.next() || q.value(3).toLongLong() != 0) throw db::DbError(QStringLiteral("Договор не найден."));
  ContractRow c{id, q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
  q.finish();
  if (!contracts::mayViewContract(session, id)) throw RightError(kNoRightMessage);
  return c;
}

void closeContract(const Session& session, qint64 id) { setState(session, id, kContractClosed); }
void openContract(const Session& session, qint64 id) { setState(session, id, kContractOpen); }

void restoreContract(const Session& session, qint64 id) {
  requireRight(session, kContractRight);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const ContractRow c = commandContract(session, id);
  if (c.folder != contracts::kDeletedFolder) throw RightError(kNotInDeletedMessage);
  db.exec(QStringLiteral("UPDATE Dogovor SET Papka = ?, PAPK_ID = ? WHERE \"Код\" = ?"),
          {contracts::kAllFolder, folders::FolderIdByName(db, contracts::kAllFolder), id});
  journal(session, kChangeType, named(c.number) + u(" восстановлен из папки 'Удалённые' в папку 'Все' "), id);
  reopenUnpaidPayments(db, id);
  t.commit();
}

int moveContractsToDeleted(const Session& session, const QList<qint64>& ids, const CommandProgress& progress) {
  requireRight(session, kContractRight);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const qint64 deleted = folders::FolderIdByName(db, contracts::kDeletedFolder);
  int moved = 0;
  for (int i = 0; i < ids.size(); ++i) {
    const ContractRow c = commandContract(session, ids[i]);
    if (c.folder != contracts::kDeletedFolder) {
      db.exec(QStringLiteral("UPDATE Dogovor SET Papka = ?, PAPK_ID = ? WHERE \"Код\" = ?"),
              {contracts::kDeletedFolder, deleted, c.id});
      journal(session, kDeleteType, named(c.number) + u(" помещен в папку 'Удалённые'"), c.id);
      ++moved;
    }
    if (!reportProgress(progress, i + 1, ids.size())) throw Cancelled();
  }
  t.commit();
  return moved;
}

void contractsMovedToFolder(const Session& session, const QList<qint64>& ids, qint64 folderId, const QString& folderName) {
  Q_UNUSED(folderId);
  for (qint64 id : ids) {
    const ContractRow c = commandContract(session, id);
    journal(session, kChangeType, named(c.number) + QStringLiteral(" перемещен в папку '") + folderName + QLatin1Char('\''), id);
  }
}

void contractsClosedWithFolder(const Session& session, const QList<qint64>& ids, const QString& folderName) {
  if (ids.isEmpty()) return;
  QSqlQuery q = session.database().exec(
      QStringLiteral("SELECT \"Код\", Noner_doc FROM Dogovor WHERE \"Код\" IN (%1) ORDER BY \"Код\"").arg(folders::keyListText(ids)));
  QList<std::pair<qint64, QString>> closed;
  while (q.next()) closed.append({q.value(0).toLongLong(), q.value(1).toString()});
  session.database().check(q);
  for (const auto& [id, number] : closed)
    journal(session, kDeleteType,
            named(number) + u(" помещен в папку 'Удалённые' и закрыт: удалена папка '") + folderName + QLatin1Char('\''), id);
}

QString DeletionSummary::question() const {
  QString text = QStringLiteral("При удалении договора все данные договора удаляются.\nБудет удалено договоров: %1").arg(contracts);
  QStringList with;
  auto add = [&](int n, const char* what) {
    if (n > 0) with << QStringLiteral("%1: %2").arg(u(what)).arg(n);
  };
  add(parties, "контрагентов договора");
  add(payments, "платежей");
  add(agreements, "доп. соглашений");
  add(files, "файлов");
  add(snapshots, "копий-снимков");
  if (!with.isEmpty()) text += QStringLiteral("\nВместе с ними: ") + with.join(QStringLiteral(", "));
  return text + QStringLiteral(".\nПродолжить?");
}

DeletionSummary deletionSummary(const db::Database& db, const QList<qint64>& ids) {
  DeletionSummary s;
  s.contracts = ids.size();
  if (ids.isEmpty()) return s;
  const QString keys = folders::keyListText(ids);
  // The snapshot copies go with their contract, and so do their rows.
  const QString all = keys + QStringLiteral(") OR DOG_ID IN (SELECT \"Код\" FROM Dogovor WHERE ORIGIN_ID IN (") + keys + u(")");
  s.snapshots = countIn(db, u("Dogovor"), u("ORIGIN_ID"), keys);
  s.parties = countIn(db, u("Spisok_agent"), u("DOG_ID"), all);
  s.payments = countIn(db, u("Grafic_Plat"), u("DOG_ID"), all);
  s.files = countIn(db, u("Files"), u("DOG_ID"), all);
  s.agreements = countIn(db, u("Postavshik"), u("DOG_ID"), all);
  return s;
}

DeletionOutcome deleteContracts(const Session& session, const QList<qint64>& ids, const CommandProgress& progress) {
  requireRight(session, kContractRight);
  for (qint64 id : ids) commandContract(session, id);
  DeletionOutcome out;
  for (int i = 0; i < ids.size(); ++i) {
    try {
      const contracts::ContractDeletion d = contracts::DeleteContractCascade(session, ids[i]);
      if (!d.bodiesRemoved) out.bodiesError += (out.bodiesError.isEmpty() ? QString() : u("\n")) + d.bodiesError;
    } catch (const Refusal& e) {
      throw db::DbError(QStringLiteral("Удалено договоров: %1 из %2. ").arg(out.deleted).arg(ids.size()) + e.message(),
                        e.detail());
    }
    ++out.deleted;
    if (!reportProgress(progress, i + 1, ids.size())) break;
  }
  return out;
}

void setNumberFreeCheck(NumberFreeCheck check) { numberCheck() = std::move(check); }

bool newContractNumberFree(const db::Database& db, int kind, const QString& value) {
  return !numberCheck() || numberCheck()(db, kind, value);
}

qint64 createContract(const Session& session, const NewContract& c) {
  requireRight(session, kContractRight);
  const db::Database& db = session.database();
  db::Transaction t(db);
  requireFreeNumber(db, c.number);
  const qint64 id = insertNewContract(session, c);
  t.commit();
  return id;
}

NewContractFolder newContractFolder(const Session& session, qint64 folderId) {
  const db::Database& db = session.database();
  NewContractFolder f{folderId, folderId ? db.scalar(QStringLiteral("SELECT name_papka FROM Papki WHERE \"Код\" = ?"), {folderId})
                                               .toString()
                                         : QString()};
  if (f.name.isEmpty()) {
    f.name = contracts::kAllFolder;
    f.id = folders::FolderIdByName(db, f.name);
  } else if (!session.isAdmin() && !counterparties::mayAccessContractFolder(db, f.id, session.userId)) {
    throw RightError(counterparties::kNoFolderAccessMessage);
  }
  return f;
}

void requireNewContractRight(const Session& session) { requireRight(session, kContractRight); }

qint64 insertNewContract(const Session& session, const NewContract& c) {
  requireNewContractRight(session);
  const db::Database& db = session.database();
  // The ordinal number and ID_DOC are only unique under the write lock.
  if (!db::inTransaction(db))
    throw db::DbError(QStringLiteral("Не удалось создать договор."), QStringLiteral("insertNewContract outside a write transaction"));
  const NewContractFolder folder = newContractFolder(session, c.folderId);
  // The share the settings tab shows (1/300 where none is stored).
  const shell::ProgramSettings settings = shell::readProgramSettings(db);
  const QDateTime now = session.now();
  const QString today = now.date().toString(QStringLiteral("dd.MM.yyyy"));
  QVariantMap row{
      {u("Noner_doc"), c.number},
      {u("TYPE_DOG"), c.type},
      {u("STAVKA_CB"), settings.stavkaCb},
      {u("KOF_NEUST"), settings.kofNeust},
      {u("summa"), u("0")},
      {u("Dop1"), now.toString(Qt::ISODate)},
      {u("Dop2"), session.userName},
      {u("Sost"), kContractOpen},
      {u("Data_s"), today},
      {u("valut"), u("рубль")},
      {u("N_PP"), nextOrdinal(db)},
      {u("Napominan"), 0},
      {u("Prolong"), 0},
      {u("Bessroch"), 0},
      {u("Dney_do_okonchan"), u("0")},
      {u("Papka"), folder.name},
      {u("PAPK_ID"), folder.id},
      {u("ID_DOC"), freeDocumentId(db, now)},
      {u("TYPE_DOC_KELMAR"), session.departmentFilter},
  };
  if (c.concludedToday) row.insert(u("Data_z"), today);
  if (!c.note.isEmpty()) row.insert(u("Primech"), c.note);
  if (!c.mailId.isEmpty()) row.insert(u("MAIL_ID"), c.mailId);
  if (c.parentId > 0) {
    row.insert(u("DOG_ID"), c.parentId);
    row.insert(u("DOC_SUB_NUM"), c.parentNumber);
  }
  const qint64 id = db.insert(u("Dogovor"), row);
  if (!c.journalType.isEmpty())
    journal(session, c.journalType, c.journalText, id);
  else if (c.parentId > 0)
    journal(session, kAddType,
            QStringLiteral("Добавлен договор субподряда №  ") + c.number + QStringLiteral(". Для договора № : ") +
                c.parentNumber + QLatin1Char('.'),
            c.parentId);
  else
    journal(session, kAddType, QStringLiteral("Добавлен договор № '") + c.number + QLatin1Char('\''), id);
  return id;
}

qint64 copyContract(const Session& session, qint64 sourceId, const QString& number, const CopyOptions& options) {
  requireRight(session, kContractRight);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const ContractRow source = commandContract(session, sourceId);
  requireFreeNumber(db, number);
  QSqlQuery q = db.exec(QStringLiteral("SELECT Dop_nomer, Dop_d1 FROM Dogovor WHERE \"Код\" = ?"), {sourceId});
  q.next();
  const QString extra = q.value(0).toString(), registration = q.value(1).toString();
  q.finish();

  const QString selectSource = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?");
  const qint64 id = copyRows(db, u("Код"), {}, {selectSource.arg(u("Dogovor"), u("\"Код\"")), {sourceId}}, u("Dogovor"), {}, 0);
  const QDateTime now = session.now();
  db.exec(QStringLiteral("UPDATE Dogovor SET Noner_doc = ?, N_PP = ?, ID_DOC = ?, Dop1 = ?, Dop2 = ?, ORIGIN_ID = NULL, "
                         "Dop_nomer = ?, Dop_d1 = ? WHERE \"Код\" = ?"),
          {number, nextOrdinal(db), freeDocumentId(db, now), now.toString(Qt::ISODate), session.userName,
           newContractNumberFree(db, 2, extra) ? extra : QString(),
           newContractNumberFree(db, 4, registration) ? registration : QString(), id});
  auto copyChildren = [&](const QString& table, const QString& numberColumn) {
    const qint64 last = copyRows(db, u("Код"), u("DOG_ID"), {selectSource.arg(table, u("DOG_ID")), {sourceId}}, table, id, 0);
    if (last == 0) return;
    db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE DOG_ID = ?").arg(table, numberColumn), {number, id});
    if (table == u("Spisok_agent")) db.exec(QStringLiteral("UPDATE Spisok_agent SET ORIGIN_ID = NULL WHERE DOG_ID = ?"), {id});
  };
  if (options.parties) copyChildren(u("Spisok_agent"), u("Kod_doc"));
  if (options.other) copyChildren(u("Prochee"), u("Dop_kod_d"));
  journal(session, kAddType,
          QStringLiteral("Добавлен договор № '") + number + QStringLiteral("' копированием договора № '") + source.number +
              QLatin1Char('\''),
          id);
  t.commit();
  return id;
}

void checkFolderAccessEdit(const Session& session, qint64 folderId) {
  const db::Database& db = session.database();
  QSqlQuery q = db.exec(QStringLiteral("SELECT name_papka, COALESCE(in_user, '') FROM Papki WHERE \"Код\" = ?"), {folderId});
  if (!q.next()) throw db::DbError(QStringLiteral("Папка не найдена."));
  const QString name = q.value(0).toString();
  if (name == contracts::kAllFolder || name == contracts::kDeletedFolder) throw RightError(kSystemFolderAccessMessage);
  requireRight(session, QStringLiteral("IS_PAPK"));
  if (!session.isAdmin() && !counterparties::accessListAdmits(q.value(1).toString(), session.userId))
    throw RightError(counterparties::kNoFolderAccessMessage);
}

QList<AccessUser> folderAccessUsers(const db::Database& db, qint64 folderId) {
  const QList<qint64> listed =
      counterparties::accessListIds(db.scalar(QStringLiteral("SELECT in_user FROM Papki WHERE \"Код\" = ?"), {folderId}).toString());
  QList<AccessUser> out;
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", NAME_US FROM USERS ORDER BY \"Код\""));
  while (q.next()) out << AccessUser{q.value(0).toLongLong(), q.value(1).toString(), listed.contains(q.value(0).toLongLong())};
  db.check(q);
  return out;
}

void setFolderAccess(const Session& session, qint64 folderId, const QList<qint64>& userIds) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  checkFolderAccessEdit(session, folderId);
  const QString list = folders::keyListText(userIds);
  db.exec(QStringLiteral("UPDATE Papki SET in_user = ? WHERE \"Код\" = ?"), {list, folderId});
  // The folder's own contracts (and their snapshots) by its key; sub-folders keep their lists.
  db.exec(QStringLiteral("UPDATE Dogovor SET in_user = ? WHERE PAPK_ID = ?"), {list, folderId});
  const QString name = db.scalar(QStringLiteral("SELECT name_papka FROM Papki WHERE \"Код\" = ?"), {folderId}).toString();
  AddJournalEntry(session, QStringLiteral("Изменение папки"),
                  QStringLiteral("Доступ к папке ' ") + name + QStringLiteral(" ' : ") +
                      (list.isEmpty() ? QStringLiteral("всем пользователям") : QStringLiteral("пользователям ") + list));
  t.commit();
}

}  // namespace kv::contractreg
