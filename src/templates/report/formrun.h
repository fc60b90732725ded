#pragma once
// One run of a print form: its data sets queried for the object, the user parameters of a
// counterparty or a tender added, the template read and laid out. Runs on the reading-only
// connection of the print layer, off the window's thread.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "templates/report/datasetquery.h"
#include "templates/report/layout.h"
#include "templates/report/reporttemplate.h"

namespace kv::report {

struct FormRunInput {
  QString formName;
  std::vector<DataSetQuery> queries;  // as stored: macros not yet expanded
  QueryParams params;
  qint64 agentId = 0;   // > 0: "КонтрагентПользПараметры"
  qint64 tenderId = 0;  // > 0: "ТендерПользПараметры", in place of the counterparty's
  QByteArray templateBytes;
  QDate today = QDate::currentDate();
};

struct FormRunResult {
  DataSets sets;
  std::optional<ReportTemplate> tpl;  // nullopt: the form has no template (nothing to show)
  std::shared_ptr<PreparedReport> pages;
};

// Throws Refusal (the first failing data set, a broken template).
FormRunResult runForm(const db::Database& readingDb, const FormRunInput& input, const RunLimits& limits = {},
                      const std::atomic_bool* stop = nullptr);

// The data sets alone (for the template editor's live data).
DataSets queryDataSets(const db::Database& readingDb, const FormRunInput& input, const RunLimits& limits = {},
                       const std::atomic_bool* stop = nullptr);

}  // namespace kv::report
