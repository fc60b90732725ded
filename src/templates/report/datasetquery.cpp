#include "templates/report/datasetquery.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QLocale>
#include <QScopeGuard>

#include "core/db/database.h"
#include "core/db/heapbudget.h"
#include "core/refusal.h"

namespace kv::report {

namespace {

struct Watch {
  QElapsedTimer clock;
  int limitMs = 0;
  const std::atomic_bool* stop = nullptr;
  bool overTime = false;
  bool stopped = false;
};

int watchQuery(void* state) {
  auto* w = static_cast<Watch*>(state);
  if (w->stop && w->stop->load()) {
    w->stopped = true;
    return 1;
  }
  if (w->limitMs > 0 && w->clock.elapsed() > w->limitMs) {
    w->overTime = true;
    return 1;
  }
  return 0;
}

QVariant columnValue(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT:
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(st, i);
      return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, i));
    }
    default: return QVariant();
  }
}

QString place(const QString& form, const QString& set) {
  return QStringLiteral("Печатная форма «%1», набор данных «%2»").arg(form, set);
}

// What a kept value costs, roughly: the variant and what it points to.
qint64 heldBytes(const QVariant& v) {
  qint64 n = qint64(sizeof(QVariant));
  if (v.typeId() == QMetaType::QString) n += 24 + 2 * qint64(v.toString().size());
  else if (v.typeId() == QMetaType::QByteArray) n += 24 + qint64(v.toByteArray().size());
  return n;
}

QString megabytes(qint64 bytes) { return QLocale(QLocale::Russian).toString(bytes >> 20); }

}  // namespace

