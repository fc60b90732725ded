/*
 * Checks that the spreadsheet reader gives cells as the text a user would see, in the Russian
 * manner with decimal commas and dd.mm.yyyy dates. The xlsx cases write a small package into a
 * temporary folder and read it back, while the xls case reads a shipped file. Results pass through
 * denseRows, which turns the reader's sparse rows into full lists that compare in one step. Two
 * table-driven tests call the number format and serial date functions directly, and a last one
 * demands an error text for workbooks that cannot be read.
 */
#include <QTemporaryDir>
#include <QTest>

#include "core/office/sheetreader.h"
#include "officefixtures.h"
#include "testregistry.h"

using kv::office::DateShape;
using kv::office::Sheet;

// Qt Test runs the private slots one by one. A slot ending in _data fills a table first, and the
// slot of the same name without the ending then runs once for each row of it.
class SheetReaderTest : public QObject {
  Q_OBJECT
 private slots:
  void xlsxCellsAsShown();
  void xlsxSheetOrderAndLayout();
  void xlsCellsAsShown();
  void dateShapeOfFormat_data();
  void dateShapeOfFormat();
  void shownSerialDate_data();
  void shownSerialDate();
  void unreadableWorkbooks_data();
  void unreadableWorkbooks();
};

namespace {
// The sheet's rows from the first, each up to its last filled cell, missing cells empty.
QList<QStringList> denseRows(const Sheet& sheet) {
  QList<QStringList> out;
  // Row and column numbers count from 0 and may skip values, so both lists are padded up to the
  // number before a value is placed. A sheet with one cell in row 2, column 1 gives two empty rows
  // and then a row of an empty string and the value.
  for (const kv::office::SheetRow& row : sheet.rows) {
    while (out.size() <= row.row) out << QStringList();
    for (const kv::office::SheetCell& c : row.cells) {
      while (out[row.row].size() <= c.column) out[row.row] << QString();
      out[row.row][c.column] = c.value;
    }
  }
  return out;
}

// The source folder comes from the environment at run time, so the variable must be set for the
// tests that read shipped files.
QString sheetDataFile(const QString& name) {
  return QString::fromUtf8(qgetenv("KALVERO_SOURCE_DIR")) + QStringLiteral("/tests/files/data/") + name;
}
}  // namespace

void SheetReaderTest::xlsxCellsAsShown() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("book.xlsx"));
  // Shared strings: plain, in runs, with a phonetic hint that is no text, with an escaped line end.
  const QString shared = QStringLiteral(
      "<si><t>Наименование</t></si>"
      "<si><r><t>Кир</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">пич </t></r><rPh><t>ЛИШНЕЕ</t></rPh></si>"
      "<si><t>два_x000D_\nряда</t></si>");
  // xf 0: general; 1: built-in date; 2: own date-and-time format; 3: own number format with a quoted "d".
  const QString numFmts = QStringLiteral(
      "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/><numFmt numFmtId=\"165\" formatCode=\"0.00&quot; дн&quot;\"/>");
  // A cell's s attribute is a position in this list, not a format number: s="2" picks the third
  // entry, which leads to format 164 above. Reordering the entries changes how the cells below are
  // shown.
  const QString xfs = QStringLiteral(
      "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>");
  // E3 points at shared string 99 while the table holds three. The expected third row ends after
  // D3, so such a cell must be left out altogether: one reported as empty would add a fifth string
  // in denseRows.
  const QString data = QStringLiteral(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>1200.5</v></c><c r=\"B2\"><v>42</v></c><c r=\"C2\" s=\"1\"><v>45366</v></c>"
      "<c r=\"D2\" s=\"2\"><v>45366.75</v></c><c r=\"E2\" s=\"3\"><v>3</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"b\"><v>1</v></c><c r=\"B3\" t=\"str\"><f>A1&amp;\"!\"</f><v>Итого!</v></c>"
      "<c r=\"C3\" t=\"e\"><v>#DIV/0!</v></c><c r=\"D3\" t=\"inlineStr\"><is><t>&lt;b&gt;x&lt;/b&gt;</t></is></c>"
      "<c r=\"E3\" t=\"s\"><v>99</v></c></row>");
  QVERIFY(kvtest::writeXlsx(path, {{QStringLiteral("Лист1"), data}}, shared, numFmts, xfs));

  QString error;
  const auto book = kv::office::readWorkbook(path, &error);
  QVERIFY2(book, qPrintable(error));
  QCOMPARE(book->size(), 1);
  const Sheet& s = book->first();
  QCOMPARE(s.name, QStringLiteral("Лист1"));
  // C2 and D2 hold nearly the same number and differ by style: 45366 is shown as a day, and in
  // 45366.75 the fraction is 0.75 * 24 = 18 hours. E2 keeps a plain 3, since its format shows two
  // decimals and a suffix that the reader does not apply.
  const QList<QStringList> expected = {
      {QStringLiteral("Наименование"), QStringLiteral("Кирпич "), QStringLiteral("два\r\nряда")},
      {QStringLiteral("1200,5"), QStringLiteral("42"), QStringLiteral("15.03.2024"), QStringLiteral("15.03.2024 18:00"),
       QStringLiteral("3")},
      {QStringLiteral("ИСТИНА"), QStringLiteral("Итого!"), QStringLiteral("#DIV/0!"), QStringLiteral("<b>x</b>")},
  };
  QCOMPARE(denseRows(s), expected);
}

