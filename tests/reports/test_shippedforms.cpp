#include <poppler-qt6.h>

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "core/db/database.h"
#include "sessionfixture.h"
#include "templates/report/builtinforms.h"
#include "templates/report/exports.h"
#include "templates/report/formrun.h"
#include "templates/report/paint.h"
#include "testregistry.h"

using namespace kv::report;

// The documents the program ships forms for, printed to PDF from a small database as a company
// prints them: titles, numbers, parties, lines, totals and sums in words.
class ShippedFormsTest : public QObject {
  Q_OBJECT
 private slots:
  void filled_data();
  void filled();
  void empty_data();
  void empty();
  void thousandLines();
  void previewAsPrinted();
};

namespace {

// Two lines: 3 × 100,00 less 10 % with 20 % VAT, and 2,5 × 1 500,00 with 10 % VAT. Together
// 4 020,00 without VAT, 54,00 + 375,00 of VAT, 4 449,00 in all.
const char* const kLines[] = {
    "(%1, 1, 'Монтаж оборудования', 3, 10, 20, 100, 90, 120, 108, 300, 270, 360, 324, 54, 60, 1)",
    "(%1, 2, 'Пусконаладочные работы', 2.5, 0, 10, 1500, 1500, 1650, 1650, 3750, 3750, 4125, 4125, 375, 375, 1)"};
const QString kWords = QStringLiteral("Четыре тысячи четыреста сорок девять руб. 0 коп.");

// The form's pages in a PDF, as text, page by page in `pageTexts`.
// The shipped form's pages over one document; no pages when the form is not shipped.
FormRunResult runShipped(const kv::db::Database& reading, int staticKey, qint64 id) {
  const BuiltinForm* form = nullptr;
  for (const BuiltinForm& f : builtinForms())
    if (f.staticKey == staticKey) form = &f;
  if (!form) return {};
  FormRunInput in;
  in.formName = form->name;
  in.queries = form->sets;
  in.params = {id, 0};
  in.templateBytes = form->templateBytes;
  return runForm(reading, in);
}

QString printedText(const kv::db::Database& reading, const QTemporaryDir& dir, int staticKey, qint64 id,
                    QStringList* pageTexts = nullptr) {
  const FormRunResult r = runShipped(reading, staticKey, id);
  if (!r.pages) return QStringLiteral("<no form %1>").arg(staticKey);
  const QString pdf = dir.filePath(QStringLiteral("%1-%2.pdf").arg(staticKey).arg(id));
  QString error;
  if (!writePdf(*r.pages, pdf, &error)) return error;
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
  if (!doc) return QStringLiteral("<unreadable pdf>");
  QString text;
  for (int i = 0; i < doc->numPages(); ++i) {
    const QString page = doc->page(i)->text(QRectF());
    if (pageTexts) *pageTexts << page;
    text += page + QLatin1Char('\n');
  }
  return text;
}

struct Forms : kvtest::SessionDb {
  kv::db::Database reading;
  Forms() {
    exec("INSERT INTO ContrAgent (\"Код\", name_agent, NAME_SHORT, INN, KPP, OKPO, MYORG, FIO_DIR, FAMILY_INIC, DOLJN_DIR) "
         "VALUES (1, 'ООО «Кальвер»', 'Кальвер', '7701234567', '770101001', '11122233', 1, 'Петров Пётр Петрович', "
         "'Петров П.П.', 'Генеральный директор')");
    exec("INSERT INTO ContrAgent (\"Код\", name_agent, INN, KPP, OKPO, FIO_DIR, DOLJN_DIR) VALUES (2, 'АО «Заказчик»', "
         "'7807654321', '780701001', '44455566', 'Сидоров Сидор Сидорович', 'Директор')");
    exec("INSERT INTO ContrAgent (\"Код\", name_agent, Tip, passSeries, passNumber, passWho, passDate) VALUES (3, "
         "'Кузнецов Иван Иванович', 'Физическое лицо', '4510', '123456', 'ОВД Тверского района', '2015-06-01')");
    exec("INSERT INTO BANK (Contr_nom, name_ba, RAS_ba, Krat_ba, BIK_ba, osn) VALUES "
         "(1, 'ПАО «Банк Север»', '40702810100000000001', '30101810400000000225', '044525225', 1), "
         "(2, 'АО «Банк Юг»', '40702810900000000002', '30101810500000000999', '044030999', 1)");
    exec("INSERT INTO Adress (Contr_cod, Adress, ur_adr, fact_adr) VALUES (1, '125009, г. Москва, ул. Тверская, д. 1', 1, 1), "
         "(2, '190000, г. Санкт-Петербург, Невский пр., д. 10', 1, 1)");
    exec("INSERT INTO Contact (Contr_nom1, tip_cont, name_cont) VALUES (1, 'Телефон', '+7 495 100-00-00')");
    exec("INSERT INTO ispoln (\"Код\", name_ispoln, FAMILY_INI, DOLJN, AGENT_ID, PHONE) VALUES "
         "(1, 'Смирнова Анна Сергеевна', 'Смирнова А.С.', 'Главный бухгалтер', 1, '+7 495 100-00-01'), "
         "(2, 'Орлов Олег Олегович', 'Орлов О.О.', 'Юрист', 1, '+7 495 100-00-02')");
    exec("INSERT INTO Dogovor (\"Код\", Noner_doc, Data_z) VALUES (7, 'Д-2024/118', '2024-03-05')");
    exec("INSERT INTO GOODS (ID, CODE, GOOD_NAME, MEASURE) VALUES (1, 'М-01', 'Монтаж оборудования', 'шт'), "
         "(2, 'П-02', 'Пусконаладочные работы', 'усл. ед.')");
    // An act, a bill, a UPD and a TORG-12 are ACT rows of their kinds.
    for (const auto& [id, kind, number] : std::initializer_list<std::tuple<int, int, const char*>>{
             {10, 0, "А-15"}, {11, 2, "С-16"}, {12, 11, "У-17"}, {13, 12, "Т-18"}}) {
      db.exec(QStringLiteral("INSERT INTO ACT (ID, TYPE_ACT, NOMER_ACT, DATE_ACT, DOC_ID, DOC_NOMER, ISPOL_ID, ISPOL, "
                             "CLIENT_ACT_ID, CLIENT_ACT, TYPE_SERV) VALUES (?, ?, ?, '2024-03-15', 7, 'Д-2024/118', 1, "
                             "'ООО «Кальвер»', 2, 'АО «Заказчик»', 'материалы и услуги')"),
              {id, kind, QString::fromUtf8(number)});
      lines("DOC_GOODS", id);
    }
    exec("INSERT INTO SHET (ID, NOMER_SHET, DATE_END, DOC_ID, ISPOL_ID, ISPOL, CLIENT_SHET_ID, CLIENT_SHET, ACT_ID) "
         "VALUES (20, 'СФ-19', '2024-03-15', 7, 1, 'ООО «Кальвер»', 2, 'АО «Заказчик»', 10)");
    lines("SHET_GOODS", 20);
    exec("INSERT INTO DOC_SPECIF (ID, DOC_NUM, DOC_DATE, DOG_ID, DOG_NUM, ISPOLN_ID, CLIENT_ID, DOC_NAME) VALUES "
         "(30, 'СП-3', '2024-03-06', 7, 'Д-2024/118', 1, 2, 'Поставка и монтаж')");
    lines("SPECIF_GOODS", 30);
    exec("INSERT INTO DOVER (KOD, NOMER, DATE_START, DATE_END, OSNOV, POLMOCH, DOG_ID, OT_KOGO_ID, OT_KOGO, VIDAN_ID, VIDAN) "
         "VALUES (40, 'ДВ-42', '2024-03-01', '2024-03-31', 'Счет № С-16 от 16.03.2024', 'Получить оборудование по договору', "
         "7, 2, 'АО «Заказчик»', 3, 'Кузнецов Иван Иванович')");
    exec("INSERT INTO Letters (KOD, NOMER, TYPE_LETTER, DATE_START, name_letter, PREDMET, POL_ID, POL, ISPOLN_ID, ISPOLN) "
         "VALUES (50, 'И12', 'Исходящие', '2024-03-20', 'О сроках поставки', "
         "'Сообщаем, что поставка будет выполнена в срок.\nПросим подтвердить адрес доставки.', 2, 'АО «Заказчик»', 2, "
         "'Орлов Олег Олегович/Юрист')");
    reading.open(path, {true, 10000, true});
  }
  void lines(const char* table, int doc) {
    for (const char* l : kLines)
      db.exec(QStringLiteral("INSERT INTO %1 (DOC_ID, GOOD_ID, GOOD_NAME, AMOUNT, PERCENT_SALE, PECENT_NDS, PRICE_DEF, "
                             "PRICE_SALE_NO_NDS, PRICE_NO_SALE_NDS, PRICE_SALE_NDS, SUMM_DEF, SUMM_SALE_NO_NDS, "
                             "SUMM_NO_SALE_NDS, SUMM_SALE_NDS, NDS_SALE, NDS_NO_SALE, NDS_CHECK) VALUES ")
                  .arg(QString::fromUtf8(table)) +
              QString::fromUtf8(l).arg(doc));
  }
  QString printed(int staticKey, qint64 id, QStringList* pageTexts = nullptr) const {
    return printedText(reading, dir, staticKey, id, pageTexts);
  }
};

// What a printed page must never show: names of columns and aliases, raw empty values.
void checkNoRawValues(const QString& text) {
  static const QRegularExpression raw(QStringLiteral(
      "NULL|\\b0\\.0\\b|\\bSUMM_|\\bNOMER|\\bPECENT|Документ\\.|Строки\\.|Итоги\\.|Исполнитель\\.|СуммаСНДС|РеквизитыСБанком"));
  const QRegularExpressionMatch m = raw.match(text);
  QVERIFY2(!m.hasMatch(), qPrintable(m.captured() + QStringLiteral(" in: ") + text.left(400)));
}

}  // namespace

