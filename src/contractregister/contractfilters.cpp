#include "contractregister/contractfilters.h"

#include "core/db/database.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/shapes/search.h"
#include "core/util/dates.h"

namespace kv::contractreg {

namespace {

QString field(const QString& name) { return QStringLiteral("q.\"") + name + QLatin1Char('"'); }

void addLike(db::SqlPiece& c, QStringList& conds, const QString& expr, const QString& text) {
  if (text.trimmed().isEmpty()) return;
  conds << QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(expr);
  c.binds << shapes::containsPattern(text.trimmed());
}

// Through the field's text index (see numberSearchField), with the rows LIKE gives.
void addIndexed(db::SqlPiece& c, QStringList& conds, const shapes::SearchField& f, const QString& text) {
  if (text.trimmed().isEmpty()) return;
  shapes::SearchDeclaration d;
  d.fields = {f};
  shapes::SearchValues v;
  v[f.name].text = text.trimmed();
  const db::SqlPiece p = shapes::searchCondition(d, v, {});
  conds << p.sql;
  c.binds << p.binds;
}

void addDates(db::SqlPiece& c, QStringList& conds, const QString& column, const DateBounds& b) {
  const QString expr = QStringLiteral("CDATE(%1)").arg(field(column));
  if (b.from.isValid()) {
    conds << expr + QStringLiteral(" >= ?");
    c.binds << toDbDate(b.from);
  }
  if (b.to.isValid()) {
    // A time of day on the last day still counts.
    conds << expr + QStringLiteral(" <= ?");
    c.binds << toDbDate(b.to) + QStringLiteral(" 23:59:59");
  }
}

const ContractParam* paramOf(const QList<ContractParam>& params, qint64 id) {
  for (const ContractParam& p : params)
    if (p.id == id) return &p;
  return nullptr;
}

}  // namespace

bool ContractSearch::isEmpty() const {
  return number.trimmed().isEmpty() && extraNumber.trimmed().isEmpty() && subject.trimmed().isEmpty() &&
         executor.trimmed().isEmpty() && counterparty.trimmed().isEmpty() && !created.from.isValid() &&
         !created.to.isValid() && !concluded.from.isValid() && !concluded.to.isValid() && !ends.from.isValid() &&
         !ends.to.isValid() && !paramOn;
}

db::SqlPiece contractSearchCondition(const Session& session, const ContractSearch& s, const QList<ContractParam>& params) {
  db::SqlPiece c;
  QStringList conds;
  addIndexed(c, conds, numberSearchField(QStringLiteral("number"), {}), s.number);
  addLike(c, conds, field(QStringLiteral("Dop_nomer")), s.extraNumber);
  addLike(c, conds, field(QStringLiteral("Predmet")), s.subject);
  addLike(c, conds, field(QStringLiteral("Ispoln")), s.executor);
  addIndexed(c, conds, partySearchField(QStringLiteral("counterparty"), {}), s.counterparty);
  addDates(c, conds, QStringLiteral("Data_s"), s.created);
  addDates(c, conds, QStringLiteral("Data_z"), s.concluded);
  addDates(c, conds, QStringLiteral("Data_o"), s.ends);
  if (s.paramOn) {
    const ContractParam* p = paramOf(params, s.paramId);
    if (!p) throw db::DbError(QStringLiteral("Не выбран параметр для поиска."));
    // The register's statement has the parameter's value as its column: a date as a date (NULL
    // when not one), an amount as currency (0 when the contract has none).
    const QString col = field(p->column());
    if (p->type == QLatin1String("TEXT") || p->type == QLatin1String("SPR")) {
      addLike(c, conds, col, s.paramText);
    } else if (p->type == QLatin1String("FLOAT")) {
      if (!shapes::kComparisons.contains(s.comparison))
        throw db::DbError(QStringLiteral("Неизвестное сравнение: \"%1\".").arg(s.comparison));
      conds << QStringLiteral("COALESCE(%1, 0) %2 ?").arg(col, s.comparison);
      c.binds << s.paramAmount.toDouble();
    } else if (p->type == QLatin1String("DATE")) {
      conds << QStringLiteral("%1 BETWEEN ? AND ?").arg(col);
      c.binds << toDbDate(s.paramFrom) << toDbDate(s.paramTo) + QStringLiteral(" 23:59:59");
    }
  }
  if (!session.isAdmin()) {
    // The contract's own access list: the users' keys, comma-separated.
    conds << QStringLiteral("(TRIM(COALESCE(q.\"in_user\", '')) = '' OR (',' || REPLACE(q.\"in_user\", ' ', '') || ',') LIKE ?)");
    c.binds << QStringLiteral("%,") + QString::number(session.userId) + QStringLiteral(",%");
  }
  c.sql = conds.join(QStringLiteral(" AND "));
  return c;
}

db::SqlPiece legendFilterCondition(contracts::RowMark mark, const QDateTime& now) {
  db::SqlPiece c = contracts::markRuleCondition(mark, now, QStringLiteral("q."));
  if (mark == contracts::RowMark::ApprovalsOpen || mark == contracts::RowMark::ApprovalsOverdue) {
    c.sql += QStringLiteral(" AND COALESCE(q.\"Sost\", '') = ?");
    c.binds << QStringLiteral("Открыт");
  }
  return c;
}

QString legendFilterCaption(contracts::RowMark mark) {
  for (const contracts::LegendEntry& e : contracts::registerLegend())
    if (e.mark == mark) return e.caption;
  return {};
}

db::SqlPiece myApprovalsCondition(const Session& session, const contracts::ContractPeriod& period, const QDate& today) {
  // The approval's user by key; a row written before keys were kept, by name.
  db::SqlPiece c{QStringLiteral("EXISTS (SELECT 1 FROM Soglas_tab st WHERE st.DOG_ID = q.\"Код\""
                                " AND (st.USER_ID = ? OR (st.USER_ID IS NULL AND st.dop1 = ?))"
                                " AND COALESCE(st.sost_soglas, '') <> ?)"),
                 {session.userId, session.userName, QStringLiteral("Согласовано")}};
  const db::SqlPiece p = contracts::contractPeriodCondition(period, today, QStringLiteral("q.\"Data_z\""));
  return db::allOf({c, p});
}

db::SqlPiece noticeFilterCondition(NoticeFilter filter, const QDateTime& now) {
  const QString nowText = toDbDateTime(now);
  switch (filter) {
    case NoticeFilter::DueNow:
      return {QStringLiteral("datetime(CDATE(q.\"Data_uv\")) <= ?"), {nowText}};
    case NoticeFilter::Ending:
      return {QStringLiteral("COALESCE(q.\"Napominan\", 0) <> 0 AND datetime(CDATE(q.\"Data_o\")) <= "
                             "datetime(?, '+' || COALESCE(CAST(q.\"Dney_do_okonchan\" AS INTEGER), 0) || ' days')"),
              {nowText}};
    case NoticeFilter::All:
      break;
  }
  return {};
}

bool contractMarked(const db::Database& db, qint64 userId, qint64 contractId) {
  return db.hasRows(QStringLiteral("SELECT 1 FROM CHECK_DOC WHERE ID_USER = ? AND ID_DOC = ? AND COALESCE(CHECK_FIELD, 0) <> 0"),
                    {userId, contractId});
}

void setContractMark(const Session& session, qint64 contractId, bool marked) {
  const db::Database& db = session.database();
  if (marked && !contracts::mayViewContract(session, contractId)) throw RightError(QStringLiteral("Договор недоступен."));
  db::Transaction t(db);
  // One row per user and contract at most.
  db.exec(QStringLiteral("DELETE FROM CHECK_DOC WHERE ID_USER = ? AND ID_DOC = ?"), {session.userId, contractId});
  if (marked)
    db.insert(QStringLiteral("CHECK_DOC"), {{QStringLiteral("ID_USER"), session.userId},
                                            {QStringLiteral("ID_DOC"), contractId},
                                            {QStringLiteral("CHECK_FIELD"), 1}});
  t.commit();
}

int markedContractCount(const Session& session) {
  return session.database()
      .scalar(QStringLiteral("SELECT COUNT(*) FROM CHECK_DOC WHERE ID_USER = ? AND COALESCE(CHECK_FIELD, 0) <> 0"),
              {session.userId})
      .toInt();
}

}  // namespace kv::contractreg
