#include "core/contracts/contractmove.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/contracts/contractops.h"
#include "core/contracts/keychunks.h"
#include "core/db/database.h"
#include "core/db/sqldialect.h"
#include "core/util/dates.h"
#include "core/files/bodystore.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::contracts {

// Named, not anonymous: the unity build joins this file with the deletion's.
namespace moving {

const QString kContracts = QStringLiteral("Dogovor");
const QString kObjectFiles = QStringLiteral("FILES_OTHE");

// Keys inside a contract that point to another of its rows without being how the row belongs to
// it: the column of `table` holds a key of `target` (as a number or as text).
struct InnerLink {
  const char* table;
  const char* column;
  const char* target;
};
constexpr InnerLink kInnerLinks[] = {
    {"Dogovor", "ORIGIN_ID", "Dogovor"},  // snapshot copies
    {"Files", "is_sog", "Soglas_tab"},     {"Files", "is_dop_sog", "Postavshik"},
    {"Files", "is_pretenz", "pretenz"},    {"Soglas_tab", "Dop6", "Plateg"},
    {"Grafic_Plat", "Dop_p5", "Plateg"},  {"Plateg", "ACT_ID", "ACT"},
    {"Soglas_tab", "DOP_SOG_ID", "Postavshik"}, {"Soglas_tab", "LIST_ID", "LIST_SOG"},
};

using KeyMap = QHash<qint64, qint64>;  // source key -> target key

using chunks::forKeys;
using chunks::kChunk;
using chunks::marks;
const auto& sortedKeys = chunks::sorted;

// The tables of a contract in the order they are copied: each after every table its rows may
// belong to (the contract first, the attached files last), and the ways their rows belong.
struct TablePlan {
  QString table, key;
  std::vector<OwnedLink> links;
};
std::vector<TablePlan> tablePlan() {
  std::vector<TablePlan> plan{{kContracts, QStringLiteral("Код"), {}}};
  QHash<QString, std::vector<OwnedLink>> links;
  QStringList order;
  QHash<QString, QString> keyOf;
  forEachOwnedLink([&](const OwnedLink& l) {
    order.removeAll(l.table);
    order << l.table;  // after its last owner
    links[l.table].push_back(l);
    keyOf[l.table] = l.key;
  });
  for (const QString& t : order) plan.push_back({t, keyOf.value(t), links.value(t)});
  plan.push_back({kObjectFiles, QStringLiteral("KOD"), {}});
  return plan;
}

// The table whose rows own attached files of a kind code.
QHash<QString, QString> objectFileOwners() {
  QHash<QString, QString> owners;
  const auto& kinds = ownedObjectFileKinds();
  for (auto it = kinds.begin(); it != kinds.end(); ++it)
    for (const QString& k : it.value()) owners.insert(k, it.key());
  return owners;
}

// The attached files of the collected rows, added under FILES_OTHE.
void collectObjectFiles(const db::Database& db, QHash<QString, QSet<qint64>>& keys) {
  QSet<qint64>& files = keys[kObjectFiles];
  const auto& kinds = ownedObjectFileKinds();
  for (auto it = kinds.begin(); it != kinds.end(); ++it) {
    QList<qint64> owners = sortedKeys(keys.value(it.key()));
    if (owners.isEmpty()) continue;
    QStringList asText;
    for (qint64 k : owners) asText << QString::number(k);
    for (const QString& kind : it.value())
      for (qsizetype at = 0; at < asText.size(); at += kChunk) {
        const QStringList part = asText.mid(at, kChunk);
        QVariantList binds{kind};
        for (const QString& k : part) binds << k;
        QSqlQuery q = db.exec(QStringLiteral("SELECT KOD FROM FILES_OTHE WHERE IS_FILES = ? AND KOD_OBJ IN (%1)")
                                  .arg(marks(part.size())),
                              binds);
        while (q.next()) files.insert(q.value(0).toLongLong());
        db.check(q);
      }
  }
}

// Counts per table, the attached files included.
QHash<QString, int> countsOf(const QHash<QString, QSet<qint64>>& keys) {
  QHash<QString, int> counts;
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (!it.value().isEmpty()) counts.insert(it.key(), int(it.value().size()));
  return counts;
}

std::optional<files::FileTable> bodyTable(const QString& table) {
  if (table == QLatin1String("Files")) return files::FileTable::Contract;
  if (table == kObjectFiles) return files::FileTable::Object;
  return std::nullopt;
}

class Copier {
 public:
  Copier(const Session& from, const Session& to)
      : src_(from.database()), dst_(to.database()), srcBodies_(files::bodyStoreFor(from)),
        dstBodies_(files::bodyStoreFor(to)) {
    bodiesInRows_ = srcBodies_->inRow() && dstBodies_->inRow();
    staged_.store = dstBodies_.get();
  }

