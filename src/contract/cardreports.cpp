#include "contract/cardreports.h"

#include <QSqlQuery>
#include <vector>

#include "contract/contractsave.h"
#include "contract/contractsums.h"
#include "contract/parties.h"
#include "contract/subcontracts.h"
#include "core/db/database.h"
#include "core/html/htmlreport.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "core/util/money.h"

namespace kv::contract {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

QString field(const ContractForm& f, const char* column) {
  const QVariant v = f.values.value(s(column));
  if (v.typeId() == QMetaType::QDate) return v.toDate().isValid() ? toShownDate(v.toDate()) : QString();
  return v.toString();
}

QString yesNo(const ContractForm& f, const char* column) {
  return f.values.value(s(column)).toBool() ? s("Да") : s("Нет");
}

QString shownDate(const QVariant& v) {
  if (v.isNull()) return {};
  const QDate d = dateOfValue(v);
  return d.isValid() ? toShownDate(d) : v.toString();
}

Money amount(const QVariant& v) { return Money::parse(v.toString()).value_or(Money()); }
QString formatted(Money m) { return m.toText(true); }

// A list of rows: the columns of a statement over the contract, each cell as `cell` makes it.
QList<QStringList> rowsOf(const db::Database& db, const QString& sql, const QVariantList& binds,
                          const std::function<QStringList(const QSqlQuery&)>& cell) {
  QList<QStringList> rows;
  QSqlQuery q = db.exec(sql, binds);
  while (q.next()) rows << cell(q);
  db.check(q);
  return rows;
}

struct PaymentTotals {
  QList<QStringList> rows;
  Money planned, paid;
  int count = 0;
};

// A contract's payment schedule: the rows of the "Платежи" tables, planned and paid sums.
PaymentTotals payments(const db::Database& db, qint64 contractId) {
  PaymentTotals t;
  t.rows = rowsOf(db,
                  s("SELECT nom_plat, sosot, Data_graf, Summa_graf, data_plat, plat_Sum FROM Grafic_Plat WHERE DOG_ID = ?"
                    " ORDER BY \"Код\""),
                  {contractId}, [&](const QSqlQuery& q) {
                    const Money planned = amount(q.value(3)), paid = amount(q.value(5));
                    t.planned = t.planned + planned;
                    t.paid = t.paid + paid;
                    ++t.count;
                    return QStringList{q.value(0).toString(), q.value(1).toString(), shownDate(q.value(2)),
                                       formatted(planned), q.value(4).toString(), formatted(paid)};
                  });
  return t;
}

// Field lines of the card's editors: caption and column.
void fieldLines(html::HtmlReport& r, const ContractForm& form, const std::vector<std::pair<const char*, const char*>>& lines) {
  for (const auto& [caption, column] : lines) r.field(s(caption), field(form, column));
}
void subjectAndNote(html::HtmlReport& r, const ContractForm& form) {
  r.line(s("Предмет договора :"));
  r.text(field(form, "Predmet"));
  r.line(s("Примечание :"));
  r.text(field(form, "Primech"));
}

const QStringList kPaymentHeader{s("Номер"), s("Состояние"), s("Дата"), s("Сумма"), s("Факт. дата"), s("Факт. сумма")};

}  // namespace