void SheetReaderTest::xlsxSheetOrderAndLayout() {
  QTemporaryDir dir;
  // The upper-case extension is part of the test: the file must still be taken for an xlsx.
  const QString path = dir.filePath(QStringLiteral("order.XLSX"));
  // Rows and cells without references follow the one before; gaps stay empty cells.
  QVERIFY(kvtest::writeXlsx(
      path,
      {{QStringLiteral("Первый"), QStringLiteral("<row r=\"2\"><c><v>1</v></c><c r=\"C2\"><v>3</v></c><c><v>4</v></c></row>"
                                                 "<row><c r=\"B3\"><v>5</v></c></row>")},
       {QStringLiteral("Пустой"), QString()},
       {QStringLiteral("Третий"), kvtest::strCell(QStringLiteral("AA10"), QStringLiteral("далеко"))}}));
  // The error argument is optional; here a failure shows only as an empty result.
  const auto book = kv::office::readWorkbook(path);
  QVERIFY(book);
  QCOMPARE(book->size(), 3);
  QCOMPARE((*book)[0].name, QStringLiteral("Первый"));
  QCOMPARE((*book)[1].name, QStringLiteral("Пустой"));
  QCOMPARE((*book)[2].name, QStringLiteral("Третий"));
  const Sheet& first = (*book)[0];
  // The row marked r="2" lands at index 1, so index 0 is an empty row. Its first cell has no
  // reference and takes column 0, C2 takes column 2, and the next one follows at 3. The unmarked
  // row comes after it at index 2, where B3 leaves column 0 empty.
  const QList<QStringList> rows = denseRows(first);
  QCOMPARE(rows.size(), 3);
  QVERIFY(rows[0].isEmpty());
  QCOMPARE(rows[1], (QStringList{QStringLiteral("1"), QString(), QStringLiteral("3"), QStringLiteral("4")}));
  QCOMPARE(rows[2], (QStringList{QString(), QStringLiteral("5")}));
  // The range counts from 0 and includes both ends: rows 1 to 2 and columns 0 to 3, the last being
  // the cell that follows C2.
  const auto range = kv::office::usedRange(first);
  QCOMPARE(range.top, 1);
  QCOMPARE(range.left, 0);
  QCOMPARE(range.bottom, 2);
  QCOMPARE(range.right, 3);
  QVERIFY(kv::office::usedRange((*book)[1]).isEmpty());
  // AA10 is row 9 and column 26 counted from 0, as Z is column 25. This catches a reader that
  // takes only one letter of a reference.
  QCOMPARE((*book)[2].cell(9, 26), QStringLiteral("далеко"));
  QCOMPARE(kv::office::usedRange((*book)[2]).rowCount(), 1);
}

