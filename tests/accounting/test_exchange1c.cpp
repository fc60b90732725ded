#include <QListWidget>
#include <QStringEncoder>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "../files/officefixtures.h"
#include "core/rights.h"
#include "goods/exchange1c.h"
#include "goods/exchangefile.h"
#include "goods/ui/exchange1cwindow.h"
#include "screenroom.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::goods;

namespace exchangetest {

QString x(const char* s) { return QString::fromUtf8(s); }

// A record line of the fields given by position (the keys as the export writes them).
QByteArray line(const QStringList& values) {
  QStringList parts;
  for (int i = 0; i < values.size(); ++i)
    parts << QLatin1String(exchangeFields()[size_t(i % kExchangeFieldCount)].column) + u'=' + values[i];
  return parts.join(u';').toUtf8();
}

// contract name, number, invoice, payment date, payment order, sum, act.
QByteArray record(const char* name, const char* number, const char* invoice, const char* date, const char* order,
                  const char* sum, const char* act = "") {
  return line({x(name), x(number), x("id"), x("ООО Ромашка"), x(invoice), x("ids"), x(date), x(date), x(order),
               x("idp"), x(sum), x(act), x("ida"), x(""), x("")});
}

QStringList column(const QList<ExchangeRecord>& records, ExchangeField f) {
  QStringList out;
  for (const ExchangeRecord& r : records) out << r[f];
  return out;
}

struct ExchangeFixture : kvtest::SessionDb {
  ExchangeFixture() {
    db.insert(x("Dogovor"), {{x("Код"), 1}, {x("Noner_doc"), x("Д-1")}, {x("Papka"), x("Все")}});
    // A snapshot copy is no contract the records bind to.
    db.insert(x("Dogovor"), {{x("Код"), 2}, {x("Noner_doc"), x("Д-2")}, {x("Papka"), x("Все")}, {x("ORIGIN_ID"), 1}});
  }
  QStringList rows() const {
    QSqlQuery q = db.exec(x("SELECT nom_doc, nom_shet, DOG_ID FROM data_1C ORDER BY KOD"));
    QStringList out;
    while (q.next()) out << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString();
    return out;
  }
  qint64 contract(const char* number) const {
    return value(x("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = ? AND ORIGIN_ID IS NULL"), {x(number)}).toLongLong();
  }
};

QList<ExchangeRecord> read(const QByteArray& bytes) {
  auto r = readExchangeFile(bytes);
  return r ? *r : QList<ExchangeRecord>{};
}

}  // namespace exchangetest

using namespace exchangetest;

class Exchange1CTest : public QObject {
  Q_OBJECT
 private slots:
  void readerTakesFieldsByPosition();
  void loadBindsRecordsToContracts();
  void failuresAndRefusalsWriteNothing();
  void windowPreviewsAndLoads();
};

void Exchange1CTest::readerTakesFieldsByPosition() {
  QStringEncoder cp1251("windows-1251");
  struct Case {
    const char* name;
    QByteArray bytes;
    ExchangeField field;
    QStringList values;
    QList<int> lines;
  };
  const QByteArray twenty = line({x("a"), x("b"), x("c"), x("d"), x("e"), x("f"), x("2024-01-01 00:00:00 и хвост"),
                                  x("h"), x("i"), x("j"), x("k"), x("l"), x("m"), x("n"), x("o"), x("p"), x("q")});
  const Case cases[] = {
      {"UTF-8, a value holding \"=\"", "name_doc=Договор;nom_doc=Д-1;id=;o=;s=;i=;d=;f=;p=;ip=;summa=100=50", Summa,
       {x("100=50")}, {1}},
      {"CP1251", cp1251(x("name_doc=Договор поставки;nom_doc=№ 7")), NomDoc, {x("№ 7")}, {1}},
      {"blank lines and every line end", "\r\nname_doc=A\r\n   \n\nname_doc=B\rname_doc=C\n", NameDoc,
       {x("A"), x("B"), x("C")}, {2, 5, 6}},
      {"a short line", "name_doc=A;nom_doc=1", ShetFacture, {QString()}, {1}},
      {"a field without \"=\"", "name_doc=A;номер", NomDoc, {QString()}, {1}},
      {"fields past the fifteenth", twenty, ShetFacture, {x("o")}, {1}},
      {"a date cut to its length", twenty, DateShet, {x("2024-01-01 00:00:00 ")}, {1}},
  };
  for (const Case& c : cases) {
    const QList<ExchangeRecord> r = read(c.bytes);
    QList<int> numbers;
    for (const ExchangeRecord& e : r) numbers << e.line;
    QVERIFY2(column(r, c.field) == c.values, qPrintable(x(c.name) + x(": ") + column(r, c.field).join(u'|')));
    QVERIFY2(numbers == c.lines, c.name);
  }
  // A file whose lines are not the export's is refused whole, naming the first such line.
  const struct {
    const char* name;
    QByteArray bytes;
    int line;
  } refused[] = {
      {"binary bytes", "name_doc=A;nom_doc=1\n" + QByteArray("\x00\xff=\x01;\xfe=\x80\x00", 9), 2},
      {"a letter", x("Уважаемые коллеги!\nПросим оплатить счёт = 100").toUtf8(), 1},
      {"a table", "nom_doc;summa\nД-1;100\n", 1},
      {"no key", "=Договор;nom_doc=Д-1\n", 1},
  };
  for (const auto& c : refused) {
    QString error;
    QVERIFY2(!readExchangeFile(c.bytes, &error), c.name);
    QVERIFY2(error.contains(x("строка %1 ").arg(c.line)) && error.contains(x("Ничего не загружено")), qPrintable(error));
  }
  // The load's order: by contract number, the file's order among equals.
  QList<ExchangeRecord> r = read("name_doc=1;nom_doc=Б\nname_doc=2;nom_doc=А\nname_doc=3;nom_doc=Б\n");
  sortByContractNumber(r);
  QCOMPARE(column(r, NomDoc), (QStringList{x("А"), x("Б"), x("Б")}));
  QCOMPARE(column(r, NameDoc), (QStringList{x("2"), x("1"), x("3")}));
}

