#include "templates/report/formrun.h"

#include "core/refusal.h"
#include "templates/report/templatefile.h"

namespace kv::report {

DataSets queryDataSets(const db::Database& db, const FormRunInput& input, const RunLimits& limits,
                       const std::atomic_bool* stop) {
  DataSets sets;
  for (const DataSetQuery& q : input.queries) {
    if (q.isEmpty()) continue;
    sets.push_back(runDataSetQuery(db, input.formName, expandMacros(db, q), input.params, limits, stop));
  }
  // One data set of user parameters: a tender's replaces a counterparty's.
  if (input.tenderId > 0)
    sets.push_back(runDataSetQuery(db, input.formName, tenderParamsQuery(db), {input.tenderId, 0}, limits, stop));
  else if (input.agentId > 0)
    sets.push_back(runDataSetQuery(db, input.formName, counterpartyParamsQuery(db), {input.agentId, 0}, limits, stop));
  return sets;
}

FormRunResult runForm(const db::Database& db, const FormRunInput& input, const RunLimits& limits,
                      const std::atomic_bool* stop) {
  FormRunResult r;
  QString error;
  r.tpl = readTemplate(input.templateBytes, &error);
  if (!error.isEmpty()) throw Refusal(QStringLiteral("Печатная форма «%1»: %2").arg(input.formName, error));
  r.sets = queryDataSets(db, input, limits, stop);
  if (r.tpl) {
    bool stopped = false;
    r.pages = prepareReport(*r.tpl, r.sets, input.today, stop, &stopped);
    if (stopped) throw Refusal(QStringLiteral("Печатная форма «%1»: подготовка страниц прервана.").arg(input.formName));
  }
  return r;
}

}  // namespace kv::report
