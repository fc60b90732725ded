#include "core/contracts/contractops.h"

#include "core/contracts/keychunks.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

#include "core/db/database.h"
#include "core/db/names.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/session.h"
#include "core/rights.h"

namespace kv::contracts {

namespace {

// The contracts being deleted: the contract and its snapshot copies.
constexpr const char* kContracts = "Dogovor";

// Rows that belong to a contract, directly or through another row that does. `owner` names the
// table whose collected keys `link` holds; an entry comes after the entries of its owner.
struct Owned {
  const char* table;
  const char* key;     // the table's own key column
  const char* owner;   // kContracts or an owned table listed earlier
  const char* link;    // the column holding the owner's key
  const char* where;   // a fixed further condition, or nullptr
  // The contract number text of older rows whose link is empty (as the schema upgrade relinks
  // them), and the further condition of that match.
  const char* number = nullptr;
  const char* numberWhere = nullptr;
};

const std::vector<Owned>& ownedRows() {
  static const std::vector<Owned> list = {
      {"Spisok_agent", "Код", kContracts, "DOG_ID", nullptr, "Kod_doc"},
      // Letter templates are Files rows too, marked "SHLETTER" in place of a number.
      {"Files", "Код", kContracts, "DOG_ID", nullptr, "Doc_n_f", "Doc_n_f <> 'SHLETTER'"},
      {"Grafic_Plat", "Код", kContracts, "DOG_ID", nullptr, "Doc_p_nom"},
      {"Postavshik", "Код", kContracts, "DOG_ID", nullptr, "Dop2"},
      {"Potrebitel", "Код", kContracts, "DOG_ID", nullptr, "Dop1"},
      {"Prochee", "Код", kContracts, "DOG_ID", nullptr, "Dop_kod_d"},
      {"TRAT", "KOD", kContracts, "DOG_ID", nullptr, "DOC_NOM", "COALESCE(IDDOPSOG, 0) = 0"},
      {"DopParamVal", "ID", kContracts, "DOG_ID", nullptr, "doc_id"},
      {"Soglas_tab", "Код", kContracts, "DOG_ID", nullptr, "Doc_kod_s"},
      {"LIST_SOG", "ID", kContracts, "DOG_ID", nullptr},
      {"tab_dop", "Код", kContracts, "DOG_ID", nullptr, "Pol2"},
      {"Plateg", "Код", kContracts, "DOG_ID", nullptr, "Kod_doc_p"},
      {"pretenz", "Код", kContracts, "DOG_ID", nullptr, "KOD_NOMER_DOC"},
      {"data_1C", "KOD", kContracts, "DOG_ID", nullptr},
      {"CHECK_DOC", "KOD", kContracts, "ID_DOC", nullptr},
      {"NEUST_HISTORY", "ID", kContracts, "DOC_ID", nullptr},
      {"SUD_LINK_DOG", "ID", kContracts, "DOG_ID", nullptr},
      {"MOVE_DOC", "KOD", kContracts, "ID_DOC", "IS_DOC = 1"},
      {"TASKS", "KOD", kContracts, "ID_DOC_TASK", "USE_TASK = 'Договор'"},
      // Documents of the contract: acts, bills, UPD, TORG-12, construction forms and waybills
      // (ACT), invoice-facturas, labour costs, goods schedules, main and user documents.
      {"ACT", "ID", kContracts, "DOC_ID", nullptr},
      {"SHET", "ID", kContracts, "DOC_ID", nullptr},
      {"TRUDTRAT", "ID", kContracts, "DOC_ID", nullptr},
      {"DOC_SPECIF", "ID", kContracts, "DOG_ID", nullptr},
      {"SPECIF_USER", "ID", kContracts, "DOG_ID", nullptr},
      {"DOC", "KOD", kContracts, "DOG_ID", nullptr, "DOCNOMER"},
      {"DOC_USER", "KOD", kContracts, "DOG_ID", nullptr, "DOCNOMER"},

      {"NEUST_HISTORY", "ID", "Grafic_Plat", "PLAT_ID", nullptr},
      {"TRAT", "KOD", "Postavshik", "IDDOPSOG", nullptr},
      {"TASKS", "KOD", "Postavshik", "ID_DOC_TASK", "USE_TASK = 'Доп соглашение'"},
      {"PARAM_ITAP_VAL", "ID", "Plateg", "IDAGENT", nullptr},
      {"ITAP_ISPOL", "ID", "Plateg", "ITAP_ID", nullptr},
      {"TASKS", "KOD", "Plateg", "ID_DOC_TASK", "USE_TASK = 'Этап'"},
      {"TASKS", "KOD", "pretenz", "ID_DOC_TASK", "USE_TASK = 'Претензия'"},
      {"ACT_JOB", "ID", "ACT", "ACT_ID", nullptr},
      {"DOC_GOODS", "ID", "ACT", "DOC_ID", nullptr},
      {"SHET_PAY", "ID", "ACT", db::kDocIdCyrillic, nullptr},
      {"ACT_COMMENT", "ID", "ACT", "ACT_ID", nullptr},
      {"ACT_SVEDJOB", "ID", "ACT", "ACT_ID", nullptr},
      {"ACT_SPECJURNAL", "ID", "ACT", "ACT_ID", nullptr},
      {"ACT_VEDOMOST", "ID", "ACT", "ACT_ID", nullptr},
      {"ACT_ACTS", "ID", "ACT", "ACT_ID", nullptr},
      {"ACT_PERSONALS", "ID", "ACT", "ACT_ID", nullptr},
      {"DRIVER_TASKS", "ID", "ACT", "DOC_ID", nullptr},
      {"SHETF_JOB", "ID", "SHET", "SHETF_ID", nullptr},
      {"SHETF_PAY", "ID", "SHET", db::kDocIdCyrillic, nullptr},
      {"SHET_GOODS", "ID", "SHET", "DOC_ID", nullptr},
      {"SPECIF_GOODS", "ID", "DOC_SPECIF", "DOC_ID", nullptr},
      {"SPECIF_USER_ITEM", "ID", "SPECIF_USER", "DOC_ID", nullptr},
      {"SPECIF_USER_VAL", "ID", "SPECIF_USER", "DOC_ID", nullptr},
      {"TASKS", "KOD", "DOC", "ID_DOC_TASK", "USE_TASK = 'Документ'"},
      {"MOVE_DOC", "KOD", "DOC", "ID_DOC", "IS_DOC = 2"},
      {"TASKS", "KOD", "DOC_USER", "ID_DOC_TASK", "USE_TASK = 'Пользовательский документ'"},
      {"MOVE_DOC", "KOD", "DOC_USER", "ID_DOC", "IS_DOC = 3"},
      // After every entry of TASKS.
      {"TASKS_NAP", "ID", "TASKS", "TASK_ID", nullptr},
      {"TASKS_ACCESS", "ID", "TASKS", "TASK_ID", nullptr},
      {"TASKS_CONTACT_LIST", "ID", "TASKS", "TASK_ID", nullptr},
  };
  return list;
}

// The attached files (FILES_OTHE kind codes, KOD_OBJ = the row's key) of the owned rows.
const QHash<QString, QStringList>& objectFileKinds() {
  static const QHash<QString, QStringList> kinds = {
      {QStringLiteral("ACT"),
       {QStringLiteral("30"), QStringLiteral("33"), QStringLiteral("34"), QStringLiteral("43")}},
      {QStringLiteral("SHET"), {QStringLiteral("31")}},
      {QStringLiteral("TRUDTRAT"), {QStringLiteral("32")}},
      {QStringLiteral("Plateg"), {QStringLiteral("35")}},
      {QStringLiteral("DOC_SPECIF"), {QStringLiteral("36")}},
      {QStringLiteral("SPECIF_USER"), {QStringLiteral("46")}},
      {QStringLiteral("DOC"), {QStringLiteral("4")}},
      {QStringLiteral("DOC_USER"), {QStringLiteral("5")}},
      {QStringLiteral("TASKS"), {QStringLiteral("45")}},
  };
  return kinds;
}

// Objects of other registers that only refer to the contract: the reference is emptied (key 0,
// number text empty), the object stays.
struct Reference {
  const char* table;
  const char* link;
  const char* number;  // the contract number kept beside the key, or nullptr
  bool relinkedByNumber;  // older rows with an empty key are tied by the number alone
};

const std::vector<Reference>& references() {
  static const std::vector<Reference> list = {
      {"Letters", "DOG_ID", "DOC_NOMER", true},
      {"sud_del", "DOG_ID", "DOC", true},
      {"DOVER", "DOG_ID", "NOMER_DOC", true},
      {"SOTR_PROPUSK", "DOG_ID", "DOC", true},
      {"ESTIMATE", "DOG_ID", "Num_dogovor", true},
      {"Dogovor", "DOG_ID", "DOC_SUB_NUM", true},  // sub-contracts
      {"Plateg", "DOG_SUB_ID", "DOG_SUB_NUM", false},  // stages sub-contracted under it
      {"Tenders", "linkDogKod", "linkDogStr", false},
      {"PERMITS", "DOC_ID", nullptr, false},
      {"REQUESTS", "DOC_ID", nullptr, false},
      {"AGENT_RELATION", "REL_DOG_LINK", nullptr, false},
  };
  return list;
}

QString q(const char* name) { return db::quoteName(QString::fromUtf8(name)); }

using chunks::marks;
using chunks::sorted;

template <typename Row>
void forKeys(const db::Database& db, const QString& sqlTemplate, const QList<qint64>& keys, Row row) {
  chunks::forKeys(db, sqlTemplate, keys, {}, row);
}

void execForKeys(const db::Database& db, const QString& sqlTemplate, const QList<qint64>& keys) {
  forKeys(db, sqlTemplate, keys, [](const QSqlQuery&) {});
}

QString andWhere(const char* where) {
  return where ? QStringLiteral(" AND (%1)").arg(QString::fromUtf8(where)) : QString();
}

// Collects the rows that belong to the rows already in `keys` (table -> keys) by the table of
// owned rows. `number`: the contract number that older rows without a link are tied by (empty:
// none).
void collectOwned(const db::Database& db, QHash<QString, QSet<qint64>>& keys, const QString& number) {
  for (const Owned& o : ownedRows()) {
    const QString table = QString::fromUtf8(o.table);
    const QList<qint64> owners = sorted(keys.value(QString::fromUtf8(o.owner)));
    QSet<qint64>& found = keys[table];
    auto take = [&found](const QSqlQuery& row) { found.insert(row.value(0).toLongLong()); };
    forKeys(db,
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)%5")
                .arg(q(o.key), q(o.table), q(o.link), QStringLiteral("%1"), andWhere(o.where)),
            owners, take);
    if (!number.isEmpty() && o.number && qstrcmp(o.owner, kContracts) == 0) {
      QSqlQuery rows = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 IS NULL AND %4 = ?%5%6")
                                   .arg(q(o.key), q(o.table), q(o.link), q(o.number), andWhere(o.where),
                                        andWhere(o.numberWhere)),
                               {number});
      while (rows.next()) take(rows);
    }
  }
}

