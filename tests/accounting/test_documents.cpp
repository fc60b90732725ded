#include <QRandomGenerator>
#include <QSqlError>
#include <QTest>

#include "accounting/documents.h"
#include "core/db/names.h"
#include "core/files/objectfiles.h"
#include "core/filestore/firebird.h"
#include "core/pickers.h"
#include "firebirdtest.h"
#include "core/records/record.h"
#include "core/shapes/rowwriter.h"
#include "core/util/amountinwords.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::accounting;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
Money m(const char* text) { return *Money::parse(u(text)); }
const QString kDocId = QString::fromUtf8(db::kDocIdCyrillic);

struct DocsFixture : kvtest::SessionDb {
  DocsFixture() {
    contract(1, "12");
    contract(2, "Д-2");
  }
  void contract(qint64 id, const char* number, const char* folder = "Все", const char* sum = "") {
    db.insert(u("Dogovor"), {{u("Код"), id}, {u("Noner_doc"), u(number)}, {u("Papka"), u(folder)}, {u("Summa"), u(sum)}});
  }
  qint64 doc(DocKind k, const QString& number, qint64 contractId = 0) {
    return addDocument(session, documentKind(k), number, contractId);
  }
  QString contractText(qint64 id, const char* column) const {
    return value(QStringLiteral("SELECT %1 FROM Dogovor WHERE \"Код\" = ?").arg(QLatin1String(column)), {id}).toString();
  }
  QVariant docValue(DocKind k, qint64 id, const char* column) const {
    return value(QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(QLatin1String(column), documentKind(k).table), {id});
  }
  Money docMoney(DocKind k, qint64 id, const char* column) const { return Money::fromDouble(docValue(k, id, column).toDouble()); }
  qint64 pay(DocKind k, qint64 id, const char* sum) {
    return shapes::RowWriter(paymentRows(k)).add(session, id, {{u("SUMM_OPLAT"), u(sum)}});
  }
  qint64 line(DocKind k, qint64 id, const char* price, const char* qty, const char* discount = "0", qint64 vat = 0,
              const char* name = "Товар") {
    return shapes::RowWriter(goodsRows(k)).add(session, id, {{u("GOOD_NAME"), u(name)}, {u("PRICE_DEF"), u(price)},
                                                             {u("AMOUNT"), u(qty)}, {u("PERCENT_SALE"), u(discount)},
                                                             {u("PECENT_NDS"), vat}});
  }
};

}  // namespace

class DocumentsTest : public QObject {
  Q_OBJECT
 private slots:
  void goodsLineCases_data();
  void goodsLineCases();
  void netPlusVatIsGrossOnRandomLines();
  void linesKeepTotalsAndWordsInTheirTransaction();
  void paidState();
  void autoPaymentOnlyCoversTheRest();
  void invoiceTotalsComeBeforeItsPaidState();
  void contractListsFollowTheDocuments();
  void rightsRefuseInTheLogic();
  void deleteTakesEverythingOfTheDocument();
  void addingAsksOneNumberLoop();
  void listsLeaveOutHiddenContracts();
  void kindFiltersAndSumLine();
  void manualAmountIsParsed();
  void declarationsMatchTheSchema();
  void deletedDocumentsBodiesLeaveTheStore();
};

void DocumentsTest::goodsLineCases_data() {
  QTest::addColumn<QString>("price");
  QTest::addColumn<QString>("discount");
  QTest::addColumn<int>("vat");
  QTest::addColumn<QString>("qty");
  // PS, PSN, PN, SUMM_DEF, SUMM_SALE_NO_NDS, SUMM_SALE_NDS, SUMM_NO_SALE_NDS, NDS_SALE, NDS_NO_SALE
  QTest::addColumn<QStringList>("want");
  QTest::newRow("discount and VAT") << "100" << "10" << 20 << "3"
                                    << QStringList{"90,00", "108,00", "120,00", "300,00", "270,00", "324,00", "360,00", "54,00", "60,00"};
  QTest::newRow("VAT 0, discount -5 change nothing")
      << "100" << "-5" << 0 << "2" << QStringList{"100,00", "100,00", "100,00", "200,00", "200,00", "200,00", "200,00", "0,00", "0,00"};
  // Half away from zero, from the exact value, once.
  for (const auto& [p, want] : {std::pair{"0,125", "0,13"}, {"0,375", "0,38"}, {"0,015", "0,02"}, {"2,675", "2,68"}, {"1,455", "1,46"}})
    QTest::newRow(p) << p << "0" << 0 << "1" << QStringList{want, want, want, want, want, want, want, "0,00", "0,00"};
  // 0,333 x 3 = 0,999: the sum is rounded from the exact product, not from the rounded price.
  QTest::newRow("sum from the exact price") << "0,3333" << "0" << 0 << "3"
                                            << QStringList{"0,33", "0,33", "0,33", "1,00", "1,00", "1,00", "1,00", "0,00", "0,00"};
}

