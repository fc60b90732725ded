#include "accounting/documents.h"

#include <QSet>
#include <QSqlQuery>

#include "core/contracts/contractops.h"
#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/db/names.h"
#include "core/dialogs.h"
#include "core/journal/journal.h"
#include "core/records/record.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/amountinwords.h"
#include "core/util/dates.h"

namespace kv::accounting {

namespace {

QString dt(const char* s) { return QString::fromUtf8(s); }
QString qn(const QString& name) { return db::quoteName(name); }
const QString kDocId = QString::fromUtf8(db::kDocIdCyrillic);

Money moneyOf(const QVariant& v) {
  if (v.isNull()) return {};
  if (v.typeId() == QMetaType::QString) return Money::parse(v.toString()).value_or(Money());
  return Money::fromDouble(v.toDouble());
}

// The six amounts a line and a document share, in the order of the totals.
const QStringList& totalColumns() {
  static const QStringList c{dt("SUMM_DEF"), dt("SUMM_SALE_NO_NDS"), dt("SUMM_NO_SALE_NDS"),
                             dt("SUMM_SALE_NDS"), dt("NDS_NO_SALE"), dt("NDS_SALE")};
  return c;
}

Money* totalField(DocumentTotals& t, int i) {
  Money* f[] = {&t.summDef, &t.summSaleNoNds, &t.summNoSaleNds, &t.summSaleNds, &t.ndsNoSale, &t.ndsSale};
  return f[i];
}

Money kopecks(Money m) { return Money::fromKopecks(m.kopecksRounded()); }

QString where(const DocumentKind& k, const QString& alias = {}) {
  const db::SqlPiece c = kindCondition(k, alias);
  return c.isEmpty() ? QString() : QStringLiteral(" AND ") + c.sql;
}

}  // namespace

Money typedAmount(const QVariant& v, const QString& caption, bool quantity) {
  const QString text = v.toString().trimmed();
  if (text.isEmpty()) return {};
  const std::optional<Money> m = quantity ? parseQuantity(text) : Money::parse(text);
  if (!m)
    throw Refusal(dt("Значение «%1» в поле «%2» не распознано. Введите число цифрами, например 1 250,50.")
                      .arg(text, caption.trimmed()));
  return *m;
}

db::SqlPiece kindCondition(const DocumentKind& k, const QString& alias) {
  if (!k.isAct()) return {};
  const QString col = (alias.isEmpty() ? QString() : alias + QLatin1Char('.')) + dt("TYPE_ACT");
  if (k.typeAct == 0) return {QStringLiteral("(%1 = 0 OR %1 IS NULL)").arg(col), {}};
  return {QStringLiteral("%1 = ?").arg(col), {k.typeAct}};
}

bool mayEditDocument(const UserRights& rights, qint64 contractId) {
  return rights.may(dt("IS_DOC")) && (contractId <= 0 || rights.may(dt("IS_DOG_DOC")));
}

qint64 documentContract(const db::Database& db, const DocumentKind& k, qint64 id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(DOC_ID, 0) FROM %1 WHERE ID = ?").arg(qn(k.table)), {id});
  if (!q.next()) throw db::DbError(dt("Документ не найден. Возможно, его удалил другой пользователь."));
  return q.value(0).toLongLong();
}

void requireDocumentRight(const Session& s, const DocumentKind& k, qint64 id) {
  requireRight(s, dt("IS_DOC"));
  if (documentContract(s.database(), k, id) > 0) requireRight(s, dt("IS_DOG_DOC"));
}

DocumentTotals recalcTotals(const db::Database& db, const DocumentKind& k, qint64 id) {
  QSqlQuery head = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(qn(k.sumColumn), qn(k.table)), {id});
  DocumentTotals t;
  if (!head.next()) return t;
  const Money typedSum = moneyOf(head.value(0));
  head.finish();
  QSqlQuery lines = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE DOC_ID = ?")
                                .arg(totalColumns().join(QStringLiteral(", ")), qn(k.goodsTable)),
                            {id});
  bool any = false;
  while (lines.next()) {
    any = true;
    for (int i = 0; i < 6; ++i) *totalField(t, i) += moneyOf(lines.value(i));
  }
  lines.finish();
  if (!any) t = DocumentTotals{{}, {}, {}, typedSum, {}, {}};
  QStringList sets;
  QVariantList binds;
  for (int i = 0; i < 6; ++i) {
    const Money m = kopecks(*totalField(t, i));
    *totalField(t, i) = m;
    sets << qn(totalColumns()[i]) + dt(" = ?") << qn(totalColumns()[i] + dt("_STR")) + dt(" = ?");
    binds << m.toDouble() << AmountInWords(m);
  }
  sets << qn(k.sumColumn) + dt(" = ?") << qn(k.sumWordsColumn) + dt(" = ?");
  binds << t.summSaleNds.toDouble() << AmountInWords(t.summSaleNds) << id;
  db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?").arg(qn(k.table), sets.join(QStringLiteral(", "))), binds);
  return t;
}