void contractCardReport(const Session& session, qint64 contractId, const ContractForm& form, html::HtmlReport& r) {
  const db::Database& db = session.database();
  const bool sums = !session.hideContractSums;
  r.title(s("Карточка договора № ") + field(form, "Noner_doc"));
  r.rule();
  fieldLines(r, form, {{"Номер договора", "Noner_doc"}, {"Дополнительный номер", "Dop_nomer"},
                       {"Дата заключения", "Data_z"}, {"Дата окончания", "Data_o"}});
  if (sums) r.field(s("Сумма"), field(form, "Summa"));
  fieldLines(r, form, {{"Валюта", "valut"}, {"Ответственный исполнитель", "Ispoln"}});
  r.field(s("Пролонгация"), yesNo(form, "Prolong"));
  r.field(s("Бессрочный"), yesNo(form, "Bessroch"));
  subjectAndNote(r, form);
  if (form.vat) {
    r.field(s("НДС"), s("Да"));
    r.field(s("Процент НДС"), QString::number(form.vatRate));
    // The VAT amounts tell the sum: they follow its right.
    if (sums) {
      r.field(s("Сумма НДС"), field(form, "NDS_SUMM"));
      r.field(s("Сумма без НДС"), field(form, "NDS_ALL"));
    }
  } else {
    r.field(s("НДС"), s("Нет"));
  }
  r.paragraph();

  r.section(s("Контрагенты"));
  QList<QStringList> parties;
  for (const PartyRow& p : loadParties(db, contractId)) {
    const QVariant type =
        db.scalar(s("SELECT Tip FROM ContrAgent WHERE name_agent = ? ORDER BY \"Код\" LIMIT 1"), {p.name});
    parties << QStringList{p.name, p.role, type.toString()};
  }
  r.table({s("Контрагент"), s("Роль"), s("Тип")}, parties);

  r.section(s("Платежи"));
  PaymentTotals pay = payments(db, contractId);
  QStringList header = kPaymentHeader;
  if (!sums) {
    header.removeAt(5);
    header.removeAt(3);
    for (QStringList& row : pay.rows) {
      row.removeAt(5);
      row.removeAt(3);
    }
  }
  r.table(header, pay.rows);

  r.section(s("Согласования"));
  r.table({s("Согласователь"), s("Дата передачи на ссогласование"), s("Дата окончания согласования"),
           s("Дата возврата с согласования"), s("Факт. дата согласования"), s("Состояния"), s("Комментарий")},
          rowsOf(db,
                 s("SELECT name_sog, DATE_PEREDACHI, data_soglas, DATE_VOZRAT, Fact_sog, sost_soglas, Coment"
                   " FROM Soglas_tab WHERE DOG_ID = ? ORDER BY \"Код\""),
                 {contractId}, [](const QSqlQuery& q) {
                   return QStringList{q.value(0).toString(), shownDate(q.value(1)), shownDate(q.value(2)),
                                      shownDate(q.value(3)),  shownDate(q.value(4)), q.value(5).toString(),
                                      q.value(6).toString()};
                 }));

  r.section(s("Доп. соглашения"));
  r.table({s("Номер"), s("Дата"), s("Описание"), s("Субподряд")},
          rowsOf(db, s("SELECT Name_Post, Contact_post, Dop1, NOMER_SUB FROM Postavshik WHERE DOG_ID = ? ORDER BY \"Код\""),
                 {contractId}, [](const QSqlQuery& q) {
                   return QStringList{q.value(0).toString(), shownDate(q.value(1)), q.value(2).toString(),
                                      q.value(3).toString()};
                 }));
}

