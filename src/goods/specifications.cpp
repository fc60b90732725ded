#include "goods/specifications.h"

#include <QHash>
#include <QSqlQuery>

#include "accounting/documents.h"
#include "contract/contractsums.h"
#include "core/contracts/contractops.h"
#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/records/record.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/amountinwords.h"
#include "core/util/dates.h"
#include "goods/goods.h"
#include "goods/goodsimport.h"

namespace kv::goods {

namespace {

using rec::Editor;
using rec::Field;

QString st(const char* s) { return QString::fromUtf8(s); }

const QString kGone = QStringLiteral("Спецификация не найдена. Возможно, её удалил другой пользователь.");
const QString kAddedType = QStringLiteral("Добавление спецификации");

QString withoutApostrophes(QString s) { return s.remove(QLatin1Char('\'')); }

rec::Record header() {
  auto party = [](const char* key, const char* caption, const char* text) {
    return Field(st(key), st(caption)).reference(st("counterparty"), st(text)).from(st("Из договора"), st("DOG_ID"))
        .from(st("Из справочника"));
  };
  return {st("DOC_SPECIF"), st("ID"), {
      Field(st("DOC_NUM"), st("Номер ")).journalAs(st("Номер")),
      Field(st("DOC_DATE"), st("Дата ")).as(Editor::Date).journalAs(st("Дата")),
      Field(st("DOG_ID"), st("Договор")).reference(st("contract"), st("DOG_NUM")).notJournalled(),
      party("CLIENT_ID", "Заказчик", "CLIENT_NAME").journalAs(st("Заказчик")),
      party("ISPOLN_ID", "Исполнитель", "ISPOLN_NAME").journalAs(st("Исполнитель")),
      Field(st("DOC_NAME"), st("Наименование")).picks(st("directory"), st("Наименования спецификации"))
          .journalAs(st("Наименование")),
      Field(st("DATE_CHECK"), st("Дата подписания")).as(Editor::Date).journalAs(st("Дата подписания")),
      Field(st("SUMM_SALE_NDS"), st("Сумма")).as(Editor::Money).notJournalled(),
      Field(st("TYPE_SERV"), st("Тип")).choices({QString(), st("материалы"), st("услуги"), st("материалы и услуги")})
          .notJournalled(),
      Field(st("KSOBJECT_ID"), st("Объект")).reference(st("directory"), st("KSOBJECT")).kind(st("Объекты")).notJournalled(),
      Field(st("KSADRESS"), st("Адрес объекта")).as(Editor::Line).notJournalled(),
      Field(st("TYPE_SIGN"), st("Способ подписания")).picks(st("directory"), st("Способ подписания"))
          .journalAs(st("Способ подписания")),
      Field(st("DOC_STATUS"), st("Статус")).picks(st("directory"), st("Статус документа")).notJournalled(),
      Field(st("DOC_COMMENT"), st("Комментарий")).notJournalled(),
  }, st("Спецификация"), st("Изменение спецификации"), QString(), st("DOC_NUM"), st("%1 с '%2' на '%3';")};
}

Money moneyOf(const QVariant& v) { return storedMoney(v); }

// The sub-selects of the stage row a stage-mode list shows.
QString stageColumns() {
  static const char* const columns[][2] = {
      {"IS_TYPE_ITAP", "IS_TYPE_ITAP"}, {"Dop2", "Dop2"},       {"ITAP_NOMER", "ITAP_NOMER"},
      {"data_plat", "data_plat"},       {"data_plat_e", "data_plat_e"}, {"substr(OBJECT_NAME, 1, 500)", "OBJECT_NAME"},
      {"STATUS_WORK", "STATUS_WORK"},   {"Summa_plat", "Summa_plat"},  {"IS_PARENT", "IS_PARENT"}};
  QString out;
  for (const auto& c : columns)
    out += QStringLiteral(", (SELECT %1 FROM Plateg WHERE Plateg.\"Код\" = DOC_SPECIF.ITAP_ID) AS %2_Plateg")
               .arg(QString::fromLatin1(c[0]), QString::fromLatin1(c[1]));
  return out;
}

void bindFilters(QString& sql, QVariantList& binds, const SpecificationFilters& f) {
  const std::pair<const char*, qint64> set[] = {{"DOG_ID", f.contractId},
                                                {"REQUEST_ID", f.requestId},
                                                {"DOP_SOG_ID", f.agreementId},
                                                {"ITAP_ID", f.stageId},
                                                {"TENDER_ID", f.tenderId}};
  for (const auto& [column, value] : set)
    if (value > 0) {
      sql += QStringLiteral(" AND DOC_SPECIF.%1 = ?").arg(QString::fromLatin1(column));
      binds << value;
    }
}

// The columns of the filters that are set, for an insert or an update.
QVariantMap filterColumns(const db::Database& db, const SpecificationFilters& f) {
  QVariantMap out;
  if (f.contractId > 0) {
    QSqlQuery c = db.exec(st("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {f.contractId});
    if (!c.next()) throw db::DbError(st("Договор не найден. Возможно, его удалил другой пользователь."));
    out.insert(st("DOG_ID"), f.contractId);
    out.insert(st("DOG_NUM"), c.value(0).toString());
  }
  if (f.requestId > 0) out.insert(st("REQUEST_ID"), f.requestId);
  if (f.agreementId > 0) out.insert(st("DOP_SOG_ID"), f.agreementId);
  if (f.stageId > 0) out.insert(st("ITAP_ID"), f.stageId);
  if (f.tenderId > 0) out.insert(st("TENDER_ID"), f.tenderId);
  return out;
}

const QStringList& lineColumns() {
  static const QStringList c = {st("GOOD_ID"),           st("GOOD_NAME"),         st("AMOUNT"),
                                st("PERCENT_SALE"),      st("PECENT_NDS"),        st("PRICE_DEF"),
                                st("PRICE_SALE_NO_NDS"), st("PRICE_NO_SALE_NDS"), st("PRICE_SALE_NDS"),
                                st("SUMM_DEF"),          st("SUMM_SALE_NO_NDS"),  st("SUMM_NO_SALE_NDS"),
                                st("SUMM_SALE_NDS"),     st("SUMM_NO_SALE"),      st("NDS_SALE"),
                                st("NDS_NO_SALE"),       st("NDS_CHECK")};
  return c;
}

// Copies the lines of `from` under `to` (into `table`), every column named.
void copyLines(const db::Database& db, const QString& table, qint64 to, qint64 from, const QStringList& columns) {
  QStringList quoted;
  for (const QString& c : columns) quoted << db::quoteName(c);
  const QString list = quoted.join(QStringLiteral(", "));
  db.exec(QStringLiteral("INSERT INTO %1 (DOC_ID, %2) SELECT ?, %2 FROM SPECIF_GOODS WHERE DOC_ID = ? ORDER BY ID")
              .arg(db::quoteName(table), list),
          {to, from});
}

}  // namespace

const rec::Record& specificationRecord() {
  static const rec::Record& r = rec::declare(header());
  return r;
}

const rec::Record& specificationLineRecord() {
  static const rec::Record& r = rec::declare(accounting::goodsLineRecord(st("SPECIF_GOODS"), true));
  return r;
}

const accounting::DocumentKind& specificationKind() {
  static const accounting::DocumentKind k = [] {
    accounting::DocumentKind d{accounting::DocKind::Act};
    d.table = st("DOC_SPECIF");
    d.numberColumn = st("DOC_NUM");
    d.sumColumn = st("SUMM_SALE_NDS");
    d.sumWordsColumn = st("SUMM_SALE_NDS_STR");
    d.goodsTable = st("SPECIF_GOODS");
    return d;
  }();
  return k;
}

const shapes::ChildRecord& specificationLines() {
  static const shapes::ChildRecord c = [] {
    shapes::ChildRecord c = accounting::goodsLineRows(specificationLineRecord(), st("DOC_SPECIF"));
    c.ownerGone = kGone;
    c.guard = [](const Session& s, const db::Database&, qint64 owner) { requireSpecificationRight(s, owner); };
    c.afterWrite = [](const db::Database& db, qint64 owner) { recalcSpecificationTotals(db, owner); };
    return c;
  }();
  return c;
}

bool mayEditSpecification(const UserRights& rights, qint64 contractId) {
  return accounting::mayEditDocument(rights, contractId);
}

qint64 specificationContract(const db::Database& db, qint64 id) {
  QSqlQuery q = db.exec(st("SELECT COALESCE(DOG_ID, 0) FROM DOC_SPECIF WHERE ID = ?"), {id});
  if (!q.next()) throw db::DbError(kGone);
  return q.value(0).toLongLong();
}

void requireSpecificationRight(const Session& s, qint64 id) {
  requireRight(s, st("IS_DOC"));
  if (specificationContract(s.database(), id) > 0) requireRight(s, st("IS_DOG_DOC"));
}

accounting::DocumentTotals recalcSpecificationTotals(const db::Database& db, qint64 id) {
  return accounting::recalcTotals(db, specificationKind(), id);
}

void insertSpecificationLine(const db::Database& db, qint64 id, qint64 goodId, const QString& name, Money quantity,
                             Money price) {
  if (!db.hasRows(st("SELECT 1 FROM DOC_SPECIF WHERE ID = ?"), {id})) throw db::DbError(kGone);
  accounting::GoodsInput in;
  in.price = price;
  in.quantity = quantity;
  QVariantMap row{{st("DOC_ID"), id}, {st("GOOD_ID"), goodId}, {st("GOOD_NAME"), name}, {st("PECENT_NDS"), 0}};
  const shapes::RowValues amounts = accounting::goodsLineAmounts(in);
  for (auto it = amounts.begin(); it != amounts.end(); ++it) {
    const QVariant& v = it.value();
    if (v.typeId() == QMetaType::QString) row.insert(it.key(), Money::parse(v.toString()).value_or(Money()).toDouble());
    else if (v.typeId() == QMetaType::Bool) row.insert(it.key(), v.toBool() ? 1 : 0);
    else row.insert(it.key(), v);
  }
  db.insert(st("SPECIF_GOODS"), row);
}

SpecificationLines specificationImportLines(qint64 id) {
  SpecificationLines lines;
  lines.add = [id](const db::Database& db, const ImportedLine& l) {
    insertSpecificationLine(db, id, l.goodId, l.goodName, l.quantity.value_or(Money()), l.price);
  };
  lines.finish = [id](const db::Database& db) { recalcSpecificationTotals(db, id); };
  return lines;
}

void setSpecificationLineAmount(const Session& s, qint64 id, qint64 line, const QString& column, const QString& text) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireSpecificationRight(s, id);
  accounting::writeLineAmount(db, st("SPECIF_GOODS"), id, line, column, text);
  recalcSpecificationTotals(db, id);
  t.commit();
}

// ---------------------------------------------------------------- the contract sum

QString sumModeCaption(SumMode m) {
  switch (m) {
    case SumMode::Replace: return st("Заменить");
    case SumMode::Increase: return st("Увеличить");
    case SumMode::Decrease: return st("Уменьшить");
    case SumMode::None: break;
  }
  return st("Без изменения");
}

std::optional<Money> contractSumAfter(SumMode m, Money current, Money amount) {
  switch (m) {
    case SumMode::Replace: return amount;
    case SumMode::Increase: return current + amount;
    case SumMode::Decrease: return current - amount;
    case SumMode::None: break;
  }
  return std::nullopt;
}

bool sumChangeAsks(const db::Database& db, qint64 contractId, SumMode m) {
  return m != SumMode::None && contractId > 0 && contracts::ContractExists(db, contractId);
}

bool UpdateContractSumFromSpecification(const Session& s, qint64 contractId, SumMode mode, Money amount) {
  if (mode == SumMode::None || contractId <= 0) return false;
  requireRight(s, st("IS_DOG"));
  const db::Database& db = s.database();
  db::Transaction t(db);
  QSqlQuery c = db.exec(st("SELECT Summa, CHECK_NDS, NDS_PRO FROM Dogovor WHERE \"Код\" = ?"), {contractId});
  if (!c.next()) return false;
  const QString oldText = c.value(0).toString();
  const bool vatIncluded = c.value(1).toInt() != 0;
  const int rate = c.value(2).toInt();
  c.finish();
  if (!contracts::mayViewContract(s, contractId)) throw RightError(kNoRightMessage);
  const Money old = contract::readAmount(oldText).value_or(Money());
  const Money sum = *contractSumAfter(mode, old, Money::fromKopecks(amount.kopecksRounded()));
  // Without VAT the two parts are 0; with it the net is rounded and the VAT is the rest.
  const contract::VatSplit split = vatIncluded ? contract::splitVat(sum, rate) : contract::VatSplit{};
  contract::writeContractSum(db, contractId, sum, split);
  AddContractJournalEntry(s, st("Изменение суммы договора"),
                          st("Изменена сумма договора с '") + old.toText() + st("' на '") + sum.toText() +
                              st("' по спецификации (") + sumModeCaption(mode) + st(")"),
                          contractId, kJournalContract);
  t.commit();
  return true;
}

// ---------------------------------------------------------------- the card's save

QString specificationCheck(const QString& number, const QDate& date, bool isSigned, const QDate& signedOn) {
  if (number.trimmed().isEmpty()) return st("Не указан номер документа!");
  if (!date.isValid()) return st("Не указана дата документа!");
  if (isSigned && !signedOn.isValid()) return st("Не указана дата подписания документа!");
  return {};
}

bool finishSpecificationSave(const Session& s, qint64 id, const SpecificationMarks& m, bool sumConfirmed) {
  const db::Database& db = s.database();
  QString vidText = m.vidText;
  if (m.vidId == 1) vidText = st("Доходная");
  if (m.vidId == 2) vidText = st("Расходная");
  db.exec(st("UPDATE DOC_SPECIF SET POD_CHECK = ?, VIDDOC = ?, VIDDOC_ID = ?, PODVID = ?, PODVID_ID = ?, GROUP_GOODS = ?,"
             " EDIT_SUMM_USE = ? WHERE ID = ?"),
          {m.isSigned ? accounting::kSigned : accounting::kUnsigned, vidText.isNull() ? st("") : vidText,
           (m.vidId == 1 || m.vidId == 2) ? m.vidId : 0, m.planned ? st("План.") : st("Факт."), m.planned ? 1 : 0,
           m.grouped ? 1 : 0, sumModeCaption(m.sumMode), id});
  const accounting::DocumentTotals t = recalcSpecificationTotals(db, id);
  db.exec(st("UPDATE DOC_SPECIF SET SUMM_SALE_STR = ? WHERE ID = ?"), {AmountInWords(t.summSaleNds), id});
  if (!sumConfirmed) return false;
  return UpdateContractSumFromSpecification(s, specificationContract(db, id), m.sumMode, t.summSaleNds);
}

// ---------------------------------------------------------------- the list

db::SqlPiece specificationListSql(const Session& s, const SpecificationFilters& f, const std::optional<PeriodRange>& period) {
  QString sql = st("SELECT DOC_SPECIF.*, (SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = DOC_SPECIF.DOG_ID) AS NDOC");
  if (f.stageMode) sql += stageColumns();
  sql += st(" FROM DOC_SPECIF WHERE DOC_SPECIF.ID <> 0");
  QVariantList binds;
  bindFilters(sql, binds, f);
  if (f.stageMode) sql += st(" AND COALESCE(DOC_SPECIF.ITAP_ID, 0) > 0");
  if (f.contractId <= 0) {
    // Goods schedules of contracts out of the user's sight never show; those of "Удалённые" only
    // in a search; those without a contract (or whose contract is gone) always.
    const db::SqlPiece access = contracts::contractAccess(s);
    db::SqlPiece folder;
    if (!period) folder = contracts::outsideDeletedFolder(st("Dogovor.Papka"));
    QStringList conds;
    if (!folder.isEmpty()) conds << folder.sql;
    if (!access.isEmpty()) conds << access.sql;
    if (!conds.isEmpty()) {
      sql += st(" AND (COALESCE(DOC_SPECIF.DOG_ID, 0) = 0 OR NOT EXISTS (SELECT 1 FROM Dogovor WHERE Dogovor.\"Код\" = "
                "DOC_SPECIF.DOG_ID) OR EXISTS (SELECT 1 FROM Dogovor WHERE Dogovor.\"Код\" = DOC_SPECIF.DOG_ID AND ") +
             conds.join(st(" AND ")) + st("))");
      binds += folder.binds;
      binds += access.binds;
    }
    if (period) {
      sql += st(" AND substr(DOC_SPECIF.DOC_DATE, 1, 10) BETWEEN ? AND ?");
      binds << toDbDate(period->from) << toDbDate(period->to);
    }
  }
  return {sql, binds};
}

bool maySeeSpecification(const Session& s, qint64 id) {
  const qint64 contract = specificationContract(s.database(), id);
  if (contract <= 0 || !contracts::ContractExists(s.database(), contract)) return true;
  return contracts::mayViewContract(s, contract);
}

qint64 addSpecification(const Session& s, const QString& number, const SpecificationFilters& f, const QDate& today) {
  requireRight(s, st("IS_DOC"));
  if (f.contractId > 0) requireRight(s, st("IS_DOG_DOC"));
  const QString n = withoutApostrophes(number);
  const db::Database& db = s.database();
  db::Transaction t(db);
  QVariantMap row = filterColumns(db, f);
  row.insert(st("DOC_NUM"), n);
  row.insert(st("DOC_DATE"), toDbDate(today));
  const qint64 id = db.insert(st("DOC_SPECIF"), row);
  AddJournalEntry(s, kAddedType, st("Добавлен спецификация № '") + n + st("'"));
  t.commit();
  return id;
}

qint64 copySpecification(const Session& s, qint64 source, const QString& number, const QDate& today) {
  requireRight(s, st("IS_DOC"));
  const db::Database& db = s.database();
  db::Transaction t(db);
  static const QStringList kept = {st("CLIENT_NAME"), st("CLIENT_ID"), st("ISPOLN_NAME"), st("ISPOLN_ID"),
                                   st("DOC_NAME"),    st("DOC_COMMENT"), st("DOG_NUM"),   st("KSOBJECT"),
                                   st("KSOBJECT_ID"), st("KSADRESS"),  st("DOG_ID")};
  QSqlQuery q = db.exec(st("SELECT ") + kept.join(st(", ")) + st(" FROM DOC_SPECIF WHERE ID = ?"), {source});
  if (!q.next()) throw db::DbError(kGone);
  QVariantMap row;
  for (int i = 0; i < kept.size(); ++i) row.insert(kept[i], q.value(i));
  q.finish();
  if (row.value(st("DOG_ID")).toLongLong() > 0) requireRight(s, st("IS_DOG_DOC"));
  const QString n = withoutApostrophes(number);
  row.insert(st("DOC_NUM"), n);
  row.insert(st("DOC_DATE"), toDbDate(today));
  const qint64 id = db.insert(st("DOC_SPECIF"), row);
  copyLines(db, st("SPECIF_GOODS"), id, source, lineColumns() + QStringList{st("GROUPNAME")});
  AddJournalEntry(s, kAddedType, st("Добавлен спецификация № '") + n + st("'"));
  t.commit();
  return id;
}

QList<qint64> deleteSpecification(const Session& s, qint64 id) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireSpecificationRight(s, id);
  const QList<qint64> files = contracts::DeleteOwnedRow(s, st("DOC_SPECIF"), id);
  t.commit();
  return files;
}

bool attachSpecification(const Session& s, qint64 id, const SpecificationFilters& f) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  if (!db.hasRows(st("SELECT 1 FROM DOC_SPECIF WHERE ID = ?"), {id})) return false;
  // Where it stands now: the user sees it and may change it there; where it goes: the same.
  if (!maySeeSpecification(s, id)) throw RightError(kNoRightMessage);
  requireSpecificationRight(s, id);
  if (f.contractId > 0) requireRight(s, st("IS_DOG_DOC"));
  const QVariantMap cols = filterColumns(db, f);
  if (cols.isEmpty()) return true;
  QStringList sets;
  QVariantList binds;
  for (auto it = cols.begin(); it != cols.end(); ++it) {
    sets << db::quoteName(it.key()) + st(" = ?");
    binds << it.value();
  }
  binds << id;
  db.exec(st("UPDATE DOC_SPECIF SET ") + sets.join(st(", ")) + st(" WHERE ID = ?"), binds);
  t.commit();
  return true;
}

