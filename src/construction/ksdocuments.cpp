#include "construction/ksdocuments.h"

#include <QSqlQuery>

#include "accounting/goodsline.h"
#include "contract/contractsums.h"
#include "core/contracts/contractops.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/journal/journal.h"
#include "core/literals.h"
#include "core/records/record.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::construction {

namespace {

const accounting::DocumentKind& actSet() { return accounting::documentKind(accounting::DocKind::Act); }

Money storedMoney(const QVariant& v) {
  if (v.isNull()) return {};
  if (v.typeId() == QMetaType::QString) return Money::parse(v.toString()).value_or(Money());
  return Money::fromDouble(v.toDouble());
}

Money kopecks(Money m) { return Money::fromKopecks(m.kopecksRounded()); }

QString shown(Money m) { return kopecks(m).toText(true); }

// The ACT conditions of the kind without the kind filter, `alias` the table's name.
db::SqlPiece kindAndOwner(const Session& s, int typeAct, qint64 contractId, const QString& alias) {
  db::SqlPiece p;
  if (typeAct > 0) {
    p.sql = alias + ".TYPE_ACT = ?";
    p.binds << typeAct;
  } else {
    p.sql = alias + ".TYPE_ACT IN (1, 3, 4, 5, 6, 7, 8, 9, 10)";
  }
  if (contractId > 0) {
    p.sql += " AND " + alias + ".DOC_ID = ?";
    p.binds << contractId;
  } else {
    const db::SqlPiece sight = accounting::documentInSight(s, alias);
    p.sql += " AND " + sight.sql;
    p.binds += sight.binds;
  }
  return p;
}

// Every amount the line record declares, as the panel gave it.
bool isQuantity(const rec::Field& f) { return f.resolvedEditor() == rec::Editor::Decimal; }

void requireAdd(const Session& s, qint64 contractId) {
  requireRight(s, "IS_DOC");
  if (contractId > 0) requireRight(s, "IS_DOG_DOC");
}

QString contractNumber(const db::Database& db, qint64 contractId) {
  QSqlQuery c = db.exec(u"SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"_s, {contractId});
  if (!c.next()) throw db::DbError(u"Договор не найден. Возможно, его удалил другой пользователь."_s);
  return c.value(0).toString();
}

qint64 insertDocument(const Session& s, const KsKind& k, const QString& number, qint64 contractId) {
  const db::Database& db = s.database();
  QVariantMap row{{"NOMER_ACT", number}, {"CHECK_ACT", accounting::kUnsigned}, {"TYPE_ACT", k.typeAct}};
  if (contractId > 0) {
    row.insert("DOC_ID", contractId);
    row.insert("DOC_NOMER", contractNumber(db, contractId));
  }
  const qint64 id = db.insert("ACT", row);
  AddJournalEntry(s, k.addedType, k.addedText.arg(number));
  return id;
}

}  // namespace

db::SqlPiece ksListed(const Session& s, int typeAct, qint64 contractId, const KindFilter& f, const QString& alias) {
  db::SqlPiece p = kindAndOwner(s, typeAct, contractId, alias);
  const db::SqlPiece filter = accounting::kindFilterCondition(f, alias + QLatin1Char('.'));
  if (!filter.isEmpty()) {
    p.sql += " AND " + filter.sql;
    p.binds += filter.binds;
  }
  return p;
}

