#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <csignal>

#include "core/files/textextract.h"
#include "officefixtures.h"
#include "testdb.h"
#include "testregistry.h"

using kv::files::ExtractGates;
using kv::files::FileText;

// Slots ending in _data supply the rows for the slot of the same name. Several tests change
// environment variables of the whole process and put them back, so they must not run side by side.
class TextExtractTest : public QObject {
  Q_OBJECT
 private slots:
  void gatesFromSettings_data();
  void gatesFromSettings();
  void kindsByExtension_data();
  void kindsByExtension();
  void closedGatesLeaveFileAlone();
  void txtEncodings_data();
  void txtEncodings();
  void unreadableTxt();
  void docxParagraphsAndHtml();
  void rtfCyrillic_data();
  void rtfCyrillic();
  void docThroughCatdoc();
  void workbookOneCellALine_data();
  void workbookOneCellALine();
  void damagedFilesGiveNothing_data();
  void damagedFilesGiveNothing();
  void pdfText();
  void ocrOfPictureAndScannedPdf();
  void missingProgramGivesWarning_data();
  void missingProgramGivesWarning();
  void progressWindowReturnsResult();
  void cancelKillsProgram();
};

namespace {

// The fields are documents first, then pictures, in the same order as in the braces used
// throughout the tests.
const ExtractGates kAll{true, true};

QString extractDataFile(const QString& name) {
  return QString::fromUtf8(qgetenv("KALVERO_SOURCE_DIR")) + QStringLiteral("/tests/files/data/") + name;
}

// Gives an empty path when the file cannot be opened. The file is closed on return, so the bytes
// are on disk before the caller reads them.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(bytes);
  return path;
}

// PATH for the outside programs while it lives.
class PathScope {
 public:
  // The old value is kept before the new one is set, and comes back on leaving the scope, also
  // when a failed check returns early. The object must stay alive for the whole extraction, as
  // programs are looked up while it runs.
  explicit PathScope(const QByteArray& path) : old_(qgetenv("PATH")) { qputenv("PATH", path); }
  ~PathScope() { qputenv("PATH", old_); }

 private:
  QByteArray old_;
};