PaidState readPaymentState(const db::Database& db, const DocumentKind& k, qint64 id) {
  PaidState p;
  p.sum = moneyOf(db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(qn(k.sumColumn), qn(k.table)), {id}));
  QSqlQuery pays = db.exec(QStringLiteral("SELECT SUMM_OPLAT FROM %1 WHERE %2 = ?").arg(qn(k.payTable), qn(kDocId)), {id});
  while (pays.next()) p.paid += moneyOf(pays.value(0));
  p.debt = p.sum - p.paid;
  p.isPaid = p.sum > Money() && p.debt <= Money();
  return p;
}

PaidState recalcPaymentState(const db::Database& db, const DocumentKind& k, qint64 id) {
  const PaidState p = readPaymentState(db, k, id);
  db.exec(QStringLiteral("UPDATE %1 SET SUM_OPLAT = ?, SUM_DOLG = ?, PLAT_YES = ? WHERE ID = ?").arg(qn(k.table)),
          {p.paid.toDouble(), p.debt.toDouble(), p.isPaid ? kYes : kNo, id});
  return p;
}

PaidState recalcDocument(const db::Database& db, const DocumentKind& k, qint64 id) {
  recalcTotals(db, k, id);
  return recalcPaymentState(db, k, id);
}

void rebuildContractLists(const db::Database& db, const DocumentKind& k, qint64 contractId) {
  if (contractId <= 0 || k.listAll.isEmpty()) return;
  const db::SqlPiece c = kindCondition(k);
  QVariantList binds{contractId};
  binds += c.binds;
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1, %2 FROM %3 WHERE DOC_ID = ?%4 ORDER BY ID")
                            .arg(qn(k.numberColumn), qn(k.flagColumn), qn(k.table), where(k)),
                        binds);
  QString all, yes, no;
  QSet<QString> seenAll, seenYes, seenNo;
  auto put = [](QString& list, QSet<QString>& seen, const QString& number) {
    // Items compare whole and without regard to case, as the stored lists always have.
    const QString key = number.toLower();
    if (seen.contains(key)) return;
    seen.insert(key);
    list += QStringLiteral(", ") + number;
  };
  while (q.next()) {
    const QString number = q.value(0).toString();
    put(all, seenAll, number);
    if (q.value(1).toString() == k.flagYes) put(yes, seenYes, number);
    else put(no, seenNo, number);
  }
  q.finish();
  db.exec(QStringLiteral("UPDATE Dogovor SET %1 = ?, %2 = ?, %3 = ? WHERE \"Код\" = ?")
              .arg(qn(k.listAll), qn(k.listYes), qn(k.listNo)),
          {all, yes, no, contractId});
}

std::optional<QString> askDocumentNumber(const DocumentKind& k, const QString& contractNumber) {
  for (;;) {
    QString initial;
    if (!contractNumber.isEmpty() &&
        ui::AskYesNo(dt("Вставить в номер документа номер договора \"") + contractNumber + dt("\"?")) == ui::kYes)
      initial = contractNumber;
    QString number;
    if (ui::InputText(dt("Создание"), k.numberPrompt, number, initial) != ui::kYes) return std::nullopt;
    number.remove(QLatin1Char('\''));
    if (!number.trimmed().isEmpty()) return number;
    ui::ShowInfo(k.numberEmpty);
  }
}

