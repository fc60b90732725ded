#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "construction/ksdirectories.h"
#include "construction/ksdocuments.h"
#include "construction/ksimport.h"
#include "construction/kskinds.h"
#include "core/files/objectfiles.h"
#include "core/literals.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "firebirdtest.h"
#include "goods/goods.h"
#include "ksfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::construction;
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
  const QStringList pickers{"counterparty", "person", "directory", "contract"};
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
    QVERIFY2(errors.isEmpty(), qPrintable(r->table + ": " + errors.join("; ")));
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
  QTest::newRow("KS-2 0,1 x 3") << 1 << "0,1"
                                << "3"
                                << "0,30";
  QTest::newRow("KS-2 rounds once") << 1 << "0,333"
                                    << "0,05"
                                    << "0,02";
  QTest::newRow("KS-2 half away") << 1 << "1"
                                  << "0,005"
                                  << "0,01";
  QTest::newRow("KS-8 2,5 x 100") << 5 << "2,5"
                                  << "100"
                                  << "250,00";
  QTest::newRow("KS-9 8 x 5") << 6 << "8"
                              << "5"
                              << "40,00";
  QTest::newRow("KS-10 none") << 7 << "2"
                              << "5"
                              << "-";
  QTest::newRow("quantity no number") << 1 << u"два"_s << "5" << QStringLiteral("!");
  QTest::newRow("price no number") << 5 << "2" << u"5 руб"_s << QStringLiteral("!");
}

void KsDocumentsTest::lineMoney() {
  QFETCH(int, type);
  QFETCH(QString, counts);
  QFETCH(QString, price);
  QFETCH(QString, sum);
  const KsKind& kind = *ksKindOfTypeAct(type);
  const shapes::RowValues given{{"COUNTS", counts}, {"SUMM_UNIT", price}};
  if (sum == QStringLiteral("!")) {
    QVERIFY_THROWS_EXCEPTION(Refusal, ksLineAmounts(kind, given));
    return;
  }
  const shapes::RowValues out = ksLineAmounts(kind, given);
  if (sum == "-") {
    QVERIFY(!out.contains("SUMM_JOB"));
    return;
  }
  QCOMPARE(money(out.value("SUMM_JOB").toString()), money(sum));
}

void KsDocumentsTest::ks3Vat_data() {
  QTest::addColumn<QString>("period");
  QTest::addColumn<bool>("withVat");
  QTest::addColumn<int>("rate");
  QTest::addColumn<QString>("vat");
  QTest::addColumn<QString>("gross");
  QTest::newRow("0,05 at 18") << "0,05" << true << 18 << "0,01"
                              << "0,06";
  QTest::newRow("1000 at 20") << "1000" << true << 20 << "200"
                              << "1200";
  QTest::newRow("unchecked") << "10,5" << false << 20 << "0"
                             << "10,5";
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
  const shapes::RowValues out = ksLineAmounts(ks3, {{"SUMM_OTCHET", period}, {"CHECK_NDS", withVat}, {"NDS", qint64(rate)}});
  QCOMPARE(money(out.value("SUMM_NDS").toString()), money(vat));
  QCOMPARE(money(out.value("SUMM_ALL").toString()), money(gross));
  QCOMPARE(out.value("NDS").toInt(), withVat ? rate : 0);
  if (withVat)
    QVERIFY_THROWS_EXCEPTION(Refusal, ksLineAmounts(ks3, {{"SUMM_OTCHET", period}, {"CHECK_NDS", true}, {"NDS", 0}}));
}