// A stand-in "catdoc" in dir: writes its process id to pidFile, then runs `then`.
void writeFakeCatdoc(const QTemporaryDir& dir, const QString& pidFile, const QString& then) {
  const QString path = dir.filePath(QStringLiteral("catdoc"));
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  // In the script $$ is the shell's own process id. If `then` begins with exec, the program takes
  // over the shell's process and the id in the file stays right for it.
  f.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\n%2\n").arg(pidFile, then).toUtf8());
  // Closing comes first: it writes out the buffered script, and Linux refuses to run a file that
  // is still open for writing.
  f.close();
  QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

bool ocrAvailable() {
  QProcess p;
  p.start(QStringLiteral("tesseract"), {QStringLiteral("--list-langs")});
  // A program that is not installed ends here too, since waitForFinished returns false when the
  // start failed.
  if (!p.waitForFinished(20000) || p.exitCode() != 0) return false;
  // Both output channels are joined, so the list is found whichever one it is printed on. The
  // leading line break in the search below ties a language to the start of a line, which relies on
  // a heading line before the list.
  const QString langs = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
  return langs.contains(QLatin1String("\nrus")) && langs.contains(QLatin1String("\neng"));
}

// Large dark print on white, as a scanner gives it.
QImage printedPage() {
  QImage img(1400, 420, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(90);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRect(40, 30, 1340, 160), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ДОГОВОР ПОСТАВКИ"));
  p.drawText(QRect(40, 220, 1340, 160), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("CONTRACT 2024"));
  return img;
}

// Tells whether any text was drawn: without a usable font the page stays white. Looking at every
// fourth pixel in both directions is enough for strokes of letters 90 pixels high.
bool hasInk(const QImage& img) {
  for (int y = 0; y < img.height(); y += 4)
    for (int x = 0; x < img.width(); x += 4)
      if (qGray(img.pixel(x, y)) < 128) return true;
  return false;
}

}  // namespace

void TextExtractTest::gatesFromSettings_data() {
  QTest::addColumn<int>("doc");
  QTest::addColumn<int>("pdf");
  QTest::addColumn<bool>("force");
  QTest::addColumn<bool>("documents");
  QTest::addColumn<bool>("pictures");
  QTest::newRow("both off") << 0 << 0 << false << false << false;
  QTest::newRow("documents on") << 1 << 0 << false << true << false;
  QTest::newRow("pictures on") << 0 << 1 << false << false << true;
  QTest::newRow("force opens both") << 0 << 0 << true << true << true;
}

void TextExtractTest::gatesFromSettings() {
  QFETCH(int, doc);
  QFETCH(int, pdf);
  QFETCH(bool, force);
  QFETCH(bool, documents);
  QFETCH(bool, pictures);
  kvtest::MainDb m;
  // Read afresh on every call: a change made meanwhile is seen.
  m.db.exec(QStringLiteral("UPDATE Setings SET LOAD_TEXT_DATE_DOC = ?, LOAD_TEXT_DATE_PDF = ?"), {1 - doc, 1 - pdf});
  // The settings hold the opposite values at this point, 1 - doc and 1 - pdf. The result is
  // dropped; a function that remembered its first answer would fail the checks below.
  kv::files::extractGates(m.db, force);
  m.db.exec(QStringLiteral("UPDATE Setings SET LOAD_TEXT_DATE_DOC = ?, LOAD_TEXT_DATE_PDF = ?"), {doc, pdf});
  const ExtractGates g = kv::files::extractGates(m.db, force);
  QCOMPARE(g.documents, documents);
  QCOMPARE(g.pictures, pictures);
}

void TextExtractTest::kindsByExtension_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("documents");
  QTest::addColumn<bool>("pictures");
  QTest::addColumn<bool>("extracted");
  QTest::newRow("upper-case DOCX") << "/d/A.DOCX" << true << false << true;
  QTest::newRow("mixed-case Txt") << "/d/a.Txt" << true << false << true;
  QTest::newRow("rtf") << "/d/a.rtf" << true << false << true;
  QTest::newRow("xls") << "/d/a.Xls" << true << false << true;
  // The open gate is the wrong one here: .doc belongs to the documents, so the picture gate alone
  // does not let it through. The pdf row below is the reverse case.
  QTest::newRow("doc behind the picture gate") << "/d/a.doc" << false << true << false;
  QTest::newRow("JPEG") << "/d/a.JPEG" << false << true << true;
  QTest::newRow("png") << "/d/a.png" << false << true << true;
  QTest::newRow("pdf behind the document gate") << "/d/a.pdf" << true << false << false;
  // With both gates open, a refusal in this row and the next four can come only from the
  // extension.
  QTest::newRow("other extension") << "/d/a.odt" << true << true << false;
  QTest::newRow("last dot counts") << "/d/a.txt.zip" << true << true << false;
  QTest::newRow("no extension") << "/d/README" << true << true << false;
  // The extension is searched for in the file name alone; taking the last dot of the whole path
  // would find "txt/README".
  QTest::newRow("dot in the folder only") << "/d/x.txt/README" << true << true << false;
  QTest::newRow("trailing dot") << "/d/a.txt." << true << true << false;
}

void TextExtractTest::kindsByExtension() {
  QFETCH(QString, path);
  QFETCH(bool, documents);
  QFETCH(bool, pictures);
  QFETCH(bool, extracted);
  // The paths are made up, so the answer has to come from the name and the gates without opening
  // the file.
  QCOMPARE(kv::files::willExtractText(path, {documents, pictures}), extracted);
}

