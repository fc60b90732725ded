#pragma once
// Supplementary agreements of a contract (Postavshik rows bound by DOG_ID) without widgets: the
// record the agreement card is made from, the lists of the contract card's tab and of the
// agreement card's pages, adding, discarding and deleting an agreement with what hangs on it
// (files, costs, approvals, tasks), the resulting contract sum, the save's journal entries, the
// sum step after the card closed and the application of waiting agreements to contract sums.
//
// AUTO_CALC_SUM_DOG: 1 the change of the contract sum waits for the agreement's start date (the
// main window counts these); 2 the change has been applied to the contract, so editing the
// agreement again does not offer it once more unless its sum or choice changed; 0 nothing.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "core/shapes/listdeclaration.h"
#include "core/taskoffer.h"
#include "core/util/money.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
namespace rec {
struct Record;
}
}  // namespace kv

namespace kv::contract {

inline const QString kAgreementBan = QStringLiteral("IS_DOG_DOP");
inline const QString kAgreementTaskKind = QStringLiteral("Доп соглашение");
inline const int kAgreementPrintKind = 22;
inline const QString kAgreementDuplicateMessage = QStringLiteral("Данное доп. соглашение уже есть в списке");
inline const QString kAgreementJournalType = QStringLiteral("Изменение доп. соглашения");
inline const QString kAgreementTaskQuestion = QStringLiteral("Создать задачу/напоминание по дате окончания?");

enum AgreementMark : int { kNothingWaits = 0, kSumWaits = 1, kSumApplied = 2 };

// EDIT_SUMM_USE.
enum class SumChange { None, Replace, Increase, Decrease };
QString sumChangeCaption(SumChange c);  // "Без изменения", "Заменить", "Увеличить", "Уменьшить"
// The stored value read back: anything but the three changes is "Без изменения".
SumChange sumChangeOf(const QString& stored);
// The value written: the caption within the column's ten characters.
QString storedSumChange(SumChange c);

// The contract sum the agreement results in: an empty agreement sum or "Без изменения" leave the
// current sum.
Money resultingContractSum(Money current, const std::optional<Money>& agreementSum, SumChange change);

const rec::Record& agreementRecord();
// The contract card's tab: every agreement of the contract with its planned and actual costs.
shapes::ListDeclaration contractAgreementsDeclaration(qint64 contractId);
// The agreement card's "Затраты" and "Список согласований".
shapes::ListDeclaration agreementCostsDeclaration(qint64 agreementId);
shapes::ListDeclaration agreementApprovalsDeclaration(qint64 agreementId);
// NOMER_SUB read and written: every number followed by ","; a last piece without one is not
// listed.
QStringList subContractNumbers(const QString& stored);
QString subContractText(const QStringList& numbers);
// The numbers of the contract's sub-contracts (current versions), as the query gives them.
QStringList subContractChoices(const db::Database& db, qint64 contractId);

// "Добавить" / "Добавить к текущему": an empty agreement row of the contract (a child of
// `parentId` when above 0). Throws RightError (the ban, a contract the user may not see).
qint64 addAgreement(const Session& session, qint64 contractId, qint64 parentId = 0);
// A new agreement closed unsaved: its files (bodies after the commit), costs, tasks and the row.
void discardNewAgreement(const Session& session, qint64 contractId, qint64 key);
// "Удалить": the agreement with its files, costs, approvals (their files and tasks) and tasks,
// and the journal entry, in one transaction; the child agreements stay, top-level. Throws
// RightError.
void deleteAgreement(const Session& session, qint64 contractId, qint64 key);
// Another agreement of the contract has this number.
bool agreementNumberTaken(const db::Database& db, qint64 contractId, qint64 key, const QString& number);

// What the card's save writes beside the bound columns and what its journal names.
struct AgreementSave {
  qint64 key = 0;
  qint64 contractId = 0;
  bool isNew = false;
  Money currentSum;                  // "Текущая сумма договора"
  std::optional<Money> agreementSum;  // empty editor: none
  SumChange change = SumChange::None;
  QStringList subContracts;
  // The journalled fields as shown (dates dd.MM.yyyy): Name_Post, Contact_post, Dop1,
  // DOP_STATUS, DOP_START, DOP_END, DOP_COMMET.
  QVariantMap before, after;
};
// Inside the save: OLD_SUMM, RAZ_SUMM, EDIT_SUMM_USE, NOMER_SUB and the prolongation columns,
// and one journal entry a changed field.
void writeAgreementExtras(const Session& session, const AgreementSave& save);
QList<std::pair<QString, QString>> agreementJournalEntries(const AgreementSave& save);
// The task offered for the end date; nothing (an empty date) without one.
TaskOffer agreementTaskOffer(const QString& contractNumber, qint64 key, const QString& number, const QDate& end,
                             const QString& description);

// The sum step after the agreement card closed.
struct SumStepState {
  bool exists = false;  // the row is still there
  SumChange change = SumChange::None;
  bool hasSum = false;  // edit_summ not empty
  Money resulting;      // RAZ_SUMM
  int mark = 0;         // AUTO_CALC_SUM_DOG
  QVariantList sumValues;  // edit_summ, EDIT_SUMM_USE, OLD_SUMM: compared before and after the card
};
SumStepState readSumStep(const db::Database& db, qint64 key);
// Whether the choice window is shown: a change of the sum not decided yet (neither applied nor
// waiting), or one whose sum or choice the card changed.
bool sumStepAsks(const SumStepState& before, const SumStepState& after);
// Writes the mark of the answer (1 apply to the card now, 2 wait for the start date, 0 none)
// and returns it; a choice of "Без изменения" or no sum clears the mark.
int writeSumStepMark(const Session& session, qint64 key, const SumStepState& after, int answer);

// ---- waiting agreements applied to their contracts

// Waiting (mark 1) agreements whose start date is empty or not after `today`, of contracts that
// exist and the user may see, in the order they are applied: start date, then key.
shapes::ListDeclaration pendingAgreementsDeclaration(const Session& session, const QDate& today);
QList<qint64> pendingAgreementKeys(const Session& session, const QDate& today);
// One agreement: the contract's summa := RAZ_SUMM, the VAT split recomputed to kopecks when the
// contract's sum includes VAT (no VAT otherwise), the words, the remainder, a journal entry on
// the contract and the mark 2, in one transaction. An agreement whose contract is gone leaves
// the waiting list (mark 0) and false is returned. Throws RightError without the rights to
// change the contract and its agreements.
bool applyAgreement(const Session& session, qint64 key);
// Every listed agreement in order, each in its own transaction; a failure stops there and
// throws, the ones before stay applied. Returns how many were applied.
int applyPendingAgreements(const Session& session, const QDate& today);

}  // namespace kv::contract
