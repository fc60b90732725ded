#include "counterparties/counterpartylist.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/session.h"
#include "core/rights.h"
#include "core/util/dates.h"
#include "counterparties/counterpartystore.h"

namespace kv::counterparties {

namespace {

const QString kEditRight = QStringLiteral("IS_SPR_KONTR");
const QString kLikeEscape = QStringLiteral(" ESCAPE '\\'");

QString qf(const char* field) { return QStringLiteral("q.") + db::quoteName(QString::fromUtf8(field)); }

// The first qualifying row of a child table, as a join on its key.
QString firstRowJoin(const char* alias, const char* table, const char* owner, const char* flag) {
  return QStringLiteral(" LEFT JOIN %2 %1 ON %1.\"Код\" = (SELECT MIN(x.\"Код\") FROM %2 x "
                        "WHERE x.%3 = c.\"Код\" AND x.%4 = 1)")
      .arg(QLatin1String(alias), QLatin1String(table), QLatin1String(owner), QLatin1String(flag));
}

void addContains(QStringList& conds, QVariantList& binds, const QString& expr, const QString& value) {
  if (value.isEmpty()) return;
  conds << expr + QStringLiteral(" LIKE ?") + kLikeEscape;
  binds << containsPattern(value);
}

}  // namespace

QList<AgentParam> agentParamDefinitions(const db::Database& db) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT ID, NAMEPARAM, TYPEPARAM, SELECTSPR FROM PARAM_AGENT ORDER BY ID"));
  QList<AgentParam> out;
  while (q.next()) {
    AgentParam p;
    p.id = q.value(0).toLongLong();
    p.name = q.value(1).toString();
    p.type = q.value(2).toString().trimmed().toUpper();
    p.kind = q.value(3).toString();
    out << p;
  }
  return out;
}

QString agentParamColumn(const AgentParam& p) { return QStringLiteral("val_") + QString::number(p.id); }

QString agentParamTerm(const AgentParam& p) {
  // The id comes from the database as a number and is written as one.
  const QString v = QStringLiteral("(SELECT v.PARAMVALUE FROM PARAM_AGENT_VAL v WHERE v.IDAGENT = c.\"Код\" "
                                   "AND v.IDPARAM = %1 ORDER BY v.ID LIMIT 1)")
                        .arg(p.id);
  if (p.type == QLatin1String("DATE")) return QStringLiteral("cdate(%1)").arg(v);
  if (p.type == QLatin1String("FLOAT")) return QStringLiteral("COALESCE(ccur(%1), 0)").arg(v);
  return v;
}

QString counterpartyListSql(const QList<AgentParam>& params) {
  QStringList sel;
  for (const AgentParam& p : params) sel << agentParamTerm(p) + QStringLiteral(" AS ") + db::quoteName(agentParamColumn(p));
  sel << QStringLiteral("b.name_ba AS name_ba, b.RAS_ba AS RAS_ba, b.Krat_ba AS Krat_ba, b.BIK_ba AS BIK_ba")
      << QStringLiteral("ua.IndexStr AS ur_IndexStr_str, ua.Adress AS ur_adr_str")
      << QStringLiteral("fa.IndexStr AS fact_IndexStr_str, fa.Adress AS fact_adr_str")
      << QStringLiteral("ka.IndexStr AS kor_IndexStr_str, ka.Adress AS kor_adr_str")
      << QStringLiteral("(SELECT m.name_cont FROM Contact m WHERE m.Contr_nom1 = c.\"Код\" "
                        "AND m.tip_cont = 'E-MAIL' ORDER BY m.\"Код\" LIMIT 1) AS mail_str")
      << QStringLiteral("p.NAMEPAPKA AS PAPKASTR")
      << QStringLiteral("c.*");
  return QStringLiteral("SELECT ") + sel.join(QStringLiteral(", ")) + QStringLiteral(" FROM ContrAgent c") +
         firstRowJoin("b", "BANK", "Contr_nom", "osn") + firstRowJoin("ua", "Adress", "Contr_cod", "ur_adr") +
         firstRowJoin("fa", "Adress", "Contr_cod", "fact_adr") + firstRowJoin("ka", "Adress", "Contr_cod", "kor_adr") +
         QStringLiteral(" LEFT JOIN PAPKI_AGENT p ON p.ID = c.PAPKA");
}

QString containsPattern(const QString& value) {
  QString escaped;
  escaped.reserve(value.size() + 4);
  for (const QChar c : value) {
    if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) escaped += QLatin1Char('\\');
    escaped += c;
  }
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}