void TextExtractTest::closedGatesLeaveFileAlone() {
  QTemporaryDir dir;
  const QString txt = writeFile(dir, QStringLiteral("note.TXT"), "Привет");
  const QString docx = dir.filePath(QStringLiteral("a.docx"));
  QVERIFY(kvtest::writeDocx(docx, QStringLiteral("<w:p><w:r><w:t>Текст</w:t></w:r></w:p>")));
  for (const QString& path : {txt, docx}) {
    // The picture gate is open on purpose, to show that it does not help a document. A closed gate
    // is no failure, hence the empty warning.
    const FileText closed = kv::files::extractFileText(path, {false, true});
    QVERIFY(!closed.textSet && !closed.htmlSet && closed.warning.isEmpty());
  }
  kvtest::MainDb m;  // both settings off in a new database; force opens the gates anyway
  QCOMPARE(kv::files::extractFileText(txt, kv::files::extractGates(m.db, false)).textSet, false);
  const FileText forced = kv::files::extractFileText(txt, kv::files::extractGates(m.db, true));
  QVERIFY(forced.textSet);
  QCOMPARE(forced.text, QStringLiteral("Привет"));
  // A plain text file leaves HTML_DATA as it was.
  QVERIFY(!forced.htmlSet);
}

void TextExtractTest::txtEncodings_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  // Each character here exists in code page 1251, so the same text can be written in both
  // encodings. The \r\n must come back unchanged.
  const QString text = QStringLiteral("Договор № 5 «Ёлка» — Contract\r\nвторая строка");
  QStringEncoder cp1251("windows-1251");
  QTest::newRow("UTF-8") << text.toUtf8() << text;
  QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << text;
  // Nothing in the bytes names the encoding, but they are not valid UTF-8: "До" is C4 EE, and
  // after C4 UTF-8 needs a byte from 80 to BF. That is enough to tell the two apart.
  QTest::newRow("code page 1251") << QByteArray(cp1251.encode(text)) << text;
  // Characters no Russian code page has survive too.
  QTest::newRow("beyond the code page") << QStringLiteral("Zürich ½ 中文 €").toUtf8() << QStringLiteral("Zürich ½ 中文 €");
  // An empty file is read successfully: textSet is true and the text is empty, unlike a file that
  // cannot be read. A byte order mark alone counts as empty as well.
  QTest::newRow("empty") << QByteArray() << QString();
  QTest::newRow("BOM only") << QByteArray("\xEF\xBB\xBF") << QString();
}

void TextExtractTest::txtEncodings() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QTemporaryDir dir;
  const FileText r = kv::files::extractFileText(writeFile(dir, QStringLiteral("a.txt"), bytes), kAll);
  QVERIFY(r.textSet);
  QCOMPARE(r.text, text);
  QVERIFY(r.warning.isEmpty());
}

void TextExtractTest::unreadableTxt() {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("нет такого.txt"));
  const QString unreadable = writeFile(dir, QStringLiteral("closed.txt"), "secret");
  // Taking away the permissions does not stop the root user, so the next line tries whether the
  // file still opens, and the loop leaves this case out if it does.
  QVERIFY(QFile::setPermissions(unreadable, QFileDevice::Permissions()));
  const bool rootReadsAnyway = QFile(unreadable).open(QIODevice::ReadOnly);
  for (const QString& path : {missing, unreadable}) {
    if (path == unreadable && rootReadsAnyway) continue;
    const FileText r = kv::files::extractFileText(path, kAll);
    QVERIFY(!r.textSet);
    // The warning has to name the file, so that the user can tell which one of several failed.
    QVERIFY2(r.warning.contains(path), qPrintable(r.warning));
  }
}

