#include "contract/schedule.h"

#include <QSqlQuery>
#include <cmath>

#include "contract/contractjournal.h"
#include "contract/contractsums.h"
#include "core/contracts/cardtabs.h"
#include "core/db/database.h"
#include "core/db/queryhelpers.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/dates.h"

namespace kv::contract {

namespace {

QString schedUtf8(const char* s) { return QString::fromUtf8(s); }

const QString kAddType = QStringLiteral("Добавление платежа");
const QString kChangeType = QStringLiteral("Изменение платежа");
const QString kDeleteType = QStringLiteral("Удаление платежа");
const QString kAcceptType = QStringLiteral("Принять платеж");

const QString kScheduleColumns = QStringLiteral(
    "\"Код\", nom_plat, DOP_NUM, NOMER_PLAT_PORUCH, sosot, Data_graf, Summa_graf, data_plat, plat_Sum, data_soobsh,"
    " kontr, kontr_poluch, user_name, plat_osnov, Dop_p5, Dop_p4, NEUST_VALUE, NEUST_DATE");

// A stored sum: the shown form, older rows plain numbers; what cannot be read counts as nothing.
Money storedMoney(const QVariant& v) { return Money::parse(v.toString()).value_or(Money()); }
QString shownDay(const QDate& d) { return d.isValid() ? toShownDate(d) : QString(); }
QVariant dbDay(const QDate& d) { return d.isValid() ? QVariant(toDbDate(d)) : QVariant(QMetaType(QMetaType::QString)); }
QVariant textDay(const QDate& d) { return d.isValid() ? QVariant(toShownDate(d)) : QVariant(QString()); }

PaymentRow paymentFrom(const QSqlQuery& q) {
  PaymentRow r;
  r.key = q.value(0).toLongLong();
  r.number = q.value(1).toString();
  r.extraNumber = q.value(2).toString();
  r.orderNumber = q.value(3).toString();
  r.state = q.value(4).toString();
  r.planned = dateOfValue(q.value(5));
  r.plannedSum = storedMoney(q.value(6));
  r.paidOn = dateOfValue(q.value(7));
  r.paidSum = storedMoney(q.value(8));
  r.noticeOn = dateOfValue(q.value(9));
  r.payer = q.value(10).toString();
  r.payee = q.value(11).toString();
  r.user = q.value(12).toString();
  r.basis = q.value(13).toString();
  r.stageKey = q.value(14).toString();
  r.stageText = q.value(15).toString();
  if (!q.value(16).isNull()) r.penalty = q.value(16).toDouble();
  r.penaltyOn = dateOfValue(q.value(17));
  return r;
}

// Something was paid on the row: a payment date or a paid sum.
bool hasPayment(const PaymentRow& r) { return r.paidOn.isValid() || r.paidSum.units() != 0; }

// The lock and the right, inside the write's transaction.
void requirePaymentsOpen(const Session& session, qint64 contractId, LockedCommand command) {
  requireRight(session, kPaymentsBan);
  if (isContractClosed(session.database(), contractId)) throw ClosedContractRefusal(command);
}

Money requiredSum(const QString& text) {
  if (text.trimmed().isEmpty()) throw Refusal(QStringLiteral("Не введена сумма платежа."));
  const auto m = readAmount(text);
  if (!m) throw Refusal(schedUtf8("Сумма платежа «%1» не распознана. Введите сумму цифрами, например 12 500,00.").arg(text.trimmed()));
  return *m;
}

// The planned columns the editor writes, with the stage or without it.
QVariantMap plannedValues(const PaymentEntry& e, Money sum, const QString& contractNumber, qint64 contractId) {
  return {{schedUtf8("nom_plat"), e.number.trimmed()},
          {schedUtf8("Data_graf"), dbDay(e.planned)},
          {schedUtf8("Summa_graf"), shownMoney(sum)},
          {schedUtf8("data_soobsh"), textDay(e.noticeOn)},
          {schedUtf8("Doc_p_nom"), contractNumber},
          {schedUtf8("kontr"), e.payer},
          {schedUtf8("kontr_poluch"), e.payee},
          {schedUtf8("user_name"), e.user},
          {schedUtf8("plat_osnov"), e.basis},
          {schedUtf8("DOP_NUM"), e.extraNumber},
          {schedUtf8("DOG_ID"), contractId},
          {schedUtf8("Dop_p5"), e.withoutStage ? QString() : e.stageKey},
          {schedUtf8("Dop_p4"), e.withoutStage ? QString() : e.stageText}};
}

QString removedText(const QString& paymentNumber, const QString& contractNumber) {
  return schedUtf8("Удален платеж № ' ") + paymentNumber + schedUtf8(" '. Для договора : ") + contractNumber;
}

void removeRow(const db::Database& db, qint64 key) {
  db.exec(QStringLiteral("DELETE FROM NEUST_HISTORY WHERE PLAT_ID = ?"), {key});
  db.exec(QStringLiteral("DELETE FROM Grafic_Plat WHERE \"Код\" = ?"), {key});
}

}  // namespace

QString closedContractMessage(LockedCommand command) {
  switch (command) {
    case LockedCommand::New:
      return schedUtf8("Данный договор имеет статус \"закрыт\", для внесения изменения в платежей измените его статус.");
    case LockedCommand::Change:
      return schedUtf8("Данный договор имеет статус \"закрыт\", для внесения изменения в платежей измените его статус "
                       "на вкладке \"Закрытия договора\" в разделе \"Основные\".");
    case LockedCommand::Accept:
      break;
  }
  return schedUtf8("Данный договор имеет статус \"закрыт\", для внесения изменений в платежи измените статус договора "
                   "на вкладке \"Закрытия договора\" в разделе \"Основные\".");
}

bool isContractClosed(const db::Database& db, qint64 contractId) {
  return db.scalar(QStringLiteral("SELECT TRIM(COALESCE(Sost, '')) FROM Dogovor WHERE \"Код\" = ?"), {contractId})
             .toString() == kPaymentClosed;
}

QList<PaymentRow> loadSchedule(const db::Database& db, qint64 contractId) {
  QSqlQuery q(db.connection());
  q.setForwardOnly(true);
  db::ReopenQuery(q, QStringLiteral("SELECT %1 FROM Grafic_Plat WHERE DOG_ID = ? ORDER BY \"Код\"").arg(kScheduleColumns),
                  {contractId});
  QList<PaymentRow> out;
  while (q.next()) out << paymentFrom(q);
  db.check(q);
  return out;
}

std::optional<PaymentRow> loadPayment(const db::Database& db, qint64 contractId, qint64 key) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM Grafic_Plat WHERE \"Код\" = ? AND DOG_ID = ?").arg(kScheduleColumns),
                        {key, contractId});
  if (!q.next()) {
    db.check(q);
    return std::nullopt;
  }
  return paymentFrom(q);
}