void Exchange1CTest::loadBindsRecordsToContracts() {
  ExchangeFixture f;
  const QByteArray file = record("Поставка", "Н-5", "101", "01.02.2024", "11", "100,00") + "\n" +
                          record("Поставка", "Н-5", "102", "02.02.2024", "12", "200,00") + "\n" +
                          record("Поставка", "Н-5", "103", "03.02.2024", "13", "300,00", "0") + "\n" +
                          // The same invoice and payment again: a duplicate.
                          record("Поставка", "Н-5", "101", "01.02.2024", "11", "100,00") + "\n" +
                          record("Аренда", "Д-1", "7", "05.02.2024", "  ", "50") + "\n" +
                          // No number: keyed by the contract name.
                          record("Без номера", "", "8", "06.02.2024", "15", "60") + "\n" +
                          // Only a snapshot copy has this number: a contract is made.
                          record("Снимок", "Д-2", "9", "07.02.2024", "16", "70") + "\n";
  QList<ExchangeRecord> records = read(file);
  sortByContractNumber(records);
  const int journalBefore = f.journal().size();
  const ExchangeLoadResult r = loadExchangeRecords(f.session, records);
  QCOMPARE(r.loaded, 6);
  QCOMPARE(r.duplicates, 1);
  QCOMPARE(r.contracts, 3);
  const qint64 n5 = f.contract("Н-5"), none = f.contract("Без номера"), d2 = f.contract("Д-2");
  QVERIFY(n5 > 2 && none > 2 && d2 > 2);
  const QString k = QString::number(n5);
  QCOMPARE(f.rows(), (QStringList{x("Без номера|8|") + QString::number(none), x("Д-1|7|1"),
                                  x("Д-2|9|") + QString::number(d2), x("Н-5|101|") + k, x("Н-5|102|") + k,
                                  x("Н-5|103|") + k}));
  QCOMPARE(r.log.count(x("Добавлен договор № Н-5")), 1);
  QCOMPARE(r.log.filter(x("В 'Сведения из 1С' договора № Н-5 добавлен счет № ")).size(), 3);
  // Each log line is journalled under the import's type.
  const QStringList journal = f.journal().mid(journalBefore);
  QCOMPARE(journal.size(), r.log.size());
  for (const QString& e : journal) QVERIFY2(e.startsWith(kExchangeJournalType + x(": ")), qPrintable(e));
  // The new contract is a register contract: open, in "Все", with its own ID_DOC.
  QCOMPARE(f.value(x("SELECT Sost || '|' || Papka FROM Dogovor WHERE \"Код\" = ?"), {n5}).toString(), x("Открыт|Все"));
  QCOMPARE(f.count(x("SELECT COUNT(DISTINCT ID_DOC) FROM Dogovor WHERE \"Код\" > 2")), 3);
  // The lookups of the load and of the goods run on indexes of the declared schema.
  const QStringList indexes = f.db.indexes();
  for (const char* i : {"Indexdata_1C_nom_doc", "IndexGOODS_CODE", "IndexGOODS_KATEGORY", "IndexSPECIF_GOODS_DOC_ID",
                        "IndexDogovor_N_PP"})
    QVERIFY2(indexes.contains(x(i), Qt::CaseInsensitive), i);
  // A second load adds nothing.
  const ExchangeLoadResult again = loadExchangeRecords(f.session, records);
  QCOMPARE(again.loaded, 0);
  QCOMPARE(again.duplicates, 7);
  QCOMPARE(f.count(x("SELECT COUNT(*) FROM data_1C")), 6);
  QCOMPARE(f.count(x("SELECT COUNT(*) FROM Dogovor")), 5);
}

