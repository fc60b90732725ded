#include <QTest>

#include "core/office/docxfill.h"
#include "core/util/dates.h"
#include "officecheck.h"
#include "templatefixture.h"
#include "templates/generateddocs.h"
#include "templates/placeholders.h"
#include "templates/wordfill.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::templates;
using kvtest::u;

namespace {

// Boxes 1 and 2 chosen from the list, box 3 the name of an older party row, box 4 left empty.
PartyChoice standardChoice(const kvtest::TemplateDb& f) {
  PartyChoice c;
  c.parties[0] = {u("ООО Ромашка"), f.partyRomashka};
  c.parties[1] = {u("ИП Петров"), f.partyPetrov};
  c.parties[2] = {u("ООО Тезка"), 0};
  c.documentName = u("Договор поставки");
  c.date = QDate(2024, 5, 6);
  return c;
}

// Each text filled alone, split over three runs, through the contract fill of `choice`.
QStringList filledContract(kvtest::TemplateDb& f, const QStringList& texts, const PartyChoice& choice) {
  const qint64 id = fillContractDocument(f.session, f.contract, kvtest::docxOf(texts, true), choice);
  return kvtest::paragraphsOf(f.fileData(id));
}

}  // namespace

class WordFillTest : public QObject {
  Q_OBJECT
 private slots:
  void contractPlaceholders_data();
  void contractPlaceholders();
  void typedNamesAreLookedUp_data();
  void typedNamesAreLookedUp();
  void counterpartyPlaceholders_data();
  void counterpartyPlaceholders();
  void storedRows();
  void failedFillStoresNothing_data();
  void failedFillStoresNothing();
  void contractDocumentsBan();
  void filledDocumentOpensInLibreOffice();
};

