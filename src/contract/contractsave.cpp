#include "contract/contractsave.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <cmath>
#include <tuple>

#include "contract/contractsums.h"
#include "contract/derivedcolumns.h"
#include "contract/numbers.h"
#include "contractregister/contractcommands.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/journal/journal.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/amountinwords.h"
#include "core/util/dates.h"
#include "core/util/strings.h"

namespace kv::contract {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The columns the card's editors give, then the ones it only reads.
const QStringList& editedColumns() {
  static const QStringList c = [] {
    QStringList l;
    for (const char* n :
         {"OrderKalk", "IN_NUMBER", "Data_s", "Data_z", "Data_o", "valut", "Summa", "Noner_doc", "Dop_nomer", "Data_uv",
          "STAVKA_CB", "KOF_NEUST", "NEUST_PERCENT", "NEUST_SUMM", "NEUST_TYPE", "NEUST_ADD_DAY", "Ispoln", "IspolnID",
          "IS_MAIL_CHECK", "MAIL_ISPOLN", "INICIATOR", "INICIATORID", "Predmet", "Primech", "Papka", "PAPK_ID", "Cod",
          "TYPE_DOG", "TYPE_DOC_KELMAR", "STRAH_NUM", "STRAH_DATE", "STRAH_COMPANY", "STRAH_SUMM", "N_PP", "Napominan",
          "Dney_do_okonchan", "Prolong", "Bessroch", "RamDog", "payment_delay", "signature", "DATE_PEREDACHI_NA_PODPIS",
          "DATE_PODIS", "DATE_OTP_KONTR", "SOG_SOB", "OSN_ZAKL", "Dop3", "Dop_d1", "Dop_d2", "Dop_d3", "DOC_OBJECT",
          "OBJECT_ADRESS", "TYPE_OBJ", "MANUALNDS", "dop_d4", "dop_d5", "IS_SEE_CONTR", "DATE_WORK", "DATE_WORK_FACT",
          "DAY_WORK", "OSNOV_WORK", "IS_OPLATA", "DATE_OPLATA", "SUM_OPLATA", "SUM_OPLATA_PROC", "SUM_OPLATA_PROC_FLOAT",
          "DATE_OPLATA_USLUG", "CHECK_NDS", "NDS_PRO", "NDS_SUMM", "NDS_ALL", "DATE_END_WORK", "TYPE_SIGN", "CHECK_SIGN",
          "KATEGORY_ID", "KATEGORY_NAME"})
      l << u(n);
    return l;
  }();
  return c;
}

const QSet<QString>& textDates() {
  static const QSet<QString> s = {u("Data_s"), u("Data_z"), u("Data_o"), u("Data_uv"), u("Dop3"), u("dop_d4")};
  return s;
}

db::ColType typeOf(const QString& column) {
  static const QHash<QString, db::ColType> types = [] {
    QHash<QString, db::ColType> h;
    if (const db::Table* t = db::mainSchema().find(QStringLiteral("Dogovor")))
      for (const db::Column& c : t->columns) h.insert(QString::fromUtf8(c.name).toLower(), c.type);
    return h;
  }();
  return types.value(column.toLower(), db::ColType::Text);
}

bool truthy(const QVariant& v) {
  if (v.isNull()) return false;
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  const QString s = v.toString().trimmed().toLower();
  return !(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false"));
}

bool blank(const QVariant& v) { return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()); }

bool isNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

std::optional<QDate> asDate(const QVariant& v) {
  if (v.typeId() == QMetaType::QDate) return v.toDate().isValid() ? std::optional<QDate>(v.toDate()) : std::nullopt;
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().isValid() ? std::optional<QDate>(v.toDateTime().date()) : std::nullopt;
  if (blank(v)) return std::nullopt;
  return parseDate(v.toString().trimmed());
}

bool same(const QVariant& a, const QVariant& b) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
  if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double) return std::fabs(a.toDouble() - b.toDouble()) < 1e-9;
  return a.toString() == b.toString();
}

}  // namespace

