#include "core/shapes/listquery.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

#include "core/db/database.h"
#include "core/db/sqldialect.h"
#include "core/literals.h"
#include "core/records/record.h"
#include "core/util/dates.h"

namespace kv::shapes {

namespace {

using ColumnKind = ListColumn::Kind;

QString qId(const QString& name) { return db::quoteName(name); }

// The text the user sees in a column, as SQL over the sub-query, so the filter matches what is
// shown and not the stored form.
QString shownExpr(const QString& field, ColumnKind kind) {
  const QString f = resultField(field);
  switch (kind) {
    case ColumnKind::Money:
      return db::shownMoneyText(f);  // the grid's thousands spaces are taken out of the needle
    case ColumnKind::Date:
      return db::shownDateText(f);
    case ColumnKind::DateTime:
      return db::shownDateTimeText(f);
    case ColumnKind::Bool:
      return u"CASE WHEN %1 THEN 'Да' ELSE '' END"_s.arg(f);
    default:
      return QStringLiteral("CAST(%1 AS TEXT)").arg(f);
  }
}

// The searched text in the form shownExpr gives.
QString needle(const QString& text, ColumnKind kind) {
  if (kind != ColumnKind::Money) return text;
  return QString(text).remove(QLatin1Char(' ')).remove(QChar(0x00A0));
}

}  // namespace

QString resultField(const QString& field) { return QStringLiteral("q.") + qId(field); }

namespace {

ColumnKind kindIn(const ListDeclaration& decl, const QString& field) {
  for (const ListColumn& c : decl.columns)
    if (c.field == field) return c.kind;
  return ColumnKind::Text;
}

// The list's sub-query and the conditions of what the user chose over it: "FROM (...) AS q WHERE
// ...", with the binds after the list query's own.
db::SqlPiece fromAndConditions(const ListDeclaration& decl, const ListQueryState& state) {
  QVariantList binds;
  auto kindOf = [&decl](const QString& field) { return kindIn(decl, field); };
  QStringList conds;
  for (const db::SqlPiece* p : {&state.condition, &state.folder, &state.search}) {
    if (p->isEmpty()) continue;
    conds << QLatin1Char('(') + p->sql + QLatin1Char(')');
    binds << p->binds;
  }
  if (!state.searchText.isEmpty() && !decl.searchFields.isEmpty()) {
    QStringList any;
    for (const QString& f : decl.searchFields) {
      if (kindOf(f) == ColumnKind::Masked) continue;
      any << db::containsBound(shownExpr(f, kindOf(f)));
      binds << needle(state.searchText, kindOf(f));
    }
    if (!any.isEmpty()) conds << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  }
  for (const ListColumn& c : decl.columns) {
    // A leading "%" before more text, the habit of part-text filters, asks for what every
    // filter does anyway; a "%" alone is still looked for as itself.
    QString t = state.filters.value(c.field);
    if (t.size() > 1 && t.startsWith(QLatin1Char('%'))) t.remove(0, 1);
    if (t.isEmpty() || c.kind == ColumnKind::Masked) continue;
    conds << db::containsBound(shownExpr(c.field, c.kind));
    binds << needle(t, c.kind);
  }
  if (!decl.periodField.isEmpty() && state.from.isValid() && state.to.isValid()) {
    conds << QStringLiteral("%1 >= ? AND %1 < ?").arg(resultField(decl.periodField));
    // Day bounds hold for date-only and date-time text alike: "2026-03-01" sorts before every
    // time of that day, so a date-only value on the first day is not lost.
    binds << toDbDate(state.from) << toDbDate(state.to.addDays(1));
  }

  QString inner = decl.selectSql.trimmed();
  while (inner.endsWith(QLatin1Char(';'))) inner.chop(1);
  QString sql = QStringLiteral(" FROM (") + inner + QStringLiteral(") AS q");
  if (!conds.isEmpty()) sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
  return {sql, decl.selectBinds + binds};
}

}  // namespace

db::SqlPiece buildListQuery(const ListDeclaration& decl, const ListQueryState& state) {
  QStringList sel;
  QStringList fields;
  auto kindOf = [&decl](const QString& field) { return kindIn(decl, field); };
  const bool late = readsLateApart(decl, state);
  for (const ListColumn& c : decl.columns) {
    if (c.kind == ColumnKind::Masked)
      sel << QStringLiteral("'******' AS ") + qId(c.field);
    else if (late && decl.lateFields.contains(c.field))
      sel << QStringLiteral("NULL AS ") + qId(c.field);
    else
      sel << resultField(c.field) + QStringLiteral(" AS ") + qId(c.field);
    fields << c.field;
  }
  QStringList extra;
  if (!decl.keyColumn.isEmpty()) extra << decl.keyColumn;
  extra << decl.hiddenFields;
  for (const QString& f : extra) {
    if (fields.contains(f)) continue;
    sel << (late && decl.lateFields.contains(f) ? QStringLiteral("NULL") : resultField(f)) + QStringLiteral(" AS ") + qId(f);
    fields << f;
  }

  // Text is ordered as Russian readers expect, not by code points.
  auto orderTerm = [&](const QString& field, bool desc) {
    return resultField(field) + (kindOf(field) == ColumnKind::Text ? QStringLiteral(" COLLATE RUSSIAN") : QString()) +
           (desc ? QStringLiteral(" DESC") : QString());
  };
  QStringList order, ordered;
  if (state.sortColumn >= 0 && state.sortColumn < decl.columns.size() &&
      decl.columns[state.sortColumn].kind != ColumnKind::Masked) {
    order << orderTerm(decl.columns[state.sortColumn].field, state.sortDescending);
    ordered << decl.columns[state.sortColumn].field;
  }
  for (const QString& part : decl.orderBy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList w = part.simplified().split(QLatin1Char(' '));
    if (w.isEmpty() || w[0].isEmpty()) continue;
    order << orderTerm(w[0], w.size() > 1 && w[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0);
    ordered << w[0];
  }
  // Rows equal in the user's order keep one order, the same in every statement of the read.
  if (readsFirstRowsApart(decl, state) && !ordered.contains(decl.keyColumn)) order << resultField(decl.keyColumn);

  const db::SqlPiece from = fromAndConditions(decl, state);
  QString sql = QStringLiteral("SELECT ") + sel.join(QStringLiteral(", ")) + from.sql;
  if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
  return {sql, from.binds};
}

bool readsLateApart(const ListDeclaration& decl, const ListQueryState& state) {
  if (decl.lateFields.isEmpty() || decl.keyColumn.isEmpty()) return false;
  if (state.sortColumn >= 0 && state.sortColumn < decl.columns.size() &&
      decl.lateFields.contains(decl.columns[state.sortColumn].field))
    return false;
  for (const QString& f : decl.lateFields) {
    if (!state.filters.value(f).isEmpty()) return false;
    if (!state.searchText.isEmpty() && decl.searchFields.contains(f)) return false;
    // Named anywhere else (a condition, the fixed order), it must be in the statement.
    const QString named = resultField(f);
    for (const db::SqlPiece* p : {&state.condition, &state.folder, &state.search})
      if (p->sql.contains(named)) return false;
    if (decl.orderBy.contains(f)) return false;
  }
  return true;
}

db::SqlPiece buildLateQuery(const ListDeclaration& decl, const QList<qint64>& keys) {
  QStringList sel{resultField(decl.keyColumn)};
  for (const QString& f : decl.lateFields) sel << resultField(f);
  QString inner = decl.selectSql.trimmed();
  while (inner.endsWith(QLatin1Char(';'))) inner.chop(1);
  QStringList marks;
  QVariantList binds = decl.selectBinds;
  for (qint64 k : keys) {
    marks << QStringLiteral("?");
    binds << k;
  }
  return {QStringLiteral("SELECT ") + sel.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + inner +
              QStringLiteral(") AS q WHERE ") + resultField(decl.keyColumn) + QStringLiteral(" IN (") +
              marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
          binds};
}

bool readsInPages(const ListDeclaration& decl, const ListQueryState& state) {
  const bool sorted = state.sortColumn >= 0 && state.sortColumn < decl.columns.size();
  return decl.keyPages && decl.selectBinds.size() >= 2 && !sorted && decl.orderBy.trimmed().isEmpty();
}

bool readsFirstRowsApart(const ListDeclaration& decl, const ListQueryState& state) {
  return state.sortColumn >= 0 && state.sortColumn < decl.columns.size() &&
         decl.columns[state.sortColumn].kind != ColumnKind::Masked && !decl.keyColumn.isEmpty();
}

std::optional<qint64> keyPageEnd(const db::Database& db, const ListDeclaration::KeyPages& pages, qint64 after, int size) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %1 > ? ORDER BY %1 LIMIT 1 OFFSET ?")
                            .arg(qId(pages.key), qId(pages.table)),
                        {after, std::max(size, 1) - 1});
  if (!q.next()) return std::nullopt;
  return q.value(0).toLongLong();
}