// Deletes the object files' rows of the collected rows and all of them. Returns the file keys
// whose bodies go after the commit.
QList<qint64> deleteCollected(const Session& session, const QHash<QString, QSet<qint64>>& keys) {
  const db::Database& db = session.database();
  QList<qint64> objectFiles;
  for (auto it = objectFileKinds().begin(); it != objectFileKinds().end(); ++it)
    for (qint64 k : sorted(keys.value(it.key())))
      for (const QString& kind : it.value())
        objectFiles << files::deleteObjectFileRows(session, kind, QString::number(k));

  QSet<QString> done;
  for (const Owned& o : ownedRows()) {
    const QString table = QString::fromUtf8(o.table);
    if (done.contains(table)) continue;
    done.insert(table);
    execForKeys(db,
                QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(q(o.table), q(o.key), QStringLiteral("%1")),
                sorted(keys.value(table)));
  }
  return objectFiles;
}

QList<qint64> deleteOwned(const Session& session, QHash<QString, QSet<qint64>>& keys, const QString& number) {
  collectOwned(session.database(), keys, number);
  return deleteCollected(session, keys);
}

}  // namespace

bool ContractExists(const db::Database& db, qint64 contractId) {
  return db.hasRows(QStringLiteral("SELECT 1 FROM Dogovor WHERE \"Код\" = ?"), {contractId});
}