void profitabilityReport(const Session& session, qint64 contractId, const ContractForm& form, html::HtmlReport& r) {
  if (session.hideContractSums) throw RightError(kNoRightMessage);
  const db::Database& db = session.database();
  const Money sum = amount(form.values.value(s("Summa")));
  r.title(s("Рентабельность  договора № ") + field(form, "Noner_doc"));
  r.rule();
  fieldLines(r, form, {{"Номер договора", "Noner_doc"}, {"Дата заключения", "Data_z"}, {"Дата окончания", "Data_o"},
                       {"Сумма", "Summa"}, {"Валюта", "valut"}});
  subjectAndNote(r, form);
  r.paragraph();

  r.section(s("Контрагенты"));
  QList<QStringList> parties;
  for (const PartyRow& p : loadParties(db, contractId)) parties << QStringList{p.name, p.role, p.inn};
  r.table({s("Наименование"), s("Роль"), s("ИНН")}, parties);

  // Paid and remaining as the card's remainder counts them: every paid amount of the schedule.
  r.section(s("Платежи по основному договору"));
  const PaymentTotals main = payments(db, contractId);
  r.table(kPaymentHeader, main.rows);
  const Money paid = paidSum(db, contractId);
  const Money left = contractRemainder(db, contractId, sum);
  r.text(s("Сумма : ") + formatted(sum));
  r.text(s("Оплачено : ") + formatted(paid));
  r.text(s("Осталось оплатить : ") + formatted(left));

  Money subSum, subPaid, subLeft;
  const db::SqlPiece subs = subContractsQuery(session, contractId);
  QSqlQuery sq = db.exec(subs.sql + s(" ORDER BY Dogovor.\"Код\""), subs.binds);
  QList<std::pair<qint64, QString>> subList;
  QList<Money> subSums;
  while (sq.next()) {
    subList.append({sq.value(0).toLongLong(), sq.value(1).toString()});
    subSums << amount(sq.value(4));
  }
  db.check(sq);
  for (int i = 0; i < subList.size(); ++i) {
    const auto& [id, number] = subList.at(i);
    r.section(s("Платежи по субподряду ") + number);
    int n = 0;
    for (const PartyRow& p : loadParties(db, id))
      r.text(QStringLiteral("%1. Контрагент: %2, роль: %3").arg(++n).arg(p.name, p.role));
    const PaymentTotals pay = payments(db, id);
    r.table(kPaymentHeader, pay.rows);
    subSum = subSum + subSums.at(i);
    r.text(s("Сумма : ") + formatted(subSums.at(i)));
    r.text(s("Оплачено : "));
    r.text(formatted(pay.paid));
    subPaid = subPaid + pay.paid;
    r.text(s("Осталось оплатить : "));
    if (pay.count > 0) {
      const Money rest = pay.planned - pay.paid;
      r.text(formatted(rest));
      subLeft = subLeft + rest;
    } else {
      r.text(formatted(subSums.at(i)));
    }
  }

  r.section(s("Затраты"));
  Money planned, actual;
  r.table({s("Вид затрат"), s("Сумма (планируемая)"), s("Сумма (фактическая)")},
          rowsOf(db, s("SELECT VID_TRAT, SUMMA_PLAN, SUMMA_FACT FROM TRAT WHERE DOG_ID = ? ORDER BY KOD"), {contractId},
                 [&](const QSqlQuery& q) {
                   if (!q.isNull(1)) planned = planned + Money::fromDouble(q.value(1).toDouble());
                   if (!q.isNull(2)) actual = actual + Money::fromDouble(q.value(2).toDouble());
                   return QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
                 }));

  r.lineBreak();
  r.line(s("Итого : "));
  const auto total = [&](const QString& caption, const QString& value) { r.text(caption + value + s(";")); };
  total(s("Сумма по основному договору :  "), field(form, "Summa"));
  total(s("Сумма затрат (планируемые) :  "), planned.toText(false));
  total(s("Сумма затрат (фактические) :  "), actual.toText(false));
  total(s(" Сумма по субподрядам : "), formatted(subSum));
  total(s(" Разница сумм (договор и субподряды) : "), formatted(sum - subSum));
  total(s(" Разница сумм (договор - (субподряды + фактические затраты)) : "), formatted(sum - (subSum + actual)));
  total(s(" Разница сумм (договор и фактические затраты) : "), formatted(sum - actual));
  total(s(" Оплачено по основному договору : "), formatted(paid));
  total(s(" Оплачено по субподрядам : "), formatted(subPaid));
  total(s(" Осталось оплатить по основному договору : "), formatted(left));
  total(s(" Осталось оплатить по субподрядам : "), formatted(subLeft));

  // Document sums: bills 2, acts 0 or none, invoice-facturas, KS-3 certificates 10, UPD 11.
  const auto actSum = [&](const QString& where) {
    return Money::fromDouble(
        db.scalar(s("SELECT COALESCE(SUM(CCUR(SUMM_ACT)), 0) FROM ACT WHERE DOC_ID = ? AND ") + where, {contractId})
            .toDouble());
  };
  r.text(s(" Сумма по счетам: ") + formatted(actSum(s("TYPE_ACT = 2"))));
  r.text(s(" Сумма по актам: ") + formatted(actSum(s("COALESCE(TYPE_ACT, 0) = 0"))));
  r.text(s(" Сумма по счет фактурам: ") +
         formatted(Money::fromDouble(
             db.scalar(s("SELECT COALESCE(SUM(CCUR(SUMM_SHET)), 0) FROM SHET WHERE DOC_ID = ?"), {contractId}).toDouble())));
  r.text(s(" Сумма по КС3: ") + formatted(actSum(s("TYPE_ACT = 10"))));
  r.text(s(" Сумма по УПД: ") + formatted(actSum(s("TYPE_ACT = 11"))));
}

}  // namespace kv::contract
