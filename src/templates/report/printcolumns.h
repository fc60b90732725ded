#pragma once
// The columns of a contract and of a counterparty as print forms reach them, with their aliases:
// one declaration for the print forms' "Договор" data set, the document editor's data sets and
// every later place that prints these objects.
#include <QList>
#include <QString>

#include "templates/report/dataset.h"

namespace kv::report {

struct PrintColumn {
  QString column;  // the name the query gives it
  QString alias;   // the name templates use
  QString expr;    // its SQL; "%1" stands for the owner row (Dogovor, or the counterparty's key)
};

const QList<PrintColumn>& contractPrintColumns();
// The counterparty's own columns, then its main bank's (one row, the first by key, for all four)
// and its first address of each kind; "%1" is an expression of the counterparty's "Код".
const QList<PrintColumn>& counterpartyPrintColumns();

AliasList aliasesOf(const QList<PrintColumn>& columns, const QString& aliasPrefix = {});

// "SELECT <the contract columns> FROM Dogovor WHERE <where>".
QString contractSelectSql(const QString& where);
// "SELECT <the counterparty columns> FROM ContrAgent WHERE ContrAgent."Код" = <keyExpr>".
QString counterpartySelectSql(const QString& keyExpr);
// The counterparty columns as sub-selects for a counterparty key of another row (an act's
// customer), each named `columnPrefix` + its column: ", (…) AS CLIENT_INN" and so on.
QString counterpartySubSelects(const QString& keyExpr, const QString& columnPrefix);

}  // namespace kv::report
