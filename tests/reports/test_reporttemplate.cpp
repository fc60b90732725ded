#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "reportfixture.h"
#include "templates/report/templatefile.h"
#include "testregistry.h"

using namespace kv::report;

class ReportTemplateTest : public QObject {
  Q_OBJECT
 private slots:
  void roundTrip();
  void refusals_data();
  void refusals();
  void textMarkup_data();
  void textMarkup();
};

void ReportTemplateTest::roundTrip() {
  ReportTemplate t;
  t.page = {2970, 2100, true, 150, 120, 100, 80};
  Band title = kvtest::band(Band::Kind::Title, 200, {kvtest::textObject(0, 0, 1800, 100, {Segment::literal("Договор № "), Segment::of(kvtest::ref("Договор", "НомерДоговора", "Noner_doc"))})});
  ReportObject& o = title.objects.front();
  o.font = {QStringLiteral("DejaVu Serif"), 12.5, true, true, true};
  o.align = HAlign::Right;
  o.valign = VAlign::Bottom;
  o.frame = {true, false, true, true, 5};
  o.stretch = true;
  o.wordWrap = false;
  o.format = QStringLiteral(",0.00;-,0.00");
  o.color = QStringLiteral("#102030");
  o.fill = QStringLiteral("#ffeedd");
  ReportObject pic;
  pic.kind = ReportObject::Kind::Picture;
  pic.picture = QByteArray("\x89PNG\r\n\x1a\n\x00\x01", 10);
  title.objects.push_back(pic);
  Band group = kvtest::band(Band::Kind::GroupHeader, 60, {}, QStringLiteral("Строки"));
  group.groupBy = kvtest::ref("Строки", "GRP");
  group.newPageBefore = true;
  // Trailing blanks of an alias are part of it.
  Band data = kvtest::band(Band::Kind::Data, 50,
                           {kvtest::textObject(0, 0, 500, 50, {Segment::of(kvtest::ref("Данные агента", "ИНН  ")),
                                                               Segment::sumOf(kvtest::ref("Строки", "Сумма")),
                                                               Segment::special(Segment::Kind::PageNumber),
                                                               Segment::special(Segment::Kind::PageCount),
                                                               Segment::special(Segment::Kind::Today),
                                                               Segment::special(Segment::Kind::RowNumber)})},
                           QStringLiteral("Строки"));
  Band line = kvtest::band(Band::Kind::PageFooter, 30, {});
  ReportObject l;
  l.kind = ReportObject::Kind::Line;
  l.height = 0;
  line.objects.push_back(l);
  t.bands = {title, kvtest::band(Band::Kind::ColumnHeader, 40, {}, QStringLiteral("Строки")), group, data,
             kvtest::band(Band::Kind::PageTotal, 40, {}, QStringLiteral("Строки")), line,
             kvtest::band(Band::Kind::Summary, 10, {})};

  const QByteArray bytes = writeTemplate(t);
  const QJsonObject root = QJsonDocument::fromJson(bytes).object();
  QCOMPARE(root.value("format").toString(), QString("kalvero-report"));
  QCOMPARE(root.value("version").toInt(), kTemplateVersion);
  QString error;
  const std::optional<ReportTemplate> back = readTemplate(bytes, &error);
  QVERIFY2(back, qPrintable(error));
  QVERIFY(*back == t);
  QCOMPARE(writeTemplate(*back), bytes);

  // Empty bytes load nothing, and say nothing.
  QVERIFY(!readTemplate({}, &error));
  QVERIFY(error.isEmpty());
  // A blank template reads back.
  QVERIFY(readTemplate(writeTemplate(blankTemplate("Новая форма"))));
}

