#pragma once
// The contract card's two HTML reports, "Карточка договора" and "Рентабельность": the main fields
// as the card's editors hold them (unsaved edits included), the lists from the database.
#include "core/rights.h"

namespace kv {
struct Session;
namespace html {
class HtmlReport;
}
}  // namespace kv

namespace kv::contract {

struct ContractForm;

// The card: fields, VAT, parties (with the counterparty's type), payments, approvals and
// agreements. Sums (the contract's, VAT and payment amounts) are left out for a user who may not
// see contract sums.
void contractCardReport(const Session& session, qint64 contractId, const ContractForm& form,
                        html::HtmlReport& report);

// Profitability: the contract's payments, its sub-contracts' payments, costs, totals and the
// document sums. It is all sums: a user who may not see them is refused (RightError).
void profitabilityReport(const Session& session, qint64 contractId, const ContractForm& form,
                         html::HtmlReport& report);

}  // namespace kv::contract
