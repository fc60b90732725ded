#pragma once
// The built-in print forms the program ships: kept as sources under resources/printforms (a
// template and its SQL each), built into the program, written into the shipped "data.print" by
// the build and added to an older "data.print" by STATICKEY, never rewriting a row it has.
#include <QByteArray>
#include <QString>
#include <vector>

#include "templates/report/datasetquery.h"

namespace kv::db {
class Database;
}

namespace kv::report {

inline constexpr int kDataSetSlots = 12;

struct BuiltinForm {
  int staticKey = 0;
  int kind = 0;
  int sorts = 0;
  QString kindText;
  QString name;
  QByteArray templateBytes;
  std::vector<DataSetQuery> sets;  // at most kDataSetSlots
};

// Every shipped form, in the sources' order. Throws Refusal when the sources are broken (a
// build that ships them is tested).
const std::vector<BuiltinForm>& builtinForms();

// The forms whose STATICKEY the file lacks, added in one transaction; the number added.
int addMissingBuiltinForms(const db::Database& printForms);

// Makes a new "data.print" at `path` with every shipped form (the build's step).
void createPrintFormsFile(const QString& path);

}  // namespace kv::report
