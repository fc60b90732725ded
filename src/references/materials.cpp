#include "references/materials.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/rights.h"
#include "core/session.h"
#include "references/books.h"

namespace kv::references {

namespace {

QVariant optionalNumber(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

QVariantMap fields(const MaterialEntry& e) {
  return {{QStringLiteral("TYPE_mater"), e.type},
          {QStringLiteral("NUMBER_Mat"), optionalNumber(e.quantity)},
          {QStringLiteral("UNIT"), e.unit},
          {QStringLiteral("EXPENDIT_NUM"), optionalNumber(e.spentQuantity)},
          {QStringLiteral("EXPENDIT_SUMM"), e.spentSum ? QVariant(e.spentSum->toText()) : QVariant()},
          {QStringLiteral("REQUIRED_TO_REPAY"), e.requiredToRepay},
          {QStringLiteral("RECEIVED"), e.received},
          {QStringLiteral("BROUGHT_IN_CLOSE"), e.broughtInClose},
          {QStringLiteral("RETURN_OF_UNSPENT"), e.returnOfUnspent}};
}

QVariant estimateValue(qint64 id) { return id > 0 ? QVariant(id) : QVariant(); }

}  // namespace

db::SqlPiece materialsCondition(MaterialSide side, bool highlightedOnly) {
  const bool contractor = side == MaterialSide::Contractor;
  QString sql = QStringLiteral("COALESCE(q.WHO, 0) = ?");
  if (highlightedOnly)
    sql += contractor ? QStringLiteral(" AND COALESCE(q.REQUIRED_TO_REPAY, 0) = 0 AND q.ID_ESTIMATE IS NOT NULL")
                      : QStringLiteral(" AND COALESCE(q.RECEIVED, 0) <> 0 AND COALESCE(q.RETURN_OF_UNSPENT, 0) = 0");
  return {sql, {contractor ? 1 : 0}};
}

bool isHighlighted(MaterialSide side, bool requiredToRepay, const QVariant& estimateId, bool received,
                   bool returnOfUnspent) {
  if (side == MaterialSide::Contractor) return !requiredToRepay && !estimateId.isNull();
  return received && !returnOfUnspent;
}

qint64 addMaterial(const Session& session, MaterialSide side, const MaterialEntry& entry) {
  requireRight(session, kMaterialsRight);
  const db::Database& db = session.database();
  db::Transaction t(db);
  QVariantMap row = fields(entry);
  row.insert(QStringLiteral("WHO"), side == MaterialSide::Contractor);
  if (entry.estimateId) row.insert(QStringLiteral("ID_ESTIMATE"), estimateValue(*entry.estimateId));
  const qint64 id = db.insert(QStringLiteral("MATERIALS"), row);
  ensureUnit(session, entry.unit);
  t.commit();
  return id;
}

void replaceMaterial(const Session& session, qint64 id, const MaterialEntry& entry) {
  requireRight(session, kMaterialsRight);
  const db::Database& db = session.database();
  db::Transaction t(db);
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM MATERIALS WHERE ID = ?"), {id}))
    throw BookRefusal(QStringLiteral("Материал не найден: его удалил другой пользователь."));
  QVariantMap row = fields(entry);
  if (entry.estimateId) row.insert(QStringLiteral("ID_ESTIMATE"), estimateValue(*entry.estimateId));
  QStringList sets;
  QVariantList binds;
  for (auto it = row.cbegin(); it != row.cend(); ++it) {
    sets << db::quoteName(it.key()) + QStringLiteral(" = ?");
    binds << it.value();
  }
  binds << id;
  db.exec(QStringLiteral("UPDATE MATERIALS SET %1 WHERE ID = ?").arg(sets.join(QStringLiteral(", "))), binds);
  ensureUnit(session, entry.unit);
  t.commit();
}

void deleteMaterial(const Session& session, qint64 id) {
  requireRight(session, kMaterialsRight);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QVariant name = db.scalar(QStringLiteral("SELECT COALESCE(TYPE_mater, '') FROM MATERIALS WHERE ID = ?"), {id});
  if (!name.isValid()) throw BookRefusal(QStringLiteral("Материал не найден: его удалил другой пользователь."));
  AddJournalEntry(session, QStringLiteral("Удаление материала"),
                  QStringLiteral("Из справочника удален материал роль '") + name.toString() + QStringLiteral("'"));
  db.exec(QStringLiteral("DELETE FROM MATERIALS WHERE ID = ?"), {id});
  t.commit();
}

bool ensureUnit(const Session& session, const QString& unit) {
  if (unit.isEmpty()) return false;
  const db::Database& db = session.database();
  if (db.hasRows(QStringLiteral("SELECT 1 FROM Measure WHERE VALUE_Measure = ?"), {unit})) return false;
  db.insert(QStringLiteral("Measure"), {{QStringLiteral("VALUE_Measure"), unit}});
  return true;
}

QStringList unitChoices(const Session& session) {
  QStringList out;
  QSqlQuery q = session.database().exec(QStringLiteral("SELECT VALUE_Measure FROM Measure ORDER BY ID"));
  while (q.next()) out << q.value(0).toString();
  return out;
}

QList<EstimateChoice> estimateChoices(const Session& session) {
  QList<EstimateChoice> out;
  QSqlQuery q = session.database().exec(QStringLiteral("SELECT ID, Number_Est FROM ESTIMATE ORDER BY ID"));
  while (q.next()) out << EstimateChoice{q.value(0).toLongLong(), q.value(1).toString()};
  return out;
}

}  // namespace kv::references