void DocumentsTest::goodsLineCases() {
  QFETCH(QString, price);
  QFETCH(QString, discount);
  QFETCH(int, vat);
  QFETCH(QString, qty);
  QFETCH(QStringList, want);
  const GoodsAmounts a = computeGoodsLine({*Money::parse(price), *Money::parse(discount), vat, *parseQuantity(qty)});
  const QStringList got{a.priceSaleNoNds.toText(), a.priceSaleNds.toText(), a.priceNoSaleNds.toText(), a.summDef.toText(),
                        a.summSaleNoNds.toText(), a.summSaleNds.toText(), a.summNoSaleNds.toText(), a.ndsSale.toText(),
                        a.ndsNoSale.toText()};
  QCOMPARE(got, want);
  QCOMPARE(a.ndsCheck, vat > 0);
}

void DocumentsTest::netPlusVatIsGrossOnRandomLines() {
  QRandomGenerator rnd(37);
  DocumentTotals sum;
  for (int i = 0; i < 10000; ++i) {
    GoodsInput in{Money::fromUnits(rnd.bounded(0, 100000000)), Money::fromUnits(rnd.bounded(-100000, 1000000)),
                  int(rnd.bounded(-5, 30)), Money::fromUnits(rnd.bounded(0, 10000000))};
    const GoodsAmounts a = computeGoodsLine(in);
    QCOMPARE(a.summSaleNoNds + a.ndsSale, a.summSaleNds);
    QCOMPARE(a.summDef + a.ndsNoSale, a.summNoSaleNds);
    for (Money x : {a.priceDef, a.priceSaleNds, a.summDef, a.summSaleNds, a.ndsSale}) QCOMPARE(x.units() % 100, int64_t(0));
    QCOMPARE(a.quantity.units() % 10, int64_t(0));
    sum += DocumentTotals{a.summDef, a.summSaleNoNds, a.summNoSaleNds, a.summSaleNds, a.ndsNoSale, a.ndsSale};
  }
  QCOMPARE(sum.summSaleNoNds + sum.ndsSale, sum.summSaleNds);
  QCOMPARE(sum.summDef + sum.ndsNoSale, sum.summNoSaleNds);
}

void DocumentsTest::linesKeepTotalsAndWordsInTheirTransaction() {
  for (DocKind k : {DocKind::Act, DocKind::InvoiceFacture, DocKind::Upd}) {
    DocsFixture f;
    const qint64 id = f.doc(k, u("1"));
    const qint64 a = f.line(k, id, "100", "3", "10", 20);
    f.line(k, id, "0,125", "1");
    QCOMPARE(f.docMoney(k, id, documentKind(k).sumColumn.toUtf8()), m("324,13"));
    QCOMPARE(f.docMoney(k, id, "NDS_SALE"), m("54"));
    QCOMPARE(f.docMoney(k, id, "SUMM_SALE_NO_NDS") + f.docMoney(k, id, "NDS_SALE"), f.docMoney(k, id, "SUMM_SALE_NDS"));
    QCOMPARE(f.docValue(k, id, "SUMM_SALE_NDS_STR").toString(), AmountInWords(m("324,13")));
    QCOMPARE(f.docValue(k, id, documentKind(k).sumWordsColumn.toUtf8()).toString(), AmountInWords(m("324,13")));
    QCOMPARE(f.value(QStringLiteral("SELECT COALESCE(GOOD_ID, 0) FROM %1 WHERE ID = ?").arg(documentKind(k).goodsTable), {a}).toInt(), 0);
    // A line that is refused leaves the stored lines and totals as they were.
    QVERIFY_THROWS_EXCEPTION(Refusal, f.line(k, id, "сто", "1"));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DOC_ID = ?").arg(documentKind(k).goodsTable), {id}), 2);
    shapes::RowWriter(goodsRows(k)).remove(f.session, id, a);
    QCOMPARE(f.docMoney(k, id, documentKind(k).sumColumn.toUtf8()), m("0,13"));
    QCOMPARE(f.docMoney(k, id, "NDS_SALE"), Money());
  }
}

