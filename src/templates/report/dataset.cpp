#include "templates/report/dataset.h"

namespace kv::report {

int DataSet::columnOf(const FieldRef& ref) const {
  for (const auto& [column, alias] : aliases) {
    if (alias != ref.alias) continue;
    const int i = int(columns.indexOf(column, 0));
    if (i >= 0) return i;
    for (int c = 0; c < columns.size(); ++c)
      if (columns.at(c).compare(column, Qt::CaseInsensitive) == 0) return c;
  }
  for (const QString& name : {ref.alias, ref.column}) {
    if (name.isEmpty()) continue;
    for (int c = 0; c < columns.size(); ++c)
      if (columns.at(c).compare(name, Qt::CaseInsensitive) == 0) return c;
  }
  return -1;
}

QString DataSet::aliasOf(int column) const {
  const QString& name = columns.at(column);
  for (const auto& [c, alias] : aliases)
    if (c.compare(name, Qt::CaseInsensitive) == 0) return alias;
  return name;
}

QVariant DataSet::value(int row, int column) const {
  if (row < 0 || row >= int(rows.size()) || column < 0) return {};
  const QVariantList& r = rows[size_t(row)];
  return column < r.size() ? r.at(column) : QVariant();
}

const DataSet* findDataSet(const DataSets& sets, const QString& name) {
  for (const DataSet& s : sets)
    if (s.name == name) return &s;
  for (const DataSet& s : sets)
    if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

AliasList parseAliasLines(const QString& text) {
  AliasList out;
  for (QString line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    out.append({line.left(eq).trimmed(), line.mid(eq + 1)});
  }
  return out;
}

QString aliasLines(const AliasList& aliases) {
  QStringList lines;
  for (const auto& [column, alias] : aliases) {
    QString a = alias;
    a.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    lines << column + QLatin1Char('=') + a;
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace kv::report
