/*
 * Adds, saves, deletes and lists the supplementary agreements of a contract, the Postavshik rows
 * tied to it by DOG_ID, and carries their sums over to the contract. A card starts with
 * addAgreement, which makes an empty row, and ends in writeAgreementExtras on save or
 * discardNewAgreement when it is given up. readSumStep, sumStepAsks and writeSumStepMark then
 * settle AUTO_CALC_SUM_DOG, the state shared with the last part: rows left at 1 are found through
 * pendingCondition and moved to 2 by applyAgreement. Deleting and applying each run in one
 * transaction, and file bodies go after its commit.
 */
#include "contract/agreements.h"

#include <QSqlQuery>

#include "contract/contractsums.h"
#include "contract/derivedcolumns.h"
#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/amountinwords.h"
#include "core/util/dates.h"

namespace kv::contract {

namespace {

// Literals are taken as UTF-8 explicitly, so the Cyrillic texts do not depend on the system's
// 8-bit encoding.
QString agU(const char* s) { return QString::fromUtf8(s); }

// approvalTaskOffer puts the same word into objectKind next to the approval's key, so the two have
// to change together.
const QString kApprovalTaskKind = QStringLiteral("Согласование");

// The number printed is the row key of the contract: key 17 gives ". Для договора № : 17."
QString forContract(qint64 contractId) { return agU(". Для договора № : ") + QString::number(contractId) + QLatin1Char('.'); }

// Two gates in a row: the right to work with agreements at all, then the visibility of this
// particular contract. Both throw, so a caller that gets past this line may go on to write.
void requireAgreementRights(const Session& session, qint64 contractId) {
  requireRight(session, kAgreementBan);
  if (!contracts::mayViewContract(session, contractId)) throw RightError(kNoRightMessage);
}

QList<qint64> keysOf(const db::Database& db, const QString& sql, const QVariantList& binds) {
  QList<qint64> out;
  QSqlQuery q = db.exec(sql, binds);
  while (q.next()) out << q.value(0).toLongLong();
  // next() returns false both at the end of the rows and on a failed fetch; the check tells the
  // two apart, so a broken read is not taken for a short list.
  db.check(q);
  return out;
}

// Keeps "no sum" apart from a sum of zero: NULL, an empty text or blanks give nullopt, while a
// stored 0 gives a Money of 0. resultingContractSum and sumStepAsks depend on that difference.
std::optional<Money> moneyOf(const QVariant& v) {
  if (v.isNull() || v.toString().trimmed().isEmpty()) return std::nullopt;
  return Money::fromDouble(v.toDouble());
}

}  // namespace

// These captions are also what is stored in EDIT_SUMM_USE, so rewording one makes rows already
// written read back as SumChange::None.
QString sumChangeCaption(SumChange c) {
  switch (c) {
    case SumChange::Replace: return agU("Заменить");
    case SumChange::Increase: return agU("Увеличить");
    case SumChange::Decrease: return agU("Уменьшить");
    case SumChange::None: break;
  }
  return agU("Без изменения");
}

// Compares the trimmed text with the full captions of the three real changes. NULL, blanks,
// unknown words and the shortened form of "Без изменения" all fall through to None.
SumChange sumChangeOf(const QString& stored) {
  const QString s = stored.trimmed();
  for (SumChange c : {SumChange::Replace, SumChange::Increase, SumChange::Decrease})
    if (s == sumChangeCaption(c)) return c;
  return SumChange::None;
}

// The three changes have 8 or 9 characters and survive the cut whole. "Без изменения" has 13 and
// is stored as "Без измене", which sumChangeOf still reads as None because it matches no caption.
QString storedSumChange(SumChange c) { return sumChangeCaption(c).left(10); }

// With a current sum of 1000 and an agreement sum of 200, Replace gives 200, Increase 1200 and
// Decrease 800. None, or no agreement sum, leaves 1000. A Decrease larger than the current sum is
// not clamped and goes below zero.
Money resultingContractSum(Money current, const std::optional<Money>& agreementSum, SumChange change) {
  if (!agreementSum) return current;
  switch (change) {
    case SumChange::Replace: return *agreementSum;
    case SumChange::Increase: return current + *agreementSum;
    case SumChange::Decrease: return current - *agreementSum;
    case SumChange::None: break;
  }
  return current;
}

const rec::Record& agreementRecord() {
  using rec::Editor;
  using rec::Field;
  // A function-local static: the record is declared on the first call, and later calls return the
  // same object.
  static const rec::Record& r = rec::declare(
      {QStringLiteral("Postavshik"),
       QStringLiteral("Код"),
       {
           Field(QStringLiteral("Name_Post"), agU("Номер")),
           Field(QStringLiteral("Contact_post"), agU("Дата")).as(Editor::Date),
           Field(QStringLiteral("VIDDOPSOG"), agU("Вид")).picks(QStringLiteral("directory"), agU("Вид дополнительного соглашения")),
           Field(QStringLiteral("Dop1"), agU("Описание")).as(Editor::Memo).picks(QStringLiteral("memo"), agU("Доп. соглашение описание")),
           Field(QStringLiteral("DOP_COMMET"), agU("Примечание")).as(Editor::Memo).picks(QStringLiteral("memo"), agU("Доп. соглашение примечание")),
           Field(QStringLiteral("DOP_START"), agU("Дата начала")).as(Editor::Date),
           Field(QStringLiteral("DOP_END"), agU("Дата окончания")).as(Editor::Date),
           Field(QStringLiteral("DOP_STATUS"), agU("Статус")).picks(QStringLiteral("directory"), agU("Статус доп соглашения")),
           Field(QStringLiteral("CLIENT_ID"), agU("Заказчик"))
               .reference(QStringLiteral("counterparty"), QStringLiteral("CLIENT"))
               .from(agU("Из договора"), QStringLiteral("DOG_ID"))
               .from(agU("Из справочника"))
               .notListed(),
           Field(QStringLiteral("ISPOL_ID"), agU("Исполнитель"))
               .reference(QStringLiteral("counterparty"), QStringLiteral("ISPOL"))
               .from(agU("Из договора"), QStringLiteral("DOG_ID"))
               .from(agU("Из справочника"))
               .notListed(),
           // edit_summ, the current sum and the choice are the card's own: an empty sum is kept empty.
           // Held for "Из договора"; an agreement does not move to another contract.
           Field(QStringLiteral("DOG_ID"), agU("Договор"))
               .reference(QStringLiteral("contract"))
               .shownFrom(QStringLiteral("Dogovor"), QStringLiteral("Код"), QStringLiteral("Noner_doc"))
               .readOnly()
               .notListed()
               .notJournalled(),
       },
       agU("Редактирование доп. соглашения"),
       {}});
  return r;
}

// The tab's list; pendingAgreementsDeclaration starts from it too, so a change to the columns or
// hidden fields here shows up in both lists.
shapes::ListDeclaration contractAgreementsDeclaration(qint64 contractId) {
  using K = shapes::ListColumn::Kind;
  shapes::ListDeclaration l;
  l.objectName = QStringLiteral("cxGridDopSog");
  l.title = agU("Доп. соглашения");
  // The two cost totals are subqueries rather than a join to TRAT, so an agreement with several
  // cost rows still comes out as one row. Without cost rows SUM gives NULL, not 0. The single
  // placeholder is filled from selectBinds.
  l.selectSql = QStringLiteral(
      "SELECT p.*, (SELECT SUM(t.SUMMA_PLAN) FROM TRAT t WHERE t.IDDOPSOG = p.\"Код\") AS SUMPLAN,"
      " (SELECT SUM(t.SUMMA_FACT) FROM TRAT t WHERE t.IDDOPSOG = p.\"Код\") AS SUMFACT FROM Postavshik p WHERE p.DOG_ID = ?");
  l.selectBinds = {contractId};
  l.keyColumn = QStringLiteral("Код");
  l.columns = {{QStringLiteral("Name_Post"), agU("Номер"), K::Text, 90},
               {QStringLiteral("VIDDOPSOG"), agU("Вид"), K::Text, 120},
               {QStringLiteral("OLD_SUMM"), agU("Предыдущая сумма договора"), K::Money, 0},
               {QStringLiteral("edit_summ"), agU("Сумма доп соглашения"), K::Money, 0},
               {QStringLiteral("RAZ_SUMM"), agU("Новая сумма договора"), K::Money, 0},
               {QStringLiteral("EDIT_SUMM_USE"), agU("Изменение суммы"), K::Text, 0},
               {QStringLiteral("Contact_post"), agU("Дата"), K::Date, 0},
               {QStringLiteral("DOP_START"), agU("Дата начала"), K::Date, 0},
               {QStringLiteral("DOP_END"), agU("Дата окончания"), K::Date, 0},
               {QStringLiteral("DOP_STATUS"), agU("Статус"), K::Text, 110},
               {QStringLiteral("Dop1"), agU("Описание"), K::Text, 200},
               {QStringLiteral("DOP_COMMET"), agU("Примечание"), K::Text, 160},
               {QStringLiteral("NOMER_SUB"), agU("Субподряды"), K::Text, 100},
               {QStringLiteral("CLIENT"), agU("Заказчик"), K::Text, 160},
               {QStringLiteral("ISPOL"), agU("Исполнитель"), K::Text, 160},
               {QStringLiteral("SUMPLAN"), agU("Затраты план"), K::Money, 0},
               {QStringLiteral("SUMFACT"), agU("Затраты факт"), K::Money, 0}};
  // p.* brings IS_PARENT along, the key of the parent agreement that addAgreement writes; it is
  // kept from the user as a column.
  l.hiddenFields = {QStringLiteral("IS_PARENT")};
  l.orderBy = QStringLiteral("Код");
  l.editBan = kAgreementBan;
  l.helpTopic = QStringLiteral("dopsog.htm");
  l.commands = {{shapes::ListCommand::Add, {}},   {shapes::ListCommand::Open, agU("Редактировать")},
                {shapes::ListCommand::Delete, {}}, {shapes::ListCommand::Excel, {}},
                {shapes::ListCommand::Print, {}},  {shapes::ListCommand::Help, {}}};
  l.printKind = kAgreementPrintKind;
  l.filterRow = false;
  l.emptyText = agU("<Нет данных для отображения>");
  return l;
}

// Cost rows of one agreement, tied by IDDOPSOG. The list only shows them: its buttons and the
// filter row are switched off below.
shapes::ListDeclaration agreementCostsDeclaration(qint64 agreementId) {
  using K = shapes::ListColumn::Kind;
  shapes::ListDeclaration l;
  l.objectName = QStringLiteral("cxGridTrat");
  l.selectSql = QStringLiteral("SELECT KOD, VID_TRAT, SUMMA_PLAN, SUMMA_FACT FROM TRAT WHERE IDDOPSOG = ?");
  l.selectBinds = {agreementId};
  l.keyColumn = QStringLiteral("KOD");
  l.columns = {{QStringLiteral("VID_TRAT"), agU("Вид затрат"), K::Text, 260},
               {QStringLiteral("SUMMA_PLAN"), agU("Сумма (планируемая)"), K::Money, 150},
               {QStringLiteral("SUMMA_FACT"), agU("Сумма (фактическая)"), K::Money, 150}};
  l.orderBy = QStringLiteral("KOD");
  l.filterRow = false;
  l.showAdd = l.showOpen = l.showDelete = l.showExport = l.showPrint = l.showHtml = l.showRefresh = false;
  return l;
}

shapes::ListDeclaration agreementApprovalsDeclaration(qint64 agreementId) {
  using K = shapes::ListColumn::Kind;
  shapes::ListDeclaration l;
  l.objectName = QStringLiteral("cxGridSoglas");
  // Both joins are LEFT joins, so an approval that belongs to no approval list still appears, with
  // an empty list name. p supplies the agreement's own number for each row.
  l.selectSql = QStringLiteral(
      "SELECT s.\"Код\", s.data_soglas, s.name_sog, s.sost_soglas, l.NAME_TEXT AS NAME_LIST, p.Name_Post AS NAME_DOP_SOG,"
      " s.Coment, s.DATE_PEREDACHI, s.DATE_VOZRAT, s.Fact_sog, s.Dop5, s.dop1 FROM Soglas_tab s"
      " LEFT JOIN LIST_SOG l ON l.ID = s.LIST_ID LEFT JOIN Postavshik p ON p.\"Код\" = s.DOP_SOG_ID WHERE s.DOP_SOG_ID = ?");
  l.selectBinds = {agreementId};
  l.keyColumn = QStringLiteral("Код");
  l.columns = {{QStringLiteral("data_soglas"), agU("Дата согласования"), K::Date, 0},
               {QStringLiteral("name_sog"), agU("Согласователь"), K::Text, 180},
               {QStringLiteral("sost_soglas"), agU("Состояние"), K::Text, 120},
               {QStringLiteral("NAME_LIST"), agU("Лист согласования"), K::Text, 140},
               {QStringLiteral("NAME_DOP_SOG"), agU("Номер доп. соглашения"), K::Text, 0},
               {QStringLiteral("Coment"), agU("Комментарий"), K::Text, 180},
               {QStringLiteral("DATE_PEREDACHI"), agU("Дата передачи"), K::Date, 0},
               {QStringLiteral("DATE_VOZRAT"), agU("Дата возврата"), K::Date, 0},
               {QStringLiteral("Fact_sog"), agU("Фактич. дата согласования"), K::Date, 0},
               {QStringLiteral("Dop5"), agU("Этап / Вид работ"), K::Text, 0},
               {QStringLiteral("dop1"), agU("Пользователь"), K::Text, 0}};
  l.orderBy = QStringLiteral("Код");
  l.filterRow = false;
  l.showAdd = l.showOpen = l.showDelete = l.showExport = l.showPrint = l.showHtml = l.showRefresh = false;
  return l;
}

// "12,15," splits into "12", "15" and an empty piece, and dropping the last one leaves the two
// numbers. An empty text splits into one empty piece, so removeLast has something to remove and
// the result is an empty list.
QStringList subContractNumbers(const QString& stored) {
  QStringList pieces = stored.split(QLatin1Char(','));
  pieces.removeLast();  // the piece after the last "," (empty when the card wrote it)
  return pieces;
}

// The comma after each number, the last one included, is what subContractNumbers relies on:
// joining without it would lose the last number on reading. A number that itself contains a comma
// comes back as two.
QString subContractText(const QStringList& numbers) {
  QString out;
  for (const QString& n : numbers) out += n + QLatin1Char(',');
  return out;
}

QStringList subContractChoices(const db::Database& db, qint64 contractId) {
  QStringList out;
  // In Dogovor the DOG_ID column points to the parent contract, so this finds the contracts below
  // contractId. COALESCE lets a NULL ORIGIN_ID count as 0, and rows with another value are left
  // out.
  QSqlQuery q = db.exec(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE DOG_ID = ? AND COALESCE(ORIGIN_ID, 0) = 0"),
                        {contractId});
  while (q.next()) out << q.value(0).toString();
  db.check(q);
  return out;
}

// The row is inserted straight away so that its key exists while the card is still being filled
// in; discardNewAgreement takes it back if the card is not saved.
qint64 addAgreement(const Session& session, qint64 contractId, qint64 parentId) {
  requireAgreementRights(session, contractId);
  const db::Database& db = session.database();
  QVariantMap row{{QStringLiteral("Name_Post"), QString()}, {QStringLiteral("DOG_ID"), contractId}};
  if (parentId > 0) {
    // The parent has to belong to the same contract, otherwise an agreement could hang under one
    // the contract's list does not contain. A parentId of 0 or less means a top-level agreement
    // and leaves IS_PARENT out of the insert.
    if (!db.hasRows(QStringLiteral("SELECT 1 FROM Postavshik WHERE \"Код\" = ? AND DOG_ID = ?"), {parentId, contractId}))
      throw Refusal(agU("Доп. соглашение не найдено: возможно, его удалил другой пользователь."));
    row.insert(QStringLiteral("IS_PARENT"), parentId);
  }
  return db.insert(QStringLiteral("Postavshik"), row);
}

// Undoes addAgreement together with what may have been attached since. No journal entry is written
// for a row that was given up before its first save.
void discardNewAgreement(const Session& session, qint64 contractId, qint64 key) {
  const db::Database& db = session.database();
  QList<qint64> bodies;
  {
    db::Transaction t(db);
    bodies = files::deleteMarkedContractFileRows(db, QStringLiteral("is_dop_sog"), contractId, key);
    db.exec(QStringLiteral("DELETE FROM TRAT WHERE IDDOPSOG = ?"), {key});
    deleteOwnedTasks(db, kAgreementTaskKind, key);
    db.exec(QStringLiteral("DELETE FROM Postavshik WHERE \"Код\" = ? AND DOG_ID = ?"), {key, contractId});
    t.commit();
  }
  // Bodies are removed after the commit: if the transaction failed earlier, the file rows would
  // still be there and would still need their bodies.
  files::removeContractFileBodies(session, bodies);
}

// The order inside the transaction matters: the number and the approval keys are read first,
// because the journal text and the clean-up of files and tasks need them after the rows are gone.
void deleteAgreement(const Session& session, qint64 contractId, qint64 key) {
  requireAgreementRights(session, contractId);
  const db::Database& db = session.database();
  QList<qint64> bodies;
  {
    db::Transaction t(db);
    // The lookup by key and contract together also proves that the agreement belongs to
    // contractId; the later statements can therefore go by the key alone.
    QSqlQuery q = db.exec(QStringLiteral("SELECT Name_Post FROM Postavshik WHERE \"Код\" = ? AND DOG_ID = ?"), {key, contractId});
    if (!q.next()) {
      db.check(q);
      return;  // already gone
    }
    const QString number = q.value(0).toString();
    // Ends the open SELECT before the deletes run on the same connection.
    q.finish();
    bodies = files::deleteMarkedContractFileRows(db, QStringLiteral("is_dop_sog"), contractId, key);
    const QList<qint64> approvals =
        keysOf(db, QStringLiteral("SELECT \"Код\" FROM Soglas_tab WHERE DOP_SOG_ID = ?"), {key});
    for (qint64 a : approvals) {
      // An approval's files are marked by is_sog and the approval key, the agreement's own by
      // is_dop_sog. Both sets of keys are gathered in one list for the removal after the commit.
      bodies << files::deleteMarkedContractFileRows(db, QStringLiteral("is_sog"), contractId, a);
      deleteOwnedTasks(db, kApprovalTaskKind, a);
    }
    db.exec(QStringLiteral("DELETE FROM Soglas_tab WHERE DOP_SOG_ID = ?"), {key});
    db.exec(QStringLiteral("DELETE FROM TRAT WHERE IDDOPSOG = ?"), {key});
    deleteOwnedTasks(db, kAgreementTaskKind, key);
    // Child agreements are kept and become top-level; otherwise IS_PARENT would point to a row
    // that no longer exists.
    db.exec(QStringLiteral("UPDATE Postavshik SET IS_PARENT = NULL WHERE IS_PARENT = ?"), {key});
    db.exec(QStringLiteral("DELETE FROM Postavshik WHERE \"Код\" = ?"), {key});
    // Needed only when approvals were removed, and placed after their deletion so that the
    // contract's approval state is worked out from those that remain.
    if (!approvals.isEmpty()) writeApprovalState(db, contractId, session.now().date());
    AddContractJournalEntry(session, agU("Удаление доп. соглашения"),
                            agU("Удалено доп. соглашение ' ") + number + QLatin1Char('\'') + forContract(contractId),
                            contractId, kJournalContract);
    t.commit();
  }
  files::removeContractFileBodies(session, bodies);
}

// The row's own key is excluded, so saving an agreement with its number unchanged does not count
// as a duplicate. The same number under another contract does not count either.
bool agreementNumberTaken(const db::Database& db, qint64 contractId, qint64 key, const QString& number) {
  return db.hasRows(QStringLiteral("SELECT 1 FROM Postavshik WHERE DOG_ID = ? AND \"Код\" <> ? AND Name_Post = ?"),
                    {contractId, key, number});
}

// Builds the texts without writing them, by comparing the values as shown. The sum and the kind of
// change are not among the compared fields.
QList<std::pair<QString, QString>> agreementJournalEntries(const AgreementSave& s) {
  auto v = [](const QVariantMap& m, const char* column) { return m.value(QLatin1String(column)).toString(); };
  const QString ending = agU("' . Для договора № : ") + QString::number(s.contractId) + QLatin1Char('.');
  const QString number = v(s.after, "Name_Post");
  QList<std::pair<QString, QString>> out;
  // Names both the old and the new number. The entries below name the agreement by its new number,
  // even when the number changed in the same save.
  if (v(s.before, "Name_Post") != number)
    out.append({kAgreementJournalType, agU("Изменен номер доп. соглашени с ' ") + v(s.before, "Name_Post") +
                                           agU("' на '") + number + ending});
  // Each start text ends with an opening quote that the following piece closes. For number 3 and
  // contract key 17, a status going from A to B ends in "№ '3' с 'A' на 'B' . Для договора № :
  // 17."
  for (const auto& [column, start] : {std::pair{"Contact_post", "Изменена дата доп. соглашени № '"},
                                      std::pair{"Dop1", "Изменено описание доп. соглашени № '"},
                                      std::pair{"DOP_STATUS", "Изменен статус доп. соглашени № '"},
                                      std::pair{"DOP_START", "Изменена дата начала доп. соглашени № '"},
                                      std::pair{"DOP_END", "Изменена дата окончания доп. соглашени № '"},
                                      std::pair{"DOP_COMMET", "Изменено примечание доп. соглашени № '"}})
    if (v(s.before, column) != v(s.after, column))
      out.append({kAgreementJournalType, agU(start) + number + agU("' с '") + v(s.before, column) + agU("' на '") +
                                             v(s.after, column) + ending});
  return out;
}

// Opens no transaction of its own: it is meant to run inside the one of the card's save, so that
// the bound columns, these columns and the journal stand or fall together.
void writeAgreementExtras(const Session& session, const AgreementSave& s) {
  requireAgreementRights(session, s.contractId);
  const db::Database& db = session.database();
  // Worked out here from the sum the card showed and stored as RAZ_SUMM, which applyAgreement
  // later writes to the contract. With 1000, an increase and 200, OLD_SUMM becomes 1000 and
  // RAZ_SUMM 1200.
  const Money resulting = resultingContractSum(s.currentSum, s.agreementSum, s.change);
  db.exec(QStringLiteral("UPDATE Postavshik SET OLD_SUMM = ?, RAZ_SUMM = ?, EDIT_SUMM_USE = ?, NOMER_SUB = ?,"
                         " is_prolong = ?, date_prolong = NULL WHERE \"Код\" = ?"),
          {s.currentSum.toDouble(), resulting.toDouble(), storedSumChange(s.change), subContractText(s.subContracts),
           agU("Нет"), s.key});
  for (const auto& [type, value] : agreementJournalEntries(s))
    AddContractJournalEntry(session, type, value, s.contractId, kJournalContract);
}

TaskOffer agreementTaskOffer(const QString& contractNumber, qint64 key, const QString& number, const QDate& end,
                             const QString& description) {
  TaskOffer o;
  // A default offer with no date tells the caller there is nothing to remind about.
  if (!end.isValid()) return o;
  o.ownerKind = kAgreementTaskKind;
  o.ownerNumber = number;
  o.ownerId = key;
  o.date = end;
  o.comment = agU("Окончание доп. соглашения №") + number + agU(" договора \"") + contractNumber +
              agU("\"; Дата окончания: ") + toShownDate(end) + QStringLiteral("\r\n") + description;
  return o;
}

// Takes a snapshot of the columns the sum step depends on. It is meant to be read once before the
// card opens and once after it closes, and the pair goes to sumStepAsks.
SumStepState readSumStep(const db::Database& db, qint64 key) {
  SumStepState s;
  QSqlQuery q = db.exec(QStringLiteral("SELECT edit_summ, EDIT_SUMM_USE, OLD_SUMM, RAZ_SUMM, AUTO_CALC_SUM_DOG"
                                       " FROM Postavshik WHERE \"Код\" = ?"),
                        {key});
  // No row leaves exists at false, which a caller has to tell apart from an agreement without a
  // sum.
  if (!q.next()) {
    db.check(q);
    return s;
  }
  s.exists = true;
  s.hasSum = moneyOf(q.value(0)).has_value();
  s.change = sumChangeOf(q.value(1).toString());
  s.resulting = Money::fromDouble(q.value(3).toDouble());
  s.mark = q.value(4).toInt();
  // Sums are compared as whole units, so a different spelling of the same amount is not a change.
  // An empty edit_summ stays an empty QVariant instead of turning into 0, while an empty OLD_SUMM
  // does count as 0.
  s.sumValues = {moneyOf(q.value(0)) ? QVariant(qint64(moneyOf(q.value(0))->units())) : QVariant(), storedSumChange(s.change),
                 qint64(Money::fromDouble(q.value(2).toDouble()).units())};
  return s;
}

// With mark 2 and the sum, choice and old sum unchanged the question is not repeated; changing the
// sum from 200 to 300 brings it back. Mark 0 asks each time the card closes with a change and a
// sum.
bool sumStepAsks(const SumStepState& before, const SumStepState& after) {
  if (!after.exists || after.change == SumChange::None || !after.hasSum) return false;
  // Once decided (applied, or waiting for the start date) it is not asked again for the same sum.
  return after.mark == kNothingWaits || !before.exists || before.sumValues != after.sumValues;
}

int writeSumStepMark(const Session& session, qint64 key, const SumStepState& after, int answer) {
  int mark = kNothingWaits;
  // The numbers cross over: answer 1 (apply now) stores mark 2, answer 2 (wait) stores mark 1, and
  // any other answer stores 0. Only the mark is written here, the contract's sum is not touched.
  if (after.change != SumChange::None && after.hasSum) mark = answer == 2 ? kSumWaits : answer == 1 ? kSumApplied : kNothingWaits;
  session.database().exec(QStringLiteral("UPDATE Postavshik SET AUTO_CALC_SUM_DOG = ? WHERE \"Код\" = ?"), {mark, key});
  return mark;
}

// ---- applying waiting agreements

namespace {

// The one definition of "waiting and due", used by the list and by the keys to apply, so that the
// user sees exactly what will be processed. It needs a FROM with Postavshik as p and Dogovor under
// its own name, as in kPendingFrom.
db::SqlPiece pendingCondition(const Session& session, const QDate& today) {
  // The dates are compared as text, which requires toDbDate to give the same ten-character form as
  // the left side. An empty start date counts as due at once, and a start date equal to today is
  // included.
  db::SqlPiece own{QStringLiteral("p.AUTO_CALC_SUM_DOG = 1 AND (COALESCE(p.DOP_START, '') = '' OR"
                                  " substr(CDATE(p.DOP_START), 1, 10) <= ?) AND COALESCE(Dogovor.ORIGIN_ID, 0) = 0"),
                   {toDbDate(today)}};
  return db::allOf({own, contracts::contractAccess(session)});
}

const QString kPendingFrom = QStringLiteral(" FROM Postavshik p JOIN Dogovor ON Dogovor.\"Код\" = p.DOG_ID WHERE ");

// Those whose contract is gone leave the list.
void dropOrphans(const db::Database& db) {
  // The inner join in kPendingFrom hides such rows, so applyAgreement would not be reached for
  // them from the list and their mark would stay at 1.
  db.exec(QStringLiteral("UPDATE Postavshik SET AUTO_CALC_SUM_DOG = 0 WHERE AUTO_CALC_SUM_DOG = 1 AND"
                         " NOT EXISTS (SELECT 1 FROM Dogovor d WHERE d.\"Код\" = Postavshik.DOG_ID)"));
}

}  // namespace

shapes::ListDeclaration pendingAgreementsDeclaration(const Session& session, const QDate& today) {
  // Contract 0 is only a placeholder: the query and its binds are replaced below, while the
  // columns, hidden fields and key are reused.
  shapes::ListDeclaration l = contractAgreementsDeclaration(0);
  const db::SqlPiece c = pendingCondition(session, today);
  l.objectName = QStringLiteral("cxGridDopSogCheck");
  l.title = agU("Применение доп. соглашений");
  l.selectSql = QStringLiteral(
                    "SELECT p.*, Dogovor.Noner_doc AS DOG_NUMBER,"
                    " (SELECT SUM(t.SUMMA_PLAN) FROM TRAT t WHERE t.IDDOPSOG = p.\"Код\") AS SUMPLAN,"
                    " (SELECT SUM(t.SUMMA_FACT) FROM TRAT t WHERE t.IDDOPSOG = p.\"Код\") AS SUMFACT,"
                    " COALESCE(substr(CDATE(p.DOP_START), 1, 10), '') AS START_ORDER") +
                kPendingFrom + c.sql;
  // kPendingFrom and the selected columns contain no placeholders, so the binds of the condition
  // match its question marks in order.
  l.selectBinds = c.binds;
  l.columns.prepend({QStringLiteral("DOG_NUMBER"), agU("Номер договора"), shapes::ListColumn::Kind::Text, 110});
  l.hiddenFields << QStringLiteral("DOG_ID");
  // START_ORDER turns a missing start date into '', which sorts first. The order has to stay the
  // same as in pendingAgreementKeys, or the list would show a different sequence from the one
  // applied.
  l.orderBy = QStringLiteral("START_ORDER, Код");
  l.editBan.clear();
  l.helpTopic.clear();
  l.commands = {{shapes::ListCommand::Excel, {}}};
  l.printKind = 0;
  return l;
}

QList<qint64> pendingAgreementKeys(const Session& session, const QDate& today) {
  const db::SqlPiece c = pendingCondition(session, today);
  return keysOf(session.database(),
                QStringLiteral("SELECT p.\"Код\"") + kPendingFrom + c.sql +
                    QStringLiteral(" ORDER BY COALESCE(substr(CDATE(p.DOP_START), 1, 10), ''), p.\"Код\""),
                c.binds);
}

// Does not test the mark or the start date; choosing what is due is left to the caller. The
// outcome false means that no contract was changed.
bool applyAgreement(const Session& session, qint64 key) {
  requireRight(session, QStringLiteral("IS_DOG"));
  requireRight(session, kAgreementBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
  QSqlQuery a = db.exec(QStringLiteral("SELECT DOG_ID, RAZ_SUMM, Name_Post FROM Postavshik WHERE \"Код\" = ?"), {key});
  if (!a.next()) {
    db.check(a);
    return false;
  }
  const qint64 contractId = a.value(0).toLongLong();
  // RAZ_SUMM is taken as the card stored it; it is not worked out again from the contract's
  // present sum.
  const Money sum = Money::fromDouble(a.value(1).toDouble());
  const QString number = a.value(2).toString();
  a.finish();
  QSqlQuery c = db.exec(QStringLiteral("SELECT Summa, CHECK_NDS, NDS_PRO FROM Dogovor WHERE \"Код\" = ?"), {contractId});
  if (!c.next()) {
    db.check(c);
    c.finish();
    // The contract is gone, so the mark is cleared and committed, or the agreement would keep
    // waiting for a contract that cannot come back.
    db.exec(QStringLiteral("UPDATE Postavshik SET AUTO_CALC_SUM_DOG = 0 WHERE \"Код\" = ?"), {key});
    t.commit();
    return false;
  }
  const QString oldSum = c.value(0).toString();
  const bool vatIncluded = c.value(1).toInt() != 0;
  const int rate = c.value(2).toInt();
  c.finish();
  // Checked after the contract was found, because clearing the mark of an orphan must not fail on
  // a visibility test for a contract that does not exist.
  if (!contracts::mayViewContract(session, contractId)) throw RightError(kNoRightMessage);
  // The VAT split belongs to the new sum: recomputed to kopecks, or none without VAT.
  const VatSplit split = vatIncluded ? splitVat(sum, rate) : VatSplit{sum, Money()};
  writeContractSum(db, contractId, sum, split);
  db.exec(QStringLiteral("UPDATE Postavshik SET AUTO_CALC_SUM_DOG = ? WHERE \"Код\" = ?"), {int(kSumApplied), key});
  // The old sum is read as text before the update and only serves the journal; if it cannot be
  // read as an amount, it is shown as zero.
  const QString shownOld = readAmount(oldSum).value_or(Money()).toText();
  AddContractJournalEntry(session, agU("Изменение суммы договора"),
                          agU("Изменена сумма договора с '") + shownOld + agU("' на '") + sum.toText() +
                              agU("' по доп. соглашению № '") + number + QLatin1Char('\'') + forContract(contractId),
                          contractId, kJournalContract);
  t.commit();
  return true;
}

int applyPendingAgreements(const Session& session, const QDate& today) {
  // Runs before the keys are read and outside the per-agreement transactions, so its effect stays
  // even if applying fails later.
  dropOrphans(session.database());
  int applied = 0;
  // The keys are collected before the first change. When two agreements of one contract are due,
  // each writes its own RAZ_SUMM, so the later one in the order decides the final sum.
  for (qint64 key : pendingAgreementKeys(session, today))
    if (applyAgreement(session, key)) ++applied;
  return applied;
}

}  // namespace kv::contract