void checkPaymentEntry(const PaymentEntry& e) {
  if (e.number.trimmed().isEmpty())
    throw Refusal(schedUtf8("Не введён номер платежа. Номер платежа является обязательным и уникальным параметром."));
  if (!e.withoutStage && e.stageKey.trimmed().isEmpty()) throw Refusal(schedUtf8("Не выбран этап!!!"));
  requiredSum(e.sumText);
}

qint64 addPayment(const Session& session, const contracts::ContractContext& contract, const PaymentEntry& e) {
  checkPaymentEntry(e);
  const Money sum = requiredSum(e.sumText);
  const db::Database& db = session.database();
  db::Transaction t(db);
  requirePaymentsOpen(session, contract.id, LockedCommand::Change);
  const QString number = contractNumberNow(db, contract.id);
  QVariantMap row = plannedValues(e, sum, number, contract.id);
  row.insert(schedUtf8("sosot"), kPaymentOpen);
  row.insert(schedUtf8("data_plat"), QString());
  row.insert(schedUtf8("plat_Sum"), QStringLiteral("0"));
  const qint64 key = db.insert(QStringLiteral("Grafic_Plat"), row);
  QString details = schedUtf8("Номер платежа '") + e.number.trimmed() + QLatin1Char('\'');
  auto part = [&](const char* lead, const QString& v) {
    if (!v.trimmed().isEmpty()) details += schedUtf8(lead) + v + schedUtf8("';");
  };
  part(" Дата платежа '", shownDay(e.planned));
  part(" Сумма платежа '", shownMoney(sum));
  part(" Плательщик '", e.payer);
  part(" Получатель '", e.payee);
  part(" Основание '", e.basis);
  if (!e.withoutStage) part(" Этап '", e.stageText);
  journalContract(session, contract.id, kAddType,
                  schedUtf8("Добавлен платеж : ") + details + QLatin1Char('.') + kForContractNo + number + QLatin1Char('.'));
  t.commit();
  return key;
}

