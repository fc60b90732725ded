#pragma once
// A named data set of a print: the rows a query gave, its columns, and the aliases by which
// templates name the columns (kept as pairs, so a name holding "=" or a line break stays whole).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "templates/report/reporttemplate.h"

namespace kv::report {

using AliasList = QList<QPair<QString, QString>>;  // column, alias

struct DataSet {
  QString name;
  QStringList columns;
  AliasList aliases;
  std::vector<QVariantList> rows;

  // The column a reference names: by its alias, else a column of that name (a column without
  // an alias is reached by its own name), else the column the reference recorded; -1: none.
  int columnOf(const FieldRef& ref) const;
  // The alias templates use for a column: its alias, else its own name.
  QString aliasOf(int column) const;
  QVariant value(int row, int column) const;
};

using DataSets = std::vector<DataSet>;
const DataSet* findDataSet(const DataSets& sets, const QString& name);

// Stored alias text: one line "column=alias" each, split at the first "=".
AliasList parseAliasLines(const QString& text);
QString aliasLines(const AliasList& aliases);

}  // namespace kv::report