void ShippedFormsTest::filled_data() {
  QTest::addColumn<int>("form");
  QTest::addColumn<qint64>("id");
  QTest::addColumn<QStringList>("expected");
  const QStringList parties = {"ООО «Кальвер»", "7701234567", "АО «Заказчик»", "7807654321"};
  const QStringList lines = {"Монтаж оборудования", "Пусконаладочные работы", "2,5", "20%", "10%"};
  QTest::newRow("act") << 1701 << qint64(10)
                       << parties + lines + QStringList{"Акт № А-15 от 15.03.2024", "Договор № Д-2024/118 от 05.03.2024",
                                                        "В том числе НДС 20%:", "54,00", "В том числе НДС 10%:", "375,00",
                                                        "Итого:", "4 449,00", "Всего оказано услуг 2, на сумму 4 449,00 руб.",
                                                        kWords, "ПАО «Банк Север»", "выполнены полностью и в срок",
                                                        "Петров П.П.", "Сидоров Сидор Сидорович"};
  QTest::newRow("bill") << 1801 << qint64(11)
                        << parties + lines + QStringList{"Счет на оплату № С-16 от 15.03.2024", "044525225",
                                                         "30101810400000000225", "40702810100000000001", "Всего к оплате:",
                                                         "4 449,00", "Всего наименований 2, на сумму 4 449,00 руб.", kWords,
                                                         "Петров П.П.", "Смирнова А.С."};
  QTest::newRow("invoice-facture") << 2001 << qint64(20)
                                   << parties + lines + QStringList{"СЧЕТ-ФАКТУРА № СФ-19 от 15.03.2024", "7701234567/770101001",
                                                                    "Российский рубль, 643", "№ п/п 1-2 № А-15 от 15.03.2024",
                                                                    "Всего к оплате (9)", "4 020,00", "429,00", "4 449,00",
                                                                    "796", "876", "Петров П.П.", "Смирнова А.С."};
  QTest::newRow("UPD") << 1901 << qint64(12)
                       << parties + lines + QStringList{"Универсальный", "Счет-фактура № У-17 от 15.03.2024", "Статус:",
                                                        "Всего к оплате (9)", "4 020,00", "429,00", "4 449,00",
                                                        "Основание передачи", "Договор № Д-2024/118 от 05.03.2024",
                                                        "Сидоров Сидор Сидорович", "Петров П.П."};
  QTest::newRow("TORG-12") << 2401 << qint64(13)
                           << parties + lines + QStringList{"ТОВАРНАЯ НАКЛАДНАЯ", "Т-18", "15.03.2024", "0330212", "11122233",
                                                            "Всего по накладной", "4 020,00", "429,00", "4 449,00", "два",
                                                            kWords, "Отпуск груза разрешил", "Смирнова А.С."};
  QTest::newRow("goods schedule") << 1201 << qint64(30)
                                  << parties + lines + QStringList{"Спецификация № СП-3", "к договору № Д-2024/118 от 05.03.2024",
                                                                   "от 06.03.2024", "М-01", "Итого без НДС:", "4 020,00",
                                                                   "Итого с НДС:", "4 449,00", kWords};
  QTest::newRow("power of attorney") << 1601 << qint64(40)
                                     << QStringList{"ДОВЕРЕННОСТЬ № ДВ-42", "01.03.2024", "31.03.2024", "ООО «Кальвер»",
                                                    "Кузнецов Иван Иванович", "паспорт 4510 123456", "ОВД Тверского района",
                                                    "АО «Заказчик»", "Счет № С-16 от 16.03.2024", "Получить оборудование",
                                                    "Петров П.П.", "Смирнова А.С."};
  QTest::newRow("letter") << 2301 << qint64(50)
                          << QStringList{"ООО «Кальвер»", "125009, г. Москва", "+7 495 100-00-00", "7701234567/770101001",
                                         "Исх. № И12 от 20.03.2024", "АО «Заказчик»", "190000, г. Санкт-Петербург",
                                         "О сроках поставки", "поставка будет выполнена в срок.", "Просим подтвердить",
                                         "Генеральный директор", "Петров П.П.", "Орлов Олег Олегович", "+7 495 100-00-02"};
}