bool changePayment(const Session& session, const contracts::ContractContext& contract, qint64 key,
                   const PaymentEntry& e) {
  checkPaymentEntry(e);
  const Money sum = requiredSum(e.sumText);
  const db::Database& db = session.database();
  db::Transaction t(db);
  requirePaymentsOpen(session, contract.id, LockedCommand::Change);
  const std::optional<PaymentRow> old = loadPayment(db, contract.id, key);
  if (!old) return false;
  const QString number = contractNumberNow(db, contract.id);
  QVariantMap row = plannedValues(e, sum, number, contract.id);
  // An accepted payment stays accepted: only its state follows a new planned sum.
  if (hasPayment(*old)) row.insert(schedUtf8("sosot"), old->paidSum >= sum ? kPaymentClosed : kPaymentOpen);
  db::updateRow(db, QStringLiteral("Grafic_Plat"), key, row);

  const QString paymentNo = e.number.trimmed();
  const QString tail = schedUtf8(" '. Для договора № : ") + number + QLatin1Char('.');
  auto changed = [&](const char* lead, const QString& before, const QString& now) {
    if (before == now) return;
    journalContract(session, contract.id, kChangeType,
                    schedUtf8(lead) + paymentNo + schedUtf8(" с ' ") + before + schedUtf8(" ' на ' ") + now + tail);
  };
  if (old->number != paymentNo)
    journalContract(session, contract.id, kChangeType,
                    schedUtf8("Изменен номер платежа с ' ") + old->number + schedUtf8(" ' на ' ") + paymentNo +
                        schedUtf8(" '. ") + kForContractNo + number + QLatin1Char('.'));
  changed("Изменена дата платежа № ", shownDay(old->planned), shownDay(e.planned));
  changed("Изменена сумма платежа № ", shownMoney(old->plannedSum), shownMoney(sum));
  changed("Изменен этап платежа № ", old->stageText, e.withoutStage ? QString() : e.stageText);
  changed("Изменен плательщик платежа № ", old->payer, e.payer);
  changed("Изменен получатель платежа № ", old->payee, e.payee);
  changed("Изменено основание платежа № ", old->basis, e.basis);
  t.commit();
  return true;
}

bool deletePayment(const Session& session, const contracts::ContractContext& contract, qint64 key) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  requirePaymentsOpen(session, contract.id, LockedCommand::Change);
  const std::optional<PaymentRow> old = loadPayment(db, contract.id, key);
  if (!old) return false;
  const QString number = contractNumberNow(db, contract.id);
  removeRow(db, key);
  journalContract(session, contract.id, kDeleteType, removedText(old->number, number));
  t.commit();
  return true;
}

// ---------------------------------------------------------------- generation

QList<QDate> scheduleDates(ScheduleKind kind, const QDate& first, int count) {
  QList<QDate> out;
  if (!first.isValid()) return out;
  // Always from the first date, so a short month does not shorten the months after it.
  for (int i = 0; i < count; ++i) out << (kind == ScheduleKind::Weekly ? first.addDays(7 * i) : first.addMonths(i));
  return out;
}

void checkScheduleRequest(const ScheduleRequest& r) {
  requiredSum(r.sumText);
  if (!r.first.isValid()) throw Refusal(schedUtf8("Не введена дата платежа"));
  if (r.count < 0) throw Refusal(schedUtf8("Количество платежей не может быть отрицательным."));
}