void DocumentsTest::paidState() {
  DocsFixture f;
  const DocumentKind& act = documentKind(DocKind::Act);
  const qint64 id = f.doc(DocKind::Act, u("1"));
  // Sum 0 without payments stays unpaid.
  QCOMPARE(recalcDocument(f.db, act, id).isPaid, false);
  QCOMPARE(f.docValue(DocKind::Act, id, "PLAT_YES").toString(), kNo);
  f.db.exec(u("UPDATE ACT SET SUMM_ACT = 1000 WHERE ID = ?"), {id});
  const qint64 p600 = f.pay(DocKind::Act, id, "600");
  QCOMPARE(f.docValue(DocKind::Act, id, "PLAT_YES").toString(), kNo);
  QCOMPARE(f.docMoney(DocKind::Act, id, "SUM_DOLG"), m("400"));
  f.pay(DocKind::Act, id, "500");
  const PaidState p = readPaymentState(f.db, act, id);
  QCOMPARE(p.debt, m("-100"));
  QCOMPARE((p.paid - p.sum).toText(true), u("100,00"));
  QCOMPARE(f.docValue(DocKind::Act, id, "PLAT_YES").toString(), kYes);
  shapes::RowWriter(paymentRows(DocKind::Act)).remove(f.session, id, p600);
  QCOMPARE(f.docValue(DocKind::Act, id, "PLAT_YES").toString(), kNo);
  // Deleting the only payment: nothing paid, the whole sum owed.
  const qint64 only = f.db.scalar(QStringLiteral("SELECT ID FROM SHET_PAY WHERE %1 = ?").arg(db::quoteName(kDocId)), {id}).toLongLong();
  shapes::RowWriter(paymentRows(DocKind::Act)).remove(f.session, id, only);
  QCOMPARE(f.docMoney(DocKind::Act, id, "SUM_OPLAT"), Money());
  QCOMPARE(f.docMoney(DocKind::Act, id, "SUM_DOLG"), m("1000"));
}

void DocumentsTest::autoPaymentOnlyCoversTheRest() {
  DocsFixture f;
  const DocumentKind& bill = documentKind(DocKind::Bill);
  const qint64 id = f.doc(DocKind::Bill, u("С-1"));
  f.db.exec(u("UPDATE ACT SET SUMM_ACT = 1000 WHERE ID = ?"), {id});
  f.pay(DocKind::Bill, id, "300");
  const QDate today(2026, 12, 17);
  QCOMPARE(addAutoPayment(f.session, bill, id, m("1000"), today), std::optional<Money>(m("700")));
  QCOMPARE(f.value(QStringLiteral("SELECT DATE_OPLAT FROM SHET_PAY WHERE SUMM_OPLAT = 700")).toString(), u("2026-12-17"));
  QCOMPARE(f.docValue(DocKind::Bill, id, "PLAT_YES").toString(), kYes);
  // Covered, or nothing to pay: no row.
  QCOMPARE(addAutoPayment(f.session, bill, id, m("1000"), today), std::nullopt);
  QCOMPARE(addAutoPayment(f.session, bill, id, Money(), today), std::nullopt);
  QCOMPARE(f.count(u("SELECT COUNT(*) FROM SHET_PAY")), 2);
}

