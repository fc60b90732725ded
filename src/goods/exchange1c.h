#pragma once
// The load of an exchange file's records into data_1C: each new record bound to its contract by
// the contract number, a contract created for a number the database does not know. Widget-free.
#include <QStringList>
#include <functional>

#include "goods/exchangefile.h"

namespace kv {
struct Session;
}

namespace kv::goods {

inline const QString kExchangeJournalType = QStringLiteral("Загрузка данных из 1С");
inline const QString kExchangeLoaded = QStringLiteral("Данные загружены!");

struct ExchangeLoadResult {
  int loaded = 0;     // data_1C rows added
  int duplicates = 0; // records the table had already
  int contracts = 0;  // contracts created
  QStringList log;    // "Добавлен договор № ...", "В 'Сведения из 1С' договора № ..."
  bool cancelled = false;  // nothing was written
};

// The record's contract number: nom_doc, or name_doc when nom_doc is empty.
QString exchangeContractKey(const ExchangeRecord& r);

// Loads the records in their order in one transaction; refused (RightError) for the role
// "Пользователь", as the settings tab keeps the command from it. A record whose contract number, invoice,
// act, payment order and payment date (those not blank; the act also not "0") a data_1C row of
// that contract has already is passed over. A contract is looked for among the contracts that
// are no snapshot copies; a missing one is created through the register's contract insertion, so
// a user who may not add contracts is refused (RightError) before anything is written. Journal
// entries "Загрузка данных из 1С" and the log lines as the records go. `progress` is called after
// each record; false rolls everything back (`cancelled`). A failure throws DbError naming the
// file's line; nothing is written then.
ExchangeLoadResult loadExchangeRecords(const Session& session, const QList<ExchangeRecord>& records,
                                       const std::function<bool(int done)>& progress = {});

}  // namespace kv::goods