void WordFillTest::contractPlaceholders_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  kvtest::TemplateDb f;
  const auto main = [](const char* label) { return contractPlaceholder(u(label)); };
  QTest::newRow("number") << main("Номер") << u("Д-15/7");
  QTest::newRow("text date") << main("Дата заключения") << u("05.03.2024");
  QTest::newRow("end date") << main("Дата окончания") << u("31.12.2024");
  QTest::newRow("date column") << main("Дата начала работ") << u("01.04.2024");
  QTest::newRow("currency") << main("Валюта") << u("руб.");
  QTest::newRow("sum") << main("Сумма") << u("1 234 567,80");
  QTest::newRow("vat") << main("Сумма НДС") << u("205 761,30");
  QTest::newRow("without vat") << main("Сумма без НДС") << u("1 028 806,50");
  QTest::newRow("sum in words") << main("Сумма прописью") << u("один миллион двести тридцать четыре тысячи");
  QTest::newRow("vat in words") << main("Сумма НДС прописью") << u("двести пять тысяч");
  QTest::newRow("rest in words") << main("Сумма без НДС прописью") << u("один миллион двадцать восемь тысяч");
  QTest::newRow("vat rate") << main("Ставка НДС") << u("20");
  QTest::newRow("state") << main("Состояние") << u("Открыт");
  QTest::newRow("markup in value") << main("Предмет") << u("Поставка <труб> & \"фитингов\"");
  QTest::newRow("empty column") << u("[") + main("Примечание") + u("]") << u("[]");
  QTest::newRow("letter case") << u("№ [ОСНОВНЫЕ,номер] от [основные,дата заключения]") << u("№ Д-15/7 от 05.03.2024");
  QTest::newRow("text parameter") << contractParamPlaceholder(u("Объект"), f.textParam) << u("Склад №2");
  QTest::newRow("number parameter") << contractParamPlaceholder(u("Площадь"), f.floatParam) << u("1 500,50");
  QTest::newRow("parameter with &") << contractParamPlaceholder(u("Н&К"), f.ampParam) << u("наука");
  QTest::newRow("parameter as the editor inserts it") << contractParamPlaceholder(u("НК"), f.ampParam) << u("наука");

  // Box 1: the party's counterparty, its main bank (the party row names none).
  const auto p1 = [](const char* label) { return partyPlaceholder(1, u(label)); };
  const QList<std::pair<const char*, QString>> first = {
      {"Наименование", u("ООО Ромашка")}, {"Тип", u("Тип Р")}, {"ФИО руководителя", u("Директор Р")},
      {"ИНН", u("ИНН Р")}, {"КПП", u("КПП Р")}, {"ОГРН", u("ОГРН Р")}, {"ФОСМ6", u("ФОМС Р")}, {"ПФР", QString()},
      {"Юридический адрес", u("Юр. адрес Р")}, {"Фактический адрес", QString()}, {"E-MAIL", u("mail@Р")},
      {"ФИО руководителя род падеж", u("Директора Р")}, {"Паспорт дата выдачи", u("03.02.2001")},
      {"Краткое наименование", u("Кратко Р")}, {"Должность руководителя", u("Должность Р")},
      {"Место регистрации", u("Регистрация Р")}, {"Наименование банка", u("Банк Р-основной")},
      {"Расчетный счет", u("р/с Банк Р-основной")}, {"Кор. счет", u("к/с Банк Р-основной")}, {"БИК", u("БИК Банк Р-основной")},
      {"Роль", u("Заказчик")}, {"Роль (род. падеж)", u("Заказчика")}, {"Фамилия и инициалы", u("Фамилия И.О. Р")},
      {"Фамилия и инициалы (род. падеж)", u("Фамилии И.О. Р")}, {"Действует на основании", u("Устав Р")},
      {"ЛСчет", u("ЛС Р")}, {"УФК", u("УФК Р")}, {"ИМЯ ОТЧЕСТВО для обращения", u("Иван Иванович Р")}};
  for (const auto& [label, value] : first) QTest::newRow(qPrintable(u("1 ") + u(label))) << p1(label) << value;
  QTest::newRow("1 parameter") << partyParamPlaceholder(1, u("Код клиента"), f.agentParam) << u("К-Р");
  // Box 2: the bank the party row names, not the counterparty's main one.
  QTest::newRow("2 name") << partyPlaceholder(2, u("Наименование")) << u("ИП Петров");
  QTest::newRow("2 own bank") << partyPlaceholder(2, u("Наименование банка")) << u("Банк П-договорной");
  QTest::newRow("2 own bank code") << partyPlaceholder(2, u("БИК")) << u("БИК Банк П-договорной");
  QTest::newRow("2 genitive role") << partyPlaceholder(2, u("Роль (род. падеж)")) << u("Исполнителя");
  // Box 3: a name only, whose party row holds the second of two namesakes.
  QTest::newRow("3 namesake by key") << partyPlaceholder(3, u("ИНН")) << u("ИНН Т2");
  QTest::newRow("3 namesake address") << partyPlaceholder(3, u("ИМЯ ОТЧЕСТВО для обращения")) << u("Иван Иванович Т2");
  QTest::newRow("3 role") << partyPlaceholder(3, u("Роль")) << u("Субподрядчик");
  QTest::newRow("3 role not in the book") << u("<") + partyPlaceholder(3, u("Роль (род. падеж)")) + u(">") << u("<>");
  QTest::newRow("3 no main bank") << u("<") + partyPlaceholder(3, u("Наименование банка")) + u(">") << u("<>");
  QTest::newRow("3 parameter") << partyParamPlaceholder(3, u("Код клиента"), f.agentParam) << u("К-Т2");
  // Box 4 left empty: its placeholders stay.
  QTest::newRow("4 empty box") << partyPlaceholder(4, u("Наименование")) << partyPlaceholder(4, u("Наименование"));
  QTest::newRow("4 empty box parameter") << partyParamPlaceholder(4, u("Код клиента"), f.agentParam)
                                         << partyParamPlaceholder(4, u("Код клиента"), f.agentParam);
  QTest::newRow("the counterparty fill's shape") << partyPlaceholder(0, u("ИНН")) << partyPlaceholder(0, u("ИНН"));
}

void WordFillTest::contractPlaceholders() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  kvtest::TemplateDb f;
  QCOMPARE(filledContract(f, {text}, standardChoice(f)), QStringList{expected});
}

void WordFillTest::typedNamesAreLookedUp_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QStringList>("expected");  // ИНН, role, main bank, parameter
  QTest::newRow("no party, a counterparty") << u("АО Внешний") << QStringList{u("ИНН В"), QString(), QString(), u("К-В")};
  QTest::newRow("nobody of that name") << u("Нет такого") << QStringList{QString(), QString(), QString(), QString()};
  QTest::newRow("a party by its name") << u("ИП Петров")
                                       << QStringList{u("ИНН П"), u("Исполнитель"), u("Банк П-договорной"), u("К-П")};
  QTest::newRow("the exact name only") << u("ООО Ромашка ") << QStringList{QString(), QString(), QString(), QString()};
}

void WordFillTest::typedNamesAreLookedUp() {
  QFETCH(QString, typed);
  QFETCH(QStringList, expected);
  kvtest::TemplateDb f;
  PartyChoice c;
  c.parties[0] = {typed, 0};
  c.documentName = u("Документ");
  const QStringList texts = {partyPlaceholder(1, u("ИНН")), partyPlaceholder(1, u("Роль")),
                             partyPlaceholder(1, u("Наименование банка")),
                             partyParamPlaceholder(1, u("Код клиента"), f.agentParam)};
  QCOMPARE(filledContract(f, texts, c), expected);
}

