#pragma once
// The accounting documents' rules over the database, without widgets: adding and deleting a
// document, its totals and paid state (recomputed in the transaction of every change of its
// lines and payments), the contract's lists of document numbers, the automatic payment row, the
// rights, the lists' conditions and sum line, and the declarations of the header and of the
// goods, payment and work rows the cards edit.
#include <QDate>
#include <QString>
#include <optional>

#include "accounting/documentkinds.h"
#include "accounting/goodsline.h"
#include "core/db/sqlpiece.h"
#include "core/shapes/listdeclaration.h"
#include "core/shapes/rowwriter.h"

namespace kv {
struct Session;
class UserRights;
namespace db {
class Database;
}
namespace rec {
struct Record;
}
}  // namespace kv

namespace kv::accounting {

inline const QString kSigned = QStringLiteral("подписан");
inline const QString kUnsigned = QStringLiteral("не подписан");
inline const QString kYes = QStringLiteral("Да");
inline const QString kNo = QStringLiteral("Нет");

// An amount as typed in a panel or a grid (Russian or plain form; a quantity to thousandths);
// empty is 0, anything else that is no number is refused (Refusal) naming the field.
Money typedAmount(const QVariant& text, const QString& caption, bool quantity = false);

// The kind's rows of its table: "TYPE_ACT = ?" ("... OR TYPE_ACT IS NULL" for acts), nothing
// for SHET; `alias` is the table's name in the statement ("" = none).
db::SqlPiece kindCondition(const DocumentKind& k, const QString& alias = {});

// Changing a document: IS_DOC, and IS_DOG_DOC for one bound to a contract (contractId > 0).
bool mayEditDocument(const UserRights& rights, qint64 contractId);
// Throws RightError unless the user may change the document (read by its key; DbError when it
// is gone).
void requireDocumentRight(const Session& s, const DocumentKind& k, qint64 id);
qint64 documentContract(const db::Database& db, const DocumentKind& k, qint64 id);

// The document totals from its stored lines (without lines: the stored sum is the total with
// VAT and the other five are 0), written with their words into the row; returns them.
DocumentTotals recalcTotals(const db::Database& db, const DocumentKind& k, qint64 id);

struct PaidState {
  Money sum, paid, debt;
  bool isPaid = false;  // PLAT_YES "Да": the payments cover a sum above 0
};
// Paid = the payments' sum, debt = sum - paid, written with PLAT_YES into the row.
PaidState recalcPaymentState(const db::Database& db, const DocumentKind& k, qint64 id);
PaidState readPaymentState(const db::Database& db, const DocumentKind& k, qint64 id);
// Totals, then the paid state.
PaidState recalcDocument(const db::Database& db, const DocumentKind& k, qint64 id);

// The contract's lists of the kind's numbers (", " before each item, one item per distinct
// number, in key order) rebuilt from the contract's documents; nothing for 0 or a kind with no
// lists.
void rebuildContractLists(const db::Database& db, const DocumentKind& k, qint64 contractId);

// The number for a new document: with a contract number, first whether to offer it; then the
// input box until a non-empty answer (apostrophes taken out); nullopt when cancelled.
std::optional<QString> askDocumentNumber(const DocumentKind& k, const QString& contractNumber);
// Inserts the document (unsigned, unpaid, the kind's TYPE_ACT, the contract's key and number),
// its journal entry and the contract's lists in one transaction; returns its key.
qint64 addDocument(const Session& s, const DocumentKind& k, const QString& number, qint64 contractId);
// Deletes the document with its lines, payments, works and attached files' rows, the
// contract's lists rebuilt and the kind's journal entry, in one transaction. Returns the file
// keys whose bodies files::removeObjectFileBodies removes after it.
QList<qint64> deleteDocument(const Session& s, const DocumentKind& k, qint64 id);

// "Оплачен" ticked over a sum above what was paid: one payment of the difference dated today,
// the paid state recomputed; returns its amount, nullopt when nothing was added.
std::optional<Money> addAutoPayment(const Session& s, const DocumentKind& k, qint64 id, Money sum, const QDate& today);

// "Ручной ввод сумм": one amount of a goods line as typed (a quantity to three decimals), the
// totals and paid state recomputed; a text that is no amount is refused (Refusal).
void setLineAmount(const Session& s, const DocumentKind& k, qint64 id, qint64 line, const QString& column,
                   const QString& text);
// The same inside the caller's transaction, for any goods table: no right, no totals.
void writeLineAmount(const db::Database& db, const QString& goodsTable, qint64 id, qint64 line, const QString& column,
                     const QString& text);
// The goods columns "Ручной ввод сумм" may change.
const QStringList& manualGoodsColumns();

// After the header's row was written, inside its transaction: the lists of the contract (and of
// the one it was bound to before), the totals and the paid state.
PaidState finishHeaderSave(const db::Database& db, const DocumentKind& k, qint64 id, qint64 previousContract);

// ---- declarations
const rec::Record& headerRecord(DocKind kind);
const rec::Record& goodsRecord(DocKind kind);
const rec::Record& paymentRecord(DocKind kind);
const rec::Record& workRecord(DocKind kind);
const shapes::ChildRecord& goodsRows(DocKind kind);
// A table of goods lines (DOC_ID the owner): the declared columns of every goods table, with
// "Группа" (GROUPNAME) for the goods schedules' lines.
rec::Record goodsLineRecord(const QString& table, bool withGroup = false);
// Its rows under an owner row of `ownerTable` (key ID): the catalogue's code and number joined,
// GOOD_ID carried, the line's amounts derived from price, quantity, discount and VAT rate. The
// owner's guard and afterWrite are the caller's.
shapes::ChildRecord goodsLineRows(const rec::Record& lines, const QString& ownerTable);
// The stored amounts of a line (prices, sums, VAT, NDS_CHECK, the quantity) from its input, as
// the goods rows derive them.
shapes::RowValues goodsLineAmounts(const GoodsInput& in);
const shapes::ChildRecord& paymentRows(DocKind kind);
const shapes::ChildRecord& workRows(DocKind kind);
void declareAccountingRecords();

// ---- lists
// The documents (`alias` the table's name in the statement) a list of every contract shows: those
// of no contract, of a contract that is gone, and of contracts outside "Удалённые" that the user
// may see.
db::SqlPiece documentInSight(const Session& s, const QString& alias);
// The list of the kind: every document of the contract (contractId > 0), or of every contract
// the user may see outside "Удалённые" and those without a contract.
shapes::ListDeclaration documentList(const Session& s, const DocumentKind& k, qint64 contractId);
struct KindFilter {
  enum class Vid { All, Income, Expense, Other } vid = Vid::All;
  QString otherText;  // "Другая": VIDDOC equal to it (empty matches an empty text, not NULL)
  enum class Plan { All, Fact, Plan } plan = Plan::All;
};
// The filter's condition over the columns of `prefix` ("q." in a list, "" in a plain query).
db::SqlPiece kindFilterCondition(const KindFilter& f, const QString& prefix);
// "Сумма по договору: …; Сумма по документам: …; Разница: …" in the Russian form; the documents'
// sum alone when the contract's sum is no amount.
QString contractSumLine(const db::Database& db, const DocumentKind& k, qint64 contractId, const KindFilter& f);

}  // namespace kv::accounting