// The invoice's paid state is taken after its totals: a goods total that the payments cover
// marks it paid in the same write.
void DocumentsTest::invoiceTotalsComeBeforeItsPaidState() {
  DocsFixture f;
  const DocumentKind& inv = documentKind(DocKind::InvoiceFacture);
  const qint64 id = f.doc(DocKind::InvoiceFacture, u("СФ-1"), 1);
  f.pay(DocKind::InvoiceFacture, id, "120");
  QCOMPARE(f.docValue(DocKind::InvoiceFacture, id, "PLAT_YES").toString(), kNo);  // sum 0
  f.line(DocKind::InvoiceFacture, id, "100", "1", "0", 20);
  QCOMPARE(f.docValue(DocKind::InvoiceFacture, id, "PLAT_YES").toString(), kYes);
  // The header save's own step: the contract's paid list follows PLAT_YES.
  finishHeaderSave(f.db, inv, id, 1);
  QCOMPARE(f.contractText(1, "SHET_CHECK"), u(", СФ-1"));
  QCOMPARE(f.contractText(1, "SHET_NO_CHECK"), QString());
}

void DocumentsTest::contractListsFollowTheDocuments() {
  DocsFixture f;
  const DocumentKind& act = documentKind(DocKind::Act);
  const qint64 a1 = f.doc(DocKind::Act, u("1"), 1);
  const qint64 a12 = f.doc(DocKind::Act, u("12"), 1);
  f.doc(DocKind::Bill, u("99"), 1);  // another kind's numbers stay out
  QCOMPARE(f.contractText(1, "ACT_ALL"), u(", 1, 12"));
  QCOMPARE(f.contractText(1, "ACT_NO_CHECK"), u(", 1, 12"));
  f.db.exec(u("UPDATE ACT SET CHECK_ACT = ? WHERE ID = ?"), {kSigned, a12});
  finishHeaderSave(f.db, act, a12, 1);
  QCOMPARE(f.contractText(1, "ACT_CHECK"), u(", 12"));
  QCOMPARE(f.contractText(1, "ACT_NO_CHECK"), u(", 1"));
  // A renumbered act leaves no old item; a second act of one number keeps it once.
  f.db.exec(u("UPDATE ACT SET NOMER_ACT = '5' WHERE ID = ?"), {a1});
  finishHeaderSave(f.db, act, a1, 1);
  const qint64 dup = f.doc(DocKind::Act, u("5"), 1);
  QCOMPARE(f.contractText(1, "ACT_ALL"), u(", 5, 12"));
  deleteDocument(f.session, act, dup);
  QCOMPARE(f.contractText(1, "ACT_ALL"), u(", 5, 12"));
  deleteDocument(f.session, act, a12);
  QCOMPARE(f.contractText(1, "ACT_ALL"), u(", 5"));
  QCOMPARE(f.contractText(1, "ACT_CHECK"), QString());
  // Moved to another contract: both contracts' lists follow.
  f.db.exec(u("UPDATE ACT SET DOC_ID = 2 WHERE ID = ?"), {a1});
  finishHeaderSave(f.db, act, a1, 1);
  QCOMPARE(f.contractText(1, "ACT_ALL"), QString());
  QCOMPARE(f.contractText(2, "ACT_ALL"), u(", 5"));
}

void DocumentsTest::rightsRefuseInTheLogic() {
  struct Case {
    const char* name;
    QStringList bans;
    qint64 contract;
    bool allowed;
  };
  const QList<Case> cases = {{"IS_DOC, no contract", {u("IS_DOC")}, 0, false},
                             {"IS_DOC, with contract", {u("IS_DOC")}, 1, false},
                             {"IS_DOG_DOC, no contract", {u("IS_DOG_DOC")}, 0, true},
                             {"IS_DOG_DOC, with contract", {u("IS_DOG_DOC")}, 1, false},
                             {"IS_DOC_FILE only", {u("IS_DOC_FILE")}, 1, true}};
  for (const Case& c : cases) {
    for (DocKind k : {DocKind::Act, DocKind::InvoiceFacture, DocKind::Torg12}) {
      DocsFixture f;
      const DocumentKind& d = documentKind(k);
      const qint64 id = f.doc(k, u("1"), c.contract);
      const qint64 payment = f.pay(k, id, "10");
      f.restrict(c.bans);
      QCOMPARE(mayEditDocument(f.session.rights, c.contract), c.allowed);
      auto refused = [&](const std::function<void()>& run) {
        try {
          run();
        } catch (const RightError&) {
          return true;
        }
        return false;
      };
      QVERIFY2(refused([&] { f.line(k, id, "1", "1"); }) != c.allowed, c.name);
      QVERIFY2(refused([&] { shapes::RowWriter(paymentRows(k)).remove(f.session, id, payment); }) != c.allowed, c.name);
      QVERIFY2(refused([&] { shapes::RowWriter(workRows(k)).add(f.session, id, {{u("NAME_JOB"), u("Монтаж")}}); }) != c.allowed, c.name);
      QVERIFY2(refused([&] { addAutoPayment(f.session, d, id, m("100"), QDate::currentDate()); }) != c.allowed, c.name);
      QVERIFY2(refused([&] { f.doc(k, u("2"), c.contract); }) != c.allowed, c.name);
      QVERIFY2(refused([&] { deleteDocument(f.session, d, id); }) != c.allowed, c.name);
    }
  }
}

