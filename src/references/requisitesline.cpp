#include "references/requisitesline.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "core/db/database.h"
#include "core/util/dates.h"
#include "core/util/money.h"

namespace kv::references {

namespace {

QVariantMap firstRow(const db::Database& db, const QString& sql, const QVariantList& binds) {
  QSqlQuery q = db.exec(sql, binds);
  QVariantMap row;
  if (!q.next()) return row;
  const QSqlRecord r = q.record();
  for (int i = 0; i < r.count(); ++i) row.insert(r.fieldName(i), q.value(i));
  return row;
}

QString shownParamValue(const QString& type, const QVariant& stored) {
  const QString text = stored.toString();
  const QString t = type.trimmed().toUpper();
  if (t == QLatin1String("DATE")) {
    const std::optional<QDate> d = parseDate(text.trimmed());
    return d ? toShownDate(*d) : QString();
  }
  if (t == QLatin1String("FLOAT")) {
    const std::optional<Money> m = Money::parse(text.trimmed());
    return (m ? *m : Money()).toText();
  }
  return text;
}

}  // namespace

QString requisiteText(const QVariant& value, bool dateTime) {
  if (value.isNull()) return {};
  QString text;
  if (dateTime) {
    const std::optional<QDateTime> dt = parseDateTime(value.toString().trimmed());
    if (dt) {
      text = toShownDate(dt->date());
      if (dt->time() != QTime(0, 0)) text += QLatin1Char(' ') + dt->time().toString(QStringLiteral("HH:mm:ss"));
    } else {
      text = value.toString();
    }
  } else {
    text = value.toString();
  }
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char(';'), QLatin1Char(','));
  return text;
}

AgentRequisites buildAgentRequisites(const db::Database& db, qint64 agentId) {
  AgentRequisites out;
  out.row = firstRow(db, QStringLiteral("SELECT * FROM ContrAgent WHERE \"Код\" = ?"), {agentId});
  const QVariantMap bank = firstRow(
      db, QStringLiteral("SELECT name_ba, RAS_ba, Krat_ba, BIK_ba FROM BANK WHERE Contr_nom = ? AND osn = 1 ORDER BY \"Код\""),
      {agentId});
  auto address = [&](const char* flag) {
    return firstRow(db,
                    QStringLiteral("SELECT Adress FROM Adress WHERE Contr_cod = ? AND %1 = 1 ORDER BY \"Код\"")
                        .arg(QString::fromLatin1(flag)),
                    {agentId})
        .value(QStringLiteral("Adress"));
  };
  auto contact = [&](const QString& kind) {
    return firstRow(db,
                    QStringLiteral("SELECT name_cont FROM Contact WHERE Contr_nom1 = ? AND tip_cont = ? ORDER BY \"Код\""),
                    {agentId, kind})
        .value(QStringLiteral("name_cont"));
  };
  auto own = [&](const char* column) { return out.row.value(QString::fromLatin1(column)); };

  QList<std::pair<QVariant, bool>> values;
  for (const char* c : {"name_agent", "Tip", "FIO_DIR", "INN", "KPP", "PFR", "OKPOF", "OGRN", "OKATO", "OKVD",
                        "OKFS", "OKPO", "FSS", "FOMS6"})
    values.append({own(c), false});
  for (const char* c : {"name_ba", "RAS_ba", "Krat_ba", "BIK_ba"}) values.append({bank.value(QString::fromLatin1(c)), false});
  for (const char* f : {"ur_adr", "fact_adr", "kor_adr"}) values.append({address(f), false});
  for (const QString& kind : {QStringLiteral("E-MAIL"), QStringLiteral("Телефон"), QStringLiteral("Телефон\\Факс"),
                              QStringLiteral("Веб-сайт")})
    values.append({contact(kind), false});
  for (const char* c : {"FIO_DIR_ROD", "passNumber", "passSeries", "passDate", "passWho", "passDateWho", "dateB",
                        "areaB", "OGRNIP", "NAME_SHORT", "DOLJN_DIR", "DOLJN_DIR_ROD", "MESTO_REG", "LSHET", "UFK"}) {
    const bool date = qstrcmp(c, "passDate") == 0 || qstrcmp(c, "dateB") == 0;
    values.append({own(c), date});
  }
  for (const auto& [v, date] : values) out.fields << requisiteText(v, date);
  for (const QString& f : out.fields) out.line += f + QLatin1Char(';');

  QSqlQuery p = db.exec(QStringLiteral(
                            "SELECT p.ID, p.NAMEPARAM, p.TYPEPARAM, "
                            "(SELECT v.PARAMVALUE FROM PARAM_AGENT_VAL v WHERE v.IDAGENT = ? AND v.IDPARAM = p.ID "
                            "ORDER BY v.ID LIMIT 1) FROM PARAM_AGENT p ORDER BY p.ID"),
                        {agentId});
  while (p.next()) {
    AgentParamValue v;
    v.id = p.value(0).toLongLong();
    v.name = p.value(1).toString();
    v.column = QStringLiteral("val_") + QString::number(v.id);
    v.value = shownParamValue(p.value(2).toString(), p.value(3));
    if (!out.row.isEmpty()) out.row.insert(v.column, v.value);
    out.params << v;
  }
  return out;
}

}  // namespace kv::references