void KsDocumentsTest::ks6aMonthsAndTotals() {
  KsDb f;
  const KsKind& kind = ksKind(KsType::Ks6a);
  const qint64 act = addKsDocument(f.session, kind, u"6А-1"_s, 1);
  // An imported line with its cost, and a neighbour.
  const qint64 line = f.db.insert("ACT_JOB", {{"ACT_ID", act}, {"NAME_JOB", u"Кладка"_s}, {"SUMM_ALL", 500.0}});
  const qint64 other = f.db.insert("ACT_JOB", {{"ACT_ID", act}, {"NAME_JOB", u"Штукатурка"_s}, {"COUNTS1", 9.0}});
  writeLineCells(f.session, kind, act, line, {{"COUNTS1", "1"}, {"COUNTS2", "2"}, {"COUNTS3", "3"}});
  auto lineValue = [&](qint64 id, const char* column) {
    return f.value(QStringLiteral("SELECT %1 FROM ACT_JOB WHERE ID = ?").arg(QLatin1String(column)), {id});
  };
  QCOMPARE(goods::storedMoney(lineValue(line, "COUNTS_ALL")), money("6"));
  // No month sum typed: the imported cost stays.
  QCOMPARE(goods::storedMoney(lineValue(line, "SUMM_ALL")), money("500"));
  QCOMPARE(lineValue(other, "COUNTS1").toDouble(), 9.0);
  QVERIFY(lineValue(other, "COUNTS_ALL").isNull());
  // Month sums typed: the total follows them, rounded to kopecks.
  writeLineCells(f.session, kind, act, line, {{"SUMM1", "100,005"}, {"SUMM2", "50"}});
  QCOMPARE(goods::storedMoney(lineValue(line, "SUMM_ALL")), money("150,01"));
  // A bad cell refuses the whole row; a column outside the grid's is refused too.
  QVERIFY_THROWS_EXCEPTION(Refusal, writeLineCells(f.session, kind, act, line, {{"SUMM3", "7"}, {"SUMM4", "x"}}));
  QVERIFY(lineValue(line, "SUMM3").isNull());
  QVERIFY_THROWS_EXCEPTION(Refusal, writeLineCells(f.session, kind, act, line, {{"NAME_JOB", "x"}}));
  // Under the ban nothing is written.
  f.restrict({"IS_DOC"});
  QVERIFY_THROWS_EXCEPTION(Refusal, writeLineCells(f.session, kind, act, line, {{"COUNTS4", "4"}}));
  QVERIFY(lineValue(line, "COUNTS4").isNull());
  // Totals from months: an all-empty set gives no total.
  const QHash<QString, Money> t = ks6aTotals({{"COUNTS1", 1.5}, {"SUMM_FACT12", 2.0}});
  QCOMPARE(t.value("COUNTS_ALL"), money("1,5"));
  QCOMPARE(t.value("SUMM_FACT_ALL"), money("2"));
  QVERIFY(!t.contains("SUMM_ALL"));
}

void KsDocumentsTest::rights_data() {
  QTest::addColumn<QString>("ban");
  QTest::addColumn<qint64>("contract");
  QTest::addColumn<bool>("refused");
  QTest::newRow("IS_DOC, no contract") << "IS_DOC" << qint64(0) << true;
  QTest::newRow("IS_DOC, contract") << "IS_DOC" << qint64(1) << true;
  QTest::newRow("IS_DOG_DOC, contract") << "IS_DOG_DOC" << qint64(1) << true;
  QTest::newRow("IS_DOG_DOC, no contract") << "IS_DOG_DOC" << qint64(0) << false;
  QTest::newRow("no ban, contract") << QString() << qint64(1) << false;
}

