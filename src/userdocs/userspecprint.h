#pragma once
// The data of a user specification's print: "Основные" (the specification with its header
// values and every reference field), "Спецификация" (its lines), "Документ" and "Договор", with
// the captions of the type's parameters as aliases. Built from the type's parameters at each
// run, the keys bound.
#include "templates/report/dataset.h"

namespace kv::db {
class Database;
}

namespace kv::userdocs {

inline constexpr int kPrintKindUserSpecification = 91;  // objectId the specification

report::DataSets userSpecDataSets(const db::Database& db, qint64 specificationId);

}  // namespace kv::userdocs