ScheduleResult generateSchedule(const Session& session, const contracts::ContractContext& contract,
                                const ScheduleRequest& r) {
  checkScheduleRequest(r);
  const Money sum = requiredSum(r.sumText);
  const db::Database& db = session.database();
  db::Transaction t(db);
  requirePaymentsOpen(session, contract.id, LockedCommand::Change);
  const QString number = contractNumberNow(db, contract.id);
  ScheduleResult result;
  if (r.replace) {
    for (const PaymentRow& old : loadSchedule(db, contract.id)) {
      if (hasPayment(old) || old.closed()) {
        ++result.keptPaid;
        continue;
      }
      removeRow(db, old.key);
      journalContract(session, contract.id, kDeleteType, removedText(old.number, number));
      ++result.removed;
    }
  }
  const QString sumShown = shownMoney(sum);
  const QList<QDate> dates = scheduleDates(r.kind, r.first, r.count);
  for (int i = 0; i < dates.size(); ++i) {
    const QString paymentNo = QString::number(i + 1);
    db.insert(QStringLiteral("Grafic_Plat"), {{schedUtf8("nom_plat"), paymentNo},
                                              {schedUtf8("Data_graf"), dbDay(dates.at(i))},
                                              {schedUtf8("Summa_graf"), sumShown},
                                              {schedUtf8("sosot"), kPaymentOpen},
                                              {schedUtf8("Doc_p_nom"), number},
                                              {schedUtf8("kontr"), r.payer},
                                              {schedUtf8("kontr_poluch"), r.payee},
                                              {schedUtf8("user_name"), r.user},
                                              {schedUtf8("data_plat"), QString()},
                                              {schedUtf8("plat_Sum"), QStringLiteral("0")},
                                              {schedUtf8("DOG_ID"), contract.id}});
    journalContract(session, contract.id, kAddType,
                    schedUtf8("Добавлен платеж : Номер платежа '") + paymentNo + schedUtf8("' Дата платежа '") +
                        shownDay(dates.at(i)) + schedUtf8("'; Сумма платежа '") + sumShown + schedUtf8("';.") +
                        kForContractNo + number + QLatin1Char('.'));
    ++result.added;
  }
  t.commit();
  return result;
}

// ---------------------------------------------------------------- accepting

PaymentAcceptance acceptancePreset(const PaymentRow& row) {
  if (row.closed() && hasPayment(row))
    return {row.paidOn.isValid() ? row.paidOn : row.planned, shownMoney(row.paidSum), row.orderNumber};
  const Money debt = row.paidSum.units() > 0 && row.paidSum < row.plannedSum ? row.difference() : row.plannedSum;
  return {row.planned, shownMoney(debt), row.orderNumber};
}

void checkAcceptance(const PaymentAcceptance& p) {
  if (!p.paidOn.isValid()) throw Refusal(schedUtf8("Введите дату платежа"));
  if (p.sumText.trimmed().isEmpty()) throw Refusal(schedUtf8("Введите сумму платежа"));
  if (!readAmount(p.sumText))
    throw Refusal(schedUtf8("Сумма платежа «%1» не распознана. Введите сумму цифрами, например 12 500,00.").arg(p.sumText.trimmed()));
}

namespace {

// The columns a part payment's own row takes from the row it was paid on.
const QString kSplitColumns = QStringLiteral(
    "nom_plat, Data_graf, data_soobsh, Doc_p_nom, Del_plat, Dop_p4, Dop_p5, DOP_NUM, DOG_ID, TRUE_SEND, plat_osnov,"
    " kontr_poluch, user_name, date_send, kontr");

// A part paid on the row becomes a closed row of its own with its date, sum and order number, so
// a later part never overwrites them and the penalty sees the debt as it was each day.
void splitOffPart(const db::Database& db, qint64 key, Money part, const QDate& paidOn, const QString& orderNumber) {
  const qint64 partKey = db.insertSql(
      QStringLiteral("INSERT INTO Grafic_Plat (%1) SELECT %1 FROM Grafic_Plat WHERE \"Код\" = ?").arg(kSplitColumns), {key});
  db::updateRow(db, QStringLiteral("Grafic_Plat"), partKey,
                {{schedUtf8("Summa_graf"), shownMoney(part)},
                 {schedUtf8("plat_Sum"), shownMoney(part)},
                 {schedUtf8("data_plat"), dbDay(paidOn)},
                 {schedUtf8("NOMER_PLAT_PORUCH"), orderNumber},
                 {schedUtf8("sosot"), kPaymentClosed}});
}

}  // namespace