const QStringList& contractCardColumns() {
  static const QStringList c = editedColumns() + QStringList{u("Sost"), u("Dop1"), u("Dop2"), u("ID_DOC")};
  return c;
}

std::optional<QVariantMap> loadContractRow(const db::Database& db, qint64 contractId) {
  QStringList cols;
  for (const QString& c : contractCardColumns()) cols << db::quoteName(c);
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM Dogovor WHERE \"Код\" = ?").arg(cols.join(QStringLiteral(", "))),
                        {contractId});
  if (!q.next()) return std::nullopt;
  QVariantMap row;
  for (int i = 0; i < contractCardColumns().size(); ++i) row.insert(contractCardColumns()[i], q.value(i));
  return row;
}

QVariant storedForm(const QString& column, const QVariant& v) {
  using T = db::ColType;
  if (column.compare(QLatin1String("Dop1"), Qt::CaseInsensitive) == 0) {
    if (blank(v)) return QVariant();
    const auto dt = v.typeId() == QMetaType::QDateTime ? std::optional<QDateTime>(v.toDateTime()) : parseDateTime(v.toString());
    return dt ? QVariant(toDbDateTime(*dt)) : QVariant(v.toString());
  }
  switch (typeOf(column)) {
    case T::Bit:
      return truthy(v) ? 1 : 0;
    case T::Integer:
    case T::Counter: {
      if (blank(v)) return QVariant();
      if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
      if (isNumber(v)) return QVariant(qlonglong(std::llround(v.toDouble())));
      bool ok = false;
      const qlonglong n = v.toString().trimmed().toLongLong(&ok);
      return ok ? QVariant(n) : QVariant();
    }
    case T::Float: {
      if (blank(v)) return QVariant();
      if (isNumber(v)) return v.toDouble();
      const auto d = readDecimal(v.toString());
      return d ? QVariant(*d) : QVariant();
    }
    case T::Currency: {
      if (blank(v)) return QVariant();
      if (isNumber(v)) return Money::fromDouble(v.toDouble()).toDouble();
      const auto m = readAmount(v.toString());
      return m ? QVariant(m->toDouble()) : QVariant();
    }
    case T::DateTime: {
      const auto d = asDate(v);
      return d ? QVariant(toDbDate(*d)) : QVariant();
    }
    default:
      break;
  }
  if (textDates().contains(column)) {
    const auto d = asDate(v);
    if (d) return toShownDate(*d);
    return blank(v) ? QString() : v.toString().trimmed();
  }
  if (column.compare(QLatin1String("Summa"), Qt::CaseInsensitive) == 0) {
    if (isNumber(v)) return Money::fromDouble(v.toDouble()).toText();
    const auto m = readAmount(v.toString());
    return m ? m->toText() : v.toString();
  }
  return v.isNull() ? QString() : v.toString();
}

QString shownText(const QString& column, const QVariant& value) {
  const QVariant v = storedForm(column, value);
  if (v.isNull()) return {};
  switch (typeOf(column)) {
    case db::ColType::Bit:
      return v.toInt() ? QStringLiteral("Да") : QStringLiteral("Нет");
    case db::ColType::Currency:
      return Money::fromDouble(v.toDouble()).toText();
    case db::ColType::Float:
      return decimalText(v.toDouble());
    case db::ColType::DateTime: {
      const auto d = parseDate(v.toString());
      return d ? toShownDate(*d) : v.toString();
    }
    default:
      return v.toString();
  }
}

