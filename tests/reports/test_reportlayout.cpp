#include <QTest>

#include "core/util/money.h"
#include "reportfixture.h"
#include "templates/report/layout.h"
#include "testregistry.h"

using namespace kv::report;
using kv::Money;

class ReportLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void pagesGroupsAndSums();
  void stretch();
  void fieldsAndFormats_data();
  void fieldsAndFormats();
  void tallBandAndStop();
  void tableFlowsOverPages_data();
  void tableFlowsOverPages();
};

namespace {

// Page 100 x 100 mm, margins 10 mm: 80 mm of content, 5 mm header and footer each.
ReportTemplate groupedTemplate() {
  ReportTemplate t;
  t.page = {1000, 1000, false, 100, 100, 100, 100};
  auto text = [](int y, std::vector<Segment> s, const QString& name) {
    ReportObject o = kvtest::textObject(0, y, 800, 40, std::move(s));
    o.name = name;
    return o;
  };
  const FieldRef sum = kvtest::ref("Строки", "Сумма");
  Band header = kvtest::band(Band::Kind::PageHeader, 50, {text(0, {Segment::literal("Стр. "), Segment::special(Segment::Kind::PageNumber), Segment::literal(" из "), Segment::special(Segment::Kind::PageCount)}, "head")});
  Band title = kvtest::band(Band::Kind::Title, 100, {text(0, {Segment::literal("Заголовок")}, "title")});
  Band group = kvtest::band(Band::Kind::GroupHeader, 40, {text(0, {Segment::of(kvtest::ref("Строки", "GRP"))}, "group")}, "Строки");
  group.groupBy = kvtest::ref("Строки", "GRP");
  Band data = kvtest::band(Band::Kind::Data, 60, {text(0, {Segment::special(Segment::Kind::RowNumber), Segment::literal(". "), Segment::of(kvtest::ref("Строки", "Наименование"))}, "row")}, "Строки");
  Band footer = kvtest::band(Band::Kind::GroupFooter, 40, {text(0, {Segment::sumOf(sum)}, "groupSum")}, "Строки");
  Band pageFooter = kvtest::band(Band::Kind::PageFooter, 50, {text(0, {Segment::sumOf(sum)}, "pageSum")});
  Band summary = kvtest::band(Band::Kind::Summary, 40, {text(0, {Segment::literal("Итого "), Segment::sumOf(sum)}, "total")});
  t.bands = {header, title, group, data, footer, pageFooter, summary};
  return t;
}

QString nameOf(const PreparedReport& r, const DisplayItem& i, const ReportTemplate& t) {
  int k = 0;
  for (const Band& b : t.bands)
    for (const ReportObject& o : b.objects)
      if (k++ == i.style) return o.name;
  return {};
}

}  // namespace

void ReportLayoutTest::pagesGroupsAndSums() {
  const ReportTemplate t = groupedTemplate();
  const DataSet rows = kvtest::rowsSet(10);
  const std::shared_ptr<PreparedReport> r = prepareReport(t, {rows}, QDate(2026, 3, 1));
  const int pages = int(r->pages.size());
  QVERIFY(pages >= 2);

  QStringList rowOrder;
  Money total;
  for (int p = 0; p < pages; ++p) {
    const PreparedPage& page = r->pages[size_t(p)];
    Money pageRows;
    int lastBottom = 0;
    QStringList heads;
    for (const DisplayItem& i : page.items) {
      const QString name = nameOf(*r, i, t);
      // Nothing is placed beyond the page's bottom margin, and the flow never overlaps.
      QVERIFY2(i.y >= 100 && i.y + i.height <= 900, qPrintable(name));
      if (name == "head") heads << i.text;
      if (name == "row" || name == "group" || name == "groupSum" || name == "title" || name == "total") {
        QVERIFY(i.y >= lastBottom);
        lastBottom = i.y + i.height;
      }
      if (name == "row") {
        rowOrder << i.text;
        const int n = i.text.section('.', 0, 0).toInt();
        pageRows += *Money::parse(rows.rows[size_t(n - 1)][2].toString());
      }
      if (name == "pageSum") {
        QCOMPARE(i.y, 850);  // at the foot of the page
        QCOMPARE(i.text, pageRows.toText(true));
      }
    }
    QCOMPARE(heads, QStringList{QStringLiteral("Стр. %1 из %2").arg(p + 1).arg(pages)});
  }
  QStringList expected;
  for (int i = 0; i < 10; ++i) {
    expected << QStringLiteral("%1. Строка %1").arg(i + 1);
    total += *Money::parse(rows.rows[size_t(i)][2].toString());
  }
  QCOMPARE(rowOrder, expected);

  // Group sums: one footer per group of three rows, in order; the summary holds the total.
  QStringList groupSums, groups, totals;
  for (const PreparedPage& page : r->pages)
    for (const DisplayItem& i : page.items) {
      const QString name = nameOf(*r, i, t);
      if (name == "groupSum") groupSums << i.text;
      if (name == "group") groups << i.text;
      if (name == "total") totals << i.text;
    }
  QStringList wantSums;
  for (int g = 0; g < 4; ++g) {
    Money m;
    for (int i = g * 3; i < qMin(10, g * 3 + 3); ++i) m += *Money::parse(rows.rows[size_t(i)][2].toString());
    wantSums << m.toText(true);
  }
  QCOMPARE(groups, (QStringList{"Группа 1", "Группа 2", "Группа 3", "Группа 4"}));
  QCOMPARE(groupSums, wantSums);
  QCOMPARE(totals, QStringList{"Итого " + total.toText(true)});

  // The first page: header at the top margin, then the title, the first group and its rows.
  const PreparedPage& first = r->pages.front();
  QCOMPARE(first.items[0].y, 100);
  QCOMPARE(nameOf(*r, first.items[1], t), QString("title"));
  QCOMPARE(first.items[1].y, 150);
  QCOMPARE(first.items[2].y, 250);
  QCOMPARE(first.items[3].y, 290);
}