void TextExtractTest::docxParagraphsAndHtml() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Договор.DocX"));
  const QString body = QStringLiteral(
      // A tab stop in the paragraph's properties is no text; runs join; a run's tab and break stay.
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
      "<w:r><w:t>Дого</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>вор</w:t></w:r><w:r><w:tab/><w:t>№ 7</w:t></w:r></w:p>"
      "<w:p/>"
      "<w:p><w:r><w:t xml:space=\"preserve\">&lt;b&gt;x&lt;/b&gt; &amp; </w:t><w:br/><w:t>y</w:t></w:r>"
      "<w:del><w:r><w:delText>удалено</w:delText></w:r></w:del>"
      "<w:r><w:instrText>PAGE</w:instrText></w:r></w:p>"
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Ячейка</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
      // A text box comes once, though the file carries it twice.
      "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:txbxContent><w:p><w:r><w:t>Надпись</w:t></w:r></w:p>"
      "</w:txbxContent></mc:Choice><mc:Fallback><w:txbxContent><w:p><w:r><w:t>Надпись</w:t></w:r></w:p></w:txbxContent>"
      "</mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>Конец</w:t></w:r></w:p>");
  QVERIFY(kvtest::writeDocx(path, body));
  const FileText r = kv::files::extractFileText(path, {true, false});
  QVERIFY2(r.textSet && r.htmlSet, qPrintable(r.warning));
  // The empty paragraph gives the blank line after "№ 7", and the line break inside a run becomes
  // \n. Deleted text and the field instruction PAGE are left out. The text box stands on a line of
  // its own before "Конец", the rest of the paragraph that holds it.
  QCOMPARE(r.text, QStringLiteral("Договор\t№ 7\n\n<b>x</b> & \ny\nЯчейка\nНадпись\nКонец"));
  QVERIFY(r.html.contains(QStringLiteral("<p>Договор\t№ 7</p>")));
  QVERIFY(r.html.contains(QStringLiteral("<p>&lt;b&gt;x&lt;/b&gt; &amp; <br>y</p>")));
  // Guards two things at once: bold formatting from the file is not carried into the HTML, and the
  // typed "<b>" arrives escaped.
  QVERIFY(!r.html.contains(QStringLiteral("<b>")));
  // Nothing is written beside the file.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);
}

void TextExtractTest::rtfCyrillic_data() {
  QTest::addColumn<QByteArray>("rtf");
  QTest::addColumn<QString>("text");
  // Bytes written as \'xx are read in the code page of the header: c4 is "Д" in 1251. The title in
  // the info group must not reach the text, and the last \par leaves no line break at the end.
  QTest::newRow("document code page")
      << QByteArray("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
                    "{\\info{\\title \\'c7\\'e0\\'e3\\'ee\\'eb\\'ee\\'e2\\'ee\\'ea}}"
                    "\\pard\\f0 \\'c4\\'ee\\'e3\\'ee\\'e2\\'ee\\'f0 \\'b9 5\\par \\'d1\\'f3\\'ec\\'ec\\'e0\\tab 10\\par}")
      << QStringLiteral("Договор № 5\nСумма\t10");
  // Character set 204 on font f1 means Russian and overrides the document's 1252 inside the group.
  // So \'e9 outside gives "é", \'ef inside gives "п", and the closing brace brings the Western
  // font back.
  QTest::newRow("font character set over a Western document")
      << QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times;}{\\f1\\fswiss\\fcharset204 Arial;}}"
                    "\\pard caf\\'e9 {\\f1 \\'ef\\'f0\\'e8\\'e2\\'e5\\'f2}\\par}")
      << QStringLiteral("café привет");
  QTest::newRow("unicode with stand-ins")
      << QByteArray("{\\rtf1\\ansi\\uc1 \\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090? \\uc2\\u-3913\\'3f\\'3f!"
                    "{\\*\\generator Writer;}{\\*\\bkmkstart x}\\par}")
      << QStringLiteral("Привет \uF0B7!");
  // A \cell ends a line and \row adds no further one. Of the field only the result "3" is kept,
  // not the instruction; the header and the picture data are dropped.
  QTest::newRow("escapes, tables, fields")
      << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\{a\\}\\\\b\\~c\\emdash d\\par\\pard\\intbl \\'e0\\cell \\'e1\\cell\\row "
                    "{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}\\par"
                    "{\\header \\'f8\\'e0\\'ef\\'ea\\'e0}{\\pict\\pngblip 89504e47}}")
      << QStringLiteral("{a}\\b\u00A0c\u2014d\nа\nб\n3");
}