void ShippedFormsTest::filled() {
  QFETCH(int, form);
  QFETCH(qint64, id);
  QFETCH(QStringList, expected);
  Forms f;
  const QString text = f.printed(form, id).simplified();
  for (const QString& e : expected) QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral(" not in: ") + text));
  checkNoRawValues(text);
}

void ShippedFormsTest::empty_data() {
  QTest::addColumn<int>("form");
  QTest::addColumn<QString>("table");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("act") << 1701 << "ACT (ID, TYPE_ACT, NOMER_ACT) VALUES (90, 0, 'П-1')"
                       << QStringList{"Акт № П-1", "Наименование работ, услуг", "Итого:", "0,00", "Без налога (НДС)",
                                      "Всего оказано услуг 0, на сумму 0,00 руб.", "Ноль руб. 0 коп."};
  QTest::newRow("bill") << 1801 << "ACT (ID, TYPE_ACT, NOMER_ACT) VALUES (90, 2, 'П-1')"
                        << QStringList{"Счет на оплату № П-1", "Товары (работы, услуги)", "Всего к оплате:", "0,00"};
  QTest::newRow("invoice-facture") << 2001 << "SHET (ID, NOMER_SHET) VALUES (90, 'П-1')"
                                   << QStringList{"СЧЕТ-ФАКТУРА № П-1", "1 1а 1б 2 2а 3 4 5 6 7 8 9 10 10а 11 12 12а 13",
                                   "Всего к оплате (9)", "0,00"};
  QTest::newRow("UPD") << 1901 << "ACT (ID, TYPE_ACT, NOMER_ACT) VALUES (90, 11, 'П-1')"
                       << QStringList{"Счет-фактура № П-1", "А Б 1 1а 2 2а 3 4 5 6 7 8 9 10 10а 11 12 12а 13",
                                      "Всего к оплате (9)", "0,00"};
  QTest::newRow("TORG-12") << 2401 << "ACT (ID, TYPE_ACT, NOMER_ACT) VALUES (90, 12, 'П-1')"
                           << QStringList{"ТОВАРНАЯ НАКЛАДНАЯ", "П-1", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", "Итого",
                                          "Всего по накладной", "0,00", "ноль"};
  QTest::newRow("goods schedule") << 1201 << "DOC_SPECIF (ID, DOC_NUM) VALUES (90, 'П-1')"
                                  << QStringList{"Спецификация № П-1", "Наименование", "Итого с НДС:", "0,00"};
  QTest::newRow("power of attorney") << 1601 << "DOVER (KOD, NOMER) VALUES (90, 'П-1')"
                                     << QStringList{"ДОВЕРЕННОСТЬ № П-1", "Доверенность выдана:"};
  QTest::newRow("letter") << 2301 << "Letters (KOD, NOMER) VALUES (90, 'П-1')" << QStringList{"Исх. № П-1"};
}