qint64 addDocument(const Session& s, const DocumentKind& k, const QString& number, qint64 contractId) {
  requireRight(s, dt("IS_DOC"));
  if (contractId > 0) requireRight(s, dt("IS_DOG_DOC"));
  const db::Database& db = s.database();
  db::Transaction t(db);
  QVariantMap row{{k.numberColumn, number}, {dt("CHECK_ACT"), kUnsigned}, {dt("PLAT_YES"), kNo}};
  if (k.isAct() && k.typeAct != 0) row.insert(dt("TYPE_ACT"), k.typeAct);
  if (contractId > 0) {
    QSqlQuery c = db.exec(dt("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {contractId});
    if (!c.next()) throw db::DbError(dt("Договор не найден. Возможно, его удалил другой пользователь."));
    row.insert(dt("DOC_ID"), contractId);
    row.insert(dt("DOC_NOMER"), c.value(0).toString());
  }
  const qint64 id = db.insert(k.table, row);
  rebuildContractLists(db, k, contractId);
  AddJournalEntry(s, k.addedType, k.addedText.arg(number));
  t.commit();
  return id;
}

QList<qint64> deleteDocument(const Session& s, const DocumentKind& k, qint64 id) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireDocumentRight(s, k, id);
  QSqlQuery head = db.exec(QStringLiteral("SELECT %1, COALESCE(DOC_ID, 0) FROM %2 WHERE ID = ?%3")
                               .arg(qn(k.numberColumn), qn(k.table), where(k)),
                           QVariantList{id} + kindCondition(k).binds);
  if (!head.next()) throw db::DbError(dt("Документ не найден. Возможно, его удалил другой пользователь."));
  const QString number = head.value(0).toString();
  const qint64 contract = head.value(1).toLongLong();
  head.finish();
  const QList<qint64> files = contracts::DeleteOwnedRow(s, k.table, id);
  rebuildContractLists(db, k, contract);
  if (!k.deletedType.isEmpty()) AddJournalEntry(s, k.deletedType, k.deletedText.arg(number));
  t.commit();
  return files;
}

std::optional<Money> addAutoPayment(const Session& s, const DocumentKind& k, qint64 id, Money sum, const QDate& today) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireDocumentRight(s, k, id);
  if (sum <= Money()) return std::nullopt;
  Money paid;
  QSqlQuery pays = db.exec(QStringLiteral("SELECT SUMM_OPLAT FROM %1 WHERE %2 = ?").arg(qn(k.payTable), qn(kDocId)), {id});
  while (pays.next()) paid += moneyOf(pays.value(0));
  pays.finish();
  if (sum <= paid) return std::nullopt;
  const Money rest = kopecks(sum - paid);
  db.insert(k.payTable, {{kDocId, id}, {dt("DATE_OPLAT"), toDbDate(today)}, {dt("SUMM_OPLAT"), rest.toDouble()}});
  recalcDocument(db, k, id);
  t.commit();
  return rest;
}

const QStringList& manualGoodsColumns() {
  static const QStringList c{dt("AMOUNT"), dt("PRICE_DEF"), dt("SUMM_DEF"), dt("PERCENT_SALE"), dt("PRICE_SALE_NO_NDS"),
                             dt("SUMM_SALE_NO_NDS"), dt("PRICE_NO_SALE_NDS"), dt("SUMM_NO_SALE_NDS"), dt("PECENT_NDS"),
                             dt("NDS_NO_SALE"), dt("NDS_SALE"), dt("SUMM_SALE_NDS")};
  return c;
}

void writeLineAmount(const db::Database& db, const QString& goodsTable, qint64 id, qint64 line, const QString& column,
                     const QString& text) {
  if (!manualGoodsColumns().contains(column))
    throw db::DbError(dt("Поле «%1» нельзя изменить вручную.").arg(column));
  const rec::Field* f = goodsRecord(DocKind::Act).field(column);
  const bool quantity = column == QLatin1String("AMOUNT");
  const bool percent = column == QLatin1String("PERCENT_SALE") || column == QLatin1String("PECENT_NDS");
  Money m = typedAmount(text, f ? f->listCaption() : column, quantity);
  if (!quantity && !percent) m = kopecks(m);
  db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE ID = ? AND DOC_ID = ?").arg(qn(goodsTable), qn(column)),
          {m.toDouble(), line, id});
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM %1 WHERE ID = ? AND DOC_ID = ?").arg(qn(goodsTable)), {line, id}))
    throw db::DbError(dt("Строка не найдена. Возможно, её удалил другой пользователь."));
}

void setLineAmount(const Session& s, const DocumentKind& k, qint64 id, qint64 line, const QString& column,
                   const QString& text) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  requireDocumentRight(s, k, id);
  writeLineAmount(db, k.goodsTable, id, line, column, text);
  recalcDocument(db, k, id);
  t.commit();
}

