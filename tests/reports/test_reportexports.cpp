#include <poppler-qt6.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "core/office/rtfreader.h"
#include "core/office/sheetreader.h"
#include "core/office/zippackage.h"
#include "officecheck.h"
#include "reportfixture.h"
#include "templates/report/exports.h"
#include "templates/report/layout.h"
#include "templates/report/textmeasure.h"
#include "testregistry.h"

using namespace kv::report;

class ReportExportsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void readBack();
  void openedByOffice();
  void textStaysInItsBox();
  void unwritable();
  void fileNames_data();
  void fileNames();

 private:
  std::shared_ptr<PreparedReport> report_;
  QTemporaryDir dir_;
};

namespace {

QString pdfText(const QString& path, int* pages = nullptr) {
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
  if (!doc) return {};
  if (pages) *pages = doc->numPages();
  QString text;
  for (int i = 0; i < doc->numPages(); ++i) text += doc->page(i)->text(QRectF()) + '\n';
  return text;
}

// LibreOffice's PDF of each file, in the same order; empty where it made none.
QStringList officePdfs(const QStringList& files, const QString& outDir) {
  const QString program = QStandardPaths::findExecutable("soffice");
  QTemporaryDir profile;
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, QStringList{"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(), "--headless",
                               "--norestore", "--convert-to", "pdf", "--outdir", outDir} + files);
  if (!p.waitForFinished(180000)) p.kill();
  QStringList out;
  for (const QString& f : files) {
    const QString pdf = QDir(outDir).filePath(QFileInfo(f).completeBaseName() + ".pdf");
    out << (QFileInfo(pdf).size() > 0 ? pdf : QString());
  }
  return out;
}

}  // namespace

void ReportExportsTest::initTestCase() {
  ReportTemplate t;
  t.page = {2100, 1480, false, 100, 100, 100, 100};  // A5 landscape-shaped
  ReportObject name = kvtest::textObject(0, 0, 1200, 60, {Segment::of(kvtest::ref("Строки", "Наименование"))});
  name.frame = {true, true, true, true, 2};
  ReportObject sum = kvtest::textObject(1200, 0, 500, 60, {Segment::of(kvtest::ref("Строки", "Сумма"))});
  sum.format = ",0.00;-,0.00";
  sum.align = HAlign::Right;
  ReportObject date = kvtest::textObject(1700, 0, 200, 60, {Segment::literal("2024-03-01")});
  Band title = kvtest::band(Band::Kind::Title, 120, {kvtest::textObject(0, 0, 1900, 100, {Segment::literal("Реестр строк «Ёлка» {1}\\")})});
  title.objects.front().font.bold = true;
  title.objects.front().font.size = 14;
  ReportObject line;
  line.kind = ReportObject::Kind::Line;
  line.y = 110;
  line.width = 1900;
  line.height = 0;
  title.objects.push_back(line);
  Band data = kvtest::band(Band::Kind::Data, 60, {name, sum}, "Строки");
  Band footer = kvtest::band(Band::Kind::PageFooter, 60, {kvtest::textObject(0, 0, 1900, 60, {Segment::literal("Страница "), Segment::special(Segment::Kind::PageNumber), Segment::literal(" из "), Segment::special(Segment::Kind::PageCount)})});
  t.bands = {title, data, footer};
  DataSet rows = kvtest::rowsSet(30);
  rows.rows[0][2] = QString("1234567,5");
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray png;
  {
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
  }
  ReportObject pic;
  pic.kind = ReportObject::Kind::Picture;
  pic.x = 1700;
  pic.width = 200;
  pic.height = 100;
  pic.picture = png;
  t.bands.front().objects.push_back(pic);
  Q_UNUSED(date);
  report_ = prepareReport(t, {rows});
  QVERIFY(report_->pages.size() >= 2);
}

