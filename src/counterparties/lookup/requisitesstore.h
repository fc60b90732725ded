#pragma once
// Writing what the requisites lookups found: a counterparty's requisites with its legal address,
// a bank of a counterparty, an address of a counterparty. Each write checks the user's rights,
// runs in one transaction with its journal entry and either happens whole or not at all.
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <utility>

#include "counterparties/lookup/requisites.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::counterparties::lookup {

// Where the company lookup writes.
struct CompanyTarget {
  bool updateExisting = false;  // true: the ContrAgent row agentId; false: a new counterparty
  qint64 agentId = 0;
  qint64 folderId = 0;          // PAPKA of a new counterparty
};

// True when a counterparty has this name (letter case aside, Cyrillic too) and this taxpayer
// number; the row being updated counts as well.
bool companyDuplicateExists(const db::Database& db, const QString& name, const QString& inn);

// The ContrAgent columns a found company sets, by the rules of the write below: a sole trader is
// "ИП", keeps its basis of authority, and has its own name as the head's and its registration
// number as OGRNIP; a legal entity gets "Устав" and OGRN. The head's name and post only when the
// answer gives them. `current` holds what the counterparty has now (FIO_DIR, FIO_DIR_ROD,
// FAMILY_INIC, FAMILY_INIC_ROD, DOLJN_DIR, DOLJN_DIR_ROD): for the same head the genitive name
// and the initials stay, for the same post its genitive form, unless they are empty. Column names
// are the program's own.
QList<std::pair<QString, QVariant>> companyColumnValues(const CompanySuggestion& company,
                                                        const QVariantMap& current = {});

// Writes the company's name, type, requisites and director into the target row (a new one when
// not updating) by companyColumnValues() against the stored row, and its legal address by
// writeLegalAddress(); returns the row's "Код". Without an address the stored addresses stay.
// Needs IS_SPR_KONTR and IS_SPR_KONTR_ADRESS not banned.
// Throws RightError, or DbError (nothing written) when the row to update is gone or a write fails.
qint64 saveLoadedCompany(const Session& session, const CompanyTarget& target, const CompanySuggestion& company);

// Adds a BANK row of the counterparty (name, correspondent account, bank code, not the main bank);
// returns its "Код". Needs IS_SPR_KONTR and IS_SPR_KONTR_BANK not banned. Throws RightError, or
// DbError when the suggestion is empty, the counterparty is gone or the write fails.
qint64 saveLoadedBank(const Session& session, qint64 agentId, const BankSuggestion& bank);

// The kinds an added address gets.
struct AddressKinds {
  bool legal = true;
  bool actual = false;
  bool correspondence = false;
};
// Adds an Adress row of the counterparty; other addresses stay as they are. Needs IS_SPR_KONTR
// and IS_SPR_KONTR_ADRESS not banned. Throws RightError, or DbError when the address is empty,
// the counterparty is gone or the write fails.
qint64 saveSuggestedAddress(const Session& session, qint64 agentId, const AddressSuggestion& address,
                            const AddressKinds& kinds);

}  // namespace kv::counterparties::lookup