PaidState finishHeaderSave(const db::Database& db, const DocumentKind& k, qint64 id, qint64 previousContract) {
  const qint64 contract = documentContract(db, k, id);
  rebuildContractLists(db, k, contract);
  if (previousContract != contract) rebuildContractLists(db, k, previousContract);
  return recalcDocument(db, k, id);
}

// ---------------------------------------------------------------- lists

db::SqlPiece kindFilterCondition(const KindFilter& f, const QString& prefix) {
  QStringList parts;
  QVariantList binds;
  switch (f.vid) {
    case KindFilter::Vid::Income:
      parts << prefix + dt("VIDDOC_ID = 1");
      break;
    case KindFilter::Vid::Expense:
      parts << prefix + dt("VIDDOC_ID = 2");
      break;
    case KindFilter::Vid::Other:
      parts << prefix + dt("VIDDOC = ?");
      // An empty text binds as '' (a null QString would bind NULL and match nothing).
      binds << (f.otherText.isEmpty() ? QStringLiteral("") : f.otherText);
      break;
    case KindFilter::Vid::All:
      break;
  }
  if (f.plan == KindFilter::Plan::Fact) parts << prefix + dt("PODVID_ID = 0");
  if (f.plan == KindFilter::Plan::Plan) parts << prefix + dt("PODVID_ID = 1");
  return {parts.join(dt(" AND ")), binds};
}

QString contractSumLine(const db::Database& db, const DocumentKind& k, qint64 contractId, const KindFilter& f) {
  const db::SqlPiece filter = kindFilterCondition(f, {});
  QVariantList binds{contractId};
  binds += kindCondition(k).binds;
  binds += filter.binds;
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE DOC_ID = ?%3%4")
                            .arg(qn(k.sumColumn), qn(k.table), where(k),
                                 filter.isEmpty() ? QString() : dt(" AND ") + filter.sql),
                        binds);
  Money docs;
  while (q.next()) docs += moneyOf(q.value(0));
  q.finish();
  const QString docsText = kopecks(docs).toText(true);
  const std::optional<Money> contract =
      Money::parse(db.scalar(dt("SELECT Summa FROM Dogovor WHERE \"Код\" = ?"), {contractId}).toString());
  if (!contract) return dt("Сумма по документам: ") + docsText;
  return dt("Сумма по договору: ") + kopecks(*contract).toText(true) + dt("; Сумма по документам: ") + docsText +
         dt("; Разница: ") + kopecks(*contract - docs).toText(true);
}

db::SqlPiece documentInSight(const Session& s, const QString& alias) {
  // Documents of contracts in "Удалённые" or out of the user's sight stay out; those without a
  // contract (or whose contract is gone) are listed.
  const db::SqlPiece folder = contracts::outsideDeletedFolder(dt("Dogovor.Papka"));
  const db::SqlPiece access = contracts::contractAccess(s);
  const QString doc = alias + dt(".DOC_ID");
  db::SqlPiece out;
  out.sql = dt("(COALESCE(%1, 0) = 0 OR NOT EXISTS (SELECT 1 FROM Dogovor WHERE Dogovor.\"Код\" = %1)"
               " OR EXISTS (SELECT 1 FROM Dogovor WHERE Dogovor.\"Код\" = %1 AND ").arg(doc) +
            folder.sql + (access.isEmpty() ? QString() : dt(" AND ") + access.sql) + dt("))");
  out.binds = folder.binds + access.binds;
  return out;
}