std::optional<QString> acceptPayment(const Session& session, const contracts::ContractContext& contract, qint64 key,
                                     const PaymentAcceptance& p, AcceptMode mode) {
  checkAcceptance(p);
  const Money sum = *readAmount(p.sumText);
  const db::Database& db = session.database();
  db::Transaction t(db);
  requirePaymentsOpen(session, contract.id, LockedCommand::Accept);
  const std::optional<PaymentRow> old = loadPayment(db, contract.id, key);
  if (!old) return std::nullopt;
  QString value = schedUtf8("Принят платеж № ' ") + old->number + schedUtf8(" '; Дата платежа '") + toShownDate(p.paidOn) +
                  schedUtf8("'; Сумма платежа ") + shownMoney(sum) + QLatin1Char(';');
  QString state;
  if (mode == AcceptMode::Add && !old->closed()) {
    // Every part keeps its own row; the open row holds what is still owed.
    Money debt = old->plannedSum;
    const Money before = old->paidSum.units() > 0 ? old->paidSum : Money();
    if (before.units() > 0) {
      splitOffPart(db, key, before, old->paidOn.isValid() ? old->paidOn : p.paidOn, old->orderNumber);
      debt -= before;
    }
    if (sum < debt) {
      splitOffPart(db, key, sum, p.paidOn, p.orderNumber);
      state = kPaymentOpen;
      db::updateRow(db, QStringLiteral("Grafic_Plat"), key,
                    {{schedUtf8("Summa_graf"), shownMoney(debt - sum)},
                     {schedUtf8("plat_Sum"), QStringLiteral("0")},
                     {schedUtf8("data_plat"), QString()},
                     {schedUtf8("NOMER_PLAT_PORUCH"), QString()},
                     {schedUtf8("sosot"), state}});
      value += schedUtf8(" Остаток платежа ") + shownMoney(debt - sum) + QLatin1Char(';');
    } else {
      state = kPaymentClosed;
      db::updateRow(db, QStringLiteral("Grafic_Plat"), key,
                    {{schedUtf8("Summa_graf"), shownMoney(debt)},
                     {schedUtf8("plat_Sum"), shownMoney(sum)},
                     {schedUtf8("data_plat"), dbDay(p.paidOn)},
                     {schedUtf8("NOMER_PLAT_PORUCH"), p.orderNumber},
                     {schedUtf8("sosot"), state}});
      if (before.units() > 0) value += schedUtf8(" Оплачено всего ") + shownMoney(before + sum) + QLatin1Char(';');
    }
  } else {
    // A correction: the sum replaces what the row holds.
    const Money paid = mode == AcceptMode::Add ? old->paidSum + sum : sum;
    state = paid >= old->plannedSum ? kPaymentClosed : kPaymentOpen;
    db::updateRow(db, QStringLiteral("Grafic_Plat"), key,
                  {{schedUtf8("sosot"), state},
                   {schedUtf8("data_plat"), dbDay(p.paidOn)},
                   {schedUtf8("plat_Sum"), shownMoney(paid)},
                   {schedUtf8("NOMER_PLAT_PORUCH"), p.orderNumber}});
    if (paid != sum) value += schedUtf8(" Оплачено всего ") + shownMoney(paid) + QLatin1Char(';');
  }
  const QString number = contractNumberNow(db, contract.id);
  journalContract(session, contract.id, kAcceptType, value + schedUtf8(". Для договора : ") + number);
  t.commit();
  return state;
}