  ContractMove copy(qint64 contractId) {
    const bool ownTransaction = !db::inTransaction(dst_);
    ContractRows rows = collectContractRows(src_, contractId);
    collectObjectFiles(src_, rows.keys);
    ContractMove result;
    result.number = rows.number;
    result.counts = countsOf(rows.keys);

    db::Transaction t(dst_);
    for (const TablePlan& p : tablePlan()) copyTable(p, rows, contractId);
    result.targetId = maps_.value(kContracts).value(contractId);
    for (const InnerLink& l : kInnerLinks) relink(l);
    result.bodies = bodies_;

    // The copy as the target's own deletion would find it.
    ContractRows copied = collectContractRows(dst_, result.targetId);
    collectObjectFiles(dst_, copied.keys);
    const QHash<QString, int> counts = countsOf(copied.keys);
    if (counts != result.counts) {
      QStringList diff;
      QSet<QString> tables(result.counts.keyBegin(), result.counts.keyEnd());
      for (auto it = counts.begin(); it != counts.end(); ++it) tables.insert(it.key());
      for (const QString& table : tables)
        if (counts.value(table) != result.counts.value(table))
          diff << QStringLiteral("%1: %2 из %3").arg(table).arg(counts.value(table)).arg(result.counts.value(table));
      std::sort(diff.begin(), diff.end());
      throw db::DbError(QStringLiteral("Договор № %1 скопирован не полностью; ничего не изменено.").arg(rows.number),
                        diff.join(QStringLiteral("; ")));
    }
    t.commit();
    // Inside the caller's transaction the bodies stand or fall with it: keepBodies() then.
    if (ownTransaction) staged_.committed = true;
    return result;
  }
  void keepBodies() { staged_.committed = true; }

 private:
  qint64 mapped(const QString& table, qint64 key) const { return maps_.value(table).value(key, 0); }

  // Link values of the rows that belong by `l`, turned to the owner's new keys.
  void planLink(const OwnedLink& l, const QList<qint64>& keys, const ContractRows& rows, qint64 contractId,
                QHash<qint64, QVariantMap>& overrides) {
    const QString where = l.where.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(l.where);
    forKeys(src_,
            QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)%5")
                .arg(db::quoteName(l.key), db::quoteName(l.link), db::quoteName(l.table), QStringLiteral("%1"), where),
            keys, {}, [&](const QSqlQuery& q) {
              if (q.isNull(1)) return;
              const qint64 target = mapped(l.owner, q.value(1).toLongLong());
              if (target) overrides[q.value(0).toLongLong()].insert(l.link, target);
            });
    if (l.owner != kContracts || l.number.isEmpty() || !rows.byNumber) return;
    const QString numberWhere = l.numberWhere.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(l.numberWhere);
    const qint64 contract = mapped(kContracts, contractId);
    forKeys(src_,
            QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (%3) AND %4 IS NULL AND %5 = ?%6%7")
                .arg(db::quoteName(l.key), db::quoteName(l.table), QStringLiteral("%1"), db::quoteName(l.link),
                     db::quoteName(l.number), where, numberWhere),
            keys, {rows.number},
            [&](const QSqlQuery& q) { overrides[q.value(0).toLongLong()].insert(l.link, contract); });
  }