void DocumentsTest::deleteTakesEverythingOfTheDocument() {
  for (DocKind k : {DocKind::Act, DocKind::InvoiceFacture, DocKind::Upd}) {
    DocsFixture f;
    const DocumentKind& d = documentKind(k);
    const qint64 id = f.doc(k, u("7"), 1);
    const qint64 other = f.doc(k, u("8"), 1);
    for (qint64 doc : {id, other}) {
      f.line(k, doc, "10", "1");
      f.pay(k, doc, "5");
      shapes::RowWriter(workRows(k)).add(f.session, doc, {{u("NAME_JOB"), u("Монтаж")}});
      f.db.insert(u("FILES_OTHE"), {{u("IS_FILES"), d.fileKind}, {u("KOD_OBJ"), QString::number(doc)},
                                   {u("NAME_FILES"), u("a.txt")}});
    }
    const QList<qint64> files = deleteDocument(f.session, d, id);
    QCOMPARE(files.size(), 1);
    for (const QString& sql : {QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DOC_ID = ?").arg(d.goodsTable),
                               QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(d.payTable, db::quoteName(kDocId)),
                               QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(d.jobTable, d.jobOwner),
                               QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID = ?").arg(d.table)}) {
      QCOMPARE(f.count(sql, {id}), 0);
      QCOMPARE(f.count(sql, {other}), 1);
    }
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM FILES_OTHE WHERE KOD_OBJ = ?"), {QString::number(id)}), 0);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM FILES_OTHE WHERE KOD_OBJ = ?"), {QString::number(other)}), 1);
    const QStringList j = f.journal();
    if (d.deletedType.isEmpty()) QVERIFY(!j.last().startsWith(u("Удал")));
    else QCOMPARE(j.last(), d.deletedType + u(": ") + d.deletedText.arg(u("7")));
  }
}

void DocumentsTest::addingAsksOneNumberLoop() {
  DocsFixture f;
  const DocumentKind& act = documentKind(DocKind::Act);
  // "Да" offers the contract number; an apostrophes-only answer is told and asked again,
  // question included.
  f.dialogs.answer(ui::kYes);
  f.dialogs.answerInput(true, u("''"));
  f.dialogs.answer(ui::kNo);
  f.dialogs.answerInput(true, u("12'3"));
  QCOMPARE(askDocumentNumber(act, u("Д-2")), std::optional<QString>(u("123")));
  QCOMPARE(f.dialogs.calls()[0].text, u("Вставить в номер документа номер договора \"Д-2\"?"));
  QCOMPARE(f.dialogs.calls()[1].initial, u("Д-2"));
  QCOMPARE(f.dialogs.calls()[2].text, act.numberEmpty);
  QCOMPARE(f.dialogs.calls()[4].initial, QString());
  f.dialogs.clear();
  f.dialogs.answerInput(false);
  const QStringList before = f.journal();
  QCOMPARE(askDocumentNumber(documentKind(DocKind::InvoiceFacture), {}), std::nullopt);
  QCOMPARE(f.journal(), before);
  const qint64 inv = f.doc(DocKind::InvoiceFacture, u("СФ-9"), 2);
  QCOMPARE(f.journal().last(), u("Добавление счет-фактуры: Добавлен счет-фактура № 'СФ-9'"));
  QCOMPARE(f.docValue(DocKind::InvoiceFacture, inv, "DOC_NOMER").toString(), u("Д-2"));
  QCOMPARE(f.docValue(DocKind::InvoiceFacture, inv, "PLAT_YES").toString(), kNo);
  const qint64 torg = f.doc(DocKind::Torg12, u("Т-1"), 2);
  QCOMPARE(f.docValue(DocKind::Torg12, torg, "TYPE_ACT").toInt(), 12);
  QCOMPARE(f.docValue(DocKind::Torg12, torg, "DOC_NOMER").toString(), u("Д-2"));
  QCOMPARE(f.journal().last(), u("Добавление ТОРГ-12: Добавлен ТОРГ-12 № 'Т-1'"));
}