shapes::ListDeclaration scheduleListDeclaration(qint64 contractId) {
  using K = shapes::ListColumn::Kind;
  shapes::ListDeclaration d;
  d.objectName = QStringLiteral("cxGridGraf");
  d.title = schedUtf8("График платежей");
  // An empty or unreadable paid sum counts as nothing paid.
  d.selectSql = schedUtf8(
      "SELECT \"Код\", nom_plat, DOP_NUM, NOMER_PLAT_PORUCH, sosot, Data_graf, ccur(Summa_graf) AS cursum, NEUST_VALUE,"
      " NEUST_DATE, data_plat, COALESCE(ccur(plat_Sum), 0) AS curplat, data_soobsh, kontr, kontr_poluch, Dop_p4,"
      " COALESCE(ccur(Summa_graf), 0) - COALESCE(ccur(plat_Sum), 0) AS raz_sum, user_name, plat_osnov"
      " FROM Grafic_Plat WHERE DOG_ID = ?");
  d.selectBinds = {contractId};
  d.keyColumn = schedUtf8("Код");
  d.orderBy = schedUtf8("Код");
  const auto col = [&](const char* field, const char* caption, K kind, int width, bool visible = true) {
    d.columns << shapes::ListColumn{schedUtf8(field), schedUtf8(caption), kind, width, visible};
  };
  col("nom_plat", "Номер", K::Text, 60);
  col("DOP_NUM", "Доп. номер", K::Text, 80);
  col("NOMER_PLAT_PORUCH", "Номер платежного поручения", K::Text, 110);
  col("sosot", "Состояние", K::Text, 70);
  col("Data_graf", "Дата платежа", K::Date, 90);
  col("cursum", "Сумма платежа", K::Money, 110);
  col("NEUST_VALUE", "Неустойка", K::Money, 90);
  col("NEUST_DATE", "Дата расчета неустойки", K::Date, 90);
  col("data_plat", "Фактич. дата платежа", K::Date, 90);
  col("curplat", "Фактич. сумма", K::Money, 110);
  col("data_soobsh", "Дата уведом.", K::Date, 90, false);
  col("kontr", "Плательщик", K::Text, 150);
  col("kontr_poluch", "Получатель", K::Text, 150);
  col("Dop_p4", "Этап/Вид работ", K::Text, 120);
  col("raz_sum", "Разница сумм", K::Money, 110);
  col("user_name", "Пользователь", K::Text, 100);
  col("plat_osnov", "Основание", K::Text, 150);
  d.showAdd = d.showOpen = d.showDelete = false;
  d.showPrint = d.showHtml = false;
  d.emptyText = schedUtf8("График платежей пуст");
  return d;
}

TaskOffer paymentTaskOffer(const contracts::ContractContext& contract, qint64 key, const PaymentEntry& e) {
  TaskOffer o;
  o.ownerKind = schedUtf8("Договор");
  o.ownerNumber = contract.number;
  o.ownerId = contract.id;
  o.comment = schedUtf8("Платеж №") + e.number.trimmed() + schedUtf8(" по договору ") + contract.number + QLatin1Char('\n') +
              schedUtf8("Плательщик: ") + e.payer + schedUtf8("; Дата платежа: ") + shownDay(e.planned) + schedUtf8("; Сумма: ") +
              normaliseAmountText(e.sumText) + QLatin1Char('\n') + e.basis;
  o.taskType = schedUtf8("Платеж");
  o.date = e.planned;
  o.objectKind = o.taskType;
  o.objectId = key;
  return o;
}

contractreg::PenaltyOverrides penaltyOverridesFromForm(const QVariantMap& v) {
  const auto number = [&](const char* column) { return readDecimal(v.value(schedUtf8(column)).toString()).value_or(0); };
  contractreg::PenaltyOverrides o;
  o.method = std::max(0, v.value(schedUtf8("NEUST_TYPE")).toInt());
  o.fromDueDay = v.value(schedUtf8("NEUST_ADD_DAY")).toBool();
  o.shareNumerator = int(std::lround(number("STAVKA_CB")));
  o.shareDenominator = int(std::lround(number("KOF_NEUST")));
  o.percent = number("NEUST_PERCENT");
  o.dailySum = number("NEUST_SUMM");
  return o;
}

}  // namespace kv::contract