// A document with nothing but its number: its header, an empty table and zero totals, and no
// placeholder of any kind where a value is missing.
void ShippedFormsTest::empty() {
  QFETCH(int, form);
  QFETCH(QString, table);
  QFETCH(QStringList, expected);
  kvtest::SessionDb f;
  f.db.exec(QStringLiteral("INSERT INTO ") + table);
  kv::db::Database reading;
  reading.open(f.path, {true, 10000, true});
  const QString text = printedText(reading, f.dir, form, 90).simplified();
  for (const QString& e : expected) QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral(" not in: ") + text));
  checkNoRawValues(text);
  QVERIFY2(!text.contains(QStringLiteral(" , ")) && !text.contains(QStringLiteral("ИНН ,")), qPrintable(text));
}

// The act of 1,000 lines: every line printed once, the table's header on every page, the totals
// once at the end.
void ShippedFormsTest::thousandLines() {
  Forms f;
  {
    kv::db::Transaction t(f.db);
    for (int i = 1; i <= 1000; ++i)
      f.db.exec(QStringLiteral("INSERT INTO DOC_GOODS (DOC_ID, GOOD_NAME, AMOUNT, PECENT_NDS, PRICE_DEF, PRICE_SALE_NO_NDS, "
                               "PRICE_SALE_NDS, SUMM_DEF, SUMM_SALE_NO_NDS, SUMM_SALE_NDS, NDS_SALE) VALUES "
                               "(99, ?, 1, 20, 10, 10, 12, 10, 10, 12, 2)"),
                {QStringLiteral("Работа %1").arg(i, 4, 10, QLatin1Char('0'))});
    f.exec("INSERT INTO ACT (ID, TYPE_ACT, NOMER_ACT) VALUES (99, 0, 'Б-1000')");
    t.commit();
  }
  QStringList pageTexts;
  const QString text = f.printed(1701, 99, &pageTexts);
  QVERIFY2(pageTexts.size() > 10, qPrintable(QString::number(pageTexts.size())));
  for (int i = 0; i < pageTexts.size(); ++i)
    QVERIFY2(pageTexts[i].contains(QStringLiteral("Наименование работ, услуг")), qPrintable(QString::number(i + 1)));
  for (int i = 1; i <= 1000; ++i)
    QCOMPARE(text.count(QStringLiteral("Работа %1").arg(i, 4, 10, QLatin1Char('0'))), 1);
  QCOMPARE(text.count(QStringLiteral("Итого:")), 1);
  QVERIFY(text.simplified().contains(QStringLiteral("Всего оказано услуг 1000, на сумму 12 000,00 руб.")));
  QVERIFY(text.simplified().contains(QStringLiteral("Двенадцать тысяч руб. 0 коп.")));
  QVERIFY(pageTexts.last().contains(QStringLiteral("ЗАКАЗЧИК")));
}