void ReportExportsTest::readBack() {
  const int pages = int(report_->pages.size());
  const QString pdf = dir_.filePath("отчёт.pdf");
  QString error;
  QVERIFY2(writePdf(*report_, pdf, &error), qPrintable(error));
  int pdfPages = 0;
  const QString text = pdfText(pdf, &pdfPages);
  QCOMPARE(pdfPages, pages);
  QVERIFY2(text.contains("Реестр строк «Ёлка» {1}\\"), qPrintable(text.left(300)));
  QVERIFY(text.contains("1 234 567,50"));
  QVERIFY(text.contains(QString("Страница %1 из %1").arg(pages)));
  {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
    const QSizeF size = doc->page(0)->pageSizeF();  // points
    QVERIFY(qAbs(size.width() - 210 / 25.4 * 72) < 1 && qAbs(size.height() - 148 / 25.4 * 72) < 1);
    for (const Poppler::FontInfo& f : doc->fonts()) QVERIFY2(f.isEmbedded(), qPrintable(f.name()));
  }

  const QString rtf = dir_.filePath("отчёт.rtf");
  QVERIFY2(writeRtf(*report_, rtf, &error), qPrintable(error));
  const std::optional<QStringList> paragraphs = kv::office::readRtfParagraphs(rtf, &error);
  QVERIFY2(paragraphs, qPrintable(error));
  const QString joined = paragraphs->join('\n');
  QVERIFY(joined.contains("Реестр строк «Ёлка» {1}\\"));
  QVERIFY(joined.contains("Строка 30"));
  QVERIFY(joined.contains("1 234 567,50"));
  // Tables that flow, a page break between the report's pages; no positioned frames.
  const QByteArray rtfBytes = rtfDocument(*report_);
  QCOMPARE(int(rtfBytes.count("\\pagebb")), pages - 1);
  QVERIFY(rtfBytes.count("\\trowd") > 30);
  QVERIFY(!rtfBytes.contains("\\posx") && !rtfBytes.contains("\\absw"));

  const QString xlsx = dir_.filePath("отчёт.xlsx");
  QVERIFY2(writeXlsx(*report_, xlsx, &error), qPrintable(error));
  {
    // On the report's paper, one page wide, each page of the report a page of its own; the title
    // spans the columns under it.
    kv::office::ZipPackage package(xlsx);
    const QByteArray sheetXml = package.part("xl/worksheets/sheet1.xml").value_or(QByteArray());
    QVERIFY2(sheetXml.contains("<pageSetUpPr fitToPage=\"1\"/>"), sheetXml.left(400).constData());
    QVERIFY(sheetXml.contains("paperSize=\"11\"") && sheetXml.contains("fitToHeight=\"0\""));
    QCOMPARE(int(sheetXml.count("<brk id=")), pages - 1);
    QVERIFY(sheetXml.contains("<mergeCell ref=\"A1:B1\"/>"));
  }
  const auto sheets = kv::office::readXlsxWorkbook(xlsx, &error);
  QVERIFY2(sheets, qPrintable(error));
  QCOMPARE(sheets->size(), 1);
  const kv::office::Sheet& sheet = sheets->first();
  QStringList names, sums;
  for (const kv::office::SheetRow& row : sheet.rows)
    for (const kv::office::SheetCell& c : row.cells) {
      if (c.value.startsWith("Строка ")) names << c.value;
      if (c.column == 1) sums << c.value;
    }
  QCOMPARE(names.size(), 30);
  // Typed numbers: read back as numbers, not as the shown text.
  QVERIFY2(sums.contains("1234567,5"), qPrintable(sums.join('|')));
  QVERIFY(sums.contains("2,2"));

  const QStringList jpegs = writeJpegs(*report_, dir_.filePath("отчёт.jpg"), 100, &error);
  QCOMPARE(jpegs.size(), pages);
  QCOMPARE(QFileInfo(jpegs.first()).fileName(), QString("отчёт-1.jpg"));
  QCOMPARE(QFileInfo(jpegs.last()).fileName(), QString("отчёт-%1.jpg").arg(pages));
  const QImage first(jpegs.first());
  QCOMPARE(first.size(), QSize(827, 583));  // 210 x 148 mm at 100 dpi
  // The frame and the text are drawn: not a white page.
  int dark = 0;
  for (int y = 0; y < first.height(); y += 2)
    for (int x = 0; x < first.width(); x += 2) dark += qGray(first.pixel(x, y)) < 128;
  QVERIFY(dark > 200);
  // The picture, red, in the title's right.
  const QRgb red = first.pixel(int((100 + 1750) / 254.0 * 100), int((100 + 20) / 254.0 * 100));
  QVERIFY(qRed(red) > 200 && qGreen(red) < 80);
}

void ReportExportsTest::openedByOffice() {
  if (!kvtest::officeInstalled()) QSKIP("LibreOffice is not installed");
  QString error;
  const QString rtf = dir_.filePath("office.rtf"), xlsx = dir_.filePath("office.xlsx");
  QVERIFY(writeRtf(*report_, rtf, &error));
  QVERIFY(writeXlsx(*report_, xlsx, &error));
  QTemporaryDir out;
  const QStringList pdfs = officePdfs({rtf, xlsx}, out.path());
  QVERIFY2(!pdfs[0].isEmpty(), "LibreOffice did not open the RTF");
  QVERIFY2(!pdfs[1].isEmpty(), "LibreOffice did not open the XLSX");
  int rtfPages = 0;
  const QString fromRtf = pdfText(pdfs[0], &rtfPages);
  QVERIFY2(fromRtf.contains("Реестр строк"), qPrintable(fromRtf.left(500)));
  QVERIFY(fromRtf.contains("Строка 30"));
  QCOMPARE(rtfPages, int(report_->pages.size()));
  const QString fromXlsx = pdfText(pdfs[1]);
  QVERIFY2(fromXlsx.contains("Строка 17"), qPrintable(fromXlsx.left(500)));
  // One page wide: a line's name and its sum print on the same page.
  std::unique_ptr<Poppler::Document> sheet = Poppler::Document::load(pdfs[1]);
  QVERIFY(sheet);
  // (The office program shows the typed sums in its own locale.)
  const QRegularExpression sum("\\d[.,]\\d0"), big("1\\D?234\\D?567[.,]50");
  bool together = false;
  for (int i = 0; i < sheet->numPages(); ++i) {
    const QString text = sheet->page(i)->text(QRectF());
    QVERIFY2(text.contains("Строка") == text.contains(sum), qPrintable(text.left(300)));
    together = together || (text.contains("Строка 1") && text.contains(big));
  }
  QVERIFY(together);
}