void TextExtractTest::rtfCyrillic() {
  QFETCH(QByteArray, rtf);
  QFETCH(QString, text);
  QTemporaryDir dir;
  const FileText r = kv::files::extractFileText(writeFile(dir, QStringLiteral("a.RTF"), rtf), kAll);
  QVERIFY2(r.textSet && r.htmlSet, qPrintable(r.warning));
  QCOMPARE(r.text, text);
}

void TextExtractTest::docThroughCatdoc() {
  // The expected text depends on the real converter, so without it the test is skipped rather than
  // failed.
  if (QStandardPaths::findExecutable(QStringLiteral("catdoc")).isEmpty()) QSKIP("catdoc is not installed");
  const FileText r = kv::files::extractFileText(extractDataFile(QStringLiteral("contract.doc")), {true, false});
  QVERIFY2(r.textSet && r.htmlSet, qPrintable(r.warning));
  QCOMPARE(r.text, QStringLiteral("Договор поставки № 15\nContract <b>столы</b> & Co"));
  QVERIFY(r.html.contains(QStringLiteral("<p>Contract &lt;b&gt;столы&lt;/b&gt; &amp; Co</p>")));
}

void TextExtractTest::workbookOneCellALine_data() {
  QTest::addColumn<QString>("file");  // a shipped file, or "" for the sheets below
  QTest::addColumn<QStringList>("sheets");
  QTest::addColumn<QString>("text");
  // Lines cover only the used range, so the empty rows and columns before C4 give none.
  QTest::newRow("one filled cell, one line")
      << "" << QStringList{kvtest::strCell("C4", "Один")} << "Один\n";
  // The range B2 to C3 is read row by row: а, б, the empty B3, г. An empty cell inside the range
  // keeps its line.
  QTest::newRow("2x2 with an empty cell, four lines")
      << "" << QStringList{kvtest::strCell("B2", "а") + kvtest::strCell("C2", "б") + kvtest::strCell("C3", "г")}
      << "а\nб\n\nг\n";
  // The second sheet is empty and adds no line, so the third sheet's text follows directly after
  // the first.
  QTest::newRow("shared strings and numbers, sheet after sheet")
      << ""
      << QStringList{"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>1200.5</v></c></row>", QString(),
                     "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"}
      << "Цена\n1200,5\nВторой лист\n";
  QTest::newRow("markup in a cell stays text")
      << "" << QStringList{kvtest::strCell("A1", "<b>x</b> & <script>")} << "<b>x</b> & <script>\n";
  // The used range is a rectangle two columns wide, so the date in the third row is followed by a
  // blank line for the empty cell beside it. The second sheet then adds its single cell.
  QTest::newRow("xls") << "estimate.xls" << QStringList()
                       << "Наименование\nСумма\nКирпич\n1200,5\n15.03.2024\n\nОдин\n";
}