DataSet runDataSetQuery(const db::Database& db, const QString& formName, const DataSetQuery& query,
                        const QueryParams& params, const RunLimits& limits, const std::atomic_bool* stop) {
  const QString where = place(formName, query.name);
  sqlite3* h = db.handle();
  if (!h) throw Refusal(where + QStringLiteral(": база данных не открыта."));
  const QByteArray sql = query.sql.toUtf8();
  // No value longer than the bound, and no more memory than the budget: the statement's and the
  // rows kept together. Both end the run with a message like the time limit's.
  const int lengthBefore = sqlite3_limit(h, SQLITE_LIMIT_LENGTH, limits.valueBytes);
  const auto unlimit = qScopeGuard([h, lengthBefore] { sqlite3_limit(h, SQLITE_LIMIT_LENGTH, lengthBefore); });
  db::HeapBudget budget(limits.memoryBytes);
  const auto overMemory = [&] {
    return Refusal(where +
                   QStringLiteral(": запрос занял больше %1\u00a0МБ памяти и остановлен.").arg(megabytes(limits.memoryBytes)));
  };
  const auto tooLong = [&] {
    return Refusal(where +
                   QStringLiteral(": запрос дал значение длиннее %1\u00a0МБ и остановлен.").arg(megabytes(limits.valueBytes)));
  };
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  const auto finalize = qScopeGuard([&st] { sqlite3_finalize(st); });
  const auto sqlError = [&](const QString& what) {
    return Refusal(where + QStringLiteral(": ") + what, QString::fromUtf8(sqlite3_errmsg(h)));
  };
  // The authorizer refuses a read of a secret column with "access to ... is prohibited".
  const auto secretRead = [&] { return qstrncmp(sqlite3_errmsg(h), "access to ", 10) == 0; };
  if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, &tail) != SQLITE_OK) {
    const int code = sqlite3_extended_errcode(h);
    if (code == SQLITE_AUTH && secretRead())
      throw sqlError(QStringLiteral("запрос читает пароли пользователей, а печатной форме они недоступны."));
    if (code == SQLITE_AUTH)
      throw sqlError(QStringLiteral("запрос не только читает данные, а печатная форма может только читать."));
    if (budget.exceeded()) throw overMemory();
    if ((code & 0xff) == SQLITE_TOOBIG) throw tooLong();
    throw sqlError(QStringLiteral("ошибка в запросе: %1").arg(QString::fromUtf8(sqlite3_errmsg(h))));
  }
  if (!st) throw Refusal(where + QStringLiteral(": запрос пуст."));
  // What follows the statement may be blanks, ";" and comments only.
  while (tail && *tail) {
    sqlite3_stmt* next = nullptr;
    const char* after = nullptr;
    const int rc = sqlite3_prepare_v2(h, tail, -1, &next, &after);
    const bool more = next != nullptr || rc != SQLITE_OK;
    sqlite3_finalize(next);
    if (more) throw Refusal(where + QStringLiteral(": в наборе данных больше одного запроса, а допускается один."));
    if (after == tail) break;
    tail = after;
  }
  if (!sqlite3_stmt_readonly(st))
    throw Refusal(where + QStringLiteral(": запрос не только читает данные, а печатная форма может только читать."));
  for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
    const char* raw = sqlite3_bind_parameter_name(st, i);
    const QString name = raw ? QString::fromUtf8(raw + 1).toLower() : QString();
    if (name == QLatin1String("param1")) {
      sqlite3_bind_int64(st, i, params.param1);
    } else if (name == QLatin1String("param2")) {
      sqlite3_bind_int64(st, i, params.param2);
    } else {
      throw Refusal(where + QStringLiteral(": в запросе параметр «%1»; допускаются только :param1 и :param2.")
                                .arg(raw ? QString::fromUtf8(raw) : QStringLiteral("?")));
    }
  }

  DataSet out;
  out.name = query.name;
  out.aliases = query.aliases;
  const int columns = sqlite3_column_count(st);
  for (int i = 0; i < columns; ++i) out.columns << QString::fromUtf8(sqlite3_column_name(st, i));

  Watch watch;
  watch.limitMs = limits.timeLimitMs;
  watch.stop = stop;
  watch.clock.start();
  sqlite3_progress_handler(h, 1000, watchQuery, &watch);
  const auto unwatch = qScopeGuard([h] { sqlite3_progress_handler(h, 0, nullptr, nullptr); });
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (int(out.rows.size()) >= limits.rowCap)
      throw Refusal(where + QStringLiteral(": запрос вернул больше %1 строк и остановлен.")
                                .arg(QLocale(QLocale::Russian).toString(limits.rowCap)));
    QVariantList row;
    row.reserve(columns);
    qint64 bytes = 32 + qint64(columns) * qint64(sizeof(QVariant));
    for (int i = 0; i < columns; ++i) {
      row << columnValue(st, i);
      bytes += heldBytes(row.back()) - qint64(sizeof(QVariant));
    }
    if (!budget.take(bytes)) throw overMemory();
    out.rows.push_back(std::move(row));
    if (stop && stop->load()) watch.stopped = true;
    if (watch.stopped) break;
  }
  if (watch.stopped) throw Refusal(where + QStringLiteral(": выполнение прервано."));
  if (watch.overTime)
    throw Refusal(where + QStringLiteral(": запрос выполнялся дольше %1 с и остановлен.")
                              .arg(QLocale(QLocale::Russian).toString(limits.timeLimitMs / 1000.0, 'g', 4)));
  if (rc != SQLITE_DONE) {
    if (budget.exceeded()) throw overMemory();
    if ((rc & 0xff) == SQLITE_TOOBIG) throw tooLong();
    if (sqlite3_extended_errcode(h) == SQLITE_AUTH || (rc & 0xff) == SQLITE_AUTH)
      throw sqlError(QStringLiteral("запрос не только читает данные, а печатная форма может только читать."));
    throw sqlError(QStringLiteral("ошибка при выполнении запроса: %1").arg(QString::fromUtf8(sqlite3_errmsg(h))));
  }
  return out;
}

