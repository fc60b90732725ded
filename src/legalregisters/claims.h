#pragma once
// Claims of a contract (pretenz): the record the claim card and the lists are made from, and the
// steps of the contract card's claims tab and the claim card without widgets. A claim's files are
// contract files marked with the claim's key (Files.is_pretenz); its tasks are TASKS rows of the
// kind "Претензия"; its court case link is kept on both sides (pretenz.SUD_DELO_ID and
// sud_del.PRETENZ_ID).
#include <QDate>
#include <QString>
#include <QVariantMap>

#include "core/literals.h"
#include "core/shapes/listdeclaration.h"
#include "core/taskoffer.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
namespace rec {
struct Record;
}
}  // namespace kv

namespace kv::legal {

inline const QString kClaimBan = QStringLiteral("IS_DOG_PRET");
inline const QString kClaimTaskKind = u"Претензия"_s;
inline const QString kClaimDuplicateMessage = u"Данная претензия уже есть в списке"_s;
inline const QString kClaimDeleteQuestion =
    u"Удалить претензию!? \r При удалении претензии все вложенные файлы остаются. Их можно просмотреть на "
                   "вкладке 'Файлы' !\rПродолжить?"_s;
// Offered after the card's save for the "по" date of consideration; KOD_NOMER_DOC is the
// contract's number as the save wrote it.
inline const TaskOfferDeclaration kClaimTaskOffer{
    .ownerKind = kClaimTaskKind,
    .numberColumn = "NUMBERS",
    .dateColumn = "PERIOD_PO",
    .question = u"Создать задачу/напоминание по дате рассмотрения?"_s,
    .flag = "TASK_PRETEN",
    .comment = u"Рассмотрение претензии №%NUMBERS для договора \"%KOD_NOMER_DOC\"; Дата рассмотрения: %PERIOD_PO\n%PREDMET"_s};
inline const int kClaimPrintKind = 15;

const rec::Record& claimRecord();
// The claims of one contract, with the type's, the parties' and the court case's texts.
shapes::ListDeclaration contractClaimsDeclaration(qint64 contractId);
// The court cases a claim of the contract may be linked to: the contract's own (DOG_ID or a
// SUD_LINK_DOG row); every case for 0.
shapes::ListDeclaration courtCasesDeclaration(qint64 contractId);
// "Номер от дата" as a claim shows its court case; empty for none.
QString courtCaseText(const db::Database& db, qint64 caseKey);

// "Добавить": a new claim row of the contract (its number and key), not journalled until the
// card saves it. Throws RightError (the ban, a contract the user may not see).
qint64 addClaim(const Session& session, qint64 contractId);
// A new claim closed unsaved: its files (rows now, bodies after the commit), its tasks and the
// row, in one transaction.
void discardNewClaim(const Session& session, qint64 contractId, qint64 key);
// "Удалить": the row with the journal entry in one transaction; the claim's files stay on the
// contract, the court case loses its back-link and the claim's tasks go. Throws RightError.
void deleteClaim(const Session& session, qint64 contractId, qint64 key);

// Another claim of the contract has this subject.
bool claimSubjectTaken(const db::Database& db, qint64 contractId, qint64 key, const QString& subject);

// What the card saves beside the bound columns, and what its journal entries name.
struct ClaimSave {
  qint64 key = 0;
  qint64 contractId = 0;
  bool isNew = false;
  int type = 0;  // TYPE_ID: 0 incoming, 1 outgoing
  QString number, drawnUp;  // NUMBERS and DATESTART as the editors show them
  qint64 oldCase = 0, newCase = 0;
  // The journalled fields as shown (dates dd.MM.yyyy): PREDMET, PERIOD_S, PERIOD_PO, DATE_SMOTR,
  // DATE_SMOTR_FACT, STATUS, ISPOLN.
  QVariantMap before, after;
};
// Inside the card's save: TYPE_ID and the contract's current number, the court case's back-link
// (the old case loses it, the new one gets the contract and the claim), the journal entries (one
// "Добавление претензии" for a new claim, else one "Изменение претензии" a changed field).
void writeClaimExtras(const Session& session, const ClaimSave& save);
// The entries writeClaimExtras journals, {type, value} each.
QList<std::pair<QString, QString>> claimJournalEntries(const ClaimSave& save, const QString& contractNumber);

}  // namespace kv::legal