void DocumentsTest::listsLeaveOutHiddenContracts() {
  DocsFixture f;
  f.contract(3, "Уд-3", "Удалённые");
  f.contract(4, "Закр-4", "Закрытые");
  f.db.exec(u("UPDATE Dogovor SET PAPK_ID = 40 WHERE \"Код\" = 4"));
  f.db.insert(u("SETPAPK"), {{u("IDPAPK"), 40}, {u("USER_ID"), 1}});
  for (qint64 c : {0, 1, 3, 4}) f.db.insert(u("ACT"), {{u("NOMER_ACT"), QString::number(c)}, {u("DOC_ID"), c}});
  f.db.insert(u("ACT"), {{u("NOMER_ACT"), u("bill")}, {u("DOC_ID"), 1}, {u("TYPE_ACT"), 2}});
  auto listed = [&](DocKind k, qint64 contract) {
    const shapes::ListDeclaration l = documentList(f.session, documentKind(k), contract);
    QSqlQuery q = f.db.exec(u("SELECT NOMER_ACT FROM (") + l.selectSql + u(") ORDER BY 1"), l.selectBinds);
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
  };
  f.restrict();
  QCOMPARE(listed(DocKind::Act, 0), (QStringList{u("0"), u("1")}));
  QCOMPARE(listed(DocKind::Act, 3), QStringList{u("3")});
  QCOMPARE(listed(DocKind::Bill, 0), QStringList{u("bill")});
  f.asAdmin();
  QCOMPARE(listed(DocKind::Act, 0), (QStringList{u("0"), u("1"), u("4")}));
}

void DocumentsTest::kindFiltersAndSumLine() {
  DocsFixture f;
  f.db.exec(u("UPDATE Dogovor SET Summa = '1 000,50' WHERE \"Код\" = 1"));
  const struct {
    const char* number;
    QVariant vidId, vid;
    int plan;
    const char* sum;
  } rows[] = {{"a", 1, u("Доходная"), 0, "100,10"}, {"b", 2, u("Расходная"), 1, "200"},
              {"c", 0, QStringLiteral(""), 0, "300"},           {"d", 0, QVariant(), 0, "400"},
              {"e", 0, u("Аренда"), 1, "500"}};
  for (const auto& r : rows)
    f.db.insert(u("ACT"), {{u("NOMER_ACT"), u(r.number)}, {u("DOC_ID"), 1}, {u("VIDDOC_ID"), r.vidId},
                           {u("VIDDOC"), r.vid}, {u("PODVID_ID"), r.plan}, {u("SUMM_ACT"), m(r.sum).toDouble()}});
  using V = KindFilter::Vid;
  using P = KindFilter::Plan;
  const struct {
    KindFilter filter;
    QString numbers, line;
  } cases[] = {
      {{V::All, {}, P::All}, u("a b c d e"), u("Сумма по договору: 1 000,50; Сумма по документам: 1 500,10; Разница: -499,60")},
      {{V::Income, {}, P::All}, u("a"), u("Сумма по договору: 1 000,50; Сумма по документам: 100,10; Разница: 900,40")},
      {{V::Other, {}, P::All}, u("c"), u("Сумма по договору: 1 000,50; Сумма по документам: 300,00; Разница: 700,50")},
      {{V::Other, u("Аренда"), P::Plan}, u("e"), u("Сумма по договору: 1 000,50; Сумма по документам: 500,00; Разница: 500,50")},
      {{V::All, {}, P::Plan}, u("b e"), u("Сумма по договору: 1 000,50; Сумма по документам: 700,00; Разница: 300,50")},
  };
  const DocumentKind& act = documentKind(DocKind::Act);
  for (const auto& c : cases) {
    const db::SqlPiece cond = kindFilterCondition(c.filter, {});
    QSqlQuery q = f.db.exec(u("SELECT NOMER_ACT FROM ACT WHERE DOC_ID = 1") + (cond.isEmpty() ? QString() : u(" AND ") + cond.sql) +
                                u(" ORDER BY 1"),
                            cond.binds);
    QStringList got;
    while (q.next()) got << q.value(0).toString();
    QCOMPARE(got.join(QLatin1Char(' ')), c.numbers);
    QCOMPARE(contractSumLine(f.db, act, 1, c.filter), c.line);
  }
  f.db.exec(u("UPDATE Dogovor SET Summa = 'по факту' WHERE \"Код\" = 1"));
  QCOMPARE(contractSumLine(f.db, act, 1, {}), u("Сумма по документам: 1 500,10"));
}