void SheetReaderTest::xlsCellsAsShown() {
  QString error;
  const auto book = kv::office::readWorkbook(sheetDataFile(QStringLiteral("estimate.xls")), &error);
  QVERIFY2(book, qPrintable(error));
  QCOMPARE(book->size(), 2);
  QCOMPARE((*book)[0].name, QStringLiteral("Смета"));
  // The third row has a single entry because its second cell is not filled; denseRows pads up to
  // the last cell present, not to the width of the sheet.
  QCOMPARE(denseRows((*book)[0]), (QList<QStringList>{{QStringLiteral("Наименование"), QStringLiteral("Сумма")},
                                               {QStringLiteral("Кирпич"), QStringLiteral("1200,5")},
                                               {QStringLiteral("15.03.2024")}}));
  QCOMPARE((*book)[1].name, QStringLiteral("Второй"));
  QCOMPARE((*book)[1].cell(1, 1), QStringLiteral("Один"));
  // The one filled cell sits at row 1, column 1, yet the range is one by one: empty rows and
  // columns before the first filled cell do not count.
  QCOMPARE(kv::office::usedRange((*book)[1]).rowCount(), 1);
  QCOMPARE(kv::office::usedRange((*book)[1]).columnCount(), 1);
}

void SheetReaderTest::dateShapeOfFormat_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("code");
  QTest::addColumn<bool>("date");
  QTest::addColumn<bool>("time");
  QTest::addColumn<bool>("seconds");
  // Built-in formats are known by number alone, so their code is empty. Own formats are numbered
  // from 164 up and are judged by their code.
  QTest::newRow("general") << 0 << QString() << false << false << false;
  QTest::newRow("built-in date") << 14 << QString() << true << false << false;
  QTest::newRow("built-in date and time") << 22 << QString() << true << true << false;
  QTest::newRow("built-in time") << 21 << QString() << false << true << true;
  QTest::newRow("built-in number") << 4 << QString() << false << false << false;
  QTest::newRow("own date") << 164 << "dd.mm.yyyy" << true << false << false;
  QTest::newRow("locale and month name") << 164 << "[$-419]d mmmm yyyy" << true << false << false;
  QTest::newRow("month and year") << 164 << "mmm-yy" << true << false << false;
  // The letter m is a month or a minute depending on its neighbours: next to ss it means minutes,
  // so no date is expected, while mmm-yy above is a date without time.
  QTest::newRow("minutes and seconds") << 164 << "mm:ss" << false << true << true;
  // Square brackets cannot simply be skipped: [h] is a time part, whereas [$-419] above and [Red]
  // below, with its letter d, say nothing about dates.
  QTest::newRow("elapsed hours") << 164 << "[h]:mm:ss" << false << true << true;
  QTest::newRow("quoted letters") << 164 << "0.00\" дней\"" << false << false << false;
  QTest::newRow("escaped letter") << 164 << "0\\d" << false << false << false;
  QTest::newRow("colour and money") << 164 << "#,##0.00[Red];-#,##0.00" << false << false << false;
  QTest::newRow("General code") << 164 << "General" << false << false << false;
}

void SheetReaderTest::dateShapeOfFormat() {
  QFETCH(int, id);
  QFETCH(QString, code);
  QFETCH(bool, date);
  QFETCH(bool, time);
  QFETCH(bool, seconds);
  const DateShape s = kv::office::dateShapeOfFormat(id, code);
  QCOMPARE(s.date, date);
  QCOMPARE(s.time, time);
  QCOMPARE(s.seconds, seconds);
}

