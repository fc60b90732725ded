#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "construction/ksdirectories.h"
#include "construction/ksdocuments.h"
#include "construction/ksimport.h"
#include "construction/kskinds.h"
#include "core/files/objectfiles.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "firebirdtest.h"
#include "goods/goods.h"
#include "ksfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::construction;
using kstest::k;
using kstest::KsDb;
using kstest::money;

class KsDocumentsTest : public QObject {
  Q_OBJECT
 private slots:
  void declarationsMatchTheSchema();
  void lineMoney_data();
  void lineMoney();
  void ks3Vat_data();
  void ks3Vat();
  void ks6aMonthsAndTotals();
  void rights_data();
  void rights();
  void deleteTakesEverythingHangingOnIt();
  void deletedBodiesLeaveTheFirebirdStore();
  void addFromSpecificationIsOneTransaction();
  void importChecksEveryCellFirst();
  void importFromAWorkbook();
  void countsAndSumsFollowTheList();
  void directoryWrites();
};

void KsDocumentsTest::declarationsMatchTheSchema() {
  const QStringList pickers{k("counterparty"), k("person"), k("directory"), k("contract")};
  for (const QString& p : pickers)
    if (!pickerRegistered(p)) registerPicker(p, [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
  declareConstructionRecords();
  QList<const rec::Record*> records;
  for (KsType t : allKsTypes()) {
    records << &ksHeaderRecord(t);
    if (t != KsType::Ks6) records << &ksLineRecord(t);
  }
  for (Ks6List l : allKs6Lists()) records << ks6ListRows(l).record;
  for (const rec::Record* r : records) {
    const QStringList errors = rec::checkRecord(*r);
    QVERIFY2(errors.isEmpty(), qPrintable(r->table + k(": ") + errors.join(k("; "))));
  }
  for (const QString& p : pickers) registerPicker(p, {});
  // Every kind: its print kind is its TYPE_ACT, its own card and layout names.
  QStringList cards;
  for (KsType t : allKsTypes()) {
    const KsKind& kk = ksKind(t);
    QCOMPARE(kk.typeAct, int(t));
    QVERIFY(!cards.contains(kk.cardName));
    cards << kk.cardName;
    QCOMPARE(ksKindOfTypeAct(kk.typeAct), &kk);
  }
  QCOMPARE(cards.size(), 9);
}

void KsDocumentsTest::lineMoney_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("counts");
  QTest::addColumn<QString>("price");
  QTest::addColumn<QString>("sum");  // "-": none computed; "!": refused
  QTest::newRow("KS-2 0,1 x 3") << 1 << k("0,1") << k("3") << k("0,30");
  QTest::newRow("KS-2 rounds once") << 1 << k("0,333") << k("0,05") << k("0,02");
  QTest::newRow("KS-2 half away") << 1 << k("1") << k("0,005") << k("0,01");
  QTest::newRow("KS-8 2,5 x 100") << 5 << k("2,5") << k("100") << k("250,00");
  QTest::newRow("KS-9 8 x 5") << 6 << k("8") << k("5") << k("40,00");
  QTest::newRow("KS-10 none") << 7 << k("2") << k("5") << k("-");
  QTest::newRow("quantity no number") << 1 << k("два") << k("5") << k("!");
  QTest::newRow("price no number") << 5 << k("2") << k("5 руб") << k("!");
}

void KsDocumentsTest::lineMoney() {
  QFETCH(int, type);
  QFETCH(QString, counts);
  QFETCH(QString, price);
  QFETCH(QString, sum);
  const KsKind& kind = *ksKindOfTypeAct(type);
  const shapes::RowValues given{{k("COUNTS"), counts}, {k("SUMM_UNIT"), price}};
  if (sum == k("!")) {
    QVERIFY_THROWS_EXCEPTION(Refusal, ksLineAmounts(kind, given));
    return;
  }
  const shapes::RowValues out = ksLineAmounts(kind, given);
  if (sum == k("-")) {
    QVERIFY(!out.contains(k("SUMM_JOB")));
    return;
  }
  QCOMPARE(money(out.value(k("SUMM_JOB")).toString()), money(sum));
}

void KsDocumentsTest::ks3Vat_data() {
  QTest::addColumn<QString>("period");
  QTest::addColumn<bool>("withVat");
  QTest::addColumn<int>("rate");
  QTest::addColumn<QString>("vat");
  QTest::addColumn<QString>("gross");
  QTest::newRow("0,05 at 18") << k("0,05") << true << 18 << k("0,01") << k("0,06");
  QTest::newRow("1000 at 20") << k("1000") << true << 20 << k("200") << k("1200");
  QTest::newRow("unchecked") << k("10,5") << false << 20 << k("0") << k("10,5");
}

void KsDocumentsTest::ks3Vat() {
  QFETCH(QString, period);
  QFETCH(bool, withVat);
  QFETCH(int, rate);
  QFETCH(QString, vat);
  QFETCH(QString, gross);
  const Ks3Vat v = construction::ks3Vat(money(period), withVat, rate);
  QCOMPARE(v.vat, money(vat));
  QCOMPARE(v.gross, money(gross));
  QCOMPARE(v.vat + money(period), v.gross);
  // The line as the panel hands it: the rate kept only with VAT, none without a rate.
  const KsKind& ks3 = ksKind(KsType::Ks3);
  const shapes::RowValues out = ksLineAmounts(
      ks3, {{k("SUMM_OTCHET"), period}, {k("CHECK_NDS"), withVat}, {k("NDS"), qint64(rate)}});
  QCOMPARE(money(out.value(k("SUMM_NDS")).toString()), money(vat));
  QCOMPARE(money(out.value(k("SUMM_ALL")).toString()), money(gross));
  QCOMPARE(out.value(k("NDS")).toInt(), withVat ? rate : 0);
  if (withVat)
    QVERIFY_THROWS_EXCEPTION(Refusal, ksLineAmounts(ks3, {{k("SUMM_OTCHET"), period}, {k("CHECK_NDS"), true}, {k("NDS"), 0}}));
}

void KsDocumentsTest::ks6aMonthsAndTotals() {
  KsDb f;
  const KsKind& kind = ksKind(KsType::Ks6a);
  const qint64 act = addKsDocument(f.session, kind, k("6А-1"), 1);
  // An imported line with its cost, and a neighbour.
  const qint64 line = f.db.insert(k("ACT_JOB"), {{k("ACT_ID"), act}, {k("NAME_JOB"), k("Кладка")}, {k("SUMM_ALL"), 500.0}});
  const qint64 other = f.db.insert(k("ACT_JOB"), {{k("ACT_ID"), act}, {k("NAME_JOB"), k("Штукатурка")}, {k("COUNTS1"), 9.0}});
  writeLineCells(f.session, kind, act, line, {{k("COUNTS1"), k("1")}, {k("COUNTS2"), k("2")}, {k("COUNTS3"), k("3")}});
  auto lineValue = [&](qint64 id, const char* column) {
    return f.value(QStringLiteral("SELECT %1 FROM ACT_JOB WHERE ID = ?").arg(QLatin1String(column)), {id});
  };
  QCOMPARE(goods::storedMoney(lineValue(line, "COUNTS_ALL")), money(k("6")));
  // No month sum typed: the imported cost stays.
  QCOMPARE(goods::storedMoney(lineValue(line, "SUMM_ALL")), money(k("500")));
  QCOMPARE(lineValue(other, "COUNTS1").toDouble(), 9.0);
  QVERIFY(lineValue(other, "COUNTS_ALL").isNull());
  // Month sums typed: the total follows them, rounded to kopecks.
  writeLineCells(f.session, kind, act, line, {{k("SUMM1"), k("100,005")}, {k("SUMM2"), k("50")}});
  QCOMPARE(goods::storedMoney(lineValue(line, "SUMM_ALL")), money(k("150,01")));
  // A bad cell refuses the whole row; a column outside the grid's is refused too.
  QVERIFY_THROWS_EXCEPTION(Refusal, writeLineCells(f.session, kind, act, line, {{k("SUMM3"), k("7")}, {k("SUMM4"), k("x")}}));
  QVERIFY(lineValue(line, "SUMM3").isNull());
  QVERIFY_THROWS_EXCEPTION(Refusal, writeLineCells(f.session, kind, act, line, {{k("NAME_JOB"), k("x")}}));
  // Under the ban nothing is written.
  f.restrict({k("IS_DOC")});
  QVERIFY_THROWS_EXCEPTION(Refusal, writeLineCells(f.session, kind, act, line, {{k("COUNTS4"), k("4")}}));
  QVERIFY(lineValue(line, "COUNTS4").isNull());
  // Totals from months: an all-empty set gives no total.
  const QHash<QString, Money> t = ks6aTotals({{k("COUNTS1"), 1.5}, {k("SUMM_FACT12"), 2.0}});
  QCOMPARE(t.value(k("COUNTS_ALL")), money(k("1,5")));
  QCOMPARE(t.value(k("SUMM_FACT_ALL")), money(k("2")));
  QVERIFY(!t.contains(k("SUMM_ALL")));
}

void KsDocumentsTest::rights_data() {
  QTest::addColumn<QString>("ban");
  QTest::addColumn<qint64>("contract");
  QTest::addColumn<bool>("refused");
  QTest::newRow("IS_DOC, no contract") << k("IS_DOC") << qint64(0) << true;
  QTest::newRow("IS_DOC, contract") << k("IS_DOC") << qint64(1) << true;
  QTest::newRow("IS_DOG_DOC, contract") << k("IS_DOG_DOC") << qint64(1) << true;
  QTest::newRow("IS_DOG_DOC, no contract") << k("IS_DOG_DOC") << qint64(0) << false;
  QTest::newRow("no ban, contract") << QString() << qint64(1) << false;
}

void KsDocumentsTest::rights() {
  QFETCH(QString, ban);
  QFETCH(qint64, contract);
  QFETCH(bool, refused);
  KsDb f;
  const KsKind& ks2 = ksKind(KsType::Ks2);
  const qint64 existing = addKsDocument(f.session, ks2, k("Был"), contract);
  const qint64 line = f.db.insert(k("ACT_JOB"), {{k("ACT_ID"), existing}, {k("NAME_JOB"), k("Работа")}});
  const qint64 spec = f.specification(contract, {{k("Кирпич"), 2.0, 10.0}});
  f.restrict(ban.isEmpty() ? QStringList{} : QStringList{ban});
  const int acts = f.count(k("SELECT COUNT(*) FROM ACT"));
  auto check = [&](const char* what, const std::function<void()>& write) {
    bool threw = false;
    try {
      write();
    } catch (const Refusal&) {
      threw = true;
    }
    QVERIFY2(threw == refused, what);
  };
  check("add", [&] { addKsDocument(f.session, ks2, k("Н"), contract); });
  check("spec-add", [&] { addKsFromSpecification(f.session, ks2, k("С"), contract, spec); });
  check("cells", [&] {
    writeLineCells(f.session, ksKind(KsType::Ks6a), existing, line, {{k("COUNTS1"), k("1")}});
  });
  if (refused) QCOMPARE(f.count(k("SELECT COUNT(*) FROM ACT")), acts);
  check("delete", [&] { deleteKsDocument(f.session, existing); });
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM ACT WHERE ID = ?"), {existing}), refused ? 1 : 0);
  QCOMPARE(accounting::mayEditDocument(f.session.rights, contract), !refused);
}

void KsDocumentsTest::deleteTakesEverythingHangingOnIt() {
  KsDb f;
  const qint64 ks6 = addKsDocument(f.session, ksKind(KsType::Ks6), k("6-1"), 1);
  const qint64 kept = addKsDocument(f.session, ksKind(KsType::Ks2), k("2-1"), 1);
  for (Ks6List l : allKs6Lists()) f.db.insert(ks6ListKind(l).table, {{k("ACT_ID"), ks6}});
  f.db.insert(k("ACT_JOB"), {{k("ACT_ID"), ks6}, {k("NAME_JOB"), k("a")}});
  f.db.insert(k("ACT_JOB"), {{k("ACT_ID"), kept}, {k("NAME_JOB"), k("b")}});
  for (qint64 doc : {ks6, kept})
    f.db.insert(k("FILES_OTHE"), {{k("IS_FILES"), k("33")}, {k("KOD_OBJ"), QString::number(doc)},
                                  {k("NAME_FILES"), k("a.txt")}, {k("FILE"), QByteArray("body")}});
  f.db.exec(k("DELETE FROM Jurnal"));
  const QList<qint64> files = deleteKsDocument(f.session, ks6);
  QCOMPARE(files.size(), 1);
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM ACT WHERE ID = ?"), {ks6}), 0);
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM ACT_JOB WHERE ACT_ID = ?"), {ks6}), 0);
  for (Ks6List l : allKs6Lists()) QCOMPARE(f.count(k("SELECT COUNT(*) FROM ") + ks6ListKind(l).table), 0);
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM FILES_OTHE WHERE KOD_OBJ = ?"), {QString::number(ks6)}), 0);
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM ACT_JOB WHERE ACT_ID = ?"), {kept}), 1);
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM FILES_OTHE WHERE KOD_OBJ = ?"), {QString::number(kept)}), 1);
  QCOMPARE(f.journal(), QStringList{k("Удаление акта: Удален № '6-1'")});
  // A delete that fails leaves the journal as it was.
  QVERIFY_THROWS_EXCEPTION(std::exception, deleteKsDocument(f.session, ks6));
  QCOMPARE(f.journal().size(), 1);
}

void KsDocumentsTest::deletedBodiesLeaveTheFirebirdStore() {
  if (!kvtest::firebirdAvailable()) QSKIP("Firebird is not installed");
  KsDb f;
  kvtest::ObjectBodyStore store;
  QString error;
  QVERIFY2(store.open(f.dir.filePath(k("BASEFILE.GDB")), &error), qPrintable(error));
  f.session.install.fileStoreEnabled = true;
  const qint64 gone = addKsDocument(f.session, ksKind(KsType::Ks8), k("8-1"), 0);
  const qint64 kept = addKsDocument(f.session, ksKind(KsType::Ks8), k("8-2"), 0);
  int body = 0;
  for (qint64 doc : {gone, gone, kept}) {
    const qint64 file = f.db.insert(k("FILES_OTHE"), {{k("IS_FILES"), k("33")}, {k("KOD_OBJ"), QString::number(doc)},
                                                      {k("NAME_FILES"), k("a.txt")}});
    QVERIFY(store.addBody(++body, file));
  }
  const QList<qint64> files = deleteKsDocument(f.session, gone);
  QCOMPARE(files.size(), 2);
  QVERIFY2(files::removeObjectFileBodies(f.session, files, &error), qPrintable(error));
  QCOMPARE(store.bodies(), 1);
}

void KsDocumentsTest::addFromSpecificationIsOneTransaction() {
  KsDb f;
  const KsKind& ks2 = ksKind(KsType::Ks2);
  // The directory already knows the brick: its entry is updated, the sand is added.
  const qint64 brick = addDirectoryEntry(f.session, ks2.directoryKind, {k("Кирпич"), {}, k("шт"), k("1")});
  const qint64 spec = f.specification(3, {{k("Кирпич"), 2.0, 10.0}, {k("Песок"), 0.5, 3.0}});
  f.db.exec(k("UPDATE DOC_SPECIF SET CLIENT_NAME = 'Заказчик', SUMM_SALE_NDS = 21.5 WHERE ID = ?"), {spec});
  // In the main window the document takes the schedule's contract.
  const qint64 id = addKsFromSpecification(f.session, ks2, k("С-1"), 0, spec);
  QCOMPARE(f.value(k("SELECT DOC_ID FROM ACT WHERE ID = ?"), {id}).toLongLong(), qint64(3));
  QCOMPARE(f.value(k("SELECT CLIENT_ACT FROM ACT WHERE ID = ?"), {id}).toString(), k("Заказчик"));
  QCOMPARE(goods::storedMoney(f.value(k("SELECT SUMM_ACT FROM ACT WHERE ID = ?"), {id})), money(k("21,5")));
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM ACT_JOB WHERE ACT_ID = ?"), {id}), 2);
  QCOMPARE(f.value(k("SELECT NAME_JOB_ID FROM ACT_JOB WHERE ACT_ID = ? AND NAME_JOB = 'Кирпич'"), {id}).toLongLong(), brick);
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM SPR WHERE SPR_TYPE = ?"), {ks2.directoryKind}), 2);
  // Inside a contract's list the document keeps that contract.
  const qint64 inList = addKsFromSpecification(f.session, ks2, k("С-2"), 1, spec);
  QCOMPARE(f.value(k("SELECT DOC_ID FROM ACT WHERE ID = ?"), {inList}).toLongLong(), qint64(1));
  // A line that cannot be written: nothing of the add is left.
  f.exec("CREATE TRIGGER failing BEFORE INSERT ON ACT_JOB WHEN NEW.NAME_JOB = 'Сломано' BEGIN SELECT RAISE(ABORT, 'нет'); END");
  const qint64 broken = f.specification(1, {{k("Цемент"), 1.0, 1.0}, {k("Сломано"), 1.0, 1.0}});
  const int acts = f.count(k("SELECT COUNT(*) FROM ACT")), lines = f.count(k("SELECT COUNT(*) FROM ACT_JOB")),
            entries = f.count(k("SELECT COUNT(*) FROM SPR")), journal = int(f.journal().size());
  QVERIFY_THROWS_EXCEPTION(std::exception, addKsFromSpecification(f.session, ks2, k("С-3"), 1, broken));
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM ACT")), acts);
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM ACT_JOB")), lines);
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM SPR")), entries);
  QCOMPARE(int(f.journal().size()), journal);
  // The KS-6 is never made from a schedule.
  QVERIFY_THROWS_EXCEPTION(Refusal, addKsFromSpecification(f.session, ksKind(KsType::Ks6), k("6"), 1, spec));
}

void KsDocumentsTest::importChecksEveryCellFirst() {
  // The rows each kind offers; none for KS-6, KS-17, KS-18.
  for (KsType t : {KsType::Ks6, KsType::Ks17, KsType::Ks18}) QVERIFY(lineImportTargets(ksKind(t)).isEmpty());
  QCOMPARE(lineImportTargets(ksKind(KsType::Ks2)).size(), ksKind(KsType::Ks2).importRows.size());
  KsDb f;
  const KsKind& ks3 = ksKind(KsType::Ks3);
  const qint64 act = addKsDocument(f.session, ks3, k("3-1"), 1);
  const QList<ImportTarget> targets = lineImportTargets(ks3);
  ImportSheet sheet;
  sheet.names = {k("Наим"), k("Код"), k("Период"), k("НДС"), k("Итого")};
  sheet.rows = {{k("Кладка"), k("К-1"), k("100"), k("20"), k("120")}, {k("Окраска"), QString(), k("50"), QString(), QString()}};
  const ImportMapping m{{k("NAME_JOB"), 0}, {k("CODE"), 1}, {k("SUMM_OTCHET"), 2}, {k("NDS"), 3}, {k("SUMM_ALL"), 4}};
  const QList<QVariantMap> rows = planImport(targets, sheet, m);
  QCOMPARE(rows.size(), 2);
  QCOMPARE(rows[0].value(k("CHECK_NDS")).toInt(), 1);
  // Empty cells: the VAT rate off, a text written empty, an amount left out.
  QCOMPARE(rows[1].value(k("CHECK_NDS")).toInt(), 0);
  QCOMPARE(rows[1].value(k("NDS")).toDouble(), 0.0);
  QVERIFY(rows[1].contains(k("CODE")));
  QVERIFY(!rows[1].contains(k("SUMM_ALL")));
  // A bad cell anywhere: named by row and column, nothing planned.
  ImportSheet bad = sheet;
  bad.rows << QStringList{k("Лишнее"), k("шт"), k("сто"), QString(), QString()};
  try {
    planImport(targets, bad, m);
    QFAIL("a bad cell was taken");
  } catch (const Refusal& e) {
    QVERIFY2(e.message().startsWith(k("Строка 4, столбец «Период»")), qPrintable(e.message()));
  }
  // Cancelled half-way: nothing kept. Then loaded twice: twice the lines.
  QList<QVariantMap> many;
  for (int i = 0; i < 600; ++i) many << rows[0];
  QVERIFY_THROWS_EXCEPTION(Refusal, importLines(f.session, act, many, [](int done, int) { return done < 300; }));
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM ACT_JOB")), 0);
  QCOMPARE(importLines(f.session, act, rows), 2);
  QCOMPARE(importLines(f.session, act, rows), 2);
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM ACT_JOB WHERE ACT_ID = ? AND NAME_JOB_ID = 0"), {act}), 4);
  // Under the ban: refused, nothing written.
  f.restrict({k("IS_DOC")});
  QVERIFY_THROWS_EXCEPTION(Refusal, importLines(f.session, act, rows));
  QVERIFY_THROWS_EXCEPTION(Refusal, importDirectory(f.session, k("Работы"), {{{k("SPR_VALUE"), k("x")}}}));
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM ACT_JOB")), 4);
}

void KsDocumentsTest::importFromAWorkbook() {
  KsDb f;
  QTemporaryDir dir;
  const QString path = kstest::writeBook(dir, {{k("Наименование"), k("Код"), k("Ед"), k("Цена")},
                                               {k("Бетон"), k("Б-1"), k("м3"), k("4500,5")},
                                               {k("Арматура"), QString(), k("т"), QString()}});
  QString error;
  const std::optional<ImportSheet> sheet = readImportSheet(path, &error);
  QVERIFY2(sheet, qPrintable(error));
  QCOMPARE(sheet->names.size(), 4);
  QCOMPARE(sheet->rows.size(), 2);
  const QList<QVariantMap> rows =
      planImport(directoryImportTargets(), *sheet, {{directoryImportTargets()[0].column, 0}, {directoryImportTargets()[1].column, 1},
                                                    {directoryImportTargets()[2].column, 2}, {directoryImportTargets()[3].column, 3}});
  QCOMPARE(importDirectory(f.session, k("Материалы"), rows), 2);
  const QList<DirectoryEntry> e = directoryEntries(f.session, k("Материалы"));
  QCOMPARE(e.size(), 2);
  QCOMPARE(e[1].value, k("Бетон"));
  QCOMPARE(e[1].cost, money(k("4500,5")));
  QCOMPARE(e[0].cost, Money());
  QVERIFY(!readImportSheet(dir.filePath(k("нет.xlsx")), &error));
  QVERIFY(!error.isEmpty());
}

void KsDocumentsTest::countsAndSumsFollowTheList() {
  KsDb f;
  const KsKind& ks2 = ksKind(KsType::Ks2);
  auto doc = [&](const char* number, qint64 contract, const char* sum, bool isSigned, KsType t = KsType::Ks2) {
    const qint64 id = addKsDocument(f.session, ksKind(t), k(number), contract);
    f.db.exec(k("UPDATE ACT SET SUMM_ACT = ?, CHECK_ACT = ? WHERE ID = ?"),
              {money(k(sum)).toDouble(), isSigned ? accounting::kSigned : accounting::kUnsigned, id});
    return id;
  };
  doc("1", 1, "100,10", true);
  doc("2", 1, "0,05", false);
  doc("3", 2, "7", true);   // a contract in "Удалённые"
  doc("4", 3, "9", true);   // a contract the user may not see
  doc("5", 0, "1", false);  // of no contract
  doc("6", 1, "3", false, KsType::Ks3);
  f.restrict();
  QHash<int, int> c = ksKindCounts(f.session, 0, {});
  QCOMPARE(c.value(1), 3);
  QCOMPARE(c.value(10), 1);
  QCOMPARE(c.value(3), 0);
  f.asAdmin();
  QCOMPARE(ksKindCounts(f.session, 0, {}).value(1), 4);  // "Удалённые" stays out for everyone
  QCOMPARE(ksKindCounts(f.session, 1, {}).value(1), 2);
  QCOMPARE(ksSumsLine(f.session, ks2, 1, {}),
           k("Сумма всего: 100,15; Сумма подписанных: 100,10; Сумма не подписанных: 0,05; "
             "Сумма по договору: 1 000,00; Разница: 899,85"));
  // A contract sum that is no amount: the documents' sums alone.
  f.db.exec(k("UPDATE Dogovor SET Summa = 'по смете' WHERE \"Код\" = 1"));
  QCOMPARE(ksSumsLine(f.session, ks2, 1, {}), k("Сумма всего: 100,15; Сумма подписанных: 100,10; Сумма не подписанных: 0,05"));
  QVERIFY(ksSumsLine(f.session, ksKind(KsType::Ks8), 1, {}).isEmpty());
  // The list shows what is counted.
  const shapes::ListDeclaration l = ksListDeclaration(f.session, ks2, 0);
  QCOMPARE(f.count(k("SELECT COUNT(*) FROM (") + l.selectSql + k(")"), l.selectBinds), 4);
}

void KsDocumentsTest::directoryWrites() {
  KsDb f;
  const qint64 id = addDirectoryEntry(f.session, k("Работы"), {k("Кладка"), k("01"), k("м3"), k("12,345")});
  QCOMPARE(directoryEntries(f.session, k("Работы")).value(0).cost, money(k("12,35")));
  QVERIFY_THROWS_EXCEPTION(Refusal, replaceDirectoryEntry(f.session, id, {k("Кладка"), {}, {}, k("дорого")}));
  replaceDirectoryEntry(f.session, id, {k("Кладка кирпича"), {}, {}, {}});
  QCOMPARE(directoryEntries(f.session, k("Работы")).value(0).value, k("Кладка кирпича"));
  QCOMPARE(directoryEntries(f.session, k("Работы")).value(0).cost, Money());
  f.restrict({k("IS_DOC")});
  QVERIFY_THROWS_EXCEPTION(Refusal, deleteDirectoryEntry(f.session, id));
  f.asAdmin();
  deleteDirectoryEntry(f.session, id);
  QCOMPARE(f.journal().last(), k("Удаление значение:  Из справочника 'Работы' удалено значение с 'Кладка кирпича'"));
  // The classifier: missing, then read.
  QString error;
  QVERIFY(!readOkpd(f.dir.path(), &error));
  QVERIFY(error.contains(kOkpdFile));
  QVERIFY(kstest::writeBook(f.dir, {{k("Kod"), k("Name"), k("Razdel")}, {k("A"), k("Раздел А"), k("R")},
                                    {k("01.11"), k("Зерно"), QString()}},
                            kOkpdFile, k("Лист1"))
              .size());
  const std::optional<QList<OkpdRow>> rows = readOkpd(f.dir.path(), &error);
  QVERIFY2(rows, qPrintable(error));
  QCOMPARE(rows->size(), 2);
  QVERIFY(rows->at(0).section);
  QCOMPARE(rows->at(1).code, k("01.11"));
}

KV_TEST(KsDocumentsTest)
#include "test_ksdocuments.moc"
