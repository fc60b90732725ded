#pragma once
// The data of a user document's print: "Данные документа" (the document, or every document of
// the kind while its template is designed), "Данные договора", "Контрагент1" to "Контрагент4"
// and "ПараметрыДоговора", each with the captions templates address its fields by. Every value
// from the data is bound.
#include <QByteArray>
#include <QString>
#include <array>

#include "templates/report/dataset.h"
#include "templates/report/layout.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::userdocs {

// The print kind a user document is printed by (its kind's own template, not the print forms
// file): objectId the document, secondId its kind, context "contractId" and "agents".
inline constexpr int kPrintKindUserDocument = 90;

inline const QString kDocumentSet = QStringLiteral("Данные документа");
inline const QString kContractSet = QStringLiteral("Данные договора");
inline const QString kContractParamsSet = QStringLiteral("ПараметрыДоговора");
QString partySetName(int n);  // "Контрагент1" ... "Контрагент4"

using PartyNames = std::array<QString, 4>;

// BuildUserDocumentData: every set but the document's. With a contract a party set holds that
// contract's party rows of the name given (each row's counterparty by its AGENT_ID); without one,
// the counterparty of exactly that name. An empty name gives an empty set.
report::DataSets buildUserDocumentData(const db::Database& db, qint64 contractId, const PartyNames& parties);
// "Данные документа": the document (documentId > 0) or every document of the kind; a caption per
// parameter whose column DOC_USER has.
report::DataSet documentDataSet(const db::Database& db, qint64 kind, qint64 documentId);

// The prepared pages of the document with its kind's template; nullptr when the kind has none.
// Throws Refusal for a template that cannot be read.
std::shared_ptr<report::PreparedReport> prepareUserDocument(const db::Database& db, qint64 kind, qint64 documentId,
                                                            qint64 contractId, const PartyNames& parties);

// What "Печатная форма" opens the template editor with: the kind's template (a blank one the
// first time) and the data over all its documents. Refuses kNoParamsForTemplate.
struct TemplateDesign {
  QByteArray bytes;
  report::DataSets sets;
};
TemplateDesign templateDesign(const db::Database& db, qint64 kind);

}  // namespace kv::userdocs