shapes::ListDeclaration ksListDeclaration(const Session& s, const KsKind& k, qint64 contractId) {
  using shapes::ListCommand;
  shapes::ListDeclaration l;
  l.objectName = k.gridName;
  l.title = k.name;
  l.keyColumn = "ID";
  const db::SqlPiece where = kindAndOwner(s, k.typeAct, contractId, "d");
  // The columns the list shows and filters by, not the whole wide row.
  QStringList columns{"d.ID", "d.DOC_ID", "d.VIDDOC", "d.VIDDOC_ID", "d.PODVID_ID"};
  for (const shapes::ListColumn& c : k.columns)
    if (c.field != "NDOC" && c.field != "NDOC_SUM" && !columns.contains("d." + c.field)) columns << "d." + c.field;
  // The contract's number by one join on its key: a look-up of its own per row costs more.
  l.selectSql =
      "SELECT " + columns.join(", ") +
      u", c.Noner_doc AS NDOC, c.Summa AS NDOC_SUM FROM ACT d LEFT JOIN Dogovor c ON c.\"Код\" = d.DOC_ID WHERE "_s +
      where.sql;
  l.selectBinds = where.binds;
  l.columns = k.columns;
  l.layoutName = k.listLayout;
  l.editBan = (contractId > 0 && !s.rights.may("IS_DOG_DOC")) ? "IS_DOG_DOC" : "IS_DOC";
  l.helpTopic = "ks-2.htm";
  l.commands = {{ListCommand::Add, {}},     {ListCommand::Open, u"Редактировать"_s},
                {ListCommand::Refresh, {}}, {ListCommand::Delete, {}},
                {ListCommand::Print, {}},   {ListCommand::Excel, {}},
                {ListCommand::Help, {}}};
  l.printKind = k.typeAct;
  l.filterHint = shapes::kFilterRowHint;
  l.hiddenFields = {"DOC_ID", "VIDDOC_ID", "PODVID_ID"};
  return l;
}

KsTallyQuery ksTallyQuery(const Session& s, const KsKind& k, qint64 contractId, const KindFilter& f) {
  KsTallyQuery q;
  q.counts = ksListed(s, 0, contractId, f, "d");
  if (k.sumsLine) q.sums = ksListed(s, k.typeAct, contractId, f, "d");
  q.contractId = contractId;
  return q;
}

KsTally readKsTally(const db::Database& db, const KsTallyQuery& t) {
  KsTally out;
  // One pass over the documents for every kind.
  for (KsType k : allKsTypes()) out.counts.insert(int(k), 0);
  QSqlQuery q =
      db.exec("SELECT d.TYPE_ACT, COUNT(*) FROM ACT d WHERE " + t.counts.sql + " GROUP BY d.TYPE_ACT", t.counts.binds);
  while (q.next()) out.counts.insert(q.value(0).toInt(), q.value(1).toInt());
  q.finish();
  if (t.sums.isEmpty()) return out;
  q = db.exec("SELECT SUMM_ACT, CHECK_ACT FROM ACT d WHERE " + t.sums.sql, t.sums.binds);
  Money total, signedSum, unsignedSum;
  while (q.next()) {
    const Money m = storedMoney(q.value(0));
    total += m;
    if (q.value(1).toString() == accounting::kSigned) signedSum += m;
    else unsignedSum += m;
  }
  q.finish();
  out.sums = u"Сумма всего: "_s + shown(total) + u"; Сумма подписанных: "_s + shown(signedSum) +
             u"; Сумма не подписанных: "_s + shown(unsignedSum);
  if (t.contractId > 0) {
    const std::optional<Money> contract =
        Money::parse(db.scalar(u"SELECT Summa FROM Dogovor WHERE \"Код\" = ?"_s, {t.contractId}).toString());
    if (contract)
      out.sums +=
          u"; Сумма по договору: "_s + shown(*contract) + u"; Разница: "_s + shown(kopecks(*contract) - kopecks(total));
  }
  return out;
}

QHash<int, int> ksKindCounts(const Session& s, qint64 contractId, const KindFilter& f) {
  return readKsTally(s.database(), ksTallyQuery(s, ksKind(KsType::Ks6), contractId, f)).counts;
}

QString ksSumsLine(const Session& s, const KsKind& k, qint64 contractId, const KindFilter& f) {
  return readKsTally(s.database(), ksTallyQuery(s, k, contractId, f)).sums;
}

std::optional<QString> askKsNumber() {
  for (;;) {
    QString number;
    if (ui::InputText(u"Создание"_s, u"Введите номер документа"_s, number) != ui::kYes) return std::nullopt;
    number.remove(QLatin1Char('\''));  // the documents' text rule; the value is bound in any case
    if (!number.trimmed().isEmpty()) return number;
    ui::ShowInfo(u"Для продолжения необходимо указать номер документа."_s);
  }
}