qint64 maxSpecificationId(const db::Database& db) {
  return db.scalar(st("SELECT MAX(ID) FROM DOC_SPECIF WHERE ID <> 0")).toLongLong();
}

QString specificationTitle(const db::Database& db, qint64 id) {
  QSqlQuery q = db.exec(st("SELECT DOC_NUM, DOC_DATE FROM DOC_SPECIF WHERE ID = ?"), {id});
  if (!q.next()) return {};
  const QDate d = dateOfValue(q.value(1));
  return q.value(0).toString() + st(" от ") + (d.isValid() ? toShownDate(d) : QString());
}

// ---------------------------------------------------------------- documents from a goods schedule

qint64 createDocumentFromSpecification(const Session& s, accounting::DocKind kind, qint64 scheduleId, const QString& number) {
  using accounting::DocumentKind;
  const DocumentKind& k = accounting::documentKind(kind);
  requireRight(s, st("IS_DOC"));
  const db::Database& db = s.database();
  db::Transaction t(db);
  QSqlQuery q = db.exec(st("SELECT DOC_DATE, CLIENT_NAME, CLIENT_ID, ISPOLN_NAME, ISPOLN_ID, DOC_NAME, DOG_NUM, "
                           "COALESCE(DOG_ID, 0), SUMM_SALE_NDS FROM DOC_SPECIF WHERE ID = ?"),
                        {scheduleId});
  if (!q.next()) throw db::DbError(kGone);
  const qint64 contract = q.value(7).toLongLong();
  if (contract > 0) requireRight(s, st("IS_DOG_DOC"));
  const bool act = k.isAct();
  QVariantMap row{{k.numberColumn, withoutApostrophes(number)},
                  {st("CHECK_ACT"), accounting::kUnsigned},
                  {st("PLAT_YES"), accounting::kNo},
                  {act ? st("DATE_ACT") : st("DATE_PLAT"), q.value(0)},
                  {act ? st("CLIENT_ACT") : st("CLIENT_SHET"), q.value(1)},
                  {act ? st("CLIENT_ACT_ID") : st("CLIENT_SHET_ID"), q.value(2)},
                  {st("ISPOL"), q.value(3)},
                  {st("ISPOL_ID"), q.value(4)},
                  {st("DOC_NOMER"), q.value(6)},
                  {st("DOC_ID"), contract},
                  {k.sumColumn, moneyOf(q.value(8)).toDouble()}};
  if (act) {
    row.insert(st("TYPE_ACT"), k.typeAct);
    row.insert(st("NAME_ACT"), q.value(5));
  }
  q.finish();
  const qint64 id = db.insert(k.table, row);
  copyLines(db, k.goodsTable, id, scheduleId, lineColumns());
  // The totals come from the copied lines (none: the goods schedule's sum stays), then the paid
  // state and the contract's lists.
  accounting::recalcDocument(db, k, id);
  accounting::rebuildContractLists(db, k, contract);
  AddJournalEntry(s, k.addedType, k.addedText.arg(withoutApostrophes(number)));
  t.commit();
  return id;
}