void ReportLayoutTest::stretch() {
  ReportTemplate t;
  t.page = {1000, 2000, false, 100, 100, 100, 100};
  ReportObject grow = kvtest::textObject(0, 0, 300, 50, {Segment::of(kvtest::ref("Строки", "Наименование"))});
  grow.stretch = true;
  ReportObject fixed = kvtest::textObject(300, 0, 300, 50, {Segment::of(kvtest::ref("Строки", "Наименование"))});
  ReportObject frame;
  frame.kind = ReportObject::Kind::Rect;
  frame.x = 600;
  frame.width = 100;
  frame.height = 50;
  frame.stretch = true;
  t.bands = {kvtest::band(Band::Kind::Data, 50, {grow, fixed, frame}, "Строки")};
  DataSet s = kvtest::rowsSet(2);
  s.rows[0][0] = QString("Очень длинное наименование товара, которое не помещается в одну строку шириной три сантиметра");
  const std::shared_ptr<PreparedReport> r = prepareReport(t, {s});
  const auto& items = r->pages.front().items;
  QCOMPARE(int(items.size()), 6);
  QVERIFY(items[0].text.count('\n') >= 2);  // broken into lines by words
  QVERIFY(items[0].height > 50);
  QCOMPARE(items[1].height, 50);                 // the fixed one keeps its size and is clipped
  QCOMPARE(items[1].text, items[0].text);
  QCOMPARE(items[2].height, items[0].height);    // the frame follows its band
  QCOMPARE(items[3].y, items[0].y + items[0].height);  // the next row starts below the grown band
  QCOMPARE(items[3].height, 50);
}

void ReportLayoutTest::fieldsAndFormats_data() {
  QTest::addColumn<QVariant>("value");
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<int>("kind");
  const int text = int(DisplayItem::Value::Text), number = int(DisplayItem::Value::Number), date = int(DisplayItem::Value::Date);
  QTest::newRow("money text") << QVariant("1234567,891") << ",0.00;-,0.00" << "1 234 567,89" << number;
  QTest::newRow("negative") << QVariant(-1234.5) << ",0.00;-,0.00" << "-1 234,50" << number;
  QTest::newRow("half away from zero") << QVariant("0,125") << "0.00" << "0,13" << number;
  QTest::newRow("negative one section") << QVariant("-0,5") << "0.00" << "-0,50" << number;
  QTest::newRow("no grouping") << QVariant(1500) << "0" << "1500" << number;
  QTest::newRow("optional decimals") << QVariant(2.5) << "#,##0.##" << "2,5" << number;
  QTest::newRow("zero section") << QVariant(0) << "0.00;-0.00;\"-\"" << "-" << number;
  QTest::newRow("iso date") << QVariant("2024-03-01") << "dd.MM.yyyy" << "01.03.2024" << date;
  QTest::newRow("shown date") << QVariant("5.3.2024") << "dd.MM.yyyy" << "05.03.2024" << date;
  QTest::newRow("month name") << QVariant("2024-03-01") << "d MMMM yyyy" << "1 марта 2024" << date;
  QTest::newRow("iso date unformatted") << QVariant("2024-03-01 00:00:00") << "" << "01.03.2024" << date;
  QTest::newRow("number unformatted") << QVariant(1200.5) << "" << "1200,5" << number;
  QTest::newRow("text that looks like a number") << QVariant("007") << "" << "007" << text;
  QTest::newRow("not a number") << QVariant("абв") << ",0.00" << "абв" << text;
  QTest::newRow("null") << QVariant() << ",0.00" << "" << text;
}

