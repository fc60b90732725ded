#pragma once
// The counterparty card's rules without widgets: types and captions, the joined requisites, the
// duplicate tests, the journal texts of a save, user-parameter values, the folder list, and the
// child rows of the card's pages (banks, addresses, contacts, employees, relations), which the
// row writer (core/shapes/rowwriter.h) writes.
//
// Every writer checks the user's rights itself (RightError), writes on the session's connection
// inside one transaction with its journal entries, and touches only rows of the counterparty it
// is given: a row of another counterparty is "not found".
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "core/rights.h"
#include "core/shapes/rowwriter.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::counterparties {

// A refusal of the card's rules (not a right); message() is the Russian text to show. A
// RightError, so every handler that shows refusals shows it.
class AgentError : public RightError {
 public:
  explicit AgentError(const QString& message) : RightError(message) {}
};

// ---- types

inline const QString kTypeLegal = QStringLiteral("Юридическое лицо");
inline const QString kTypeSoleTrader = QStringLiteral("ИП");
inline const QString kTypePerson = QStringLiteral("Физическое лицо");
// Begins with the Latin capital C, in the list, in stored data and in every comparison.
inline const QString kTypeSelfEmployed = QStringLiteral("Cамозанятый");

// The four types in the card's order.
const QStringList& counterpartyTypes();
// A natural person or a self-employed person: "ФИО" captions and the passport duplicate test.
bool isPersonType(const QString& type);
QString nameCaption(const QString& type);       // "Наименование" / "ФИО"
QString shortNameCaption(const QString& type);  // "Краткое наименов." / "Фамилия и инициалы"

// ---- requisites

// The eleven requisites of the sub-page "Реквизиты" in the order of ContrAgent.dop1.
const QStringList& joinedRequisiteColumns();
// dop1: each value followed by "," (eleven empty values give eleven commas).
QString joinRequisites(const QStringList& valuesInOrder);

// ---- duplicates

struct DuplicateProbe {
  qint64 agentId = 0;  // the card's own row, never its own duplicate
  QString type;
  QString name;
  QString inn;
  QString passSeries;
  QString passNumber;
};
struct DuplicateHit {
  qint64 agentId = 0;
  QString message;  // the text of the card's duplicate panel
};
inline const QString kDuplicateNameInn = QStringLiteral("Контрагент с таким наименованием и ИНН уже есть");
inline const QString kDuplicatePassport =
    QStringLiteral("Физ. лицо (") + kTypeSelfEmployed + QStringLiteral(") с такой серией и номером паспорта уже есть");
// Another counterparty the card's input would duplicate: by name and taxpayer number, or for a
// natural or self-employed person by the passport series and number entered (a person without
// either is not tested). Text compares without regard to case (Cyrillic included) and to blanks
// around it; an empty value equals a missing one.
std::optional<DuplicateHit> findDuplicateCounterparty(const db::Database& db, const DuplicateProbe& probe);

// ---- the save

inline const QString kJournalCounterpartyChange = QStringLiteral("Изменение контрагента");
// The journal values of a save: a changed name, then a changed type (each begins with a blank).
QStringList counterpartySaveJournalValues(const QString& oldName, const QString& newName,
                                          const QString& oldType, const QString& newType);

// The card's own writes of a save besides the edited columns: dop1, dop3, dop6, the folder and
// the tax system's directory row, and the journal entries. Inside the caller's transaction.
struct CounterpartyExtras {
  QStringList requisites;  // in joinedRequisiteColumns order
  qint64 folderId = 0;     // PAPKA
  QVariant taxSystemId;    // NALOG_CODE_ID, null when none
  QString oldName, newName, oldType, newType;
};
// Throws RightError (IS_SPR_KONTR) or DbError (the row is gone).
void writeCounterpartyExtras(const Session& session, qint64 agentId, const CounterpartyExtras& extras);


// ---- user parameters