void SheetReaderTest::shownSerialDate_data() {
  QTest::addColumn<double>("serial");
  QTest::addColumn<bool>("date");
  QTest::addColumn<bool>("time");
  QTest::addColumn<bool>("calendar1904");
  QTest::addColumn<QString>("shown");
  QTest::newRow("day") << 45366.0 << true << false << false << "15.03.2024";
  QTest::newRow("day and time") << 45366.5 << true << true << false << "15.03.2024 12:00";
  // The value lies about 0.00009 seconds before midnight. Rounding has to happen before the day is
  // split off, or the result would be 15.03.2024 with a time of 00:00 or 24:00.
  QTest::newRow("time rounds up to the next day") << 45366.999999999 << true << true << false << "16.03.2024 00:00";
  QTest::newRow("time only") << 0.25 << false << true << false << "06:00";
  QTest::newRow("first day") << 1.0 << true << false << false << "01.01.1900";
  // The 1900 calendar counts a 29 February that never was, as serial 60. Days up to 59 therefore
  // count from 31.12.1899, and days from 61 on from one day earlier, so 59 and 61 are neighbouring
  // real days.
  QTest::newRow("before the missing leap day") << 59.0 << true << false << false << "28.02.1900";
  QTest::newRow("after the missing leap day") << 61.0 << true << false << false << "01.03.1900";
  // In the 1904 calendar day 0 is 01.01.1904, so serial 1 is the second of January.
  QTest::newRow("1904 calendar") << 1.0 << true << false << true << "02.01.1904";
  QTest::newRow("negative is a number") << -3.5 << true << false << false << "-3,5";
}

void SheetReaderTest::shownSerialDate() {
  QFETCH(double, serial);
  QFETCH(bool, date);
  QFETCH(bool, time);
  QFETCH(bool, calendar1904);
  QFETCH(QString, shown);
  // The seconds flag keeps its default, as no row of the table asks for seconds.
  DateShape shape;
  shape.date = date;
  shape.time = time;
  QCOMPARE(kv::office::shownSerialDate(serial, shape, calendar1904), shown);
}

void SheetReaderTest::unreadableWorkbooks_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("content");  // "" = a package made below
  QTest::newRow("not a zip") << "a.xlsx" << "not a zip at all";
  QTest::newRow("not an xls") << "a.xls" << "not a workbook";
  QTest::newRow("other extension") << "a.csv" << "1;2";
  QTest::newRow("sheet part missing") << "missing.xlsx" << "";
  QTest::newRow("sheet xml broken") << "broken.xlsx" << "";
  QTest::newRow("shared strings broken") << "strings.xlsx" << "";
}

void SheetReaderTest::unreadableWorkbooks() {
  QFETCH(QString, name);
  QFETCH(QString, content);
  QTemporaryDir dir;
  const QString path = dir.filePath(name);
  if (!content.isEmpty()) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content.toUtf8());
  } else {
    kvtest::ZipParts parts = kvtest::xlsxParts({{QStringLiteral("Лист1"), kvtest::strCell("A1", "x")}},
                                               QStringLiteral("<si><t>a</t></si>"));
    // The names bind by reference, so renaming a part or changing its bytes alters the list that
    // writeZip gets. The renamed sheet part leaves the workbook pointing at nothing, and cutting
    // 20 bytes ends the sheet's XML too early.
    for (auto& [part, data] : parts) {
      if (name == QLatin1String("missing.xlsx") && part.contains(QLatin1String("worksheets"))) part = "xl/other.xml";
      if (name == QLatin1String("broken.xlsx") && part.contains(QLatin1String("worksheets"))) data.chop(20);
      if (name == QLatin1String("strings.xlsx") && part.endsWith(QLatin1String("sharedStrings.xml"))) data = "<sst><si>";
    }
    QVERIFY(kvtest::writeZip(path, parts));
  }
  QString error;
  // Both halves of the contract matter to callers: no workbook comes back, and the error says
  // something.
  QVERIFY(!kv::office::readWorkbook(path, &error));
  QVERIFY(!error.isEmpty());
}

// The class is declared in a .cpp file, so the moc output is included after it, where the full
// declaration is known.
KV_TEST(SheetReaderTest)
#include "test_sheetreader.moc"