// The preview paints a page at its zoom on a screen of another resolution: the text must take the
// room it takes on paper, or small print runs over its neighbours.
void ShippedFormsTest::previewAsPrinted() {
  Forms f;
  const FormRunResult r = runShipped(f.reading, 2401, 13);
  QVERIFY(r.pages && !r.pages->pages.empty());
  const auto ink = [](const QImage& img) {
    qint64 n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 128;
    return n;
  };
  for (const int zoomDpi : {40, 60, 150}) {
    const QImage paper = pageImage(*r.pages, 0, zoomDpi);
    QImage screen(paper.size(), QImage::Format_RGB32);
    const int screenDpm = int(96 / 0.0254 + 0.5);
    screen.setDotsPerMeterX(screenDpm);
    screen.setDotsPerMeterY(screenDpm);
    screen.fill(Qt::white);
    QPainter p(&screen);
    PagePainter(*r.pages).paint(p, 0, zoomDpi);
    p.end();
    const double ratio = double(ink(screen)) / double(qMax<qint64>(1, ink(paper)));
    QVERIFY2(ratio > 0.97 && ratio < 1.03, qPrintable(QStringLiteral("%1 dpi: %2").arg(zoomDpi).arg(ratio)));
  }
}

KV_TEST(ShippedFormsTest)
#include "test_shippedforms.moc"