void ReportTemplateTest::refusals_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("message");
  QTest::newRow("not json") << QByteArray("<?xml version=\"1.0\"?><TfrxReport/>") << "не шаблон этой программы";
  QTest::newRow("cut short") << writeTemplate(blankTemplate("x")).left(60) << "не шаблон этой программы или он повреждён";
  QTest::newRow("another format") << QByteArray(R"({"format":"other","version":1})") << "не шаблон этой программы";
  QTest::newRow("newer") << QByteArray(R"({"format":"kalvero-report","version":7,"bands":[{"kind":"hologram"}]})")
                         << "более новой версией программы (формат 7)";
  QTest::newRow("no version") << QByteArray(R"({"format":"kalvero-report"})") << "нет версии формата";
  QTest::newRow("unknown band") << QByteArray(R"({"format":"kalvero-report","version":1,"bands":[{"kind":"x"}]})")
                                << "неизвестное значение «x» поля kind";
  QTest::newRow("object far away")
      << QByteArray(R"({"format":"kalvero-report","version":1,"bands":[{"kind":"data","objects":[{"kind":"text","x":1e9}]}]})")
      << "поле x вне допустимых пределов";
  QTest::newRow("font size") << QByteArray(R"({"format":"kalvero-report","version":1,"bands":[{"kind":"data","objects":[{"kind":"text","font":{"size":0}}]}]})")
                             << "размер шрифта";
  QTest::newRow("margins") << QByteArray(R"({"format":"kalvero-report","version":1,"page":{"width":500,"height":500,"margins":[300,0,300,0]}})")
                           << "поля страницы больше самой страницы";
  QTest::newRow("text not a list") << QByteArray(R"({"format":"kalvero-report","version":1,"bands":[{"kind":"data","objects":[{"kind":"text","text":"x"}]}]})")
                                   << "текст объекта не список";
  QByteArray many = R"({"format":"kalvero-report","version":1,"bands":[)";
  for (int i = 0; i <= kMaxBands; ++i) many += QByteArray(i ? "," : "") + R"({"kind":"data"})";
  QTest::newRow("too many bands") << many + "]}" << "слишком много полос";
  QByteArray objects = R"({"format":"kalvero-report","version":1,"bands":[{"kind":"data","objects":[)";
  for (int i = 0; i <= kMaxObjects; ++i) objects += QByteArray(i ? "," : "") + R"({"kind":"rect"})";
  QTest::newRow("too many objects") << objects + "]}]}" << "слишком много объектов";
  QTest::newRow("too large") << QByteArray(kMaxTemplateBytes + 1, ' ') << "файл слишком большой";
}

void ReportTemplateTest::refusals() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, message);
  QString error;
  QVERIFY(!readTemplate(bytes, &error));
  QVERIFY2(error.contains(message), qPrintable(error));
  QVERIFY(error.startsWith(QStringLiteral("Шаблон печатной формы")));
}

void ReportTemplateTest::textMarkup_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<int>("segments");
  QTest::newRow("literal with brackets") << "a [[b] c" << "a [[b] c" << 1;
  QTest::newRow("field") << "№ [Договор.НомерДоговора] от [Договор.ДатаЗаключения]"
                         << "№ [Договор.НомерДоговора] от [Договор.ДатаЗаключения]" << 4;
  QTest::newRow("sum and specials") << "[SUM(Строки.Сумма)] стр. [PAGE#] из [TOTALPAGES#], [DATE] [LINE#]"
                                    << "[SUM(Строки.Сумма)] стр. [PAGE#] из [TOTALPAGES#], [DATE] [LINE#]" << 9;
  QTest::newRow("not a reference") << "[без точки] [.x] [x.]" << "[[без точки] [[.x] [[x.]" << 1;
  QTest::newRow("unclosed") << "[Договор.Номер" << "[[Договор.Номер" << 1;
}

void ReportTemplateTest::textMarkup() {
  QFETCH(QString, typed);
  QFETCH(QString, shown);
  QFETCH(int, segments);
  // A reference typed again keeps the column it had; a new one asks the live data sets.
  const std::vector<Segment> known = {Segment::of(kvtest::ref("Договор", "НомерДоговора", "Noner_doc"))};
  const auto columnOf = [](const QString& set, const QString& alias) { return set + "/" + alias; };
  const std::vector<Segment> s = segmentsFromText(typed, known, columnOf);
  QCOMPARE(int(s.size()), segments);
  QCOMPARE(segmentsToText(s), shown);
  for (const Segment& seg : s) {
    if (seg.kind != Segment::Kind::Field) continue;
    QCOMPARE(seg.field.column, seg.field.alias == "НомерДоговора" ? QString("Noner_doc") : seg.field.dataSet + "/" + seg.field.alias);
  }
}

KV_TEST(ReportTemplateTest)
#include "test_reporttemplate.moc"