void Exchange1CTest::failuresAndRefusalsWriteNothing() {
  ExchangeFixture f;
  const QByteArray file = record("Поставка", "Н-5", "101", "01.02.2024", "11", "100") + "\n" +
                          record("Поставка", "Н-5", "BAD", "02.02.2024", "12", "200") + "\n" +
                          record("Аренда", "Д-1", "7", "05.02.2024", "13", "50") + "\n";
  const QList<ExchangeRecord> records = read(file);
  const auto nothingWritten = [&] {
    QCOMPARE(f.count(x("SELECT COUNT(*) FROM data_1C")), 0);
    QCOMPARE(f.count(x("SELECT COUNT(*) FROM Dogovor")), 2);
  };
  // The database refuses the second line: the message names it.
  f.exec("CREATE TRIGGER refuse BEFORE INSERT ON data_1C WHEN NEW.nom_shet = 'BAD' BEGIN SELECT RAISE(ABORT, 'нет'); END");
  try {
    loadExchangeRecords(f.session, records);
    QFAIL("loaded");
  } catch (const db::DbError& e) {
    QVERIFY2(e.message().contains(x("строку 2 ")), qPrintable(e.message()));
  }
  nothingWritten();
  f.exec("DROP TRIGGER refuse");
  // Cancelled after the first record.
  QVERIFY(loadExchangeRecords(f.session, records, [](int done) { return done < 1; }).cancelled);
  nothingWritten();
  // The role "Пользователь" is refused in the logic, as the settings tab keeps the command from it.
  const QList<ExchangeRecord> known = read(record("Аренда", "Д-1", "7", "05.02.2024", "13", "50"));
  f.restrict();
  QVERIFY_THROWS_EXCEPTION(RightError, loadExchangeRecords(f.session, known));
  nothingWritten();
  // Another role that may not add contracts: refused before anything, unless every number is known.
  f.restrict({x("IS_DOG")});
  f.session.role = kRoleGuest;
  QVERIFY_THROWS_EXCEPTION(RightError, loadExchangeRecords(f.session, records));
  nothingWritten();
  QCOMPARE(loadExchangeRecords(f.session, known).loaded, 1);
}

void Exchange1CTest::windowPreviewsAndLoads() {
  ExchangeFixture f;
  QTemporaryDir dir;
  const QString path = dir.filePath(x("выгрузка.1cds"));
  QStringEncoder cp1251("windows-1251");
  QVERIFY(kvtest::writeBytes(path, cp1251(QString::fromUtf8(record("Поставка", "Н-5", "101", "01.02.2024", "11", "100") +
                                                            "\r\n" + record("Аренда", "Д-1", "7", "05.02.2024", "13", "50")))));
  TFormIM1C w(f.session);
  QVERIFY2(kvtest::tooLargeFor(&w, {1024, 768}).isEmpty(), qPrintable(kvtest::tooLargeFor(&w, {1024, 768}).join(u' ')));
  int refreshed = 0;
  w.afterLoad = [&] { ++refreshed; };
  QVERIFY(w.chooseFile(path));
  // Sorted by contract number; the keys of 1C are not shown.
  QCOMPARE(w.grid()->model()->rowCount(), 2);
  QCOMPARE(w.grid()->model()->columnCount(), 11);
  QCOMPARE(w.grid()->model()->headerData(1, Qt::Horizontal).toString(), x("Номер договора"));
  QCOMPARE(w.grid()->model()->index(0, 1).data().toString(), x("Д-1"));
  QVERIFY(w.load());
  QCOMPARE(f.dialogs.calls().last().text, kExchangeLoaded);
  QCOMPARE(w.log()->count(), 3);
  QCOMPARE(refreshed, 1);
  // Nothing new the second time: no refresh, the same message.
  QVERIFY(w.load());
  QCOMPARE(w.log()->count(), 0);
  QCOMPARE(refreshed, 1);
  // A file that cannot be read: its message, an empty preview.
  QVERIFY(!w.chooseFile(dir.filePath(x("нет.1cds"))));
  QCOMPARE(w.grid()->model()->rowCount(), 0);
  QVERIFY(f.dialogs.calls().last().text.startsWith(x("Не удалось открыть файл")));
  // A binary file chosen by mistake: refused, and "Загрузить" has nothing to write.
  const QString binary = dir.filePath(x("картинка.1cds"));
  QByteArray junk;
  for (int i = 0; i < 4096; ++i) junk += char((i * 37) % 256);
  QVERIFY(kvtest::writeBytes(binary, junk));
  const int contracts = f.count(x("SELECT COUNT(*) FROM Dogovor"));
  QVERIFY(!w.chooseFile(binary));
  QVERIFY(f.dialogs.calls().last().text.startsWith(x("Файл не является выгрузкой из 1С")));
  QCOMPARE(w.grid()->model()->rowCount(), 0);
  QVERIFY(w.load());
  QCOMPARE(f.count(x("SELECT COUNT(*) FROM Dogovor")), contracts);
}

KV_TEST(Exchange1CTest)
#include "test_exchange1c.moc"