  void copyTable(const TablePlan& p, const ContractRows& rows, qint64 contractId) {
    const QList<qint64> keys = sortedKeys(rows.keys.value(p.table));
    if (keys.isEmpty()) return;
    QHash<qint64, QVariantMap> overrides;
    for (const OwnedLink& l : p.links) planLink(l, keys, rows, contractId, overrides);

    const std::optional<files::FileTable> bodies = bodyTable(p.table);
    const QString bodyColumn = bodies ? files::fileTableInfo(*bodies).body : QString();
    const QStringList srcColumns = src_.columns(p.table);
    QStringList columns;
    for (const QString& c : dst_.columns(p.table)) {
      if (c.compare(p.key, Qt::CaseInsensitive) == 0 || !srcColumns.contains(c, Qt::CaseInsensitive)) continue;
      if (bodies && !bodiesInRows_ && c.compare(bodyColumn, Qt::CaseInsensitive) == 0) continue;
      columns << c;
    }
    QStringList quoted;
    for (const QString& c : columns) quoted << db::quoteName(c);
    QSqlQuery insert(dst_.connection());
    const QString insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(db::quoteName(p.table), quoted.join(QLatin1Char(',')), marks(columns.size()));
    if (!insert.prepare(insertSql)) dst_.fail(0, insert.lastError().text());
    const QHash<QString, QString> fileOwners = p.table == kObjectFiles ? objectFileOwners() : QHash<QString, QString>();

    KeyMap& map = maps_[p.table];
    forKeys(src_, QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3)").arg(db::quoteName(p.table), db::quoteName(p.key), QStringLiteral("%1")),
            keys, {}, [&](const QSqlQuery& q) {
              const QSqlRecord rec = q.record();
              const qint64 oldKey = q.value(p.key).toLongLong();
              const QVariantMap over = overrides.value(oldKey);
              for (int i = 0; i < columns.size(); ++i) {
                const QString& c = columns.at(i);
                QVariant v = over.contains(c) ? over.value(c) : q.value(c);
                if (!fileOwners.isEmpty() && c.compare(QLatin1String("KOD_OBJ"), Qt::CaseInsensitive) == 0) {
                  const qint64 owner = mapped(fileOwners.value(q.value(QStringLiteral("IS_FILES")).toString()),
                                              q.value(c).toLongLong());
                  if (owner) v = QString::number(owner);
                }
                insert.bindValue(i, v);
              }
              if (!insert.exec()) throw db::DbError(QStringLiteral("Не удалось скопировать строку таблицы %1.").arg(p.table),
                                                   insert.lastError().text());
              const qint64 newKey = insert.lastInsertId().toLongLong();
              map.insert(oldKey, newKey);
              if (!bodies) return;
              const bool link = rec.indexOf(QStringLiteral("IS_LINK")) >= 0 && q.value(QStringLiteral("IS_LINK")).toBool();
              if (bodiesInRows_) {
                if (!q.isNull(bodyColumn)) ++bodies_;
              } else if (!link) {
                copyBody(*bodies, oldKey, newKey);
              }
            });
  }

  void copyBody(files::FileTable t, qint64 oldKey, qint64 newKey) {
    if (files::copyBody(*srcBodies_, staged_, t, oldKey, newKey, true)) ++bodies_;
  }

  void relink(const InnerLink& l) {
    const QString table = QString::fromUtf8(l.table);
    const KeyMap& rowsMap = maps_.value(table);
    const KeyMap& target = maps_.value(QString::fromUtf8(l.target));
    if (rowsMap.isEmpty() || target.isEmpty()) return;
    const QString key = QStringLiteral("Код");  // every table of the list is keyed so
    const QString column = QString::fromUtf8(l.column);
    QList<qint64> newKeys = rowsMap.values();
    std::sort(newKeys.begin(), newKeys.end());
    QList<std::pair<qint64, QVariant>> changes;
    forKeys(dst_,
            QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)")
                .arg(db::quoteName(key), db::quoteName(column), db::quoteName(table), QStringLiteral("%1")),
            newKeys, {}, [&](const QSqlQuery& q) {
              if (q.isNull(1) || q.value(1).toString().trimmed().isEmpty()) return;
              bool ok = false;
              const qint64 old = q.value(1).toString().trimmed().toLongLong(&ok);
              if (!ok || !target.contains(old)) return;
              const qint64 now = target.value(old);
              const bool text = q.value(1).typeId() == QMetaType::QString;
              changes.append({q.value(0).toLongLong(), text ? QVariant(QString::number(now)) : QVariant(now)});
            });
    for (const auto& [row, value] : changes)
      dst_.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                    .arg(db::quoteName(table), db::quoteName(column), db::quoteName(key)),
                {value, row});
  }

  const db::Database& src_;
  const db::Database& dst_;
  std::unique_ptr<files::BodyStore> srcBodies_, dstBodies_;
  bool bodiesInRows_ = true;
  files::StagedBodies staged_;
  QHash<QString, KeyMap> maps_;
  int bodies_ = 0;
};