struct AgentParam {
  qint64 id = 0;    // PARAM_AGENT.ID
  QString name;     // NAMEPARAM
  QString type;     // TYPEPARAM: "TEXT", "DATE", "FLOAT", "SPR"; anything else is edited as text
  QString kind;     // SELECTSPR
  QString value;    // PARAMVALUE of the counterparty, empty when it has none
};
// Definitions in POS order with the counterparty's values. Throws DbError.
QList<AgentParam> readCounterpartyParams(const db::Database& db, qint64 agentId);
// Writes each (parameter id, value): a value row exists only while its value is not empty.
// Inside the caller's transaction; throws RightError (IS_SPR_KONTR_PARAM) or DbError.
void writeCounterpartyParams(const Session& session, qint64 agentId, const QList<std::pair<qint64, QString>>& values);

// ---- folders

struct AgentFolder {
  qint64 id = 0;
  qint64 parentId = 0;
  QString name;
  int depth = 0;
};
inline const QString kRootFolderName = QStringLiteral("Все");
// The PAPKI_AGENT tree in display order (each folder after its parent, siblings by name); a
// folder whose parent link closes a loop or names no folder is shown at the top.
QList<AgentFolder> readCounterpartyFolders(const db::Database& db);

// ---- contracts of the counterparty (the relation page's choice)

struct AgentContract {
  qint64 id = 0;
  QString number;  // Noner_doc
};
// Current contracts the user may see in which the counterparty is a party (by code or by name).
QList<AgentContract> readCounterpartyContracts(const Session& session, qint64 agentId, const QString& agentName);

// ---- child rows of the card's pages

// The rows of each page for the row writer: the declared record (records.h), the owner column,
// the bans (IS_SPR_KONTR and the page's own, checked first: RightError), the journal texts, in
// which the owner's name is the card's name editor's text. A row not of this counterparty is
// refused with DbError, and so is a row added to a counterparty removed meanwhile.
// A main bank makes every other bank of the counterparty not main, in the same transaction.
const shapes::ChildRecord& bankRows();
const shapes::ChildRecord& addressRows();
const shapes::ChildRecord& contactRows();
// Employees are people of the shared people directory: removing one from the card only unlinks
// it from the counterparty.
const shapes::ChildRecord& employeeRows();
// The contact person must be an employee of this counterparty (or none): AgentError otherwise.
// Read with the contact person's name, department, phone and e-mail and the contract's number.
const shapes::ChildRecord& relationRows();

// The contact kinds offered (other text may be typed); "E-MAIL" is the counterparty's e-mail.
const QStringList& contactKinds();
inline const QString kContactEmail = QStringLiteral("E-MAIL");
// The journal texts of a contact row, the counterparty's and the person's alike (the removal of
// a counterparty's contact ends with a full stop).
QList<shapes::JournalLine> contactJournal(const shapes::RowEvent& e, const QString& kindColumn,
                                          const QString& contactColumn, bool removalEndsWithStop);

// Counts of the page captions.
int countEmployees(const db::Database& db, qint64 agentId);
int countRelations(const db::Database& db, qint64 agentId);

// An address of the page "Адреса" as the legal-address rule sees it.
struct AddressRow {
  qint64 id = 0;
  QString address, index;
  bool legal = false, actual = false, correspondence = false;
};
AddressRow addressRow(const shapes::ChildRow& row);
shapes::ChildRow addressChildRow(const AddressRow& row);
// Throws DbError.
QList<AddressRow> readAddresses(const db::Database& db, qint64 agentId);
// What a legal address found by a company lookup does to the counterparty's addresses: the first
// legal one takes it, keeping its other marks while its text stays the same (a new text is legal
// only); without a legal address a new legal-only row (key 0) comes. Nothing when the first legal
// address already reads so (an empty index found keeps the stored one).
std::optional<AddressRow> legalAddressUpdate(const QList<AddressRow>& rows, const QString& address,
                                             const QString& index);
// Writes that through the address rows' writer, with their journal entries.
void writeLegalAddress(const Session& session, qint64 agentId, const QString& agentName, const QString& address,
                       const QString& index);

}  // namespace kv::counterparties
