#pragma once
// "Итоги по суммам": one row per contract with the totals of everything on it that carries
// money: payments planned and made, each kind of accounting document (all, signed or paid,
// the others; actual and planned), costs, goods schedules and the contract sum less them. It is
// one more report of the register's builder, so it keeps to the contracts the user may see.
#include <QDate>
#include <QString>
#include <QStringList>

#include "contractregister/registerreports.h"

namespace kv {
struct Session;
}

namespace kv::contractreg {

// Which documents the document sums take: "Все", "Доходная" (VIDDOC_ID 1), "Расходная"
// (VIDDOC_ID 2), "Другая" (VIDDOC equal to the picked value).
enum class DocumentSide { All, Income, Expense, Other };

struct SumTotalsFilter {
  QDate from, to;  // Data_z, both ends included, only with both
  bool folderOn = false;
  qint64 folderId = 0;
  bool roleOn = false;
  QString role;  // a party whose role contains it
  bool kindOn = false;
  QString kind;  // "Все", "Доходный", "Расходный", "Другой" (an empty or missing kind)
  DocumentSide side = DocumentSide::All;
  QString sideValue;  // the picked kind of primary document for Other
};

// " (доход)", " (расход)", " (value)" or empty: what every document column's caption ends with.
QString documentSideSuffix(const SumTotalsFilter& filter);

// The report with its columns' captions for the filter's document side.
RegisterReport sumTotalsReport(const SumTotalsFilter& filter = {});
db::SqlPiece buildSumTotalsReport(const Session& session, const SumTotalsFilter& filter);

// The document-kind box of the grid: "Все", "Счета", "Акты", "УПД", "Счет фактуры", "КС-2",
// "КС-3", "ТОРГ-12".
const QStringList& sumTotalsGroups();
// Every column the box switches (the document groups and the general money columns).
QStringList sumTotalsSwitchedColumns();
// The columns the item shows of those; "Все" (or an unknown item) shows them all.
QStringList sumTotalsShownColumns(const QString& item);

}  // namespace kv::contractreg
