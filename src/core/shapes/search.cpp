#include "core/shapes/search.h"

#include "core/db/database.h"
#include "core/db/sqldialect.h"
#include "core/literals.h"
#include "core/util/dates.h"

namespace kv::shapes {

namespace {

using Kind = SearchField::Kind;

const QString kLikeEscape = QStringLiteral(" ESCAPE '\\'");

QString columnExpr(const QString& column) {
  return column.contains(QLatin1Char('.')) ? column : QStringLiteral("q.") + db::quoteName(column);
}

SearchField make(Kind kind, QString name, QString caption, QStringList columns) {
  SearchField f;
  f.kind = kind;
  f.name = std::move(name);
  f.caption = std::move(caption);
  f.columns = std::move(columns);
  return f;
}

// One condition over the columns: each column's comparison (one value each), ORed, then put
// inside `around`.
void addCondition(QStringList& conds, QVariantList& binds, const SearchField& f, const QStringList& columns,
                  const QString& comparison, const QVariantList& values) {
  QStringList any;
  for (const QString& c : columns) {
    any << columnExpr(c) + comparison;
    binds << values;
  }
  if (any.isEmpty()) return;
  QString cond = any.size() == 1 ? any.first() : QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  if (!f.around.isEmpty()) cond = f.around.arg(cond);
  conds << cond;
}

void addContains(QStringList& conds, QVariantList& binds, const SearchField& f, const QStringList& columns,
                 const QString& text) {
  if (text.isEmpty()) return;
  if (f.textIndex.isEmpty() || !db::textIndexCovers(text)) {
    addCondition(conds, binds, f, columns, QStringLiteral(" LIKE ?") + kLikeEscape, {containsPattern(text)});
    return;
  }
  // The index gives the few rows to compare; LIKE still decides which of them match. Both stand
  // inside `around`, whose sub-select the index's key may be a column of.
  SearchField bare = f;
  bare.around.clear();
  QStringList like;
  QVariantList likeBinds;
  addCondition(like, likeBinds, bare, columns, QStringLiteral(" LIKE ?") + kLikeEscape, {containsPattern(text)});
  const QString cond =
      QStringLiteral("(%1 AND %2)").arg(db::inTextIndex(f.textIndex, columnExpr(f.textIndexKey)), like.first());
  conds << (f.around.isEmpty() ? cond : f.around.arg(cond));
  binds << text << likeBinds;
}

void addDateRange(QStringList& conds, QVariantList& binds, const SearchField& f, const QStringList& columns,
                  const SearchValue& v) {
  if (!v.from.isValid() || !v.to.isValid()) return;
  // ISO text: a value with a time on the last day is still before the next day.
  QStringList any;
  for (const QString& c : columns) {
    any << QStringLiteral("(%1 >= ? AND %1 < ?)").arg(columnExpr(c));
    binds << toDbDate(v.from) << toDbDate(v.to.addDays(1));
  }
  if (any.isEmpty()) return;
  QString cond = any.join(QStringLiteral(" OR "));
  if (any.size() > 1) cond = QLatin1Char('(') + cond + QLatin1Char(')');
  conds << (f.around.isEmpty() ? cond : f.around.arg(cond));
}

void addAmount(QStringList& conds, QVariantList& binds, const SearchField& f, const QStringList& columns,
               const SearchValue& v) {
  // The comparison goes into the SQL text: only the fixed ones.
  if (!kComparisons.contains(v.comparison))
    throw db::DbError(u"Неизвестное сравнение: \"%1\"."_s.arg(v.comparison));
  addCondition(conds, binds, f, columns, QLatin1Char(' ') + v.comparison + QStringLiteral(" ?"), {v.amount.toDouble()});
}

}  // namespace

SearchField SearchField::contains(QString name, QString caption, QStringList columns) {
  return make(Kind::Contains, std::move(name), std::move(caption), std::move(columns));
}

SearchField SearchField::exact(QString name, QString caption, QStringList columns) {
  return make(Kind::Exact, std::move(name), std::move(caption), std::move(columns));
}

SearchField SearchField::dateRange(QString name, QString caption, QString column) {
  return make(Kind::DateRange, std::move(name), std::move(caption), {std::move(column)});
}

SearchField SearchField::amount(QString name, QString caption, QString column) {
  return make(Kind::Amount, std::move(name), std::move(caption), {std::move(column)});
}

SearchField SearchField::reference(QString name, QString caption, QStringList textColumns, QString picker,
                                   QString keyColumn) {
  SearchField f = make(Kind::Reference, std::move(name), std::move(caption), std::move(textColumns));
  f.pickerName = std::move(picker);
  f.keyColumn = std::move(keyColumn);
  return f;
}

SearchField SearchField::userParam(QString name, QString caption,
                                   std::function<QList<UserParam>(const db::Database&)> params) {
  SearchField f = make(Kind::UserParam, std::move(name), std::move(caption), {});
  f.params = std::move(params);
  return f;
}

QString containsPattern(const QString& text) {
  QString escaped;
  escaped.reserve(text.size() + 4);
  for (const QChar c : text) {
    if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) escaped += QLatin1Char('\\');
    escaped += c;
  }
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}

db::SqlPiece searchCondition(const SearchDeclaration& decl, const SearchValues& values, const QList<UserParam>& params) {
  QStringList conds;
  QVariantList binds;
  for (const SearchField& f : decl.fields) {
    const auto it = values.constFind(f.name);
    if (it == values.constEnd()) continue;
    const SearchValue& v = *it;
    switch (f.kind) {
      case Kind::Contains:
        addContains(conds, binds, f, f.columns, v.text);
        break;
      case Kind::Exact:
        if (!v.text.isEmpty()) addCondition(conds, binds, f, f.columns, QStringLiteral(" = ?"), {v.text});
        break;
      case Kind::DateRange:
        addDateRange(conds, binds, f, f.columns, v);
        break;
      case Kind::Amount:
        if (!v.comparison.isEmpty()) addAmount(conds, binds, f, f.columns, v);
        break;
      case Kind::Reference:
        if (v.key != 0 && !f.keyColumn.isEmpty())
          addCondition(conds, binds, f, {f.keyColumn}, QStringLiteral(" = ?"), {v.key});
        else
          addContains(conds, binds, f, f.columns, v.text);
        break;
      case Kind::UserParam: {
        if (!v.on || v.param <= 0) break;
        const UserParam* p = nullptr;
        for (const UserParam& u : params)
          if (u.id == v.param) p = &u;
        if (!p || p->column.isEmpty()) break;
        const QStringList col{p->column};
        if (p->type == QLatin1String("DATE"))
          addDateRange(conds, binds, f, col, v);
        else if (p->type == QLatin1String("FLOAT"))
          addAmount(conds, binds, f, col, v);
        else
          addContains(conds, binds, f, col, v.text);
        break;
      }
    }
  }
  return {conds.join(QStringLiteral(" AND ")), binds};
}

}  // namespace kv::shapes