void ReportLayoutTest::fieldsAndFormats() {
  QFETCH(QVariant, value);
  QFETCH(QString, format);
  QFETCH(QString, shown);
  QFETCH(int, kind);
  DataSet s;
  s.name = "Набор";
  s.columns = {"VAL", "val_7"};
  s.aliases = {{"VAL", "Значение"}, {"val_7", "Старое имя параметра"}};
  s.rows = {{value, "по столбцу"}, {"вторая", "вторая"}};
  ReportTemplate t;
  ReportObject o = kvtest::textObject(0, 0, 1000, 50, {Segment::of(kvtest::ref("Набор", "Значение"))});
  o.format = format;
  // Outside a data band a field takes the first row; a renamed parameter is found by its column,
  // and an unaliased column by its own name.
  ReportObject renamed = kvtest::textObject(0, 50, 1000, 50, {Segment::of(kvtest::ref("набор", "Новое имя", "val_7"))});
  ReportObject byName = kvtest::textObject(0, 100, 1000, 50, {Segment::of(kvtest::ref("Набор", "VAL_7"))});
  ReportObject missing = kvtest::textObject(0, 150, 1000, 50, {Segment::literal("["), Segment::of(kvtest::ref("Нет", "Поля")), Segment::literal("]")});
  t.bands = {kvtest::band(Band::Kind::Title, 200, {o, renamed, byName, missing})};
  const auto r = prepareReport(t, {s});
  const auto& items = r->pages.front().items;
  QCOMPARE(items[0].text, shown);
  QCOMPARE(int(items[0].value), kind);
  QCOMPARE(items[1].text, QString("по столбцу"));
  QCOMPARE(items[2].text, QString("по столбцу"));
  QCOMPARE(items[3].text, QString("[]"));
}

void ReportLayoutTest::tallBandAndStop() {
  // A band taller than a page goes on a page of its own rather than looping.
  ReportTemplate t;
  t.page = {1000, 1000, false, 100, 100, 100, 100};
  t.bands = {kvtest::band(Band::Kind::Data, 1500, {kvtest::textObject(0, 0, 100, 50, {Segment::of(kvtest::ref("Строки", "Наименование"))})}, "Строки")};
  const auto r = prepareReport(t, {kvtest::rowsSet(3)});
  QCOMPARE(int(r->pages.size()), 3);
  // A data band of a missing set prints nothing; a band without a set prints once.
  t.bands = {kvtest::band(Band::Kind::Data, 50, {kvtest::textObject(0, 0, 100, 50, {Segment::literal("x")})}, "Нет"),
             kvtest::band(Band::Kind::Data, 50, {kvtest::textObject(0, 0, 100, 50, {Segment::literal("y")})})};
  const auto once = prepareReport(t, {});
  QCOMPARE(int(once->pages.front().items.size()), 1);
  QCOMPARE(once->pages.front().items.front().text, QString("y"));

  std::atomic_bool stop{true};
  bool stopped = false;
  const auto cut = prepareReport(groupedTemplate(), {kvtest::rowsSet(1000)}, QDate::currentDate(), &stop, &stopped);
  QVERIFY(stopped);
  QCOMPARE(int(cut->pages.size()), 1);
}

