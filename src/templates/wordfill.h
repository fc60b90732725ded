#pragma once
// Filling a Word template for a contract or a counterparty and storing the result as a new
// generated document (a tab_dop row, IS_USERS 2). Everything is read by key with bound values;
// the template is filled in memory; a fill that fails anywhere stores nothing.
#include <QByteArray>
#include <QList>
#include <QString>

#include "core/contracts/partychoice.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
namespace office {
class DocxFill;
}
}  // namespace kv

namespace kv::templates {

using contracts::PartyChoice;
using contracts::PartyPick;

// The ban of the contract card's "Шаблоны (Word)": its documents are not changed, nor made.
inline const QString kContractDocumentsBan = QStringLiteral("IS_DOG_SH");
// A counterparty's documents change with the counterparty card: its edit ban holds them too.
inline const QString kCounterpartyDocumentsBan = QStringLiteral("IS_SPR_KONTR");

// What the party lists of the choice offer: the contract's party rows, Name_ag in table order.
struct PartyOption {
  qint64 partyId = 0;  // Spisok_agent."Код"
  QString name;
};
QList<PartyOption> contractPartyOptions(const db::Database& db, qint64 contractId);

// The values of a contract's document: the contract's columns, its user parameters and, for
// every box that holds a name, that counterparty's requisites, role, bank and parameters. A box
// left empty gives no values, so its placeholders stay as they are. Throws TemplateError when
// the contract is not there, DbError.
void addContractValues(office::DocxFill& fill, const db::Database& db, qint64 contractId, const PartyChoice& choice);
// The values of a counterparty's document. Throws TemplateError when it is not there, DbError.
void addCounterpartyValues(office::DocxFill& fill, const db::Database& db, qint64 agentId);

// Fills `templateDocx` (a .docx; a .doc is converted first) and stores the document for the
// contract (DOG_ID, DATE_ADD today) under the choice's name and date; returns its key. Refused
// under kContractDocumentsBan (RightError); TemplateError when the template cannot be filled.
qint64 fillContractDocument(const Session& session, qint64 contractId, const QByteArray& templateDocx,
                            const PartyChoice& choice);
// The same for a counterparty (pole1 = its key as text), refused under kCounterpartyDocumentsBan.
qint64 fillCounterpartyDocument(const Session& session, qint64 agentId, const QByteArray& templateDocx,
                                const PartyChoice& choice);

}  // namespace kv::templates