// ---------------------------------------------------------------- the move records

const QString kMoves = QStringLiteral("CONTRACT_MOVES");
enum Role { kThisFile = 0, kCopyReceived = 1, kContractGiven = 2, kArchiveKnown = 3 };
enum State { kCopied = 0, kDone = 1, kUndone = 2 };

std::function<void(const char*)>& moveHook() {
  static std::function<void(const char*)> hook;
  return hook;
}
void step(const char* name) {
  if (moveHook()) moveHook()(name);
}

bool hasMoves(const db::Database& db) { return db.tableExists(kMoves); }

// The file's own identity, made at its first move (inside the caller's transaction).
QString fileId(const db::Database& db) {
  const QString id =
      db.scalar(QStringLiteral("SELECT FILE_ID FROM CONTRACT_MOVES WHERE ROLE = ? ORDER BY ID LIMIT 1"), {kThisFile}).toString();
  if (!id.isEmpty()) return id;
  const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
  db.insert(kMoves, {{QStringLiteral("ROLE"), kThisFile}, {QStringLiteral("FILE_ID"), made}});
  return made;
}

QString knownId(const db::Database& db) {
  return db.scalar(QStringLiteral("SELECT FILE_ID FROM CONTRACT_MOVES WHERE ROLE = ? ORDER BY ID LIMIT 1"), {kThisFile})
      .toString();
}

// Both identities, and the archive in the working database's list, each in a short transaction
// of its own before the move takes its locks.
void prepareFiles(const db::Database& working, const db::Database& archive) {
  const auto ensure = [](const db::Database& db) {
    if (!knownId(db).isEmpty()) return;
    db::Transaction t(db);
    fileId(db);
    t.commit();
  };
  ensure(working);
  ensure(archive);
  const QString archiveId = knownId(archive);
  const QString path = QFileInfo(archive.path()).absoluteFilePath();
  if (working.hasRows(QStringLiteral("SELECT 1 FROM CONTRACT_MOVES WHERE ROLE = ? AND FILE_ID = ? AND FILE_PATH = ?"),
                      {kArchiveKnown, archiveId, path}))
    return;
  db::Transaction t(working);
  working.exec(QStringLiteral("DELETE FROM CONTRACT_MOVES WHERE ROLE = ? AND FILE_ID = ?"), {kArchiveKnown, archiveId});
  working.insert(kMoves, {{QStringLiteral("ROLE"), kArchiveKnown}, {QStringLiteral("FILE_ID"), archiveId},
                          {QStringLiteral("FILE_PATH"), path}});
  t.commit();
}

struct MoveRecord {
  qint64 id = 0;
  QString token, otherFile, otherPath, number, user;
  bool intoArchive = true;
  qint64 sourceKey = 0, targetKey = 0;
};

void writeRecord(const db::Database& db, Role role, State state, const MoveRecord& r, const QDateTime& when) {
  db.insert(kMoves, {{QStringLiteral("ROLE"), int(role)},
                     {QStringLiteral("MOVE_TOKEN"), r.token},
                     {QStringLiteral("FILE_ID"), r.otherFile},
                     {QStringLiteral("FILE_PATH"), r.otherPath},
                     {QStringLiteral("INTO_ARCHIVE"), r.intoArchive ? 1 : 0},
                     {QStringLiteral("SOURCE_KEY"), r.sourceKey},
                     {QStringLiteral("TARGET_KEY"), r.targetKey},
                     {QStringLiteral("NUMBER"), r.number},
                     {QStringLiteral("STATE"), int(state)},
                     {QStringLiteral("MOVED"), toDbDateTime(when)},
                     {QStringLiteral("USER_NAME"), r.user}});
}