void KsDocumentsTest::rights() {
  QFETCH(QString, ban);
  QFETCH(qint64, contract);
  QFETCH(bool, refused);
  KsDb f;
  const KsKind& ks2 = ksKind(KsType::Ks2);
  const qint64 existing = addKsDocument(f.session, ks2, u"Был"_s, contract);
  const qint64 line = f.db.insert("ACT_JOB", {{"ACT_ID", existing}, {"NAME_JOB", u"Работа"_s}});
  const qint64 spec = f.specification(contract, {{u"Кирпич"_s, 2.0, 10.0}});
  f.restrict(ban.isEmpty() ? QStringList{} : QStringList{ban});
  const int acts = f.count("SELECT COUNT(*) FROM ACT");
  auto check = [&](const char* what, const std::function<void()>& write) {
    bool threw = false;
    try {
      write();
    } catch (const Refusal&) {
      threw = true;
    }
    QVERIFY2(threw == refused, what);
  };
  check("add", [&] { addKsDocument(f.session, ks2, u"Н"_s, contract); });
  check("spec-add", [&] { addKsFromSpecification(f.session, ks2, u"С"_s, contract, spec); });
  check("cells", [&] { writeLineCells(f.session, ksKind(KsType::Ks6a), existing, line, {{"COUNTS1", "1"}}); });
  if (refused) QCOMPARE(f.count("SELECT COUNT(*) FROM ACT"), acts);
  check("delete", [&] { deleteKsDocument(f.session, existing); });
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT WHERE ID = ?", {existing}), refused ? 1 : 0);
  QCOMPARE(accounting::mayEditDocument(f.session.rights, contract), !refused);
}

void KsDocumentsTest::deleteTakesEverythingHangingOnIt() {
  KsDb f;
  const qint64 ks6 = addKsDocument(f.session, ksKind(KsType::Ks6), "6-1", 1);
  const qint64 kept = addKsDocument(f.session, ksKind(KsType::Ks2), "2-1", 1);
  for (Ks6List l : allKs6Lists()) f.db.insert(ks6ListKind(l).table, {{"ACT_ID", ks6}});
  f.db.insert("ACT_JOB", {{"ACT_ID", ks6}, {"NAME_JOB", "a"}});
  f.db.insert("ACT_JOB", {{"ACT_ID", kept}, {"NAME_JOB", "b"}});
  for (qint64 doc : {ks6, kept})
    f.db.insert(
        "FILES_OTHE",
        {{"IS_FILES", "33"}, {"KOD_OBJ", QString::number(doc)}, {"NAME_FILES", "a.txt"}, {"FILE", QByteArray("body")}});
  f.db.exec("DELETE FROM Jurnal");
  const QList<qint64> files = deleteKsDocument(f.session, ks6);
  QCOMPARE(files.size(), 1);
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT WHERE ID = ?", {ks6}), 0);
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT_JOB WHERE ACT_ID = ?", {ks6}), 0);
  for (Ks6List l : allKs6Lists()) QCOMPARE(f.count("SELECT COUNT(*) FROM " + ks6ListKind(l).table), 0);
  QCOMPARE(f.count("SELECT COUNT(*) FROM FILES_OTHE WHERE KOD_OBJ = ?", {QString::number(ks6)}), 0);
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT_JOB WHERE ACT_ID = ?", {kept}), 1);
  QCOMPARE(f.count("SELECT COUNT(*) FROM FILES_OTHE WHERE KOD_OBJ = ?", {QString::number(kept)}), 1);
  QCOMPARE(f.journal(), QStringList{u"Удаление акта: Удален № '6-1'"_s});
  // A delete that fails leaves the journal as it was.
  QVERIFY_THROWS_EXCEPTION(std::exception, deleteKsDocument(f.session, ks6));
  QCOMPARE(f.journal().size(), 1);
}