shapes::ListDeclaration documentList(const Session& s, const DocumentKind& k, qint64 contractId) {
  using shapes::ListColumn;
  using shapes::ListCommand;
  using Kind = ListColumn::Kind;
  shapes::ListDeclaration l;
  l.objectName = k.listObjectName;
  l.title = k.listTitle;
  l.keyColumn = dt("ID");
  const db::SqlPiece kind = kindCondition(k, dt("d"));
  QString sql = QStringLiteral("SELECT d.*, (SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = d.DOC_ID) AS NDOC "
                               "FROM %1 d WHERE d.ID <> 0").arg(qn(k.table));
  if (!kind.isEmpty()) sql += dt(" AND ") + kind.sql;
  l.selectBinds = kind.binds;
  if (contractId > 0) {
    sql += dt(" AND d.DOC_ID = ?");
    l.selectBinds << contractId;
  } else {
    const db::SqlPiece sight = documentInSight(s, dt("d"));
    sql += dt(" AND ") + sight.sql;
    l.selectBinds += sight.binds;
  }
  l.selectSql = sql;
  auto col = [](const char* f, const char* caption, Kind kind = Kind::Text) {
    return ListColumn{QString::fromUtf8(f), QString::fromUtf8(caption), kind};
  };
  if (k.kind == DocKind::Act) {
    l.columns = {col("NOMER_ACT", "Номер акта"), col("SMETA_NOMER", "Номер сметы"), col("NDOC", "Номер договора"),
                 col("DATE_ACT", "Дата акта", Kind::Date), col("CLIENT_ACT", "Заказчик"), col("ISPOL", "Исполнитель"),
                 col("NAME_ACT", "Наименование"), col("VIDDOC", "Вид"), col("TYPE_SERV", "Тип"),
                 col("DOC_STATUS", "Статус"), col("PODVID", "План/Факт"), col("SUMM_ACT", "Сумма акта", Kind::Money),
                 col("SUMM_MATERIAL", "Сумма материалов", Kind::Money), col("FM29", "Форма М-29"),
                 col("CHECK_ACT", "Подписан"), col("TYPE_SIGN", "Способ подписания"), col("PLAT_YES", "Оплачен"),
                 col("SUM_OPLAT", "Оплачено", Kind::Money), col("SUM_DOLG", "Долг", Kind::Money),
                 col("DOC_COMMENT", "Комментарий"), col("KSOBJECT", "Объект"), col("KSADRESS", "Адрес объекта")};
  } else if (k.kind == DocKind::InvoiceFacture) {
    l.columns = {col("NOMER_SHET", "Номер"), col("NDOC", "Номер договора"), col("DATE_END", "Дата сдачи", Kind::Date),
                 col("DATE_PLAT", "Дата оплаты", Kind::Date), col("CLIENT_SHET", "Заказчик"), col("ISPOL", "Исполнитель"),
                 col("SUMM_SHET", "Сумма", Kind::Money), col("DOC_STATUS", "Статус"),
                 col("SUMM_MATERIAL", "Сумма материалов", Kind::Money), col("PLAT_YES", "Оплачен"),
                 col("SUM_OPLAT", "Оплачено", Kind::Money), col("SUM_DOLG", "Долг", Kind::Money),
                 col("CHECK_ACT", "Подписан"), col("TYPE_SIGN", "Способ подписания"), col("VIDDOC", "Вид"),
                 col("TYPE_SERV", "Тип"), col("PODVID", "План/Факт"), col("DOC_COMMENT", "Комментарий"),
                 col("FM29", "Форма М-29"), col("KSOBJECT", "Объект"), col("KSADRESS", "Адрес объекта")};
  } else {
    l.columns = {col("NOMER_ACT", "Номер"), col("NDOC", "Номер договора"), col("DATE_ACT", "Дата", Kind::Date),
                 col("CLIENT_ACT", "Заказчик"), col("ISPOL", "Исполнитель"), col("NAME_ACT", "Наименование"),
                 col("SUMM_ACT", "Сумма", Kind::Money), col("DOC_STATUS", "Статус"), col("PLAT_YES", "Оплачен"),
                 col("SUM_OPLAT", "Оплачено", Kind::Money), col("SUM_DOLG", "Долг", Kind::Money),
                 col("SUMM_MATERIAL", "Сумма материалов", Kind::Money), col("FM29", "Форма М-29"),
                 col("VIDDOC", "Вид"), col("TYPE_SERV", "Тип"), col("PODVID", "План/Факт"),
                 col("CHECK_ACT", "Подписан"), col("TYPE_SIGN", "Способ подписания"),
                 col("DOC_COMMENT", "Комментарий"), col("KSOBJECT", "Объект"), col("KSADRESS", "Адрес объекта")};
  }
  l.layoutName = k.listLayout;
  l.editBan = (contractId > 0 && !s.rights.may(dt("IS_DOG_DOC"))) ? dt("IS_DOG_DOC") : dt("IS_DOC");
  l.helpTopic = k.helpTopic;
  l.commands = {{ListCommand::Add, {}},     {ListCommand::Open, dt("Редактировать")}, {ListCommand::Delete, {}},
                {ListCommand::Refresh, {}}, {ListCommand::Print, {}},               {ListCommand::Excel, {}},
                {ListCommand::Help, {}}};
  l.printKind = k.printKind;
  l.filterHint = shapes::kFilterRowHint;
  l.emptyText = dt("<Нет данных для отображения>");
  l.hiddenFields = {k.numberColumn, dt("DOC_ID")};
  return l;
}

}  // namespace kv::accounting