void TextExtractTest::workbookOneCellALine() {
  QFETCH(QString, file);
  QFETCH(QStringList, sheets);
  QFETCH(QString, text);
  QTemporaryDir dir;
  QString path = file.isEmpty() ? dir.filePath(QStringLiteral("book.Xlsx")) : extractDataFile(file);
  if (file.isEmpty()) {
    QList<kvtest::XlsxSheet> list;
    // Sheets are named by their position: the list is still empty at the first one, so it becomes
    // "Лист1".
    for (const QString& s : sheets) list << kvtest::XlsxSheet{QStringLiteral("Лист%1").arg(list.size() + 1), s};
    QVERIFY(kvtest::writeXlsx(path, list, QStringLiteral("<si><t>Цена</t></si><si><t>Второй лист</t></si>")));
  }
  const FileText r = kv::files::extractFileText(path, {true, false});
  QVERIFY2(r.textSet && r.htmlSet, qPrintable(r.warning));
  QCOMPARE(r.text, text);
  // The rendering is a table of the same cells, their text escaped.
  for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
    QVERIFY2(r.html.contains(QStringLiteral("<td>") + line.toHtmlEscaped() + QStringLiteral("</td>")), qPrintable(r.html));
  QVERIFY(!r.html.contains(QStringLiteral("<b>")) && !r.html.contains(QStringLiteral("<script>")));
}

void TextExtractTest::damagedFilesGiveNothing_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::newRow("docx that is no zip") << "a.docx" << "garbage";
  QTest::newRow("docx without its main part") << "b.docx" << "no main";
  QTest::newRow("docx with broken xml") << "c.docx" << "broken";
  QTest::newRow("xlsx that is no zip") << "d.xlsx" << "garbage";
  QTest::newRow("xlsx without its sheet") << "e.xlsx" << "no sheet";
  QTest::newRow("xls that is no workbook") << "f.xls" << "garbage";
  QTest::newRow("rtf that is no rtf") << "g.rtf" << "garbage";
  QTest::newRow("pdf that is no pdf") << "h.pdf" << "garbage";
  QTest::newRow("empty docx") << "i.docx" << "empty";
  // No branch below handles the kind "missing", so no file is written and the path leads nowhere.
  QTest::newRow("missing file") << "j.xlsx" << "missing";
}

void TextExtractTest::damagedFilesGiveNothing() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QTemporaryDir dir;
  const QString path = dir.filePath(name);
  // The bytes begin with the signature of a zip file, so a reader that checks just the first four
  // bytes of a docx or xlsx is caught as well.
  if (kind == QLatin1String("garbage")) writeFile(dir, name, QByteArray("PK\x03\x04 this is not what it claims"));
  if (kind == QLatin1String("empty")) writeFile(dir, name, {});
  // The package is a proper zip, and its relations name word/document.xml, but that part is not in
  // it.
  if (kind == QLatin1String("no main"))
    QVERIFY(kvtest::writeZip(path, {{"_rels/.rels", kvtest::rootRels("word/document.xml")}, {"word/other.xml", "<x/>"}}));
  if (kind == QLatin1String("broken"))
    QVERIFY(kvtest::writeZip(path, {{"word/document.xml", "<w:document xmlns:w=\"x\"><w:body><w:p>"}}));
  if (kind == QLatin1String("no sheet")) {
    // Only the sheet part is removed. The workbook part still lists the sheet, so the reader finds
    // a reference that leads to nothing.
    kvtest::ZipParts parts = kvtest::xlsxParts({{QStringLiteral("Лист1"), kvtest::strCell("A1", "x")}});
    parts.removeIf([](const auto& p) { return p.first.contains(QLatin1String("worksheets")); });
    QVERIFY(kvtest::writeZip(path, parts));
  }
  const FileText r = kv::files::extractFileText(path, kAll);
  QVERIFY(!r.textSet);
  QVERIFY(!r.htmlSet);
  QVERIFY(!r.warning.isEmpty());
  QVERIFY(r.warnUser);  // the user hears why the text was not kept
}

