#include <QDir>
#include <QFile>
#include <QTest>

#include "../files/officefixtures.h"
#include "core/files/objectfiles.h"
#include "counterparties/bulkcreate.h"
#include "counterparties/scan/recognition.h"
#include "references/directoryimport.h"
#include "references/requisitesline.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv::references;
using namespace kv::counterparties;

class RequisitesTest : public QObject {
  Q_OBJECT
 private slots:
  void lineByKeyWithSeparatorsInValues();
  void lineOfUnknownKeyIsEmpty();
  void recognitionPatterns_data();
  void recognitionPatterns();
  void bulkNaming_data();
  void bulkNaming();
  void bulkCreation();
  void importSkipsWhatExists();
};

void RequisitesTest::lineByKeyWithSeparatorsInValues() {
  kvtest::SessionDb s;
  // Two counterparties of one name: the line is the one of the key asked for.
  s.exec("INSERT INTO ContrAgent (\"Код\", name_agent, Tip, INN, passDate, dateB, UFK) VALUES "
         "(1, 'Ромашка', 'ИП', '111', NULL, NULL, NULL), "
         "(2, 'Ромашка', 'Юридическое лицо', '7701234567', '2020-05-04', '1980-01-02 13:45:00', 'УФК; Москва')");
  s.exec("INSERT INTO BANK (Contr_nom, name_ba, RAS_ba, osn) VALUES (2, 'Банк А', '40702810000000000001', 0), "
         "(2, 'Банк Б', '40702810000000000002', 1)");
  s.exec("INSERT INTO Adress (Contr_cod, Adress, ur_adr, fact_adr) VALUES (2, 'Москва; ул. Ленина,\n5', 1, 0), "
         "(2, 'Тверь', 0, 1)");
  s.exec("INSERT INTO Contact (Contr_nom1, tip_cont, name_cont) VALUES (2, 'E-MAIL', 'a@b.ru'), "
         "(2, 'Телефон\\Факс', '123')");
  s.exec("INSERT INTO PARAM_AGENT (ID, NAMEPARAM, TYPEPARAM) VALUES (1, 'Дата', 'DATE'), (2, 'Сумма', 'FLOAT'), "
         "(3, 'Примечание', 'TEXT'), (4, 'Плохая дата', 'DATE')");
  s.exec("INSERT INTO PARAM_AGENT_VAL (IDPARAM, IDAGENT, PARAMVALUE) VALUES (1, 2, '2026-03-01'), (2, 2, '1 234,5'), "
         "(4, 2, 'вчера'), (3, 1, 'чужое')");
  const AgentRequisites r = buildAgentRequisites(s.db, 2);
  QCOMPARE(r.line.count(u';'), kRequisiteFieldCount);
  QCOMPARE(r.fields.size(), kRequisiteFieldCount);
  QCOMPARE(r.fields[1 - 1], QStringLiteral("Ромашка"));
  QCOMPARE(r.fields[2 - 1], QStringLiteral("Юридическое лицо"));
  QCOMPARE(r.fields[4 - 1], QStringLiteral("7701234567"));
  QCOMPARE(r.fields[15 - 1], QStringLiteral("Банк Б"));  // the main bank
  QCOMPARE(r.fields[16 - 1], QStringLiteral("40702810000000000002"));
  QCOMPARE(r.fields[19 - 1], QStringLiteral("Москва, ул. Ленина, 5"));
  QCOMPARE(r.fields[20 - 1], QStringLiteral("Тверь"));
  QCOMPARE(r.fields[21 - 1], QString());
  QCOMPARE(r.fields[22 - 1], QStringLiteral("a@b.ru"));
  QCOMPARE(r.fields[24 - 1], QStringLiteral("123"));
  QCOMPARE(r.fields[29 - 1], QStringLiteral("04.05.2020"));
  QCOMPARE(r.fields[32 - 1], QStringLiteral("02.01.1980 13:45:00"));
  QCOMPARE(r.fields[40 - 1], QStringLiteral("УФК, Москва"));
  QCOMPARE(r.line.section(u';', 39, 39), QStringLiteral("УФК, Москва"));
  QCOMPARE(r.row.value("val_1").toString(), QStringLiteral("01.03.2026"));
  QCOMPARE(r.row.value("val_2").toString(), QStringLiteral("1234,50"));
  QCOMPARE(r.row.value("val_3").toString(), QString());
  QCOMPARE(r.row.value("val_4").toString(), QString());
  QCOMPARE(r.params.size(), 4);
}

void RequisitesTest::lineOfUnknownKeyIsEmpty() {
  kvtest::SessionDb s;
  s.exec("INSERT INTO BANK (Contr_nom, name_ba, osn) VALUES (0, 'ничей', 1)");
  const AgentRequisites r = buildAgentRequisites(s.db, 99);
  QCOMPARE(r.line, QString(kRequisiteFieldCount, u';'));
  QVERIFY(r.row.isEmpty());
}

