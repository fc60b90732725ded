#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "badfiles.h"
#include "core/office/readerhelper.h"
#include "core/office/sheetreader.h"
#include "testregistry.h"

// A short run of each reader's fuzz target over a seed corpus made here. The targets are built
// only where a compiler with libFuzzer is found; elsewhere this is skipped.
class FuzzRunTest : public QObject {
  Q_OBJECT
 private slots:
  void shortRun_data();
  void shortRun();
};

namespace {

using Seeds = QList<QByteArray>;

QByteArray fileBytes(const std::function<bool(const QString&)>& write) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("seed"));
  if (!write(path)) return {};
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Seeds docxSeeds() {
  const QString w = QStringLiteral("<w:p><w:r><w:t>Договор</w:t><w:tab/><w:t>поставки</w:t></w:r></w:p>"
                                   "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>ячейка</w:t><w:br/></w:r></w:p></w:tc></w:tr></w:tbl>");
  QByteArray xml = "<w:document xmlns:w=\"" + QByteArray(kvtest::kWordNs) + "\"><w:body>" + w.toUtf8() + "</w:body></w:document>";
  return {fileBytes([&](const QString& p) { return kvtest::writeDocx(p, w); }), xml,
          fileBytes([](const QString& p) { return kvtest::writeInflatingDocx(p, 1 << 20); })};
}

Seeds xlsxSeeds() {
  return {fileBytes([](const QString& p) {
            return kvtest::writeXlsx(p, {{QStringLiteral("Лист1"), QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                                                                  "<c r=\"B1\" s=\"1\"><v>45366</v></c></row>")}},
                                     QStringLiteral("<si><t>Наименование</t></si>"), {},
                                     QStringLiteral("<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"));
          }),
          fileBytes([](const QString& p) { return kvtest::writeLastColumnXlsx(p, 20); }),
          fileBytes([](const QString& p) { return kvtest::writeSharedPartXlsx(p, 5, 3); })};
}

Seeds sheetSeeds() {
  return {kvtest::sheetXml(QStringLiteral("<row r=\"2\"><c><v>1</v></c><c r=\"C2\" t=\"s\"><v>0</v></c>"
                                          "<c r=\"D2\" s=\"1\"><v>45366.5</v></c><c t=\"b\"><v>1</v></c></row>"
                                          "<row><c t=\"inlineStr\"><is><r><t>в</t></r><rPh><t>x</t></rPh></is></c>"
                                          "<c r=\"XFD1048576\" t=\"str\"><v>_x000D_</v></c></row>")),
          kvtest::sheetXml(kvtest::strCell(QStringLiteral("AA10"), QStringLiteral("далеко")))};
}

Seeds rtfSeeds() {
  return {QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Times;}}\\f0 \\'c4\\'ee\\'e3\\'ee\\'e2\\'ee\\'f0"
                     "\\par \\u1044?\\uc0\\u1086 {\\*\\fldinst x}\\tab\\cell\\row\\bin3 abc}"),
          "{\\rtf1 " + QByteArray(50, '{') + "deep" + QByteArray(50, '}') + "\\line\\emdash}"};
}

Seeds xlsSeeds() {
  const QByteArray sheet = kvtest::biffDimensions(0, 3, 0, 2) + kvtest::biffNumber(0, 0, 12.5) + kvtest::biffNumber(2, 1, 7);
  kv::office::Sheet s;
  s.name = QStringLiteral("Смета");
  s.setCell(0, 0, QStringLiteral("Кирпич"));
  s.setCell(4, 2, QStringLiteral("1200,5"));
  return {kvtest::compoundFile(kvtest::biffWorkbook({{QStringLiteral("Смета"), sheet}, {QStringLiteral("Два"), {}}})),
          kvtest::declaredHugeXls(1), kv::office::encodeSheets({s}, QStringLiteral("обрезано")),
          kv::office::encodeText({true, QStringLiteral("текст"), {}, false})};
}