ContractRows collectContractRows(const db::Database& db, qint64 contractId) {
  QSqlQuery head = db.exec(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {contractId});
  if (contractId <= 0 || !head.next()) throw db::DbError(QStringLiteral("Договор не найден."));
  ContractRows rows;
  rows.number = head.value(0).toString();
  head.finish();

  QSet<qint64> contracts{contractId};
  QSqlQuery copies = db.exec(QStringLiteral("SELECT \"Код\" FROM Dogovor WHERE ORIGIN_ID = ?"), {contractId});
  while (copies.next()) contracts.insert(copies.value(0).toLongLong());
  copies.finish();
  const QList<qint64> contractKeys = sorted(contracts);
  rows.keys.insert(QString::fromLatin1(kContracts), contracts);

  // Rows tied by the number alone are this contract's only while no other contract has it.
  rows.byNumber = !rows.number.trimmed().isEmpty();
  if (rows.byNumber) {
    QVariantList binds{rows.number};
    for (qint64 k : contractKeys) binds << k;
    rows.byNumber = !db.hasRows(QStringLiteral("SELECT 1 FROM Dogovor WHERE Noner_doc = ? AND \"Код\" NOT IN (%1)")
                                    .arg(marks(contractKeys.size())),
                                binds);
  }
  collectOwned(db, rows.keys, rows.byNumber ? rows.number : QString());
  return rows;
}