bool mayAddKs(const Session& s, qint64 contractId) { return accounting::mayEditDocument(s.rights, contractId); }

qint64 addKsDocument(const Session& s, const KsKind& k, const QString& number, qint64 contractId) {
  requireAdd(s, contractId);
  db::Transaction t(s.database());
  const qint64 id = insertDocument(s, k, number, contractId);
  t.commit();
  return id;
}

qint64 addKsFromSpecification(const Session& s, const KsKind& k, const QString& number, qint64 contractId,
                              qint64 specificationId) {
  if (k.specLineSum.isEmpty()) throw Refusal(u"Документ этого вида не заполняется по спецификации."_s);
  const db::Database& db = s.database();
  requireRight(s, "IS_DOC");
  db::Transaction t(db);
  QSqlQuery spec =
      db.exec(QStringLiteral("SELECT CLIENT_NAME, CLIENT_ID, KSADRESS, SUMM_SALE_NDS, ISPOLN_NAME, ISPOLN_ID, KSOBJECT, "
                             "KSOBJECT_ID, SUMM_DEF, SUMM_SALE_NO_NDS, SUMM_NO_SALE_NDS, NDS_SALE, NDS_NO_SALE, "
                             "SUMM_DEF_STR, SUMM_SALE_NO_NDS_STR, SUMM_NO_SALE_NDS_STR, SUMM_SALE_NDS_STR, NDS_SALE_STR, "
                             "NDS_NO_SALE_STR, COALESCE(DOG_ID, 0), DOG_NUM FROM DOC_SPECIF WHERE ID = ?"),
              {specificationId});
  if (!spec.next()) throw db::DbError(u"Спецификация не найдена. Возможно, её удалил другой пользователь."_s);
  // The target contract: the list's own, else the schedule's; its ban is judged on that one.
  const qint64 target = contractId > 0 ? contractId : spec.value(19).toLongLong();
  requireAdd(s, target);
  QVariantMap head{{"CLIENT_ACT", spec.value(0)},
                   {"CLIENT_ACT_ID", spec.value(1)},
                   {"NAME_ACT", spec.value(2)},
                   {"SUMM_ACT", spec.value(3)},
                   {"PODRAYD", spec.value(4)},
                   {"PODRAYD_ID", spec.value(5)},
                   {"KSOBJECT", spec.value(6)},
                   {"KSOBJECT_ID", spec.value(7)},
                   {"SUMM_DEF", spec.value(8)},
                   {"SUMM_SALE_NO_NDS", spec.value(9)},
                   {"SUMM_NO_SALE_NDS", spec.value(10)},
                   {"SUMM_SALE_NDS", spec.value(3)},
                   {"NDS_SALE", spec.value(11)},
                   {"NDS_NO_SALE", spec.value(12)},
                   {"SUMM_DEF_STR", spec.value(13)},
                   {"SUMM_SALE_NO_NDS_STR", spec.value(14)},
                   {"SUMM_NO_SALE_NDS_STR", spec.value(15)},
                   {"SUMM_SALE_NDS_STR", spec.value(16)},
                   {"NDS_SALE_STR", spec.value(17)},
                   {"NDS_NO_SALE_STR", spec.value(18)}};
  const QString specContractNumber = spec.value(20).toString();
  spec.finish();
  const qint64 id = insertDocument(s, k, number, contractId);
  if (contractId <= 0) {
    head.insert("DOC_ID", target);
    head.insert("DOC_NOMER", specContractNumber);
  }
  QStringList sets;
  QVariantList binds;
  for (auto it = head.begin(); it != head.end(); ++it) {
    sets << db::quoteName(it.key()) + " = ?";
    binds << it.value();
  }
  binds << id;
  db.exec("UPDATE ACT SET " + sets.join(", ") + " WHERE ID = ?", binds);

  QSqlQuery lines =
      db.exec(QStringLiteral("SELECT s.GOOD_NAME, s.AMOUNT, s.PRICE_SALE_NDS, s.SUMM_SALE_NDS, g.MEASURE, g.PRICE "
                             "FROM SPECIF_GOODS s LEFT JOIN GOODS g ON g.ID = s.GOOD_ID WHERE s.DOC_ID = ? ORDER BY s.ID"),
              {specificationId});
  struct Line {
    QVariant name, amount, price, sum, measure, goodsPrice;
  };
  QList<Line> read;
  while (lines.next())
    read.append({lines.value(0), lines.value(1), lines.value(2), lines.value(3), lines.value(4), lines.value(5)});
  lines.finish();
  for (const Line& l : read) {
    // The line's name in the kind's directory: the entry of that name updated, or a new one.
    const QVariant existing =
        db.scalar(u"SELECT \"Код\" FROM SPR WHERE SPR_TYPE = ? AND SPR_VALUE = ? ORDER BY \"Код\" LIMIT 1"_s,
                  {k.directoryKind, l.name.toString()});
    qint64 entry = existing.toLongLong();
    if (entry > 0)
      db.exec(u"UPDATE SPR SET UNIT_NAME = ?, SUMM_DEF = ? WHERE \"Код\" = ?"_s, {l.measure, l.goodsPrice, entry});
    else
      entry = db.insert("SPR", {{"SPR_TYPE", k.directoryKind},
                                {"SPR_VALUE", l.name.toString()},
                                {"UNIT_NAME", l.measure},
                                {"SUMM_DEF", l.goodsPrice}});
    db.insert("ACT_JOB", {{"ACT_ID", id},
                          {"NAME_JOB", l.name},
                          {"NAME_JOB_ID", entry},
                          {"COUNTS", l.amount},
                          {"SUMM_UNIT", l.price},
                          {k.specLineSum, l.sum},
                          {"NAME_UNIT", l.measure}});
  }
  t.commit();
  return id;
}