// The copies this file received from `otherFile` whose source was not yet seen to let go.
QList<MoveRecord> pendingCopies(const db::Database& db, const QString& otherFile) {
  QList<MoveRecord> out;
  if (!hasMoves(db) || otherFile.isEmpty()) return out;
  QSqlQuery q = db.exec(QStringLiteral("SELECT ID, MOVE_TOKEN, FILE_ID, FILE_PATH, NUMBER, USER_NAME, INTO_ARCHIVE, SOURCE_KEY,"
                                       " TARGET_KEY FROM CONTRACT_MOVES WHERE ROLE = ? AND STATE = ? AND FILE_ID = ? ORDER BY ID"),
                        {kCopyReceived, kCopied, otherFile});
  while (q.next())
    out << MoveRecord{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                      q.value(4).toString(),   q.value(5).toString(), q.value(6).toBool(),     q.value(7).toLongLong(),
                      q.value(8).toLongLong()};
  db.check(q);
  return out;
}

void setState(const db::Database& db, qint64 recordId, State state) {
  db.exec(QStringLiteral("UPDATE CONTRACT_MOVES SET STATE = ? WHERE ID = ?"), {int(state), recordId});
}

// A session over the archive for the deletions the recovery makes there: its bodies are in its rows.
Session archiveSession(const db::Database& archive, const QString& user) {
  Session s;
  s.db = const_cast<db::Database*>(&archive);
  s.userName = user;
  s.rights = UserRights::administrator();
  s.active = true;
  s.install.fileStoreEnabled = false;
  return s;
}

// Under both locks (the working database first): every half-done move between the two put right.
int recoverPair(const db::Database& working, const db::Database& archive) {
  if (!hasMoves(working) || !hasMoves(archive)) return 0;
  const QString workingId = knownId(working), archiveId = knownId(archive);
  if (workingId.isEmpty() || archiveId.isEmpty()) return 0;
  // Cheap look first: most opens find nothing.
  if (pendingCopies(archive, workingId).isEmpty() && pendingCopies(working, archiveId).isEmpty()) return 0;
  db::Transaction tw(working);
  db::Transaction ta(archive);
  int mended = 0;
  // Into the archive: the source is the working database.
  for (const MoveRecord& r : pendingCopies(archive, workingId)) {
    if (working.hasRows(QStringLiteral("SELECT 1 FROM CONTRACT_MOVES WHERE ROLE = ? AND MOVE_TOKEN = ?"), {kContractGiven, r.token})) {
      setState(archive, r.id, kDone);
      continue;
    }
    // The working database kept the contract (other users may have changed it since): the copy goes.
    if (ContractExists(archive, r.targetKey)) DeleteContractCascade(archiveSession(archive, r.user), r.targetKey);
    setState(archive, r.id, kUndone);
    ++mended;
  }
  // Back from the archive: the working database holds the copy, which stays; the archive lets go.
  for (const MoveRecord& r : pendingCopies(working, archiveId)) {
    if (!archive.hasRows(QStringLiteral("SELECT 1 FROM CONTRACT_MOVES WHERE ROLE = ? AND MOVE_TOKEN = ?"), {kContractGiven, r.token})) {
      if (ContractExists(archive, r.sourceKey)) DeleteContractCascade(archiveSession(archive, r.user), r.sourceKey);
      MoveRecord given = r;
      given.otherFile = workingId;
      given.otherPath = QFileInfo(working.path()).absoluteFilePath();
      writeRecord(archive, kContractGiven, kDone, given, QDateTime::currentDateTime());
      ++mended;
    }
    setState(working, r.id, kDone);
  }
  // The archive's changes first: once they stand, the working side's records only follow them.
  ta.commit();
  tw.commit();
  return mended;
}

}  // namespace moving

void setContractMoveHook(std::function<void(const char* step)> hook) { moving::moveHook() = std::move(hook); }