Seeds templateSeeds() {
  return {QByteArray(R"({"format":"kalvero-report","version":1,"page":{"width":2100,"height":2970,"margins":[100,100,100,100]},)"
                     R"("bands":[{"kind":"groupHeader","height":50,"dataSet":"Строки","groupBy":{"set":"Строки","alias":"GRP"},)"
                     R"("objects":[{"kind":"text","x":0,"y":0,"w":500,"h":50,"text":["№ ",{"field":{"set":"Договор",)"
                     R"("alias":"НомерДоговора","column":"Noner_doc"}},{"sum":{"set":"Строки","alias":"Сумма"}},)"
                     R"({"special":"pages"}],"font":{"family":"DejaVu Sans","size":9,"bold":true},"align":"right",)"
                     R"("frame":{"sides":"ltrb","width":2},"format":",0.00;-,0.00","picture":"iVBORw0KGgo="}]}]})"),
          QByteArray(R"({"format":"kalvero-report","version":2})")};
}

Seeds exchangeSeeds() {
  return {QByteArray("name_doc=Договор;nom_doc=Д-1;id_doc=1;org_doc=ООО;nom_shet=5;id_shet=2;date_shet=01.02.2024;"
                     "fact_date=02.02.2024;nom_plat=7;id_plat=3;summa=100=50;act_nom=0;id_act=4;act_summa=1;shet_facture=x\r\n"
                     "\r\nname_doc=\xc4\xee\xe3\xee\xe2\xee\xf0;nom_doc=\n"),
          QByteArray("a=1;b;c=;;;;;;;;;;;;;;;;;;;;;=\r=\n")};
}

}  // namespace

void FuzzRunTest::shortRun_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<Seeds>("seeds");
  QTest::newRow("docx") << "fuzz_docx" << docxSeeds();
  QTest::newRow("xlsx") << "fuzz_xlsx" << xlsxSeeds();
  QTest::newRow("sheet reader") << "fuzz_sheet" << sheetSeeds();
  QTest::newRow("rtf") << "fuzz_rtf" << rtfSeeds();
  QTest::newRow("xls through the reader helper") << "fuzz_xls" << xlsSeeds();
  QTest::newRow("print form template") << "fuzz_template" << templateSeeds();
  QTest::newRow("exchange file") << "fuzz_1cds" << exchangeSeeds();
}

void FuzzRunTest::shortRun() {
  QFETCH(QString, target);
  QFETCH(Seeds, seeds);
  const QString program = QDir(QStringLiteral(KV_FUZZ_DIR)).filePath(target);
  if (!QFileInfo(program).isExecutable()) QSKIP("fuzz targets not built: no compiler with -fsanitize=fuzzer");
  QTemporaryDir dir;
  const QString corpus = dir.filePath(QStringLiteral("corpus"));
  QVERIFY(QDir().mkpath(corpus));
  for (qsizetype i = 0; i < seeds.size(); ++i) {
    QVERIFY(!seeds[i].isEmpty());
    QVERIFY(kvtest::writeBytes(corpus + QStringLiteral("/seed%1").arg(i), seeds[i]));
  }
  QProcess p;
  p.setWorkingDirectory(dir.path());
  p.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("KALVERO_READER_HELPER"), QStringLiteral(KV_READER_HELPER));
  p.setProcessEnvironment(env);
  p.start(program, {QStringLiteral("-max_total_time=4"), QStringLiteral("-timeout=30"), QStringLiteral("-rss_limit_mb=2048"),
                    QStringLiteral("-max_len=65536"), QStringLiteral("-artifact_prefix=") + dir.path() + u'/', corpus});
  QVERIFY(p.waitForFinished(120 * 1000));
  const QByteArray log = p.readAll();
  QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, log.right(3000).constData());
  QVERIFY2(log.contains("Done "), log.right(1000).constData());
}

KV_TEST(FuzzRunTest)
#include "test_fuzzrun.moc"