QList<qint64> deleteKsDocument(const Session& s, qint64 id) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  accounting::requireDocumentRight(s, actSet(), id);
  const QString number = db.scalar("SELECT NOMER_ACT FROM ACT WHERE ID = ?", {id}).toString();
  const QList<qint64> files = contracts::DeleteOwnedRow(s, "ACT", id);
  AddJournalEntry(s, u"Удаление акта"_s, u"Удален № '"_s + number + QStringLiteral("'"));
  t.commit();
  return files;
}

// ---------------------------------------------------------------- line money

Ks3Vat ks3Vat(Money period, bool withVat, int rate) {
  Ks3Vat v;
  if (!withVat) {
    v.gross = period;
    return v;
  }
  const contract::GrossFromNet g = contract::grossFromNet(period, rate);
  v.rate = rate;
  v.vat = g.vat;
  v.gross = g.gross;
  return v;
}

shapes::RowValues ksLineAmounts(const KsKind& k, const shapes::RowValues& given) {
  const rec::Record& r = ksLineRecord(k.type);
  shapes::RowValues out;
  QHash<QString, Money> amount;
  for (auto it = given.begin(); it != given.end(); ++it) {
    const rec::Field* f = r.field(it.key());
    if (!f) continue;
    const bool quantity = isQuantity(*f);
    if (!quantity && f->valueKind() != rec::ValueKind::Money) continue;
    const QString text = it.value().toString().trimmed();
    const Money m = accounting::typedAmount(text, f->caption, quantity);
    amount.insert(f->column, quantity ? m : kopecks(m));
    if (quantity) out.insert(f->column, text.isEmpty() ? QVariant() : QVariant(m.toDouble()));
  }
  switch (k.lineMoney) {
    case LineMoney::CostOfCount:
      out.insert("SUMM_JOB", accounting::lineCost(amount.value("COUNTS"), amount.value("SUMM_UNIT")).toText());
      break;
    case LineMoney::Vat: {
      const bool withVat = given.value("CHECK_NDS").toBool();
      const int rate = int(given.value("NDS").toLongLong());
      if (withVat && rate <= 0) throw Refusal(u"Не указан процент НДС!"_s);
      const Ks3Vat v = ks3Vat(kopecks(amount.value("SUMM_OTCHET")), withVat, rate);
      out.insert("NDS", qint64(v.rate));
      out.insert("SUMM_NDS", v.vat.toText());
      out.insert("SUMM_ALL", v.gross.toText());
      break;
    }
    case LineMoney::None:
      break;
  }
  return out;
}