ContractForm formFromRow(const QVariantMap& row) {
  ContractForm f;
  for (const QString& c : editedColumns()) f.values.insert(c, storedForm(c, row.value(c)));
  f.closed = row.value(u("Sost")).toString().trimmed() == kStateClosed;
  f.mailing = row.value(u("IS_MAIL_CHECK")).toString().trimmed() == QLatin1String("1");
  f.prepayment = truthy(row.value(u("IS_OPLATA")));
  f.prepaymentPercent = shownPercent(row.value(u("SUM_OPLATA_PROC")), row.value(u("SUM_OPLATA_PROC_FLOAT")));
  f.vat = truthy(row.value(u("CHECK_NDS")));
  f.vatRate = row.value(u("NDS_PRO")).toInt();
  return f;
}

QVariantMap formColumns(const ContractForm& f) {
  QVariantMap w;
  for (const QString& c : editedColumns())
    if (f.values.contains(c)) w.insert(c, storedForm(c, f.values.value(c)));
  if (!f.closed) {
    w.insert(u("dop_d4"), QString());
    w.insert(u("dop_d5"), QString());
  }
  w.insert(u("IS_MAIL_CHECK"), f.mailing ? 1 : 0);
  if (!f.mailing) w.insert(u("MAIL_ISPOLN"), QString());
  if (f.prepayment) {
    w.insert(u("IS_OPLATA"), 1);
    const StoredPercent p = storedPercent(f.prepaymentPercent);
    w.insert(u("SUM_OPLATA_PROC"), p.whole);
    w.insert(u("SUM_OPLATA_PROC_FLOAT"), p.fraction);
  } else {
    w.insert(u("IS_OPLATA"), 0);
    w.insert(u("DATE_OPLATA"), QVariant());
    w.insert(u("SUM_OPLATA"), QVariant());
    w.insert(u("DATE_OPLATA_USLUG"), QVariant());
    w.insert(u("SUM_OPLATA_PROC"), 0);
    w.remove(u("SUM_OPLATA_PROC_FLOAT"));
  }
  // Without VAT the rate stays as stored, so ticking the box again brings it back.
  if (f.vat) w.insert(u("NDS_PRO"), f.vatRate);
  else w.remove(u("NDS_PRO"));
  return w;
}

QStringList changedColumns(const QVariantMap& stored, const QVariantMap& written) {
  QStringList out;
  for (const QString& c : editedColumns())
    if (written.contains(c) && !same(storedForm(c, stored.value(c)), written.value(c))) out << c;
  return out;
}

namespace {

enum class Line { Valued, Flag, ServiceUse, Kind };
struct JournalLine {
  const char* column;
  const char* label;
  Line kind = Line::Valued;
};

// The order and the wording users know from the journal.
const JournalLine kJournalLines[] = {
    {"Data_s", "Дата создания с '"},
    {"Data_z", "Дата заключения с '"},
    {"Data_o", "Дата окончания с '"},
    {"IN_NUMBER", "Входящий номер договора с '"},
    {"valut", "Валюта с '"},
    {"Summa", "Cумма с '"},  // the first letter is a Latin C, as the journal always had it
    {"Noner_doc", "Номер с '"},
    {"Dop_nomer", "Доп. номер с '"},
    {"Ispoln", "Исполнитель с '"},
    {"Predmet", "Предмет договора с '"},
    {"Primech", "Примечание с '"},
    {"Papka", "Папка с '"},
    {"Dop3", "Дата пролонгации с '"},
    {"Dop_d1", "Номер гос. регистрации с '"},
    {"TYPE_SIGN", "Способ подписания с '"},
    {"Prolong", "Пролонгация", Line::Flag},
    {"Bessroch", "Бесрочный", Line::Flag},
    {"RamDog", "Рамочный договор", Line::Flag},
    {"payment_delay", "Отсрочка платежа", Line::Flag},
    {"CHECK_SIGN", "Подписан", Line::Flag},
    {"signature", "На подписании у контрагента", Line::Flag},
    {"Dop_d2", "Для служебного пользования", Line::ServiceUse},
    {"Dop_d3", "Тип договора с '", Line::Kind},
    {"dop_d4", "Дата закрытия договора с '"},
    {"dop_d5", "Основание закрытия договора с '"},
    {"DATE_OPLATA", "Дата предоплаты с '"},
    {"SUM_OPLATA", "Сумма предоплаты с '"},
    {"DATE_OPLATA_USLUG", "Дата начала оказания услуг с '"},
    {"INICIATOR", "Инициатор с '"},
    {"DOC_OBJECT", "Объект с '"},
    {"TYPE_OBJ", "Тип объекта с '"},
    {"OrderKalk", "Смета изменена с с '"},
    {"DATE_END_WORK", "Дата окончания работ '"},
    {"STRAH_NUM", "Номер страхового договора '"},
    {"STRAH_DATE", "Дата страхового договора '"},
    {"STRAH_COMPANY", "Страховая компания '"},
    {"STRAH_SUMM", "Сумма страхового покрытия '"},
};

const QString kServiceUse = QStringLiteral("Для служебного");

QString flagLine(const QString& label, bool now) {
  return label + (now ? QStringLiteral(" с 'Нет' на 'Да';") : QStringLiteral(" с 'Да' на 'Нет';"));
}

}  // namespace