void DocumentsTest::manualAmountIsParsed() {
  DocsFixture f;
  const DocumentKind& act = documentKind(DocKind::Act);
  const qint64 id = f.doc(DocKind::Act, u("1"));
  const qint64 l = f.line(DocKind::Act, id, "100", "1", "0", 20);
  setLineAmount(f.session, act, id, l, u("SUMM_SALE_NDS"), u("1 234,567"));
  QCOMPARE(f.docMoney(DocKind::Act, id, "SUMM_ACT"), m("1234,57"));
  setLineAmount(f.session, act, id, l, u("AMOUNT"), u("1,2345"));
  QCOMPARE(f.value(u("SELECT AMOUNT FROM DOC_GOODS WHERE ID = ?"), {l}).toDouble(), 1.235);
  QVERIFY_THROWS_EXCEPTION(Refusal, setLineAmount(f.session, act, id, l, u("NDS_SALE"), u("много")));
  QVERIFY_THROWS_EXCEPTION(db::DbError, setLineAmount(f.session, act, id, l, u("DOC_ID"), u("5")));
  QCOMPARE(f.docMoney(DocKind::Act, id, "SUMM_ACT"), m("1234,57"));
}

void DocumentsTest::declarationsMatchTheSchema() {
  const QStringList pickers{u("contract"), u("estimate"), u("counterparty"), u("directory")};
  for (const QString& p : pickers)
    registerPicker(p, [](Session&, const PickContext&, QWidget*) -> std::optional<Picked> { return std::nullopt; });
  declareAccountingRecords();
  for (DocKind k : allDocumentKinds())
    for (const rec::Record* r : {&headerRecord(k), &goodsRecord(k), &paymentRecord(k), &workRecord(k)}) {
      const QStringList errors = rec::checkRecord(*r);
      QVERIFY2(errors.isEmpty(), qPrintable(r->table + u(": ") + errors.join(u("; "))));
    }
  for (const QString& p : pickers) registerPicker(p, {});
}

// The deleted document's file bodies leave the file store after the commit; the other
// document's stay.
void DocumentsTest::deletedDocumentsBodiesLeaveTheStore() {
  if (!kvtest::firebirdAvailable()) QSKIP("Firebird is not installed");
  DocsFixture f;
  kvtest::ObjectBodyStore store;
  QString error;
  QVERIFY2(store.open(f.dir.filePath(u("BASEFILE.GDB")), &error), qPrintable(error));
  f.session.install.fileStoreEnabled = true;
  const DocumentKind& act = documentKind(DocKind::Act);
  const qint64 gone = f.doc(DocKind::Act, u("1"), 1), kept = f.doc(DocKind::Act, u("2"), 1);
  int body = 0;
  for (qint64 doc : {gone, gone, kept}) {
    const qint64 file = f.db.insert(u("FILES_OTHE"), {{u("IS_FILES"), act.fileKind}, {u("KOD_OBJ"), QString::number(doc)},
                                                      {u("NAME_FILES"), u("a.txt")}});
    QVERIFY(store.addBody(++body, file));
  }
  const QList<qint64> files = deleteDocument(f.session, act, gone);
  QCOMPARE(files.size(), 2);
  QVERIFY2(files::removeObjectFileBodies(f.session, files, &error), qPrintable(error));
  QCOMPARE(store.bodies(), 1);
}

KV_TEST(DocumentsTest)
#include "test_documents.moc"
