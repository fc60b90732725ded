#include "core/contracts/comboitems.h"

#include <QSqlError>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/util/dates.h"

namespace kv::contracts {

namespace {

void toStart(QSqlQuery& q) {
  if (q.at() == QSql::BeforeFirstRow) return;
  if (!q.isForwardOnly()) {
    q.seek(QSql::BeforeFirstRow);
    return;
  }
  if (!q.exec()) throw db::DbError(QStringLiteral("Ошибка базы данных."), q.lastError().text());
}

QList<ComboItem> keyedItems(QSqlQuery& q, const char* textColumn) {
  toStart(q);
  QList<ComboItem> items{ComboItem{}};
  const QString column = QString::fromLatin1(textColumn);
  while (q.next()) items << ComboItem{q.value(QStringLiteral("ID")).toLongLong(), q.value(column).toString()};
  return items;
}

QString shownDate(const QVariant& v) {
  const std::optional<QDateTime> dt = parseDateTime(v.toString());
  if (!dt) return v.toString();
  const QTime t = dt->time();
  return t == QTime(0, 0) ? toShownDate(dt->date()) : dt->toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

}  // namespace

QList<ComboItem> StageComboItems(const db::Database& db, qint64 contractId) {
  QSqlQuery q = db.exec(
      QStringLiteral("SELECT \"Код\", ITAP_NOMER, Dop2 FROM Plateg WHERE DOG_ID = ? ORDER BY data_plat, \"Код\""),
      {contractId});
  QList<ComboItem> items;
  while (q.next())
    items << ComboItem{q.value(0).toLongLong(), q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString()};
  return items;
}

QList<ComboItem> ClaimComboItems(const db::Database& db, qint64 contractId) {
  QSqlQuery q = db.exec(
      QStringLiteral("SELECT \"Код\", NUMBERS, DATESTART FROM pretenz WHERE DOG_ID = ? ORDER BY \"Код\""),
      {contractId});
  QList<ComboItem> items{ComboItem{}};
  while (q.next())
    items << ComboItem{q.value(0).toLongLong(),
                       q.value(1).toString() + QStringLiteral(" от ") + shownDate(q.value(2))};
  return items;
}

QStringList ColumnComboTexts(QSqlQuery& query, const QString& column) {
  toStart(query);
  QStringList texts;
  while (query.next()) texts << query.value(column).toString();
  return texts;
}

QList<ComboItem> ActComboItems(QSqlQuery& query) { return keyedItems(query, "NOMER_ACT"); }

QList<ComboItem> InvoiceComboItems(QSqlQuery& query) { return keyedItems(query, "NOMER_SHET"); }

}  // namespace kv::contracts
