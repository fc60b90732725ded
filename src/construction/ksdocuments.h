#pragma once
// The rules of the construction forms over the database, without widgets: what the KS register
// lists, counts and sums, adding a document (empty or from a goods schedule), deleting one with
// everything that hangs on it, the money of its lines and the cells typed in its grid. Every
// write checks the rights first and runs in one transaction with its journal entry.
#include <QHash>
#include <QString>
#include <optional>

#include "accounting/documents.h"
#include "construction/kskinds.h"
#include "core/db/sqlpiece.h"
#include "core/shapes/listdeclaration.h"
#include "core/shapes/rowwriter.h"
#include "core/util/money.h"

namespace kv {
struct Session;
}

namespace kv::construction {

using accounting::KindFilter;

// The documents of a kind the register lists: of the contract (contractId > 0), or every one the
// user may see outside "Удалённые" and those of no contract; with the kind filter. `alias` is
// the ACT table's name in the statement; typeAct 0: of every KS kind.
db::SqlPiece ksListed(const Session& s, int typeAct, qint64 contractId, const KindFilter& f, const QString& alias);
// The list of the kind (the filter is the list's condition, set apart).
shapes::ListDeclaration ksListDeclaration(const Session& s, const KsKind& k, qint64 contractId);
// The kind tree's counts by TYPE_ACT, under the list's conditions.
QHash<int, int> ksKindCounts(const Session& s, qint64 contractId, const KindFilter& f);
// "Сумма всего: …; Сумма подписанных: …; Сумма не подписанных: …" and, for a contract whose sum is
// an amount, "; Сумма по договору: …; Разница: …"; empty for the kinds without the line.
QString ksSumsLine(const Session& s, const KsKind& k, qint64 contractId, const KindFilter& f);
// Both at once, the statements made from the session and read on any connection (the register
// reads them off the window's thread).
struct KsTallyQuery {
  db::SqlPiece counts, sums;  // sums empty: the kind has no sums line
  qint64 contractId = 0;
};
struct KsTally {
  QHash<int, int> counts;
  QString sums;
};
KsTallyQuery ksTallyQuery(const Session& s, const KsKind& k, qint64 contractId, const KindFilter& f);
KsTally readKsTally(const db::Database& db, const KsTallyQuery& query);

// The number of a new document: asked until typed, apostrophes taken out; nullopt when cancelled.
std::optional<QString> askKsNumber();
// May the user add a document (and to this contract)? The ban's text when not, empty when so.
bool mayAddKs(const Session& s, qint64 contractId);
// The document of the kind under the number, unsigned, of the contract when one is given;
// journalled; returns its key. Throws RightError, DbError.
qint64 addKsDocument(const Session& s, const KsKind& k, const QString& number, qint64 contractId);
// The same filled from a goods schedule in the same transaction: its header copied, every line a
// line of the document, each line's name entered (or updated) in the kind's works directory.
// Inside a contract's list the document keeps that contract; in the main window it takes the
// schedule's. Nothing is left when any step fails.
qint64 addKsFromSpecification(const Session& s, const KsKind& k, const QString& number, qint64 contractId,
                              qint64 specificationId);
// Deletes the document with its lines, the KS-6 lists and its files' rows, journalled, in one
// transaction; returns the file keys whose bodies files::removeObjectFileBodies then removes.
QList<qint64> deleteKsDocument(const Session& s, qint64 id);

// The derived amounts of a line as the panel (or an import) gives it: every amount read by the
// one parser (a text that is no number refused, naming its field), the line's sum computed.
shapes::RowValues ksLineAmounts(const KsKind& k, const shapes::RowValues& given);
// The KS-3 VAT of a line: the VAT rounded to kopecks on top of the period's amount; nothing
// without VAT.
struct Ks3Vat {
  int rate = 0;
  Money vat, gross;
};
Ks3Vat ks3Vat(Money period, bool withVat, int rate);

// Cells typed in the lines grid (KS-6a months, KS-17 and KS-18 amounts), column -> text, written
// with the line's yearly totals (KS-6a) in one transaction. Every text is read first: one that is
// no number refuses the whole row. Throws Refusal, RightError, DbError.
void writeLineCells(const Session& s, const KsKind& k, qint64 actId, qint64 lineId, const QHash<QString, QString>& cells);
// The yearly totals of a KS-6a line from its twelve months (column -> stored value); a total whose
// twelve months are all empty is not given, so what the line holds (an import's, a schedule's
// cost) stays.
QHash<QString, Money> ks6aTotals(const QVariantMap& months);

}  // namespace kv::construction
