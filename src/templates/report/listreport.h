#pragma once
// A list printed through the report layer: its shown columns and rows as one data set, and the
// template of a table that flows over landscape pages under the list's title, its column header
// on every page. Each column is as wide as its texts need (a longer text wraps); when the columns
// are wider together than the page, the table and its text are made smaller to fit.
#include <QList>
#include <QString>

#include "templates/report/dataset.h"
#include "templates/report/reporttemplate.h"

namespace kv::report {

struct ListPrintColumn {
  QString caption;
  bool right = false;  // numbers and sums
};

inline const QString kListDataSet = QStringLiteral("Список");
// The data set's column of the list's column `i`.
QString listColumnName(int i);

// A column's text wraps beyond this width (units): 2.5 inches.
inline constexpr int kWidestListColumn = 635;

struct ListLayout {
  ReportTemplate tpl;
  double scale = 1;  // the text's size against the usual; under 1 when made smaller to fit
};

// `rows` holds the list's rows, one text a column, as the data set the template prints.
ListLayout listTemplate(const QString& title, const QList<ListPrintColumn>& columns, const DataSet& rows);

}  // namespace kv::report