void forEachOwnedLink(const std::function<void(const OwnedLink&)>& visit) {
  for (const Owned& o : ownedRows())
    visit({QString::fromUtf8(o.table), QString::fromUtf8(o.key), QString::fromUtf8(o.owner), QString::fromUtf8(o.link),
           o.where ? QString::fromUtf8(o.where) : QString(), o.number ? QString::fromUtf8(o.number) : QString(),
           o.numberWhere ? QString::fromUtf8(o.numberWhere) : QString()});
}

const QHash<QString, QStringList>& ownedObjectFileKinds() { return objectFileKinds(); }

ContractDeletion DeleteContractCascade(const Session& session, qint64 contractId, bool removeBodies) {
  requireRight(session, QStringLiteral("IS_DOG"));
  const db::Database& db = session.database();
  db::Transaction t(db);

  ContractRows rows = collectContractRows(db, contractId);
  ContractDeletion result;
  result.number = rows.number;
  const QList<qint64> contractKeys = sorted(rows.keys.value(QString::fromLatin1(kContracts)));
  const bool byNumber = rows.byNumber;
  QList<qint64> objectFiles = deleteCollected(session, rows.keys);
  const QHash<QString, QSet<qint64>>& keys = rows.keys;

  for (const Reference& r : references()) {
    const QString set = r.number ? QStringLiteral("%1 = 0, %2 = ''").arg(q(r.link), q(r.number))
                                 : QStringLiteral("%1 = 0").arg(q(r.link));
    execForKeys(db,
                QStringLiteral("UPDATE %1 SET %2 WHERE %3 IN (%4)")
                    .arg(q(r.table), set, q(r.link), QStringLiteral("%1")),
                contractKeys);
    if (byNumber && r.relinkedByNumber)
      db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 IS NULL AND %4 = ?")
                  .arg(q(r.table), set, q(r.link), q(r.number)),
              {result.number});
  }

  execForKeys(db, QStringLiteral("DELETE FROM Dogovor WHERE \"Код\" IN (%1)"), contractKeys);
  AddContractJournalEntry(session, QStringLiteral("Удаление договора"),
                          QStringLiteral("Удален договор № '") + result.number + QLatin1Char('\''), contractId,
                          kJournalContract);
  t.commit();

  result.contractFiles = sorted(keys.value(QStringLiteral("Files")));
  result.objectFiles = objectFiles;
  if (removeBodies) removeDeletedBodies(session, result);
  return result;
}

void removeDeletedBodies(const Session& session, ContractDeletion& deletion) {
  QString error;
  if (!files::removeContractFileBodies(session, deletion.contractFiles, &error)) {
    deletion.bodiesRemoved = false;
    deletion.bodiesError = error;
  }
  error.clear();
  if (!files::removeObjectFileBodies(session, deletion.objectFiles, &error)) {
    deletion.bodiesRemoved = false;
    if (!deletion.bodiesError.isEmpty()) deletion.bodiesError += QLatin1Char('\n');
    deletion.bodiesError += error;
  }
}

QList<qint64> DeleteOwnedRow(const Session& session, const QString& table, qint64 key) {
  bool known = false;
  for (const Owned& o : ownedRows()) known = known || table == QString::fromUtf8(o.table);
  if (!known) throw db::DbError(QStringLiteral("Таблица %1 не входит в договор.").arg(table));
  QHash<QString, QSet<qint64>> keys{{table, {key}}};
  return deleteOwned(session, keys, {});
}

}  // namespace kv::contracts