void TextExtractTest::pdfText() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Акт.PDF"));
  {
    // The braces matter: the painter and then the writer are destroyed at their end, and only then
    // is the PDF complete on disk. The painter is declared second so that it goes first.
    QPdfWriter pdf(path);
    QPainter p(&pdf);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    p.setFont(font);
    p.drawText(QPointF(200, 400), QStringLiteral("Акт сверки взаиморасчётов"));
    pdf.newPage();
    // The same painter goes on drawing on the new page, so the test sees whether pages after the
    // first are read.
    p.drawText(QPointF(200, 400), QStringLiteral("Second page"));
  }
  // A PDF is behind the picture gate although this one holds real text, so the document gate alone
  // gives nothing.
  QVERIFY(!kv::files::extractFileText(path, {true, false}).textSet);
  const FileText r = kv::files::extractFileText(path, {false, true});
  QVERIFY2(r.textSet, qPrintable(r.warning));
  QVERIFY2(r.text.contains(QStringLiteral("Акт сверки взаиморасчётов")), qPrintable(r.text));
  QVERIFY(r.text.contains(QStringLiteral("Second page")));
  QVERIFY(!r.htmlSet);
}

void TextExtractTest::ocrOfPictureAndScannedPdf() {
  if (!ocrAvailable()) QSKIP("tesseract with Russian and English data is not installed");
  const QImage page = printedPage();
  // Without a font the recognition would fail for a reason that has nothing to do with the code
  // under test.
  if (!hasInk(page)) QSKIP("no font to draw the test page with");
  QTemporaryDir dir, tmp;
  // The page images of a scanned PDF go to a private folder that is gone afterwards.
  const QByteArray oldTmp = qgetenv("TMPDIR");
  // The variable must be set before the extraction starts, so that its temporary files land in a
  // folder used for nothing else and leftovers can be seen.
  qputenv("TMPDIR", QFile::encodeName(tmp.path()));
  const QString jpg = dir.filePath(QStringLiteral("скан.JPG"));
  QVERIFY(page.save(jpg, "JPEG", 95));
  const QString pdfPath = dir.filePath(QStringLiteral("скан.pdf"));
  {
    QPdfWriter pdf(pdfPath);
    pdf.setResolution(150);
    QPainter p(&pdf);
    // The page holds only an image and no text, so the words can come only from recognition. 1400
    // by 420 pixels are scaled to 1200 by 360, which keeps the proportions.
    p.drawImage(QRect(0, 0, 1200, 360), page);
  }
  for (const QString& path : {jpg, pdfPath}) {
    const FileText r = kv::files::extractFileText(path, {false, true});
    QVERIFY2(r.textSet, qPrintable(r.warning));
    QVERIFY2(r.text.contains(QStringLiteral("ДОГОВОР")), qPrintable(r.text));
    QVERIFY2(r.text.contains(QStringLiteral("CONTRACT")), qPrintable(r.text));
  }
  // Hidden entries are listed too, so a forgotten folder with a leading dot would also be noticed.
  QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
  // A null value means the variable was not set before; it is then removed again, as setting it to
  // an empty string would not be the same state.
  if (oldTmp.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", oldTmp);
}

void TextExtractTest::missingProgramGivesWarning_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("program");
  QTest::newRow("doc without catdoc") << "contract.doc" << "catdoc";
  QTest::newRow("picture without tesseract") << "picture.png" << "tesseract";
  QTest::newRow("scanned pdf without tesseract") << "scan.pdf" << "tesseract";
}

void TextExtractTest::missingProgramGivesWarning() {
  QFETCH(QString, file);
  QFETCH(QString, program);
  QTemporaryDir dir, emptyBin;
  QString path = extractDataFile(file);
  if (file == QLatin1String("picture.png")) {
    path = dir.filePath(file);
    QVERIFY(printedPage().save(path, "PNG"));
  } else if (file == QLatin1String("scan.pdf")) {
    // The writer and painter live in this branch alone, so the file is finished when the branch
    // ends, before the extraction reads it.
    path = dir.filePath(file);
    QPdfWriter pdf(path);
    QPainter p(&pdf);
    p.drawImage(QRect(0, 0, 1400, 420), printedPage());
  }
  // PATH now names just an empty folder, so the test gives the same result whether or not the
  // programs are installed on the machine.
  PathScope noPrograms(QFile::encodeName(emptyBin.path()));
  const FileText r = kv::files::extractFileText(path, kAll);
  QVERIFY(!r.textSet);
  QVERIFY(!r.htmlSet);
  QVERIFY2(r.warning.contains(program), qPrintable(r.warning));
  QVERIFY(!r.warnUser);  // a program not installed stays quiet at each file
}

