#pragma once
// What the drop-down editors of the cards offer for a contract's stages, claims, acts and
// invoices, and for one column of a query. The lists are plain data; core/ui/combofill.h puts
// them into a QComboBox.
#include <QList>
#include <QString>
#include <QStringList>

class QSqlQuery;

namespace kv::db {
class Database;
}

namespace kv::contracts {

// An item of a drop-down with a value: the key it stands for and the text it shows.
struct ComboItem {
  qint64 value = 0;
  QString description;
  friend bool operator==(const ComboItem&, const ComboItem&) = default;
};

// The contract's stages (Plateg, DOG_ID = the contract) by data_plat: "Код", and ITAP_NOMER +
// " " + Dop2. Throws DbError.
QList<ComboItem> StageComboItems(const db::Database& db, qint64 contractId);

// The contract's claims (pretenz): an empty item of value 0 first, then "Код" and NUMBERS +
// " от " + DATESTART as shown (dd.MM.yyyy). Throws DbError.
QList<ComboItem> ClaimComboItems(const db::Database& db, qint64 contractId);

// The following read an open query from its first row, whatever row it stands on (a
// forward-only query that has moved on is run again). Throws DbError when that fails.
// `column` of every row, as text.
QStringList ColumnComboTexts(QSqlQuery& query, const QString& column);
// A query over ACT: an empty item of value 0, then ID and NOMER_ACT of every row.
QList<ComboItem> ActComboItems(QSqlQuery& query);
// A query over SHET: an empty item of value 0, then ID and NOMER_SHET of every row.
QList<ComboItem> InvoiceComboItems(QSqlQuery& query);

}  // namespace kv::contracts
