#pragma once
// The data of a printed user goods list (SPECIF_USER): "Основные" (the list with its header
// values and every reference field), "Спецификация" (its lines), "Документ" and "Договор", with
// the captions of the type's parameters as aliases. Built from the type's parameters at each
// run, the keys bound.
#include "templates/report/dataset.h"

namespace kv::db {
class Database;
}

namespace kv::userdocs {

inline constexpr int kPrintKindUserSpecification = 91;  // objectId: the SPECIF_USER row

report::DataSets userSpecDataSets(const db::Database& db, qint64 specificationId);

}  // namespace kv::userdocs