SqlPiece searchCondition(const CounterpartySearch& s) {
  QStringList conds;
  QVariantList binds;
  if (!s.name.isEmpty()) {
    conds << QStringLiteral("(%1 LIKE ?%3 OR %2 LIKE ?%3)").arg(qf("name_agent"), qf("NAME_SHORT"), kLikeEscape);
    binds << containsPattern(s.name) << containsPattern(s.name);
  }
  addContains(conds, binds, qf("Tip"), s.type);
  addContains(conds, binds, qf("INN"), s.inn);
  addContains(conds, binds, qf("FIO_DIR"), s.director);
  addContains(conds, binds, qf("DEFROL"), s.role);
  addContains(conds, binds, qf("passNumber"), s.passportNumber);
  addContains(conds, binds, qf("passSeries"), s.passportSeries);
  if (!s.contact.isEmpty()) {
    conds << QStringLiteral("EXISTS (SELECT 1 FROM Contact k WHERE k.Contr_nom1 = %1 AND k.name_cont LIKE ?%2)")
                 .arg(qf("Код"), kLikeEscape);
    binds << containsPattern(s.contact);
  }
  if (!s.contactPerson.isEmpty()) {
    conds << QStringLiteral("EXISTS (SELECT 1 FROM ispoln i WHERE i.AGENT_ID = %1 AND i.name_ispoln LIKE ?%2)")
                 .arg(qf("Код"), kLikeEscape);
    binds << containsPattern(s.contactPerson);
  }
  if (s.byParam && s.param.id > 0) {
    const QString col = QStringLiteral("q.") + db::quoteName(agentParamColumn(s.param));
    if (s.param.type == QLatin1String("DATE")) {
      if (s.from.isValid() && s.to.isValid()) {
        // ISO text: a value with a time on the last day is still before the next day.
        conds << QStringLiteral("(%1 >= ? AND %1 < ?)").arg(col);
        binds << toDbDate(s.from) << toDbDate(s.to.addDays(1));
      }
    } else if (s.param.type == QLatin1String("FLOAT")) {
      if (!kComparisons.contains(s.comparison))
        throw db::DbError(QStringLiteral("Неизвестное сравнение: \"%1\".").arg(s.comparison));
      conds << QStringLiteral("%1 %2 ?").arg(col, s.comparison);
      binds << s.amount.toDouble();
    } else {
      addContains(conds, binds, col, s.paramText);
    }
  }
  return {conds.join(QStringLiteral(" AND ")), binds};
}

SqlPiece contractCondition(qint64 contractId) {
  if (contractId <= 0) return {};
  return {QStringLiteral("EXISTS (SELECT 1 FROM Spisok_agent s WHERE s.AGENT_ID = %1 AND s.DOG_ID = ?)").arg(qf("Код")),
          {contractId}};
}

SqlPiece folderCondition(const QList<qint64>& folderIds) {
  if (folderIds.isEmpty()) return {};
  QStringList marks;
  QVariantList binds;
  for (qint64 id : folderIds) {
    marks << QStringLiteral("?");
    binds << id;
  }
  return {QStringLiteral("%1 IN (%2)").arg(qf("PAPKA"), marks.join(QLatin1Char(','))), binds};
}

SqlPiece allOf(const QList<SqlPiece>& pieces) {
  QStringList conds;
  QVariantList binds;
  for (const SqlPiece& p : pieces) {
    if (p.isEmpty()) continue;
    conds << QLatin1Char('(') + p.sql + QLatin1Char(')');
    binds << p.binds;
  }
  return {conds.join(QStringLiteral(" AND ")), binds};
}

qint64 createCounterparty(const Session& session, qint64 folderId, const QString& mailId) {
  requireRight(session, kEditRight);
  QVariantMap values{{QStringLiteral("Tip"), QString()}};
  if (folderId > 0) values.insert(QStringLiteral("PAPKA"), folderId);
  if (!mailId.isEmpty()) values.insert(QStringLiteral("MAIL_ID"), mailId);
  return session.database().insert(QStringLiteral("ContrAgent"), values);
}

bool CounterpartyDeletionCheck::blocked() const {
  for (const Item& i : items)
    if (i.blocked) return true;
  return false;
}

QString CounterpartyDeletionCheck::refusal() const {
  QStringList lines;
  for (const Item& i : items)
    if (i.blocked) lines << QStringLiteral("«%1» — %2").arg(i.name, i.references);
  if (lines.isEmpty()) return {};
  return QStringLiteral("Контрагента нельзя удалить, пока на него ссылаются договоры:\n") +
         lines.join(QLatin1Char('\n'));
}

QString CounterpartyDeletionCheck::question() const {
  QString q = QStringLiteral("Удалить контрагентов из списка?");
  QStringList lines;
  for (const Item& i : items)
    if (!i.references.isEmpty()) lines << QStringLiteral("«%1» — %2").arg(i.name, i.references);
  if (!lines.isEmpty())
    q += QStringLiteral("\nВместе с контрагентом будут удалены:\n") + lines.join(QLatin1Char('\n'));
  return q;
}

CounterpartyDeletionCheck checkCounterpartyDeletion(const db::Database& db, const QList<qint64>& ids) {
  CounterpartyDeletionCheck out;
  for (qint64 id : ids) {
    const QVariant name = db.scalar(QStringLiteral("SELECT name_agent FROM ContrAgent WHERE \"Код\" = ?"), {id});
    if (!name.isValid()) continue;  // already gone
    const CounterpartyReferences r = counterpartyReferences(db, id);
    out.items << CounterpartyDeletionCheck::Item{id, name.toString(), r.describe(), r.blocksDeletion()};
  }
  return out;
}

int deleteCounterparties(const Session& session, const QList<qint64>& ids, QString* fileError) {
  requireRight(session, kEditRight);
  const db::Database& db = session.database();
  QList<qint64> files;
  int deleted = 0;
  {
    db::Transaction t(db);
    // Checked again inside the transaction: a contract made meanwhile still stops the deletion.
    const CounterpartyDeletionCheck check = checkCounterpartyDeletion(db, ids);
    if (check.blocked()) throw db::DbError(check.refusal());
    for (const CounterpartyDeletionCheck::Item& i : check.items) {
      files << deleteCounterpartyRows(session, i.id);
      AddJournalEntry(session, QStringLiteral("Удаление контрагента"),
                      QStringLiteral("Из справочника удален контрагент '%1'").arg(i.name));
      ++deleted;
    }
    t.commit();
  }
  QString err;
  if (!files.isEmpty() && !files::removeObjectFileBodies(session, files, &err) && fileError) *fileError = err;
  return deleted;
}

}  // namespace kv::counterparties
