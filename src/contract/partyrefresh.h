#pragma once
// "Обновить записи (контрагенты)": the party columns of every current contract rebuilt from its
// parties, by the same rule as the card's save.
#include <QString>
#include <functional>

namespace kv::db {
class Database;
}

namespace kv::contract {

struct PartyRefreshResult {
  int total = 0;       // current contracts
  int refreshed = 0;   // written and committed
  bool cancelled = false;
  QString failure;     // the error that stopped the run; empty when it ran through
  qint64 lastContractId = 0;  // the last contract written
};

// Walks the contracts in key order; `progress(done, total)` is called as the work goes (return
// false to stop). Work is committed in batches, so a failure or a stop keeps what was done
// before it; a failure is returned, never thrown.
PartyRefreshResult refreshPartyNames(const db::Database& db, const std::function<bool(int done, int total)>& progress = {});

}  // namespace kv::contract