void TextExtractTest::progressWindowReturnsResult() {
  QTemporaryDir bin;
  // The pause keeps the work going for about a second, so the result comes back through a window
  // that really had to wait. The script calls sleep by its full path and so needs nothing from
  // PATH.
  writeFakeCatdoc(bin, bin.filePath(QStringLiteral("pid")), QStringLiteral("/bin/sleep 1; echo 'Медленный документ'"));
  PathScope fake(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
  const FileText r = kv::files::extractFileTextWithProgress(extractDataFile(QStringLiteral("contract.doc")), {true, false});
  QVERIFY(!r.cancelled);
  QVERIFY2(r.textSet, qPrintable(r.warning));
  // The line break that echo adds at the end is not part of the result.
  QCOMPARE(r.text, QStringLiteral("Медленный документ"));
  // Files the gates keep out never start the work.
  QVERIFY(!kv::files::extractFileTextWithProgress(extractDataFile(QStringLiteral("contract.doc")), {false, true}).textSet);
}

void TextExtractTest::cancelKillsProgram() {
  QTemporaryDir bin;
  const QString pidFile = bin.filePath(QStringLiteral("pid"));
  // With exec the shell turns into sleep and keeps its process id, so the id in the file belongs
  // to the process that must be gone at the end. Without it, the shell could end while sleep went
  // on unseen.
  writeFakeCatdoc(bin, pidFile, QStringLiteral("exec /bin/sleep 120"));
  PathScope fake(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));

  bool clicked = false;
  QTimer poll;
  poll.setInterval(20);
  // The timer fires while the blocking call below runs its event loop, which is how the test can
  // press a button in a window that call has opened.
  connect(&poll, &QTimer::timeout, this, [&] {
    // The id file appears once the program has started, so cancelling earlier would not test that
    // a running program is stopped. The flag keeps later ticks from clicking again.
    if (clicked || !QFile::exists(pidFile)) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // The window is not handed out by the call, so it is searched for by object name among the
      // top-level widgets; renaming it or the button breaks this test.
      if (w->objectName() != QLatin1String("TextExtractProgress") || !w->isVisible()) continue;
      auto* cancel = w->findChild<QPushButton*>(QStringLiteral("btnCancel"));
      QVERIFY(cancel);
      QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
      clicked = true;
      cancel->click();
    }
  });
  poll.start();
  QElapsedTimer elapsed;
  elapsed.start();
  const FileText r = kv::files::extractFileTextWithProgress(extractDataFile(QStringLiteral("contract.doc")), {true, false});
  poll.stop();
  // Back long before the program would have ended by itself: it was stopped, not waited for.
  QVERIFY(elapsed.elapsed() < 100 * 1000);
  // Without this check, a call that returned for some other reason before the click could pass as
  // cancelled.
  QVERIFY(clicked);
  QVERIFY(r.cancelled);
  QVERIFY(!r.textSet && !r.htmlSet);
  QFile f(pidFile);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const int pid = f.readAll().trimmed().toInt();
  // A file without a number gives 0, and kill with 0 would address the test's own process group.
  // Signal 0 below sends nothing and only asks whether the process exists; the answer ESRCH means
  // it is gone. That is retried for up to ten seconds, because a killed process still counts as
  // existing until it is reaped.
  QVERIFY(pid > 0);
  // The program ran under the reader helper; killed with it, it is reaped by the system.
  QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0 && errno == ESRCH, 10000);
}

KV_TEST(TextExtractTest)
#include "test_textextract.moc"