void KsDocumentsTest::deletedBodiesLeaveTheFirebirdStore() {
  if (!kvtest::firebirdAvailable()) QSKIP("Firebird is not installed");
  KsDb f;
  kvtest::ObjectBodyStore store;
  QString error;
  QVERIFY2(store.open(f.dir.filePath("BASEFILE.GDB"), &error), qPrintable(error));
  f.session.install.fileStoreEnabled = true;
  const qint64 gone = addKsDocument(f.session, ksKind(KsType::Ks8), "8-1", 0);
  const qint64 kept = addKsDocument(f.session, ksKind(KsType::Ks8), "8-2", 0);
  int body = 0;
  for (qint64 doc : {gone, gone, kept}) {
    const qint64 file =
        f.db.insert("FILES_OTHE", {{"IS_FILES", "33"}, {"KOD_OBJ", QString::number(doc)}, {"NAME_FILES", "a.txt"}});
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
  const qint64 brick = addDirectoryEntry(f.session, ks2.directoryKind, {u"Кирпич"_s, {}, u"шт"_s, "1"});
  const qint64 spec = f.specification(3, {{u"Кирпич"_s, 2.0, 10.0}, {u"Песок"_s, 0.5, 3.0}});
  f.db.exec(u"UPDATE DOC_SPECIF SET CLIENT_NAME = 'Заказчик', SUMM_SALE_NDS = 21.5 WHERE ID = ?"_s, {spec});
  // In the main window the document takes the schedule's contract.
  const qint64 id = addKsFromSpecification(f.session, ks2, u"С-1"_s, 0, spec);
  QCOMPARE(f.value("SELECT DOC_ID FROM ACT WHERE ID = ?", {id}).toLongLong(), qint64(3));
  QCOMPARE(f.value("SELECT CLIENT_ACT FROM ACT WHERE ID = ?", {id}).toString(), u"Заказчик"_s);
  QCOMPARE(goods::storedMoney(f.value("SELECT SUMM_ACT FROM ACT WHERE ID = ?", {id})), money("21,5"));
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT_JOB WHERE ACT_ID = ?", {id}), 2);
  QCOMPARE(f.value(u"SELECT NAME_JOB_ID FROM ACT_JOB WHERE ACT_ID = ? AND NAME_JOB = 'Кирпич'"_s, {id}).toLongLong(), brick);
  QCOMPARE(f.count("SELECT COUNT(*) FROM SPR WHERE SPR_TYPE = ?", {ks2.directoryKind}), 2);
  // Inside a contract's list the document keeps that contract.
  const qint64 inList = addKsFromSpecification(f.session, ks2, u"С-2"_s, 1, spec);
  QCOMPARE(f.value("SELECT DOC_ID FROM ACT WHERE ID = ?", {inList}).toLongLong(), qint64(1));
  // A line that cannot be written: nothing of the add is left.
  f.exec("CREATE TRIGGER failing BEFORE INSERT ON ACT_JOB WHEN NEW.NAME_JOB = 'Сломано' BEGIN SELECT RAISE(ABORT, 'нет'); END");
  const qint64 broken = f.specification(1, {{u"Цемент"_s, 1.0, 1.0}, {u"Сломано"_s, 1.0, 1.0}});
  const int acts = f.count("SELECT COUNT(*) FROM ACT"), lines = f.count("SELECT COUNT(*) FROM ACT_JOB"),
            entries = f.count("SELECT COUNT(*) FROM SPR"), journal = int(f.journal().size());
  QVERIFY_THROWS_EXCEPTION(std::exception, addKsFromSpecification(f.session, ks2, u"С-3"_s, 1, broken));
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT"), acts);
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT_JOB"), lines);
  QCOMPARE(f.count("SELECT COUNT(*) FROM SPR"), entries);
  QCOMPARE(int(f.journal().size()), journal);
  // The KS-6 is never made from a schedule.
  QVERIFY_THROWS_EXCEPTION(Refusal, addKsFromSpecification(f.session, ksKind(KsType::Ks6), "6", 1, spec));
}

void KsDocumentsTest::importChecksEveryCellFirst() {
  // The rows each kind offers; none for KS-6, KS-17, KS-18.
  for (KsType t : {KsType::Ks6, KsType::Ks17, KsType::Ks18}) QVERIFY(lineImportTargets(ksKind(t)).isEmpty());
  QCOMPARE(lineImportTargets(ksKind(KsType::Ks2)).size(), ksKind(KsType::Ks2).importRows.size());
  KsDb f;
  const KsKind& ks3 = ksKind(KsType::Ks3);
  const qint64 act = addKsDocument(f.session, ks3, "3-1", 1);
  const QList<ImportTarget> targets = lineImportTargets(ks3);
  ImportSheet sheet;
  sheet.names = {u"Наим"_s, u"Код"_s, u"Период"_s, u"НДС"_s, u"Итого"_s};
  sheet.rows = {{u"Кладка"_s, u"К-1"_s, "100", "20", "120"}, {u"Окраска"_s, QString(), "50", QString(), QString()}};
  const ImportMapping m{{"NAME_JOB", 0}, {"CODE", 1}, {"SUMM_OTCHET", 2}, {"NDS", 3}, {"SUMM_ALL", 4}};
  const QList<QVariantMap> rows = planImport(targets, sheet, m);
  QCOMPARE(rows.size(), 2);
  QCOMPARE(rows[0].value("CHECK_NDS").toInt(), 1);
  // Empty cells: the VAT rate off, a text written empty, an amount left out.
  QCOMPARE(rows[1].value("CHECK_NDS").toInt(), 0);
  QCOMPARE(rows[1].value("NDS").toDouble(), 0.0);
  QVERIFY(rows[1].contains("CODE"));
  QVERIFY(!rows[1].contains("SUMM_ALL"));
  // A bad cell anywhere: named by row and column, nothing planned.
  ImportSheet bad = sheet;
  bad.rows << QStringList{u"Лишнее"_s, u"шт"_s, u"сто"_s, QString(), QString()};
  try {
    planImport(targets, bad, m);
    QFAIL("a bad cell was taken");
  } catch (const Refusal& e) {
    QVERIFY2(e.message().startsWith(u"Строка 4, столбец «Период»"_s), qPrintable(e.message()));
  }
  // Cancelled half-way: nothing kept. Then loaded twice: twice the lines.
  QList<QVariantMap> many;
  for (int i = 0; i < 600; ++i) many << rows[0];
  QVERIFY_THROWS_EXCEPTION(Refusal, importLines(f.session, act, many, [](int done, int) { return done < 300; }));
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT_JOB"), 0);
  QCOMPARE(importLines(f.session, act, rows), 2);
  QCOMPARE(importLines(f.session, act, rows), 2);
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT_JOB WHERE ACT_ID = ? AND NAME_JOB_ID = 0", {act}), 4);
  // Under the ban: refused, nothing written.
  f.restrict({"IS_DOC"});
  QVERIFY_THROWS_EXCEPTION(Refusal, importLines(f.session, act, rows));
  QVERIFY_THROWS_EXCEPTION(Refusal, importDirectory(f.session, u"Работы"_s, {{{"SPR_VALUE", "x"}}}));
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT_JOB"), 4);
}

void KsDocumentsTest::importFromAWorkbook() {
  KsDb f;
  QTemporaryDir dir;
  const QString path = kstest::writeBook(dir, {{u"Наименование"_s, u"Код"_s, u"Ед"_s, u"Цена"_s},
                                               {u"Бетон"_s, u"Б-1"_s, u"м3"_s, "4500,5"},
                                               {u"Арматура"_s, QString(), u"т"_s, QString()}});
  QString error;
  const std::optional<ImportSheet> sheet = readImportSheet(path, &error);
  QVERIFY2(sheet, qPrintable(error));
  QCOMPARE(sheet->names.size(), 4);
  QCOMPARE(sheet->rows.size(), 2);
  const QList<QVariantMap> rows =
      planImport(directoryImportTargets(), *sheet, {{directoryImportTargets()[0].column, 0}, {directoryImportTargets()[1].column, 1},
                                                    {directoryImportTargets()[2].column, 2}, {directoryImportTargets()[3].column, 3}});
  QCOMPARE(importDirectory(f.session, u"Материалы"_s, rows), 2);
  const QList<DirectoryEntry> e = directoryEntries(f.session, u"Материалы"_s);
  QCOMPARE(e.size(), 2);
  QCOMPARE(e[1].value, u"Бетон"_s);
  QCOMPARE(e[1].cost, money("4500,5"));
  QCOMPARE(e[0].cost, Money());
  QVERIFY(!readImportSheet(dir.filePath(u"нет.xlsx"_s), &error));
  QVERIFY(!error.isEmpty());
}

void KsDocumentsTest::countsAndSumsFollowTheList() {
  KsDb f;
  const KsKind& ks2 = ksKind(KsType::Ks2);
  auto doc = [&](const char* number, qint64 contract, const char* sum, bool isSigned, KsType t = KsType::Ks2) {
    const qint64 id = addKsDocument(f.session, ksKind(t), QString::fromUtf8(number), contract);
    f.db.exec("UPDATE ACT SET SUMM_ACT = ?, CHECK_ACT = ? WHERE ID = ?",
              {money(QString::fromUtf8(sum)).toDouble(), isSigned ? accounting::kSigned : accounting::kUnsigned, id});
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
           u"Сумма всего: 100,15; Сумма подписанных: 100,10; Сумма не подписанных: 0,05; "
           "Сумма по договору: 1 000,00; Разница: 899,85"_s);
  // A contract sum that is no amount: the documents' sums alone.
  f.db.exec(u"UPDATE Dogovor SET Summa = 'по смете' WHERE \"Код\" = 1"_s);
  QCOMPARE(ksSumsLine(f.session, ks2, 1, {}),
           u"Сумма всего: 100,15; Сумма подписанных: 100,10; Сумма не подписанных: 0,05"_s);
  QVERIFY(ksSumsLine(f.session, ksKind(KsType::Ks8), 1, {}).isEmpty());
  // The list shows what is counted.
  const shapes::ListDeclaration l = ksListDeclaration(f.session, ks2, 0);
  QCOMPARE(f.count("SELECT COUNT(*) FROM (" + l.selectSql + ")", l.selectBinds), 4);
}

void KsDocumentsTest::directoryWrites() {
  KsDb f;
  const qint64 id = addDirectoryEntry(f.session, u"Работы"_s, {u"Кладка"_s, "01", u"м3"_s, "12,345"});
  QCOMPARE(directoryEntries(f.session, u"Работы"_s).value(0).cost, money("12,35"));
  QVERIFY_THROWS_EXCEPTION(Refusal, replaceDirectoryEntry(f.session, id, {u"Кладка"_s, {}, {}, u"дорого"_s}));
  replaceDirectoryEntry(f.session, id, {u"Кладка кирпича"_s, {}, {}, {}});
  QCOMPARE(directoryEntries(f.session, u"Работы"_s).value(0).value, u"Кладка кирпича"_s);
  QCOMPARE(directoryEntries(f.session, u"Работы"_s).value(0).cost, Money());
  f.restrict({"IS_DOC"});
  QVERIFY_THROWS_EXCEPTION(Refusal, deleteDirectoryEntry(f.session, id));
  f.asAdmin();
  deleteDirectoryEntry(f.session, id);
  QCOMPARE(f.journal().last(), u"Удаление значение:  Из справочника 'Работы' удалено значение с 'Кладка кирпича'"_s);
  // The classifier: missing, then read.
  QString error;
  QVERIFY(!readOkpd(f.dir.path(), &error));
  QVERIFY(error.contains(kOkpdFile));
  QVERIFY(kstest::writeBook(f.dir, {{"Kod", "Name", "Razdel"}, {"A", u"Раздел А"_s, "R"}, {"01.11", u"Зерно"_s, QString()}},
                            kOkpdFile, u"Лист1"_s)
              .size());
  const std::optional<QList<OkpdRow>> rows = readOkpd(f.dir.path(), &error);
  QVERIFY2(rows, qPrintable(error));
  QCOMPARE(rows->size(), 2);
  QVERIFY(rows->at(0).section);
  QCOMPARE(rows->at(1).code, "01.11");
}

KV_TEST(KsDocumentsTest)
#include "test_ksdocuments.moc"