QString changeJournalText(const QString& number, const QVariantMap& stored, const QVariantMap& written,
                          const QStringList& more) {
  QStringList lines;
  for (const JournalLine& l : kJournalLines) {
    const QString c = u(l.column);
    if (!written.contains(c)) continue;
    const QString before = shownText(c, stored.value(c)), after = shownText(c, written.value(c));
    if (before == after) continue;
    const QString label = u(l.label);
    switch (l.kind) {
      case Line::Valued:
        lines << label + before + QStringLiteral("' на '") + after + QStringLiteral("';");
        break;
      case Line::Flag:
        lines << flagLine(label, after == QStringLiteral("Да"));
        break;
      case Line::ServiceUse:
        if ((before == kServiceUse) != (after == kServiceUse)) lines << flagLine(label, after == kServiceUse);
        break;
      case Line::Kind:
        lines << label + before + QStringLiteral("' на '") + (after.isEmpty() ? QStringLiteral("Другой") : after) +
                     QStringLiteral("';");
        break;
    }
  }
  lines << more;
  if (lines.isEmpty()) return {};
  lines.prepend(QStringLiteral("Для договора № '") + number + QStringLiteral("' изменены следующие параметры : "));
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void checkAmounts(const ContractForm& form) {
  static const std::pair<const char*, const char*> kMoney[] = {
      {"Summa", "Сумма"},
      {"NDS_SUMM", "Сумма НДС"},
      {"NDS_ALL", "Сумма без НДС"},
      {"SUM_OPLATA", "Сумма предоплаты"},
      {"STRAH_SUMM", "Сумма страхового покрытия"},
      {"NEUST_SUMM", "В твердой денежной сумме в день"},
  };
  for (const auto& [column, caption] : kMoney) {
    const QString c = u(column);
    // The prepayment sum is dropped with its box, so what is left in the editor does not count.
    if (c == QLatin1String("SUM_OPLATA") && !form.prepayment) continue;
    const QVariant v = form.values.value(c);
    if (blank(v) || isNumber(v) || readAmount(v.toString())) continue;
    throw Refusal(QStringLiteral("В поле «%1» должна быть сумма, например 1 234,56. Сейчас там: «%2».")
                      .arg(u(caption), v.toString().trimmed()));
  }
  // The penalty's numbers: what cannot be read would be stored as nothing.
  static const std::tuple<const char*, const char*, const char*> kNumbers[] = {
      {"STAVKA_CB", "Ставка ЦБ", "числитель доли ключевой ставки, 1 при доле 1/300"},
      {"KOF_NEUST", "Коэф. неустойки (доля ставки)", "знаменатель доли ключевой ставки, 300 при доле 1/300"},
      {"NEUST_PERCENT", "В процентах от суммы долга", "процент, например 0,1"},
  };
  for (const auto& [column, caption, what] : kNumbers) {
    const QVariant v = form.values.value(u(column));
    if (blank(v) || isNumber(v) || readDecimal(v.toString())) continue;
    throw Refusal(QStringLiteral("В поле «%1» должно быть число (%2). Сейчас там: «%3».")
                      .arg(u(caption), u(what), v.toString().trimmed()));
  }
}

void checkContractNumbers(const db::Database& db, qint64 contractId, const QVariantMap& stored, const QVariantMap& written) {
  const QString number = written.value(u("Noner_doc")).toString().trimmed();
  if (number.isEmpty()) throw Refusal(kNoNumberMessage);
  // Each number only where it changed: an old repeat the rule now refuses does not block a save.
  for (const NumberKindDef& k : numberKinds()) {
    if (!written.contains(k.column) || same(storedForm(k.column, stored.value(k.column)), written.value(k.column))) continue;
    const QString value = shownText(k.column, written.value(k.column));
    if (!isContractNumberFree(db, k.kind, contractId, value)) throw NumberRefusal(cardNumberTakenMessage(k.kind, value));
  }
}

QStringList changedSince(const QVariantMap& loaded, const QVariantMap& current) {
  QStringList out;
  for (const QString& c : contractCardColumns()) {
    if (c == QLatin1String("ID_DOC")) continue;
    if (!same(storedForm(c, loaded.value(c)), storedForm(c, current.value(c)))) out << c;
  }
  return out;
}

std::optional<QString> openStateChange(const QVariantMap& stored, bool closedTicked) {
  const bool closedNow = stored.value(u("Sost")).toString().trimmed() == kStateClosed;
  if (closedTicked && !closedNow) return kStateClosed;
  if (!closedTicked && closedNow) return kStateOpen;
  return std::nullopt;
}

QString openStateQuestion(const QString& state) {
  return state == kStateClosed ? QStringLiteral("Закрыть договор?") : QStringLiteral("Открыть договор?");
}

void setContractOpenState(const Session& session, qint64 contractId, const QString& state) {
  // The register's state commands: the same journal text, and a paid payment is never reopened.
  if (state == kStateClosed)
    contractreg::closeContract(session, contractId);
  else
    contractreg::openContract(session, contractId);
}

bool asksForPrepaymentPayment(const QVariantMap& stored, bool prepaymentTicked) {
  return prepaymentTicked && !truthy(stored.value(u("IS_OPLATA")));
}

QString executorEmail(const db::Database& db, const QString& executorText,
                      const std::function<std::optional<QString>()>& ask) {
  const QString name = GetDelimitedToken(executorText, u'/', 1).trimmed();
  if (name.isEmpty()) return {};
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", EMAIL FROM ispoln WHERE name_ispoln = ? ORDER BY \"Код\" LIMIT 1"), {name});
  if (!q.next()) return {};
  const qint64 id = q.value(0).toLongLong();
  const QString mail = q.value(1).toString().trimmed();
  if (!mail.isEmpty()) return mail;
  const auto answer = ask ? ask() : std::nullopt;
  if (!answer || answer->trimmed().isEmpty()) return {};
  db.exec(QStringLiteral("UPDATE ispoln SET EMAIL = ? WHERE \"Код\" = ?"), {answer->trimmed(), id});
  return answer->trimmed();
}