ContractMove moveContract(const Session& from, const Session& to, qint64 contractId, bool deleteSource, MoveWay way) {
  if (!deleteSource) return moving::Copier(from, to).copy(contractId);
  requireRight(from, QStringLiteral("IS_DOG"));
  const bool intoArchive = way == MoveWay::IntoArchive;
  const db::Database& source = from.database();
  const db::Database& target = to.database();
  const db::Database& working = intoArchive ? source : target;
  const db::Database& archive = intoArchive ? target : source;
  moving::prepareFiles(working, archive);

  // The working database's lock first, whichever way the contract goes. The source's lock is held
  // from the first read to the deletion: no row can be added to the contract or changed between
  // its copy and its deletion.
  db::Transaction lockWorking(working);
  db::Transaction lockArchive(archive);
  db::Transaction& sourceTx = intoArchive ? lockWorking : lockArchive;
  db::Transaction& targetTx = intoArchive ? lockArchive : lockWorking;
  moving::step("locked");

  moving::Copier copier(from, to);
  ContractMove result = copier.copy(contractId);
  moving::MoveRecord r;
  r.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
  r.intoArchive = intoArchive;
  r.sourceKey = contractId;
  r.targetKey = result.targetId;
  r.number = result.number;
  r.user = from.userName;
  const QDateTime now = from.now();
  r.otherFile = moving::fileId(source);
  r.otherPath = QFileInfo(source.path()).absoluteFilePath();
  moving::writeRecord(target, moving::kCopyReceived, moving::kCopied, r, now);

  ContractDeletion d = DeleteContractCascade(from, contractId, false);
  r.otherFile = moving::fileId(target);
  r.otherPath = QFileInfo(target.path()).absoluteFilePath();
  moving::writeRecord(source, moving::kContractGiven, moving::kDone, r, now);
  moving::step("copied");

  // The copy commits first: a kill after it leaves the contract in both files with the copy's
  // record, which the next open of either file resolves.
  targetTx.commit();
  copier.keepBodies();
  moving::step("between");
  sourceTx.commit();
  moving::step("committed");
  result.sourceDeleted = true;
  removeDeletedBodies(from, d);
  result.bodiesRemoved = d.bodiesRemoved;
  result.bodiesError = d.bodiesError;

  // The source let go: the copy's record says so, so no later open needs to look at the source.
  try {
    db::Transaction confirm(target);
    target.exec(QStringLiteral("UPDATE CONTRACT_MOVES SET STATE = ? WHERE ROLE = ? AND MOVE_TOKEN = ?"),
                {int(moving::kDone), int(moving::kCopyReceived), r.token});
    confirm.commit();
  } catch (const db::DbError&) {
    // The next open of either file sees the source's record and marks it then.
  }
  return result;
}

void recoverContractMoves(const Session& working, const Session& archive) {
  moving::recoverPair(working.database(), archive.database());
}

int recoverContractMovesAt(const db::Database& working) {
  if (!moving::hasMoves(working)) return 0;
  QList<std::pair<QString, QString>> archives;  // identity, path
  {
    QSqlQuery q = working.exec(QStringLiteral("SELECT FILE_ID, FILE_PATH FROM CONTRACT_MOVES WHERE ROLE = ? ORDER BY ID"),
                               {int(moving::kArchiveKnown)});
    while (q.next()) archives.append({q.value(0).toString(), q.value(1).toString()});
    working.check(q);
  }
  int mended = 0;
  const QDir folder = QFileInfo(working.path()).dir();
  for (const auto& [id, path] : archives) {
    // Where the archive was seen, else beside the working database (another computer's path).
    QString file = path;
    if (!QFileInfo::exists(file)) file = folder.filePath(QFileInfo(path).fileName());
    if (!QFileInfo::exists(file)) continue;
    try {
      db::Database archive;
      archive.open(file);
      if (moving::knownId(archive) != id) continue;
      mended += moving::recoverPair(working, archive);
    } catch (const db::DbError&) {
      // Not readable now (locked, damaged, another program's): tried again at the next open.
    }
  }
  return mended;
}

}  // namespace kv::contracts