void WordFillTest::counterpartyPlaceholders_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  kvtest::TemplateDb f;
  const auto p = [](const char* label) { return partyPlaceholder(0, u(label)); };
  QTest::newRow("name") << p("Наименование") << u("ООО Тезка");
  QTest::newRow("by key, not by name") << p("ИНН") << u("ИНН Т2");
  QTest::newRow("main bank") << p("Наименование банка") << QString();
  QTest::newRow("row label") << p("Действует на основании") << u("Устав Т2");
  QTest::newRow("parameter") << partyParamPlaceholder(0, u("Код клиента"), f.agentParam) << u("К-Т2");
  QTest::newRow("letter case") << u("[контрагент,инн]") << u("ИНН Т2");
  QTest::newRow("no contract's label") << p("ЛСчет") << p("ЛСчет");
  QTest::newRow("no contract placeholder") << contractPlaceholder(u("Номер")) << contractPlaceholder(u("Номер"));
  QTest::newRow("no party placeholder") << partyPlaceholder(1, u("ИНН")) << partyPlaceholder(1, u("ИНН"));
}

void WordFillTest::counterpartyPlaceholders() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  kvtest::TemplateDb f;
  PartyChoice c;
  c.documentName = u("Письмо");
  const qint64 id = fillCounterpartyDocument(f.session, f.namesake, kvtest::docxOf({text}, true), c);
  QCOMPARE(kvtest::paragraphsOf(f.fileData(id)), QStringList{expected});
}

void WordFillTest::storedRows() {
  kvtest::TemplateDb f;
  f.session.fixedNow = QDateTime(QDate(2024, 7, 8), QTime(10, 0));
  const QByteArray docx = kvtest::docxOf({u("[Основные,Номер]")});
  PartyChoice c = standardChoice(f);
  const qint64 id = fillContractDocument(f.session, f.contract, docx, c);
  QVERIFY(id > 0);
  QSqlQuery q = f.db.exec(QStringLiteral("SELECT DOG_ID, pole1, Pol2, pole3, DOC_DATE, DATE_ADD, IS_USERS FROM tab_dop WHERE \"Код\" = ?"), {id});
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toLongLong(), f.contract);
  QVERIFY(q.value(1).isNull());
  QVERIFY(q.value(2).isNull());
  QCOMPARE(q.value(3).toString(), u("Договор поставки"));
  QCOMPARE(q.value(4).toString(), toDbDate(QDate(2024, 5, 6)));
  QCOMPARE(q.value(5).toString(), toDbDate(QDate(2024, 7, 8)));
  QCOMPARE(q.value(6).toInt(), 2);
  // The template itself is not changed by a fill.
  QCOMPARE(kvtest::paragraphsOf(docx), QStringList{u("[Основные,Номер]")});

  // An empty date stores none; the counterparty's row carries its key as text and no contract.
  c.date.reset();
  const qint64 second = fillContractDocument(f.session, f.contract, docx, c);
  QVERIFY(f.value(QStringLiteral("SELECT DOC_DATE FROM tab_dop WHERE \"Код\" = ?"), {second}).isNull());
  const qint64 agentDoc = fillCounterpartyDocument(f.session, f.romashka, docx, c);
  QSqlQuery a = f.db.exec(QStringLiteral("SELECT DOG_ID, pole1, DATE_ADD, DOC_DATE, IS_USERS FROM tab_dop WHERE \"Код\" = ?"), {agentDoc});
  QVERIFY(a.next());
  QVERIFY(a.value(0).isNull());
  QCOMPARE(a.value(1).toString(), QString::number(f.romashka));
  QVERIFY(a.value(2).isNull());
  QVERIFY(a.value(3).isNull());
  QCOMPARE(a.value(4).toInt(), 2);
  QCOMPARE(f.documents(), 3);
}

void WordFillTest::failedFillStoresNothing_data() {
  QTest::addColumn<QByteArray>("docx");
  QTest::addColumn<bool>("contractGone");
  QTest::addColumn<QString>("message");
  const QByteArray good = kvtest::docxOf({u("[Основные,Номер]")});
  QTest::newRow("no package") << QByteArray("plain text, no document") << false << u("Документ не создан.");
  QTest::newRow("cut package") << good.left(good.size() / 2) << false << u("Документ не создан.");
  QTest::newRow("no main part") << kv::office::writePackage({{u("[Content_Types].xml"), "<Types/>"}}).value() << false
                                << u("Документ не создан.");
  QTest::newRow("broken main part")
      << kv::office::writePackage(kvtest::docxParts(u("<w:p><w:r><w:t>[Основные,Номер]</w:r></w:p>"))).value() << false
      << u("Документ не создан.");
  QTest::newRow("contract deleted") << good << true << u("Договор не найден");
}

