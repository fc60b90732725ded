#pragma once
// Small templates and data sets for the report tests.
#include <QVariant>

#include "templates/report/dataset.h"
#include "templates/report/reporttemplate.h"

namespace kvtest {

using namespace kv::report;

inline ReportObject textObject(int x, int y, int w, int h, std::vector<Segment> text) {
  ReportObject o;
  o.x = x;
  o.y = y;
  o.width = w;
  o.height = h;
  o.text = std::move(text);
  return o;
}

inline FieldRef ref(const QString& set, const QString& alias, const QString& column = {}) { return {set, alias, column}; }

inline Band band(Band::Kind kind, int height, std::vector<ReportObject> objects, const QString& set = {}) {
  Band b;
  b.kind = kind;
  b.height = height;
  b.dataSet = set;
  b.objects = std::move(objects);
  return b;
}

// "Строки": columns NAME (alias "Наименование"), GRP, SUMMA (alias "Сумма"), `rows` rows: groups
// of three rows each ("Группа 1", ...), sums "1,10", "2,20", ... as text, as older tables keep them.
inline DataSet rowsSet(int rows) {
  DataSet s;
  s.name = QStringLiteral("Строки");
  s.columns = {QStringLiteral("NAME"), QStringLiteral("GRP"), QStringLiteral("SUMMA")};
  s.aliases = {{QStringLiteral("NAME"), QStringLiteral("Наименование")}, {QStringLiteral("SUMMA"), QStringLiteral("Сумма")}};
  for (int i = 0; i < rows; ++i)
    s.rows.push_back({QStringLiteral("Строка %1").arg(i + 1), QStringLiteral("Группа %1").arg(i / 3 + 1),
                      QStringLiteral("%1,%2").arg(i + 1).arg((i + 1) * 10 % 100, 2, 10, QLatin1Char('0'))});
  return s;
}

}  // namespace kvtest