// ---------------------------------------------------------------- cells typed in the grid

QHash<QString, Money> ks6aTotals(const QVariantMap& months) {
  QHash<QString, Money> out;
  const struct {
    const char *prefix, *total;
  } sets[] = {{"COUNTS", "COUNTS_ALL"}, {"SUMM", "SUMM_ALL"}, {"SUMM_FACT", "SUMM_FACT_ALL"}};
  for (const auto& set : sets) {
    Money sum;
    bool any = false;
    for (int m = 1; m <= 12; ++m) {
      const QVariant v = months.value(QString::fromUtf8(set.prefix) + QString::number(m));
      if (v.isNull() || v.toString().trimmed().isEmpty()) continue;
      any = true;
      sum += storedMoney(v);
    }
    if (any) out.insert(QString::fromUtf8(set.total), sum);
  }
  return out;
}

void writeLineCells(const Session& s, const KsKind& k, qint64 actId, qint64 lineId, const QHash<QString, QString>& cells) {
  const rec::Record& r = ksLineRecord(k.type);
  QVariantMap values;
  for (auto it = cells.begin(); it != cells.end(); ++it) {
    // Only the kind's grid columns: the names go into the statement.
    const rec::Field* f = r.field(it.key());
    if (!f || !k.gridEdited.contains(f->column)) throw db::DbError(u"Поле «%1» нельзя изменить в списке."_s.arg(it.key()));
    const QString text = it.value().trimmed();
    const bool quantity = isQuantity(*f);
    const Money m = accounting::typedAmount(text, f->caption, quantity);
    values.insert(f->column, text.isEmpty() ? QVariant(QMetaType(QMetaType::Double))
                                            : QVariant(quantity ? m.toDouble() : kopecks(m).toDouble()));
  }
  const db::Database& db = s.database();
  db::Transaction t(db);
  accounting::requireDocumentRight(s, actSet(), actId);
  if (!values.isEmpty()) {
    QStringList sets;
    QVariantList binds;
    for (auto it = values.begin(); it != values.end(); ++it) {
      sets << db::quoteName(it.key()) + " = ?";
      binds << it.value();
    }
    binds << lineId << actId;
    db.exec("UPDATE ACT_JOB SET " + sets.join(", ") + " WHERE ID = ? AND ACT_ID = ?", binds);
  }
  if (!db.hasRows("SELECT 1 FROM ACT_JOB WHERE ID = ? AND ACT_ID = ?", {lineId, actId}))
    throw db::DbError(u"Строка не найдена. Возможно, её удалил другой пользователь."_s);
  if (k.type == KsType::Ks6a) {
    QStringList columns;
    for (const char* prefix : {"COUNTS", "SUMM", "SUMM_FACT"})
      for (int m = 1; m <= 12; ++m) columns << QString::fromUtf8(prefix) + QString::number(m);
    QSqlQuery q = db.exec("SELECT " + columns.join(", ") + " FROM ACT_JOB WHERE ID = ?", {lineId});
    QVariantMap months;
    if (q.next())
      for (int i = 0; i < columns.size(); ++i) months.insert(columns[i], q.value(i));
    q.finish();
    const QHash<QString, Money> totals = ks6aTotals(months);
    for (auto it = totals.begin(); it != totals.end(); ++it)
      db.exec(QStringLiteral("UPDATE ACT_JOB SET %1 = ? WHERE ID = ?").arg(it.key()), {it.value().toDouble(), lineId});
  }
  t.commit();
}

}  // namespace kv::construction