namespace {

struct Param {
  qint64 id;
  QString name;
};

std::vector<Param> readParams(const db::Database& db, const char* sql) {
  std::vector<Param> out;
  QSqlQuery q = db.exec(QString::fromUtf8(sql));
  while (q.next()) out.push_back({q.value(0).toLongLong(), q.value(1).toString()});
  db.check(q);
  return out;
}

// " ,(select V from T  where T.OWNER=OWNERTABLE.KEY and  T.PARAM=<id>) as val_<id>" per parameter,
// the pieces joined as they stand.
QString subSelects(const std::vector<Param>& params, const QString& head, const QString& ownerMatch,
                   const QString& paramColumn) {
  QString out;
  for (const Param& p : params)
    out += QStringLiteral(" ,(select ") + head + QStringLiteral(" where ") + ownerMatch + QStringLiteral(" and  ") +
           paramColumn + QStringLiteral("=") + QString::number(p.id) + QStringLiteral(") as val_") +
           QString::number(p.id);
  return out;
}

AliasList paramAliases(const std::vector<Param>& params) {
  AliasList out;
  for (const Param& p : params) out.append({QStringLiteral("val_") + QString::number(p.id), p.name});
  return out;
}

std::vector<Param> contractParams(const db::Database& db) {
  return readParams(db, "SELECT ID, Name FROM DopParam ORDER BY ID");
}
std::vector<Param> counterpartyParams(const db::Database& db) {
  return readParams(db, "SELECT ID, NAMEPARAM FROM PARAM_AGENT ORDER BY ID");
}

QString contractParamColumns(const std::vector<Param>& params) {
  return QStringLiteral("\"Код\"") +
         subSelects(params, QStringLiteral("DopParamVal.dopparam_val from DopParamVal "),
                    QStringLiteral("DopParamVal.DOG_ID=Dogovor.\"Код\""), QStringLiteral("DopParamVal.dopparam_id"));
}

QString counterpartyParamColumns(const std::vector<Param>& params, bool qualified) {
  return (qualified ? QStringLiteral("ContrAgent.\"Код\"") : QStringLiteral("\"Код\"")) +
         subSelects(params, QStringLiteral("PARAM_AGENT_VAL.PARAMVALUE from PARAM_AGENT_VAL "),
                    QStringLiteral("PARAM_AGENT_VAL.IDAGENT=ContrAgent.\"Код\""), QStringLiteral("PARAM_AGENT_VAL.IDPARAM"));
}

QString replacedAnyCase(QString sql, const QString& macro, const QString& with) {
  return sql.replace(macro, with, Qt::CaseInsensitive);
}

}  // namespace

DataSetQuery expandMacros(const db::Database& db, const DataSetQuery& query) {
  static const QString contract = QStringLiteral("[DOGOVORPARAM]"), agent = QStringLiteral("[AGENTPARAM]");
  DataSetQuery out = query;
  if (query.sql.contains(contract, Qt::CaseSensitive)) {
    const std::vector<Param> params = contractParams(db);
    out.sql = replacedAnyCase(query.sql, contract, contractParamColumns(params));
    out.aliases = paramAliases(params);
  } else if (query.sql.contains(agent, Qt::CaseSensitive)) {
    const std::vector<Param> params = counterpartyParams(db);
    out.sql = replacedAnyCase(query.sql, agent, counterpartyParamColumns(params, true));
    out.aliases = paramAliases(params);
  }
  return out;
}

DataSetQuery counterpartyParamsQuery(const db::Database& db) {
  const std::vector<Param> params = counterpartyParams(db);
  return {kCounterpartyParamsSet,
          QStringLiteral("SELECT ") + counterpartyParamColumns(params, false) +
              QStringLiteral(" FROM ContrAgent WHERE ContrAgent.\"Код\"=:param1"),
          paramAliases(params)};
}

DataSetQuery tenderParamsQuery(const db::Database& db) {
  const std::vector<Param> params = readParams(db, "SELECT ID, NAMEPARAM FROM PARAM_TENDER ORDER BY ID");
  return {kTenderParamsSet,
          QStringLiteral("SELECT ID") +
              subSelects(params, QStringLiteral("PARAM_TENDER_VAL.PARAMVALUE from PARAM_TENDER_VAL "),
                         QStringLiteral("PARAM_TENDER_VAL.IDTENDER=Tenders.ID"), QStringLiteral("PARAM_TENDER_VAL.IDPARAM")) +
              QStringLiteral(" FROM Tenders WHERE Tenders.ID=:param1"),
          paramAliases(params)};
}

}  // namespace kv::report
