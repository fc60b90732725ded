#pragma once
// The contract card's save as the benchmarks make it: the stored row loaded as the card loads it.
#include "contract/contractsave.h"

namespace kvbench {

inline kv::contract::ContractSave saveOfStoredRow(const kv::db::Database& db, qint64 contractId) {
  const QVariantMap row = *kv::contract::loadContractRow(db, contractId);
  kv::contract::ContractSave s;
  s.contractId = contractId;
  s.openedNumber = row.value(QStringLiteral("Noner_doc")).toString();
  s.loaded = s.baseline = row;
  s.form = kv::contract::formFromRow(row);
  return s;
}

}  // namespace kvbench