void WordFillTest::failedFillStoresNothing() {
  QFETCH(QByteArray, docx);
  QFETCH(bool, contractGone);
  QFETCH(QString, message);
  kvtest::TemplateDb f;
  if (contractGone) f.db.exec(QStringLiteral("DELETE FROM Dogovor WHERE \"Код\" = ?"), {f.contract});
  try {
    fillContractDocument(f.session, f.contract, docx, standardChoice(f));
    QFAIL("filled");
  } catch (const TemplateError& e) {
    QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
  }
  if (!contractGone) QVERIFY_THROWS_EXCEPTION(TemplateError, fillCounterpartyDocument(f.session, f.romashka, docx, {}));
  QVERIFY_THROWS_EXCEPTION(TemplateError, fillCounterpartyDocument(f.session, 9999, kvtest::docxOf({u("x")}), {}));
  QCOMPARE(f.documents(), 0);
}

void WordFillTest::contractDocumentsBan() {
  kvtest::TemplateDb f;
  f.restrict({kContractDocumentsBan});
  const QByteArray docx = kvtest::docxOf({u("[Основные,Номер]")});
  QVERIFY_THROWS_EXCEPTION(RightError, fillContractDocument(f.session, f.contract, docx, standardChoice(f)));
  QCOMPARE(f.documents(), 0);
  // The ban is the contract card's: a counterparty's documents are still made.
  QVERIFY(fillCounterpartyDocument(f.session, f.romashka, docx, {}) > 0);
  // The counterparty card's ban holds its documents, in the logic as on the page, and leaves
  // the contract's alone.
  f.restrict({kCounterpartyDocumentsBan});
  QVERIFY_THROWS_EXCEPTION(RightError, fillCounterpartyDocument(f.session, f.romashka, docx, {}));
  QCOMPARE(f.documents(), 1);
  const DocumentOwner agent = DocumentOwner::counterparty(f.romashka);
  QVERIFY(!mayChangeDocuments(f.session, agent));
  const qint64 made = f.value(QStringLiteral("SELECT MAX(\"Код\") FROM tab_dop")).toLongLong();
  QVERIFY_THROWS_EXCEPTION(RightError, deleteGeneratedDocument(f.session, agent, made));
  QCOMPARE(f.documents(), 1);
  QVERIFY(fillContractDocument(f.session, f.contract, docx, standardChoice(f)) > 0);
  // The templates' own ban does not stop a fill.
  f.restrict({kTemplateBan});
  QVERIFY(fillContractDocument(f.session, f.contract, docx, standardChoice(f)) > 0);
}

void WordFillTest::filledDocumentOpensInLibreOffice() {
  if (!kvtest::officeInstalled()) QSKIP("LibreOffice is not installed");
  kvtest::TemplateDb f;
  // Every placeholder of the editors' menus for boxes 1 to 3, with the parameters.
  QStringList texts;
  const std::function<void(const QList<MenuEntry>&)> collect = [&](const QList<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
      if (e.submenu) {
        if (!e.text.endsWith(u'4')) collect(e.entries);
      } else if (!e.heading) {
        texts << e.text;
      }
    }
  };
  collect(contractEditorMenu());
  collect(contractParamMenu(f.db));
  collect(partyParamMenu(f.db, false));
  QVERIFY(texts.size() > 150);
  texts.prepend(u("Договор № [Основные,Номер] от [Основные,Дата заключения]"));
  const qint64 id = fillContractDocument(f.session, f.contract, kvtest::docxOf(texts, true), standardChoice(f));
  const QByteArray filled = f.fileData(id);
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("filled.docx"));
  QVERIFY(kvtest::writeBytes(path, filled));
  const std::optional<QStringList> text = kvtest::officeText({path});
  QVERIFY(text);
  QString t = text->first();
  t.remove(QChar(0xFEFF));
  QVERIFY2(t != kvtest::kNotConverted, qPrintable(t));
  for (const QString& v : {u("Договор № Д-15/7 от 05.03.2024"), u("1 234 567,80"), u("Поставка <труб> & \"фитингов\""),
                           u("ООО Ромашка"), u("Банк П-договорной"), u("ИНН Т2"), u("Склад №2"), u("К-П")})
    QVERIFY2(t.contains(v), qPrintable(v));
  QVERIFY2(!t.contains(QLatin1Char('[')), qPrintable(t));
  // Our reader reads the same text back.
  QCOMPARE(kvtest::paragraphsOf(filled).join(u'\n').simplified(), t.simplified());
}

KV_TEST(WordFillTest)
#include "test_wordfill.moc"