db::SqlPiece buildListAggregate(const ListDeclaration& decl, const ListQueryState& state, const QStringList& aggregates) {
  const db::SqlPiece from = fromAndConditions(decl, state);
  return {QStringLiteral("SELECT ") + aggregates.join(QStringLiteral(", ")) + from.sql, from.binds};
}

QVariantList readAggregateRow(const db::Database& db, const db::SqlPiece& query) {
  QVariantList out;
  try {
    QSqlQuery q = db.exec(query.sql, query.binds);
    if (q.next())
      for (int i = 0; i < q.record().count(); ++i) out << q.value(i);
  } catch (const db::DbError&) {
    out.clear();
  }
  return out;
}

QList<ListColumn> listColumns(const rec::Record& record, const QStringList& order) {
  QList<const rec::Field*> chosen;
  if (order.isEmpty()) {
    chosen = record.listFields();
  } else {
    for (const QString& name : order)
      if (const rec::Field* f = record.field(name)) chosen << f;
  }
  QList<ListColumn> out;
  for (const rec::Field* f : chosen) {
    ListColumn c{f->listedColumn(), f->listCaption()};
    c.width = f->listWidthPx;
    c.visible = f->listShown;
    if (f->resolvedEditor() == rec::Editor::Password) {
      c.kind = ColumnKind::Masked;
    } else {
      switch (f->valueKind()) {
        case rec::ValueKind::Integer: c.kind = ColumnKind::Integer; break;
        case rec::ValueKind::Money: c.kind = ColumnKind::Money; break;
        case rec::ValueKind::Date: c.kind = ColumnKind::Date; break;
        case rec::ValueKind::DateTime: c.kind = ColumnKind::DateTime; break;
        case rec::ValueKind::Bool: c.kind = ColumnKind::Bool; break;
        default: c.kind = ColumnKind::Text; break;
      }
    }
    out << c;
  }
  return out;
}

}  // namespace kv::shapes
