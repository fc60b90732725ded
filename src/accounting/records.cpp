// The declarations of the documents' header and of their goods, payment and work rows.
#include "accounting/documents.h"
#include "core/db/database.h"
#include "core/db/names.h"
#include "core/records/record.h"
#include "core/refusal.h"

namespace kv::accounting {

namespace {

using rec::Editor;
using rec::Field;

QString rt(const char* s) { return QString::fromUtf8(s); }

bool actSet(DocKind k) { return k != DocKind::InvoiceFacture; }
// The kind whose table set a row record serves (all ACT kinds share theirs).
const DocumentKind& setKind(DocKind k) {
  return documentKind(actSet(k) ? DocKind::Act : DocKind::InvoiceFacture);
}

Field money(const char* column, const char* caption) { return Field(rt(column), rt(caption)).as(Editor::Money); }

// The header fields an ACT document and an invoice-facture share, after the journalled ones.
QList<Field> commonTail(const char* clientId, const char* client) {
  return {
      Field(rt(clientId), rt("Заказчик")).reference(rt("counterparty"), rt(client)).from(rt("Из договора"), rt("DOC_ID"))
          .from(rt("Из справочника")),
      Field(rt("ISPOL_ID"), rt("Исполнитель")).reference(rt("counterparty"), rt("ISPOL")).from(rt("Из договора"), rt("DOC_ID"))
          .from(rt("Из справочника")).notJournalled(),
      Field(rt("DOC_STATUS"), rt("Статус")).picks(rt("directory"), rt("Статус документа")).notJournalled(),
      Field(rt("FM29"), rt("Форма М-29")).choices({rt("Да"), rt("Нет")}, true),
      Field(rt("DOC_COMMENT"), rt("Комментарий")).notJournalled(),
      Field(rt("TYPE_SERV"), rt("Тип")).choices({QString(), rt("материалы"), rt("услуги"), rt("материалы и услуги")})
          .notJournalled(),
      Field(rt("KSOBJECT_ID"), rt("Объект")).reference(rt("directory"), rt("KSOBJECT")).kind(rt("Объекты")).notJournalled(),
      Field(rt("KSADRESS"), rt("Адрес объекта")).as(Editor::Line).notJournalled(),
  };
}

rec::Record actHeader(bool act) {
  const QString doc = act ? rt("акта") : rt("счета");
  QList<Field> f = {
      Field(rt("NOMER_ACT"), act ? rt("Номер акта") : rt("Номер")).journalAs(rt("Номер ") + doc),
      Field(rt("DATE_ACT"), act ? rt("Дата акта") : rt("Дата")).as(Editor::Date).journalAs(rt("Дата ") + doc),
      Field(rt("SMETA_ID"), rt("Номер сметы")).reference(rt("estimate"), rt("SMETA_NOMER")),
  };
  QList<Field> tail = commonTail("CLIENT_ACT_ID", "CLIENT_ACT");
  f << tail.takeFirst().journalAs(rt("Заказчик сметы"));
  f << Field(rt("NAME_ACT"), rt("Наименование")).journalAs(rt("Наименование ") + doc);
  f << money("SUMM_ACT", act ? "Сумма акта " : "Сумма").journalAs(rt("Сумма ") + doc);
  f << money("SUMM_MATERIAL", "Материалы").journalAs(rt("Сумма материалов"));
  f << Field(rt("DOC_ID"), rt("Ссылка на договор")).reference(rt("contract"), rt("DOC_NOMER"));
  f << Field(rt("TYPE_SIGN"), rt("Способ подписания")).picks(rt("directory"), rt("Способ подписания"));
  // "Форма М-29" is journalled last of the fields, as the entry has always listed it.
  Field fm = tail.takeAt(2);
  f << fm << tail;
  return {rt("ACT"), rt("ID"), f, act ? rt("Акт") : rt("Счет"), act ? rt("Изменение акта") : rt("Изменение счета"),
          act ? rt("Для акта № '%1' изменены следующие параметры : ") : rt("Для счета № '%1' изменены следующие параметры : "),
          rt("NOMER_ACT"), rt("%1 с '%2' на '%3';")};
}

rec::Record invoiceHeader() {
  QList<Field> f = {
      Field(rt("NOMER_SHET"), rt("Номер")).journalAs(rt("Номер счета")),
      Field(rt("DATE_END"), rt("Дата сдачи")).as(Editor::Date),
      Field(rt("DATE_PLAT"), rt("Дата оплаты")).as(Editor::Date),
      money("SUMM_SHET", "Сумма"),
  };
  QList<Field> tail = commonTail("CLIENT_SHET_ID", "CLIENT_SHET");
  f << tail.takeFirst();
  f << Field(rt("DOC_ID"), rt("Ссылка на договор")).reference(rt("contract"), rt("DOC_NOMER"));
  f << Field(rt("TYPE_SIGN"), rt("Способ подписания")).picks(rt("directory"), rt("Способ подписания"));
  f << money("SUMM_MATERIAL", "Материалы").notJournalled();
  Field fm = tail.takeAt(2);
  f << fm.notJournalled() << tail;
  return {rt("SHET"), rt("ID"), f, rt("Счет фактура"), rt("Изменение счета"),
          rt("Для счета № '%1' изменены следующие параметры : "), rt("NOMER_SHET"), rt("%1 с '%2' на '%3';")};
}

}  // namespace

rec::Record goodsLineRecord(const QString& table, bool withGroup) {
  auto amount = [](const char* column, const char* caption) { return money(column, caption).notCarded(); };
  QList<Field> group;
  if (withGroup)
    group << Field(rt("GROUPNAME"), rt("Группа")).picks(rt("directory"), rt("Группа товаров спецификации"));
  return {table, rt("ID"), QList<Field>{
      Field(rt("CODE"), rt("Код (артикул)")).fromQuery(),
      Field(rt("NUM"), rt("Номер")).fromQuery(),
      Field(rt("GOOD_NAME"), rt("Товар/услуга")).listedAs(rt("Наименование")),
  } + group + QList<Field>{
      Field(rt("AMOUNT"), rt("Количество")).as(Editor::Decimal).listedAs(rt("Кол-во")),
      money("PRICE_DEF", "Цена").listedAs(rt("Цена без скидки без НДС")),
      amount("SUMM_DEF", "Сумма без скидки без НДС"),
      Field(rt("PERCENT_SALE"), rt("Скидка %")).as(Editor::Decimal),
      amount("PRICE_SALE_NO_NDS", "Цена со скидкой без НДС"),
      amount("SUMM_SALE_NO_NDS", "Сумма со скидкой без НДС"),
      amount("PRICE_NO_SALE_NDS", "Цена без скидки с НДС"),
      amount("SUMM_NO_SALE_NDS", "Сумма без скидки с НДС"),
      Field(rt("PECENT_NDS"), rt("НДС %")).as(Editor::Integer),
      amount("NDS_NO_SALE", "Сумма НДС без скидки"),
      amount("NDS_SALE", "Сумма НДС со скидкой"),
      amount("SUMM_SALE_NDS", "Сумма итого"),
      money("PRICE_SALE_NDS", "Цена со скидкой с НДС").notListed().notCarded(),
      Field(rt("GOOD_ID"), rt("Товар")).notListed().notCarded(),
      Field(rt("NDS_CHECK"), rt("С НДС")).notListed().notCarded(),
  }};
}

namespace {

rec::Record payments(const char* table) {
  return {rt(table), rt("ID"), {
      Field(rt("DATE_OPLAT"), rt("Дата оплаты")).as(Editor::Date).listedAs(rt("Дата")),
      money("SUMM_OPLAT", "Сумма"),
      Field(rt("TYPE_OPLAT"), rt("Способ оплаты")).picks(rt("directory"), rt("Способ оплаты")),
      Field(rt("COMMENT"), rt("Коментарий")).listedAs(rt("Комментарий")),
      Field(QString::fromUtf8(db::kDocIdCyrillic), rt("Документ")).notListed().notCarded(),
  }};
}

rec::Record works(const char* table, const char* owner) {
  return {rt(table), rt("ID"), {
      Field(rt("NAME_JOB"), rt("Наименование")).picks(rt("directory"), rt("Виды работ")),
      money("SUMM_JOB", "Стоимость ").listedAs(rt("Стоимость")),
      money("SUMM_FOT", "ФОТ (рабочих)"),
      money("SUMM_FOT_MEH", "ФОТ (механизаторов)"),
      money("SUMM_RAS", "Накладные расходы").listedAs(rt("НР")),
      money("SUMM_SMET", "Сметная прибыль").listedAs(rt("СП")),
      Field(rt(owner), rt("Документ")).notListed().notCarded(),
  }};
}

// A number of the panel, refused when it is no number.
Money panelAmount(const shapes::RowValues& v, const char* column, const char* caption, bool quantity = false) {
  return typedAmount(v.value(rt(column)), rt(caption), quantity);
}

shapes::ChildRecord rowsOf(const rec::Record& r, DocKind k, const QString& ownerColumn) {
  shapes::ChildRecord c;
  c.record = &r;
  c.ownerColumn = ownerColumn;
  c.ownerTable = setKind(k).table;
  c.ownerKey = rt("ID");
  c.ownerGone = rt("Документ не найден. Возможно, его удалил другой пользователь.");
  c.bans = {rt("IS_DOC")};
  c.guard = [k](const Session& s, const db::Database&, qint64 owner) { requireDocumentRight(s, setKind(k), owner); };
  c.afterWrite = [k](const db::Database& db, qint64 owner) { recalcDocument(db, setKind(k), owner); };
  return c;
}

shapes::ChildRecord goodsChild(DocKind k) {
  shapes::ChildRecord c = goodsLineRows(goodsRecord(k), setKind(k).table);
  const shapes::ChildRecord base = rowsOf(goodsRecord(k), k, rt("DOC_ID"));
  c.ownerGone = base.ownerGone;
  c.bans = base.bans;
  c.guard = base.guard;
  c.afterWrite = base.afterWrite;
  return c;
}

}  // namespace

shapes::ChildRecord goodsLineRows(const rec::Record& lines, const QString& ownerTable) {
  shapes::ChildRecord c;
  c.record = &lines;
  c.ownerColumn = rt("DOC_ID");
  c.ownerTable = ownerTable;
  c.ownerKey = rt("ID");
  c.bans = {rt("IS_DOC")};
  // The catalogue item the line was picked from (0: none), kept with the line it is loaded from.
  c.carried = {rt("GOOD_ID")};
  c.selectSql = QStringLiteral("SELECT g.ID, g.*, (SELECT GOODS.CODE FROM GOODS WHERE GOODS.ID = g.GOOD_ID) AS CODE, "
                               "(SELECT GOODS.NUM FROM GOODS WHERE GOODS.ID = g.GOOD_ID) AS NUM "
                               "FROM %1 g WHERE g.DOC_ID = ? ORDER BY g.ID").arg(db::quoteName(lines.table));
  c.derived = [](const db::Database&, qint64, const shapes::RowValues& v) {
    GoodsInput in;
    in.price = panelAmount(v, "PRICE_DEF", "Цена");
    in.discount = panelAmount(v, "PERCENT_SALE", "Скидка %");
    in.vat = int(v.value(rt("PECENT_NDS")).toLongLong());
    in.quantity = panelAmount(v, "AMOUNT", "Количество", true);
    return goodsLineAmounts(in);
  };
  return c;
}

shapes::RowValues goodsLineAmounts(const GoodsInput& in) {
  const GoodsAmounts a = computeGoodsLine(in);
  auto m = [](Money x) { return QVariant(x.toText()); };
  return shapes::RowValues{
      {rt("AMOUNT"), a.quantity.toDouble()},        {rt("PERCENT_SALE"), in.discount.toDouble()},
      {rt("PRICE_DEF"), m(a.priceDef)},             {rt("PRICE_SALE_NO_NDS"), m(a.priceSaleNoNds)},
      {rt("PRICE_NO_SALE_NDS"), m(a.priceNoSaleNds)}, {rt("PRICE_SALE_NDS"), m(a.priceSaleNds)},
      {rt("SUMM_DEF"), m(a.summDef)},               {rt("SUMM_SALE_NO_NDS"), m(a.summSaleNoNds)},
      {rt("SUMM_NO_SALE_NDS"), m(a.summNoSaleNds)}, {rt("SUMM_SALE_NDS"), m(a.summSaleNds)},
      {rt("NDS_NO_SALE"), m(a.ndsNoSale)},          {rt("NDS_SALE"), m(a.ndsSale)},
      {rt("NDS_CHECK"), a.ndsCheck},
  };
}

const rec::Record& headerRecord(DocKind kind) {
  static const rec::Record& act = rec::declare(actHeader(true));
  static const rec::Record& typedDoc = rec::declare(actHeader(false));
  static const rec::Record& invoice = rec::declare(invoiceHeader());
  if (kind == DocKind::Act) return act;
  return kind == DocKind::InvoiceFacture ? invoice : typedDoc;
}

const rec::Record& goodsRecord(DocKind kind) {
  static const rec::Record& a = rec::declare(goodsLineRecord(rt("DOC_GOODS")));
  static const rec::Record& s = rec::declare(goodsLineRecord(rt("SHET_GOODS")));
  return actSet(kind) ? a : s;
}

const rec::Record& paymentRecord(DocKind kind) {
  static const rec::Record& a = rec::declare(payments("SHET_PAY"));
  static const rec::Record& s = rec::declare(payments("SHETF_PAY"));
  return actSet(kind) ? a : s;
}

const rec::Record& workRecord(DocKind kind) {
  static const rec::Record& a = rec::declare(works("ACT_JOB", "ACT_ID"));
  static const rec::Record& s = rec::declare(works("SHETF_JOB", "SHETF_ID"));
  return actSet(kind) ? a : s;
}

const shapes::ChildRecord& goodsRows(DocKind kind) {
  static const shapes::ChildRecord a = goodsChild(DocKind::Act);
  static const shapes::ChildRecord s = goodsChild(DocKind::InvoiceFacture);
  return actSet(kind) ? a : s;
}

const shapes::ChildRecord& paymentRows(DocKind kind) {
  static const shapes::ChildRecord a = rowsOf(paymentRecord(DocKind::Act), DocKind::Act, QString::fromUtf8(db::kDocIdCyrillic));
  static const shapes::ChildRecord s =
      rowsOf(paymentRecord(DocKind::InvoiceFacture), DocKind::InvoiceFacture, QString::fromUtf8(db::kDocIdCyrillic));
  return actSet(kind) ? a : s;
}

const shapes::ChildRecord& workRows(DocKind kind) {
  static const shapes::ChildRecord a = [] {
    shapes::ChildRecord c = rowsOf(workRecord(DocKind::Act), DocKind::Act, rt("ACT_ID"));
    // Works do not enter the totals; the act's removal of a work is journalled (acts only).
    c.afterWrite = {};
    c.journal = [](const shapes::RowEvent& e) -> QList<shapes::JournalLine> {
      if (e.kind != shapes::RowEvent::Kind::Removed || e.ownerName.isNull()) return {};
      return {{rt("Удаление работы из акта"),
               rt("Из акта №  ") + e.ownerName + rt(" ' ") + rt(" удалена работа : ") + e.old(rt("NAME_JOB")) + rt(".")}};
    };
    return c;
  }();
  static const shapes::ChildRecord s = [] {
    shapes::ChildRecord c = rowsOf(workRecord(DocKind::InvoiceFacture), DocKind::InvoiceFacture, rt("SHETF_ID"));
    c.afterWrite = {};
    return c;
  }();
  return actSet(kind) ? a : s;
}

void declareAccountingRecords() {
  for (DocKind k : allDocumentKinds()) {
    headerRecord(k);
    goodsRecord(k);
    paymentRecord(k);
    workRecord(k);
  }
}

}  // namespace kv::accounting
