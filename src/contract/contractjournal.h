#pragma once
// What the card's tabs share when they journal a change of one contract: the number the
// contract has now (the journal names it as the register shows it) and the entry itself, on the
// contract (object kind "Dogovor", object key its "Код").
#include <QString>

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contract {

inline const QString kForContractNo = QStringLiteral(" Для договора № : ");

// Noner_doc of the row; throws Refusal "Договор не найден!" when the row is gone.
QString contractNumberNow(const db::Database& db, qint64 contractId);
// AddContractJournalEntry on the contract.
void journalContract(const Session& session, qint64 contractId, const QString& type, const QString& value);

}  // namespace kv::contract