void RequisitesTest::recognitionPatterns_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("found");  // "KIND=value", in the order found
  const QString inn = kFoundInn, bik = kFoundBik, mail = kFoundEmail, phone = kFoundPhone;
  const QString acc = kFoundAccount, corr = kFoundCorrAccount;
  auto f = [](const QString& k, const char* v) { return k + QLatin1Char('=') + QString::fromUtf8(v); };
  QTest::newRow("10-digit ИНН, 9-digit КПП")
      << "ИНН 7701234567 КПП 770101001"
      << QStringList{f(inn, "7701234567"), f(bik, "770101001"), f(phone, "7701234567"), f(phone, "770101001")};
  QTest::newRow("12-digit ИНН") << "ИНН: 500100732259." << QStringList{f(inn, "500100732259"), f(phone, "500100732259")};
  QTest::newRow("11 digits are neither") << "12345678901" << QStringList{f(phone, "12345678901")};
  QTest::newRow("Cyrillic next to digits") << "ИНН7701234567КПП"
                                           << QStringList{f(inn, "7701234567"), f(phone, "7701234567")};
  QTest::newRow("Latin letters join the run") << "A7701234567" << QStringList{f(phone, "7701234567")};
  QTest::newRow("accounts by prefix")
      << "р/с 40702810900000000001 к/с 30101810400000000225 л/с 12345678901234567890"
      << QStringList{f(acc, "40702810900000000001"), f(corr, "30101810400000000225"),
                     f(phone, "40702810900000000001"), f(phone, "30101810400000000225"),
                     f(phone, "12345678901234567890")};
  QTest::newRow("408 is a settlement account") << "40817810000000000009"
                                               << QStringList{f(phone, "40817810000000000009"),
                                                              f(acc, "40817810000000000009")};
  QTest::newRow("phones, short ones dropped") << "тел. 8 495 123-45-67, доб. 12345"
                                              << QStringList{f(phone, "8 495 123-45-67")};
  QTest::newRow("e-mail") << "почта: info.sales@romashka-msk.ru;" << QStringList{f(mail, "info.sales@romashka-msk.ru")};
}

void RequisitesTest::recognitionPatterns() {
  QFETCH(QString, text);
  QFETCH(QStringList, found);
  QStringList got;
  for (const FoundValue& v : findRequisites(text)) got << v.kind + QLatin1Char('=') + v.value;
  // Kinds come in their fixed order; within a kind, in text order.
  QStringList expected = found;
  std::stable_sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
    return foundKinds().indexOf(a.section(u'=', 0, 0)) < foundKinds().indexOf(b.section(u'=', 0, 0));
  });
  QCOMPARE(got, expected);
}

void RequisitesTest::bulkNaming_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("name");
  QTest::newRow("file") << "/home/u/Ромашка.pdf" << "Ромашка";
  QTest::newRow("several dots") << "/home/u/ООО Лютик.договор.v2.docx" << "ООО Лютик.договор.v2";
  QTest::newRow("folder with a dot") << "/home/u/ИП Иванов И.И" << "ИП Иванов И";
  QTest::newRow("no dot") << "/home/u/Клиенты" << "Клиенты";
  QTest::newRow("backslashes") << "C:\\Клиенты\\Ромашка.txt" << "Ромашка";
  QTest::newRow("root") << "/" << "";
}

void RequisitesTest::bulkNaming() {
  QFETCH(QString, key);
  QFETCH(QString, name);
  QCOMPARE(bulkName(key), name);
}