namespace {

// A line table: a title, the column header, the lines, a page total, the table's total, the
// signatures and a page footer, on 100 x 150 mm pages.
ReportTemplate tableTemplate() {
  ReportTemplate t;
  t.page = {1000, 1500, false, 100, 100, 100, 100};
  auto text = [](int y, int h, std::vector<Segment> s, const QString& name) {
    ReportObject o = kvtest::textObject(0, y, 800, h, std::move(s));
    o.name = name;
    return o;
  };
  const FieldRef sum = kvtest::ref("Строки", "Сумма");
  t.bands = {kvtest::band(Band::Kind::Title, 200, {text(0, 100, {Segment::literal("Накладная")}, "title")}),
             kvtest::band(Band::Kind::ColumnHeader, 80, {text(0, 80, {Segment::literal("№ | Наименование | Сумма")}, "header")}, "Строки"),
             kvtest::band(Band::Kind::Data, 50, {text(0, 50, {Segment::special(Segment::Kind::RowNumber), Segment::literal(". "), Segment::of(kvtest::ref("Строки", "Наименование")), Segment::literal(" | "), Segment::of(sum)}, "line")}, "Строки"),
             kvtest::band(Band::Kind::PageTotal, 50, {text(0, 50, {Segment::literal("Итого "), Segment::sumOf(sum)}, "pageTotal")}, "Строки"),
             kvtest::band(Band::Kind::GroupFooter, 50, {text(0, 50, {Segment::literal("Всего по накладной "), Segment::sumOf(sum)}, "total")}, "Строки"),
             kvtest::band(Band::Kind::Summary, 300, {text(0, 300, {Segment::literal("Отпуск груза произвел")}, "signs")}),
             kvtest::band(Band::Kind::PageFooter, 50, {text(0, 50, {Segment::literal("Лист "), Segment::special(Segment::Kind::PageNumber)}, "foot")})};
  return t;
}

}  // namespace

void ReportLayoutTest::tableFlowsOverPages_data() {
  QTest::addColumn<int>("lines");
  QTest::newRow("1000 lines") << 1000;
  QTest::newRow("one line") << 1;
  QTest::newRow("lines that fill the first page, the total on the next") << 18;
  QTest::newRow("no lines: the header, an empty table and zero totals") << 0;
}

void ReportLayoutTest::tableFlowsOverPages() {
  QFETCH(int, lines);
  const ReportTemplate t = tableTemplate();
  const DataSet rows = kvtest::rowsSet(lines);
  std::atomic_int done{0};
  int pagesSeen = 0;
  PrepareOptions options;
  options.linesDone = &done;
  options.pageDone = [&](const PreparedReport&, int page) { QCOMPARE(page, pagesSeen++); };
  const std::shared_ptr<PreparedReport> r = prepareReport(t, {rows}, options);
  QCOMPARE(done.load(), lines);
  QCOMPARE(pagesSeen, int(r->pages.size()));

  QStringList seen, totals;
  Money all;
  int headers = 0;
  for (int p = 0; p < int(r->pages.size()); ++p) {
    const PreparedPage& page = r->pages[size_t(p)];
    QStringList names;
    Money onPage;
    int lastBottom = 0;
    for (const DisplayItem& i : page.items) {
      const QString name = nameOf(*r, i, t);
      if (name != "foot") {
        QVERIFY2(i.y >= lastBottom, qPrintable(QString("page %1: %2 overlaps").arg(p + 1).arg(name)));
        lastBottom = i.y + i.height;
        // Nothing runs into the page footer: no line is cut by the page's end.
        QVERIFY2(lastBottom <= 1350, qPrintable(QString("page %1: %2 at %3").arg(p + 1).arg(name).arg(i.y)));
      }
      names << name;
      if (name == "line") {
        seen << i.text.section(" | ", 0, 0);
        onPage += *Money::parse(i.text.section(" | ", 1));
      }
      if (name == "pageTotal") QCOMPARE(i.text, "Итого " + onPage.toText(true));
      if (name == "total") totals << i.text;
    }
    all += onPage;
    // Every page with lines: the header above them and the page total right under the last.
    if (names.contains("line")) {
      QCOMPARE(names.count("header"), 1);
      QCOMPARE(names.count("pageTotal"), 1);
      QVERIFY(names.indexOf("header") < names.indexOf("line"));
      QCOMPARE(names.indexOf("pageTotal"), names.lastIndexOf("line") + 1);
    } else {
      QCOMPARE(names.count("header"), lines == 0 && p == 0 ? 1 : 0);
    }
    headers += names.count("header");
  }
  QStringList expected;
  for (int i = 0; i < lines; ++i) expected << QStringLiteral("%1. Строка %1").arg(i + 1);
  QCOMPARE(seen, expected);
  QCOMPARE(totals, QStringList{"Всего по накладной " + all.toText(true)});
  if (lines == 0) QCOMPARE(headers, 1);
  if (lines == 1000) QVERIFY(r->pages.size() > 40);
}

KV_TEST(ReportLayoutTest)
#include "test_reportlayout.moc"
