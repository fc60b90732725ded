#pragma once
// Goods schedules over the database, without widgets: a DOC_SPECIF row with its goods lines in
// SPECIF_GOODS, bound to a contract and optionally to a supplementary agreement, a stage, a
// request or a tender. The card's records and line rows, the totals, the rights, the list's
// statement with the contract visibility, creating, copying, attaching and deleting, the
// contract-sum modes of the save, the documents made from a goods schedule and the comparison of
// two goods schedules.
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "accounting/documentkinds.h"
#include "accounting/goodsline.h"
#include "core/db/sqlpiece.h"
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

namespace kv::goods {

inline constexpr int kSpecificationPrintKind = 12;
inline const QString kSpecificationFileKind = QStringLiteral("36");
inline const QString kSpecificationHelp = QStringLiteral("specification.htm");

// The header's record (DOC_SPECIF) and the goods lines (SPECIF_GOODS with GROUPNAME).
const rec::Record& specificationRecord();
const rec::Record& specificationLineRecord();
const shapes::ChildRecord& specificationLines();
// The table set the shared totals run over (DOC_SPECIF, SUMM_SALE_NDS, SPECIF_GOODS).
const accounting::DocumentKind& specificationKind();

// IS_DOC, and IS_DOG_DOC for one bound to a contract (contractId > 0).
bool mayEditSpecification(const UserRights& rights, qint64 contractId);
// Throws RightError unless the user may change the goods schedule (DbError when it is gone).
void requireSpecificationRight(const Session& s, qint64 id);
qint64 specificationContract(const db::Database& db, qint64 id);

// The six totals from the stored lines (no lines: the stored sum stays, the other five 0), with
// their words; nothing when the row is gone.
accounting::DocumentTotals recalcSpecificationTotals(const db::Database& db, qint64 id);

// One line of the imported kind (no discount, no VAT, the group empty), inside the caller's
// transaction and without the totals, which the caller recomputes once at the end.
void insertSpecificationLine(const db::Database& db, qint64 id, qint64 goodId, const QString& name, Money quantity,
                             Money price);

// Where the goods import's goods schedule mode puts its lines: insertSpecificationLine per row,
// the totals once after the last.
struct SpecificationLines;
SpecificationLines specificationImportLines(qint64 id);

// "Ручной ввод сумм": one amount of a line as typed, the totals recomputed, in one transaction.
void setSpecificationLineAmount(const Session& s, qint64 id, qint64 line, const QString& column, const QString& text);

// ---- the contract sum
enum class SumMode { None = 0, Replace = 1, Increase = 2, Decrease = 3 };
// "Без изменения", "Заменить", "Увеличить", "Уменьшить".
QString sumModeCaption(SumMode m);
// The contract's sum after the mode: the amount, the sum plus or minus it; nullopt for None.
std::optional<Money> contractSumAfter(SumMode m, Money current, Money amount);
// Whether the save asks "Обновить сумму договора ...": a mode other than None and a contract
// that exists.
bool sumChangeAsks(const db::Database& db, qint64 contractId, SumMode m);
// Replaces, increases or decreases the contract's sum by `amount`, its VAT split recomputed in
// money when VAT is included, journalled as a change of the contract, inside the caller's
// transaction. Throws RightError when the user may not change contracts or see this one; false
// when the contract is gone or the mode is None.
bool UpdateContractSumFromSpecification(const Session& s, qint64 contractId, SumMode mode, Money amount);

// ---- the card's save
// The three checks in order: "Не указан номер документа!", "Не указана дата документа!",
// "Не указана дата подписания документа!"; empty when all pass.
QString specificationCheck(const QString& number, const QDate& date, bool isSigned, const QDate& signedOn);
// What the card's save writes beside its bound editors.
struct SpecificationMarks {
  bool isSigned = false;  // "Подписан"
  int vidId = 0;          // 1 "Доходная", 2 "Расходная", 0 other with vidText
  QString vidText;
  bool planned = false;   // "План."
  bool grouped = false;   // "Отображать группировку"
  SumMode sumMode = SumMode::None;
};
// Inside the card's save transaction, after its row was written: the marks, EDIT_SUMM_USE, the
// totals and the sum in words, and, when the user confirmed it, the contract's sum by the mode
// and the goods schedule's sum. Returns whether the contract's sum was changed.
bool finishSpecificationSave(const Session& s, qint64 id, const SpecificationMarks& m, bool sumConfirmed);

// ---- the list
struct SpecificationFilters {
  qint64 contractId = 0, requestId = 0, agreementId = 0, stageId = 0, tenderId = 0;
  bool stageMode = false;
  bool any() const { return contractId || requestId || agreementId || stageId || tenderId; }
};
// The list's statement: the filters that are set; in stage mode only rows bound to a stage;
// without a contract filter never a contract the user may not see, and outside "Удалённые"
// unless `period` is given (the search's "Сформировать": then DOC_DATE within both ends).
struct PeriodRange {
  QDate from, to;
};
db::SqlPiece specificationListSql(const Session& s, const SpecificationFilters& f,
                                  const std::optional<PeriodRange>& period = std::nullopt);
// True when the user may see the goods schedule's contract (or it has none).
bool maySeeSpecification(const Session& s, qint64 id);

// A new goods schedule numbered `number` (apostrophes taken out), dated `today`, bound by the
// filters that are set, journalled "Добавление спецификации", in one transaction.
qint64 addSpecification(const Session& s, const QString& number, const SpecificationFilters& f, const QDate& today);
// A copy of the header fields that carry over and of every line, under the new number, journalled
// as an addition, in one transaction.
qint64 copySpecification(const Session& s, qint64 source, const QString& number, const QDate& today);
// Deletes the goods schedule with its lines and its files' rows in one transaction; returns the
// file keys whose bodies files::removeObjectFileBodies removes after it.
QList<qint64> deleteSpecification(const Session& s, qint64 id);
// "Добавить уже существующую": binds the goods schedule by the filters that are set; refused
// unless the user may see and change it where it stands now. False when it is gone.
bool attachSpecification(const Session& s, qint64 id, const SpecificationFilters& f);
// The largest key, the watch's one indexed read.
qint64 maxSpecificationId(const db::Database& db);
// "DOC_NUM от DOC_DATE" as the comparison shows a side.
QString specificationTitle(const db::Database& db, qint64 id);

// ---- documents from a goods schedule
// The new ACT row (kind 0 act, 2 bill, 11 UPD, 12 TORG-12) or SHET row with the header taken
// over, the lines copied and the totals recomputed from them (no lines: the goods schedule's sum
// stays), the contract's lists, in one transaction. Returns the new key.
qint64 createDocumentFromSpecification(const Session& s, accounting::DocKind kind, qint64 scheduleId, const QString& number);

// ---- comparison
struct ComparisonRow {
  qint64 goodId = 0;
  QString name1, name2;
  Money amount1, sum1, amount2, sum2;
  Money amountDiff() const { return amount1 - amount2; }
  Money sumDiff() const { return sum1 - sum2; }
};
// Per side one row per catalogue item (quantities and totals summed); lines without an item are
// matched by name, case folded. Items of the first side in its order, then those of the second
// alone.
QList<ComparisonRow> compareSpecifications(const db::Database& db, qint64 first, qint64 second);

}  // namespace kv::goods