void ReportExportsTest::textStaysInItsBox() {
  // A text exactly as wide as the layout measured it, in small and usual sizes, left and right:
  // the PDF draws it inside its box.
  TextMeasure measure;
  const QString line = QStringLiteral("Поставка товаров по заявке 1000");
  PreparedReport r;
  r.page = {2100, 2970, false, 100, 100, 100, 100};
  r.pages.resize(1);
  int y = 100;
  for (const double size : {1.6, 4.4, 8.0, 11.0}) {
    for (const HAlign align : {HAlign::Left, HAlign::Right}) {
      ItemStyle style;
      style.font.size = size;
      style.align = align;
      r.styles.push_back(style);
      DisplayItem i;
      i.style = int(r.styles.size()) - 1;
      i.x = 100;
      i.y = y;
      i.width = int(std::ceil(measure.width(style.font, line))) + 2 * kTextPadX;
      i.height = 100;
      i.text = line;
      r.pages[0].items.push_back(i);
      y += 120;
    }
  }
  const QString pdf = dir_.filePath("box.pdf");
  QVERIFY(writePdf(r, pdf));
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
  QVERIFY(doc);
  const double pt = 72.0 / kUnitsPerInch;
  int words = 0;
  for (const auto& box : doc->page(0)->textList()) {
    const QRectF b = box->boundingBox();
    const DisplayItem* at = nullptr;
    for (const DisplayItem& i : r.pages[0].items)
      if (b.center().y() > i.y * pt && b.center().y() < (i.y + i.height) * pt) at = &i;
    QVERIFY(at);
    QVERIFY2(b.left() >= (at->x + kTextPadX) * pt - 0.3 && b.right() <= (at->x + at->width - kTextPadX) * pt + 0.3,
             qPrintable(QStringLiteral("%1: %2..%3 in %4..%5").arg(box->text()).arg(b.left()).arg(b.right())
                            .arg((at->x + kTextPadX) * pt).arg((at->x + at->width - kTextPadX) * pt)));
    ++words;
  }
  QCOMPARE(words, 8 * 5);
}

void ReportExportsTest::unwritable() {
  QString error;
  const QString path = dir_.filePath("нет/папки/отчёт.pdf");
  QVERIFY(!writePdf(*report_, path, &error));
  QVERIFY(error.startsWith("Не удалось записать файл"));
  QVERIFY(!writeRtf(*report_, path, &error));
  QVERIFY(!writeXlsx(*report_, dir_.filePath("нет/отчёт.xlsx"), &error));
  QVERIFY(error.startsWith("Не удалось записать файл"));
  QVERIFY(writeJpegs(*report_, path, 50, &error).isEmpty());
}

void ReportExportsTest::fileNames_data() {
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("ext");
  QTest::addColumn<QString>("written");
  QTest::newRow("Word's name for the RTF") << "/tmp/Акт.docx" << "rtf" << "/tmp/Акт.rtf";
  QTest::newRow("older Word's, in capitals") << "/tmp/Акт.DOC" << "rtf" << "/tmp/Акт.rtf";
  QTest::newRow("already right") << "/tmp/Акт.RTF" << "rtf" << "/tmp/Акт.RTF";
  QTest::newRow("dots of its own") << "/tmp/Отчёт 01.02" << "rtf" << "/tmp/Отчёт 01.02.rtf";
  QTest::newRow("older Excel's") << "/tmp/Реестр.xls" << "xlsx" << "/tmp/Реестр.xlsx";
  QTest::newRow("picture") << "/tmp/Лист.jpeg" << "jpg" << "/tmp/Лист.jpg";
  QTest::newRow("another kind of file") << "/tmp/Акт.pdf" << "rtf" << "/tmp/Акт.pdf.rtf";
}

void ReportExportsTest::fileNames() {
  QFETCH(QString, chosen);
  QFETCH(QString, ext);
  QFETCH(QString, written);
  QCOMPARE(exportFileName(chosen, ext), written);
}

KV_TEST(ReportExportsTest)
#include "test_reportexports.moc"
