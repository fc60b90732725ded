#pragma once
// Running the stored SQL of a print form's data sets. The SQL is written by installers and users,
// so it runs only on a connection for reading (OpenOptions::readingOnly), which keeps it from the
// secret columns, one statement a data set, the ids bound by name (:param1, :param2) where the
// statement names them, within a time limit, a cap of rows, a bound on the length of a value and
// a budget of memory; every failure names the form and the data set.
#include <QString>
#include <atomic>
#include <vector>

#include "templates/report/dataset.h"

namespace kv::db {
class Database;
}

namespace kv::report {

struct DataSetQuery {
  QString name;  // the data set's name inside the template
  QString sql;
  AliasList aliases;
  bool isEmpty() const { return sql.trimmed().isEmpty(); }
};

struct RunLimits {
  int timeLimitMs = 30000;
  int rowCap = 100000;
  // The memory one data set may take: the engine's own while it runs and the rows kept of it.
  qint64 memoryBytes = qint64(256) << 20;
  // The longest text or blob a value may be.
  int valueBytes = 64 << 20;
};

struct QueryParams {
  qint64 param1 = 0;
  qint64 param2 = 0;
};

// Throws Refusal: the SQL's own error, a secret column read, more than one statement, a parameter
// other than :param1 and :param2, the time limit, the row cap, the value length, the memory
// budget, or `stop` set.
DataSet runDataSetQuery(const db::Database& db, const QString& formName, const DataSetQuery& query,
                        const QueryParams& params, const RunLimits& limits = {},
                        const std::atomic_bool* stop = nullptr);

// The macros of a form's SQL: "[DOGOVORPARAM]" the contract user parameters, else "[AGENTPARAM]"
// the counterparty's (found as written, in capitals; replaced in any case; one of the two a
// query). Built from fixed pieces and the parameters' integer keys; when one is expanded its
// parameters' aliases replace the query's own.
DataSetQuery expandMacros(const db::Database& db, const DataSetQuery& query);

// The data set of a counterparty's ("КонтрагентПользПараметры") or a tender's
// ("ТендерПользПараметры") user parameters, the id bound.
DataSetQuery counterpartyParamsQuery(const db::Database& db);
DataSetQuery tenderParamsQuery(const db::Database& db);
inline const QString kCounterpartyParamsSet = QStringLiteral("КонтрагентПользПараметры");
inline const QString kTenderParamsSet = QStringLiteral("ТендерПользПараметры");

}  // namespace kv::report
