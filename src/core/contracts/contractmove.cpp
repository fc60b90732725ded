#include "core/contracts/contractmove.h"

#include <QSet>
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
    staged_.committed = true;
    return result;
  }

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

}  // namespace moving

ContractMove moveContract(const Session& from, const Session& to, qint64 contractId, bool deleteSource) {
  if (deleteSource) requireRight(from, QStringLiteral("IS_DOG"));
  ContractMove result = moving::Copier(from, to).copy(contractId);
  if (!deleteSource) return result;
  try {
    const ContractDeletion d = DeleteContractCascade(from, contractId);
    result.sourceDeleted = true;
    result.bodiesRemoved = d.bodiesRemoved;
    result.bodiesError = d.bodiesError;
  } catch (...) {
    // The source keeps the contract: the copy goes again, so the target is as it was.
    Session target = to;
    target.rights = UserRights::administrator();
    try {
      DeleteContractCascade(target, result.targetId);
    } catch (...) {
    }
    throw;
  }
  return result;
}

}  // namespace kv::contracts