ContractSaveResult saveContract(const Session& session, const ContractSave& s) {
  // The card's button is disabled for a banned user; the save refuses all the same.
  requireRight(session, QStringLiteral("IS_DOG"));
  db::Database& db = session.database();
  ContractSaveResult r;
  db::Transaction t(db);
  const auto current = loadContractRow(db, s.contractId);
  if (!current) throw Refusal(QStringLiteral("Договор не найден. Возможно, его удалил другой пользователь."));
  // Someone saved since the user last saw the row: nothing is written until the user agrees.
  r.changedColumns = changedSince(s.baseline, *current);
  if (!r.changedColumns.isEmpty()) {
    r.changedBy = current->value(u("Dop2")).toString();
    r.changedAt = shownText(u("Dop1"), current->value(u("Dop1")));
    r.stored = *current;
    return r;
  }
  checkAmounts(s.form);
  QVariantMap written = formColumns(s.form);
  written.insert(u("Cod"), s.openedNumber);
  checkContractNumbers(db, s.contractId, *current, written);
  // Only what the user changed against the row as loaded; another user's columns stay.
  const QStringList columns = changedColumns(s.loaded, written);
  const QString number = written.value(u("Noner_doc")).toString().trimmed();
  QVariantMap changes;
  for (const QString& c : columns) changes.insert(c, written.value(c));
  const QStringList paramLines = storeUserParams(db, s.contractId, s.userParams);
  const QString journal = changeJournalText(number, *current, changes, paramLines);
  if (!journal.isEmpty()) {
    AddContractJournalEntry(session, kContractChangeType, journal, s.contractId, kJournalContract);
    r.journalled = true;
  }
  if (changes.contains(u("Noner_doc")))
    renumberContract(db, s.contractId, current->value(u("Noner_doc")).toString(), number);

  // The prepayment payment comes first, so the remainder counts it.
  if (s.addPrepaymentPayment) {
    const QVariant date = written.value(u("DATE_OPLATA"));
    const QString sumText = shownText(u("SUM_OPLATA"), written.value(u("SUM_OPLATA")));
    const QString paid = sumText.isEmpty() ? QStringLiteral("0") : sumText;
    // Paid on the day it is planned, written in the same form.
    db.insert(QStringLiteral("Grafic_Plat"), {{u("nom_plat"), u("1")},
                                              {u("Data_graf"), date},
                                              {u("data_plat"), date},
                                              {u("Summa_graf"), paid},
                                              {u("plat_Sum"), paid},
                                              {u("sosot"), kStateClosed},
                                              {u("Doc_p_nom"), number},
                                              {u("DOG_ID"), s.contractId}});
  }

  // Derived columns: always recomputed, also when nothing was changed by hand.
  const QVariantMap after = [&] {
    QVariantMap m = *current;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) m.insert(it.key(), it.value());
    return m;
  }();
  const Money sum = readAmount(after.value(u("Summa")).toString()).value_or(Money());
  const Money vat = Money::fromDouble(after.value(u("NDS_SUMM")).toDouble());
  const Money net = Money::fromDouble(after.value(u("NDS_ALL")).toDouble());
  changes.insert(u("Dop1"), toDbDateTime(session.now()));
  changes.insert(u("Dop2"), session.userName);
  changes.insert(u("ostatok"), contractRemainder(db, s.contractId, sum).toDouble());
  r.approvalState = computeApprovalState(db, s.contractId, session.now().date());
  changes.insert(u("is_sog"), r.approvalState);
  const QVariantMap parties = partyColumns(db, s.contractId);
  for (auto it = parties.cbegin(); it != parties.cend(); ++it) changes.insert(it.key(), it.value());
  changes.insert(u("summa_STR"), AmountInWords(sum));
  changes.insert(u("NDS_SUMM_STR"), AmountInWords(vat));
  changes.insert(u("NDS_ALL_STR"), AmountInWords(net));

  QStringList sets;
  QVariantList binds;
  for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
    sets << db::quoteName(it.key()) + QStringLiteral(" = ?");
    binds << it.value();
  }
  binds << s.contractId;
  db.exec(QStringLiteral("UPDATE Dogovor SET %1 WHERE \"Код\" = ?").arg(sets.join(QStringLiteral(", "))), binds);

  r.messages = recalcUserParams(db, s.contractId);
  if (s.newState) setContractOpenState(session, s.contractId, *s.newState);
  r.stored = loadContractRow(db, s.contractId).value_or(QVariantMap());
  t.commit();
  r.written = true;
  return r;
}

}  // namespace kv::contract