void RequisitesTest::bulkCreation() {
  kvtest::SessionDb s;
  s.exec("INSERT INTO PAPKI_AGENT (ID, NAMEPAPKA, PARENT) VALUES (10, 'Клиенты', 0), (11, 'Поставщики', 10)");
  s.exec("INSERT INTO ContrAgent (\"Код\", name_agent, PAPKA) VALUES (50, 'Лютик', 1)");
  QTemporaryDir root;
  auto put = [&](const QString& rel) {
    QDir().mkpath(QFileInfo(root.filePath(rel)).absolutePath());
    QFile f(root.filePath(rel));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
  };
  put(QStringLiteral("Ромашка/а.txt"));
  put(QStringLiteral("Ромашка/б.txt"));
  put(QStringLiteral("Лютик/в.txt"));
  QDir().mkpath(root.filePath(QStringLiteral("Пустая")));
  QList<BulkFile> files = filesOfSubfolders(root.path());
  QCOMPARE(files.size(), 3);
  QCOMPARE(plannedCount(files, BulkVariant::PerFolder), 2);
  QCOMPARE(plannedCount(files, BulkVariant::PerFile), 3);
  files << BulkFile{root.filePath(QStringLiteral("Ромашка")), root.filePath(QStringLiteral("Ромашка/нет.txt"))};
  const BulkResult r = createCounterpartiesFromFiles(s.session, files, BulkVariant::PerFolder, true, 11);
  QCOMPARE(r.created, 1);  // "Ромашка"; "Лютик" exists and is reused
  QCOMPARE(r.reused, 1);
  QCOMPARE(r.attached, 3);
  QCOMPARE(r.failures.size(), 1);
  QVERIFY(r.failures.first().contains(QStringLiteral("нет.txt")));
  QCOMPARE(s.value("SELECT PAPKA FROM ContrAgent WHERE name_agent = 'Ромашка'").toInt(), 11);
  QCOMPARE(s.count("SELECT COUNT(*) FROM FILES_OTHE WHERE KOD_OBJ = '___50'"), 1);
  // The file names in the store differ although nothing waited between them.
  QCOMPARE(s.count("SELECT COUNT(DISTINCT NAME_FILES) FROM FILES_OTHE"), 3);
  // Nothing to do: nothing done, so no success to report.
  QVERIFY(!createCounterpartiesFromFiles(s.session, {}, BulkVariant::PerFile, false, 2).anythingDone());
  s.restrict({QStringLiteral("IS_SPR_KONTR")});
  QVERIFY_THROWS_EXCEPTION(kv::RightError, createCounterpartiesFromFiles(s.session, files, BulkVariant::PerFile, false, 2));
}

void RequisitesTest::importSkipsWhatExists() {
  kvtest::SessionDb s;
  const QString kind = QStringLiteral("Виды работ");
  s.db.exec(QStringLiteral("INSERT INTO SPR (SPR_TYPE, SPR_VALUE, CODE) VALUES (?, 'Монтаж', NULL), (?, 'Покраска', '7')"),
            {kind, kind});
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("виды.xlsx"));
  // Header, then code | value.
  const QList<QStringList> cells = {{"Код", "Значение"}, {"", "МОНТАЖ"},   {"1", "демонтаж"}, {"", "Демонтаж"},
                                    {"8", "Покраска"},  {"7", "покраска"}, {"", ""}, {"", "Сварка"}};
  QString rows;
  for (int i = 0; i < cells.size(); ++i)
    rows += QStringLiteral("<row r=\"%1\">%2%3</row>")
                .arg(i + 1)
                .arg(kvtest::strCell(QStringLiteral("A%1").arg(i + 1), cells[i][0]),
                     kvtest::strCell(QStringLiteral("B%1").arg(i + 1), cells[i][1]));
  QVERIFY(kvtest::writeXlsx(path, {{QStringLiteral("Лист1"), rows}}));
  QString error;
  const auto book = readImportWorkbook(path, &error);
  QVERIFY2(book, qPrintable(error));
  const ImportTable& t = book->first();
  QCOMPARE(t.headers, (QStringList{"Код", "Значение"}));
  QCOMPARE(t.rows.size(), 7);
  // No code column: "МОНТАЖ" is "Монтаж", "Покраска" and "покраска" are there, "Демонтаж" is the
  // "демонтаж" added a moment before, an empty value is none.
  QList<int> seen;
  const ImportResult r = importDirectoryValues(s.session, kind, t, {-1, 1}, [&](int done) {
    seen << done;
    return true;
  });
  QCOMPARE(r.added, 2);  // "демонтаж", "Сварка"
  QCOMPARE(r.skipped, 5);
  QCOMPARE(seen, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
  // With the code column a value is a duplicate only under the same code.
  const ImportResult withCodes = importDirectoryValues(s.session, kind, t, {0, 1});
  QCOMPARE(withCodes.added, 2);  // "демонтаж" under "1", "Покраска" under "8"
  QCOMPARE(s.count("SELECT COUNT(*) FROM SPR WHERE SPR_TYPE = ? AND SPR_VALUE = 'Монтаж'", {kind}), 1);
  QCOMPARE(s.count("SELECT COUNT(*) FROM SPR WHERE SPR_TYPE = ? AND SPR_VALUE_DOP = 0 AND ADRESS_SPR = ''", {kind}), 4);
  QCOMPARE(s.count("SELECT COUNT(*) FROM Jurnal WHERE TYPE_ADD = 'Добавление значение'"), 4);
  // A stop adds nothing, not even the values before it, nor their journal entries.
  const ImportResult stopped = importDirectoryValues(s.session, QStringLiteral("Новый"), t, {-1, 1}, [](int done) {
    return done < 2;
  });
  QVERIFY(stopped.cancelled);
  QCOMPARE(s.count("SELECT COUNT(*) FROM SPR WHERE SPR_TYPE = 'Новый'"), 0);
  QCOMPARE(s.count("SELECT COUNT(*) FROM Jurnal WHERE TYPE_ADD = 'Добавление значение'"), 4);
}

KV_TEST(RequisitesTest)
#include "test_requisites.moc"