// ---------------------------------------------------------------- comparison

QList<ComparisonRow> compareSpecifications(const db::Database& db, qint64 first, qint64 second) {
  struct Side {
    QString key, name;
    qint64 goodId = 0;
    Money amount, sum;
  };
  auto read = [&db](qint64 sheet) {
    QList<Side> out;
    QHash<QString, int> at;
    QSqlQuery q = db.exec(st("SELECT COALESCE(GOOD_ID, 0), GOOD_NAME, AMOUNT, SUMM_SALE_NDS FROM SPECIF_GOODS "
                             "WHERE DOC_ID = ? ORDER BY ID"),
                          {sheet});
    while (q.next()) {
      const qint64 good = q.value(0).toLongLong();
      const QString name = q.value(1).toString();
      // One row per catalogue item; a line without one goes by its name, case folded.
      const QString key = good > 0 ? QStringLiteral("#%1").arg(good) : QStringLiteral("=") + name.trimmed().toCaseFolded();
      auto it = at.find(key);
      if (it == at.end()) {
        it = at.insert(key, int(out.size()));
        out.append({key, name, good, {}, {}});
      }
      out[*it].amount += moneyOf(q.value(2));
      out[*it].sum += moneyOf(q.value(3));
    }
    return out;
  };
  const QList<Side> a = read(first), b = read(second);
  QHash<QString, int> inB;
  for (int i = 0; i < b.size(); ++i) inB.insert(b[i].key, i);
  QList<ComparisonRow> out;
  QSet<QString> matched;
  for (const Side& x : a) {
    ComparisonRow r{x.goodId, x.name, {}, x.amount, x.sum, {}, {}};
    if (const auto it = inB.constFind(x.key); it != inB.constEnd()) {
      const Side& y = b[*it];
      r.name2 = y.name;
      r.amount2 = y.amount;
      r.sum2 = y.sum;
      matched.insert(x.key);
    }
    out << r;
  }
  for (const Side& y : b)
    if (!matched.contains(y.key)) out << ComparisonRow{y.goodId, {}, y.name, {}, {}, y.amount, y.sum};
  return out;
}

}  // namespace kv::goods
