#pragma once
// What belongs to a counterparty and what refers to it, and removing it with everything it owns.
// The list's "Удалить" and the card's discarding of a new counterparty both come through here.
#include <QList>
#include <QString>
#include <QStringList>

#include "core/files/objectfiles.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::counterparties {

// The owner of a counterparty's files (objectfiles.h).
using files::counterpartyFileKey;
using files::kCounterpartyFileKind;

// Its attached files (FILES_OTHE, kind "9").
int counterpartyFileCount(const db::Database& db, qint64 counterpartyId);

// Rows elsewhere that name the counterparty by its key.
struct CounterpartyReferences {
  int contracts = 0;     // distinct contracts with a party row (Spisok_agent.AGENT_ID)
  int documents = 0;     // its Word documents (tab_dop.pole1)
  int files = 0;         // its attached files (FILES_OTHE, kind "9")
  int requests = 0;      // request links (AGENTS_REQUESTS)
  int tasks = 0;         // tasks made for it (TASKS, "Контрагент")
  bool blocksDeletion() const { return contracts > 0; }
  // "договоры: 2, документы: 1, файлы: 3"; empty when nothing refers.
  QString describe() const;
};
CounterpartyReferences counterpartyReferences(const db::Database& db, qint64 counterpartyId);

// Deletes the ContrAgent row with its banks, addresses, contacts, relations, parameter values,
// documents, request links, tasks (with their access and contact lists) and file rows, on the
// session's connection, inside the caller's transaction; its employees stay in the people
// directory, only unlinked. Returns the keys of the file rows, whose bodies the caller removes
// after committing (kv::files::removeObjectFileBodies). Throws DbError.
QList<qint64> deleteCounterpartyRows(const Session& session, qint64 counterpartyId);

}  // namespace kv::counterparties
