#include "contract/contractjournal.h"

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/refusal.h"
#include "core/session.h"

namespace kv::contract {

QString contractNumberNow(const db::Database& db, qint64 contractId) {
  const QVariant v = db.scalar(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {contractId});
  if (!v.isValid()) throw Refusal(QStringLiteral("Договор не найден!"));
  return v.toString();
}

void journalContract(const Session& session, qint64 contractId, const QString& type, const QString& value) {
  AddContractJournalEntry(session, type, value, contractId, kJournalContract);
}

}  // namespace kv::contract
