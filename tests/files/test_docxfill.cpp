/*
 * Checks the filling of placeholders in Word documents: small packages are built in memory, filled
 * from one shared set of values and read back as paragraph texts. run() and para() write the
 * markup, docx() packs it, standardFill() supplies the values and paragraphsOf() gives a list to
 * compare. Markup cases are rows of one data-driven test, while other tests look at the raw XML,
 * the untouched parts, refused input and the conversion of a .doc. Checks that need LibreOffice
 * are skipped where it is absent. The conversion test changes the temp copy root and the office
 * program for code outside itself, so it has to put both back.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "core/files/tempcopies.h"
#include "core/office/docconvert.h"
#include "core/office/docxfill.h"
#include "core/office/docxreader.h"
#include "core/office/docxwriter.h"
#include "core/office/zippackage.h"
#include "officecheck.h"
#include "officefixtures.h"
#include "testregistry.h"

using namespace kv::office;

namespace {

// The text goes into the XML unescaped, so a caller has to write entities such as &lt; itself.
// Without props the w:rPr element is left out altogether. The preserve attribute keeps the outer
// blanks of pieces such as "До ".
QString run(const QString& text, const QString& props = {}) {
  return QStringLiteral("<w:r>") + (props.isEmpty() ? QString() : QStringLiteral("<w:rPr>") + props + QStringLiteral("</w:rPr>")) +
         QStringLiteral("<w:t xml:space=\"preserve\">") + text + QStringLiteral("</w:t></w:r>");
}
QString para(const QString& inner) { return QStringLiteral("<w:p>") + inner + QStringLiteral("</w:p>"); }

// Serves both as a value and as part of an expected text. The letter takes two bytes in UTF-8, so
// the 401 characters are 802 bytes and a limit counted in either unit would show up.
const QString kLong = QString(401, u'ж');

// Builds a new object on each call, so one test cannot affect another. The keys include their
// square brackets. The expected texts of the data rows repeat these values, so a change here has
// to be made there too.
DocxFill standardFill() {
  DocxFill f;
  f.ReplacePlaceholder(QStringLiteral("[Основные,Номер]"), QStringLiteral("12/3"));
  f.ReplacePlaceholder(QStringLiteral("[Контрагент1,Наименование]"), QStringLiteral("ООО «Ромашка»"));
  // A value holding another placeholder's text stays as it is.
  f.ReplacePlaceholder(QStringLiteral("[Ссылка]"), QStringLiteral("[Основные,Номер]"));
  // Holds the characters that XML has to escape, a CRLF and a tab. The CRLF has to come back as
  // one line break, not two.
  f.ReplacePlaceholder(QStringLiteral("[Текст]"), QStringLiteral("A & B <c> \"d\"\r\nвторая\tстрока"));
  f.ReplacePlaceholder(QStringLiteral("[Длинное]"), kLong);
  // A null value is accepted and removes the placeholder; a null key is refused, as
  // firstValueGivenStands() checks.
  f.ReplacePlaceholder(QStringLiteral("[Пусто]"), QString());
  return f;
}

QByteArray docx(const QString& body, const kvtest::ZipParts& extra = {}) {
  return writePackage(kvtest::docxParts(body, extra)).value();
}

// A missing main part or unreadable XML gives a one-item list with a marker text, so a failed
// comparison prints what went wrong instead of an empty list.
QStringList paragraphsOf(const QByteArray& package) {
  ZipPackage zip(package);
  const std::optional<QByteArray> xml = zip.part(QStringLiteral("word/document.xml"));
  if (!xml) return {QStringLiteral("<no main part>")};
  return docxParagraphsFromXml(*xml).value_or(QStringList{QStringLiteral("<broken>")});
}

}  // namespace

// Qt Test runs these slots in the order of declaration and calls placeholders() once for each row
// of placeholders_data(). The class has no fields, so the tests share nothing through it.
class DocxFillTest : public QObject {
  Q_OBJECT
 private slots:
  void placeholders_data();
  void placeholders();
  void valueTakesTheFormattingOfItsFirstRun();
  void otherPartsStayByteForByte();
  void firstValueGivenStands();
  void brokenInputIsRefused();
  void emptyTemplateIsAMinimalPackage();
  void wordKinds();
  void filledDocumentsOpenInLibreOffice();
  void docIsConvertedWhereLibreOfficeIs();
};

// Each row pairs body markup with the paragraph texts expected after filling. The rows mostly
// differ in where a placeholder is cut, because it has to be found in the joined text of a
// paragraph and not in a single run.
void DocxFillTest::placeholders_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("one run") << para(run("№ [Основные,Номер] от")) << QStringList{"№ 12/3 от"};
  QTest::newRow("two runs of different formatting")
      << para(run("До [Основные,", "<w:b/>") + run("Номер] после", "<w:i/>")) << QStringList{"До 12/3 после"};
  QTest::newRow("three runs") << para(run("[Контр", "<w:b/>") + run("агент1,Наим") + run("енование]!", "<w:u w:val=\"single\"/>"))
                              << QStringList{"ООО «Ромашка»!"};
  // The second placeholder starts in the run that holds the first. Replacing the first turns 16
  // characters into 4, so positions found before that no longer fit the text after it.
  QTest::newRow("twice in a paragraph") << para(run("[Основные,Номер] и [Основные,") + run("Номер]"))
                                        << QStringList{"12/3 и 12/3"};
  // The marks between the runs carry no text, so "[Основные", ",Номер" and "]" still join into one
  // placeholder.
  QTest::newRow("across a bookmark and a proofing mark")
      << para(run("[Основные") + "<w:proofErr w:type=\"spellStart\"/><w:bookmarkStart w:id=\"0\" w:name=\"x\"/>" +
              run(",Номер") + "<w:bookmarkEnd w:id=\"0\"/><w:proofErr w:type=\"spellEnd\"/>" + run("]"))
      << QStringList{"12/3"};
  // The runs are not direct children of the paragraph here: one half sits in the hyperlink and the
  // other in the smart tag.
  QTest::newRow("in a hyperlink and a smart tag")
      << para("<w:hyperlink w:anchor=\"a\">" + run("[Основные,") + "</w:hyperlink><w:smartTag w:element=\"x\">" +
              run("Номер]") + "</w:smartTag>")
      << QStringList{"12/3"};
  // The field's instruction is in w:instrText, not w:t, so it is no part of the expected text;
  // only the result after the "separate" mark is.
  QTest::newRow("in a field result")
      << para("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> DOCVARIABLE x </w:instrText></w:r>"
              "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
              run("[Основные,Номер]") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>")
      << QStringList{"12/3"};
  QTest::newRow("in a table cell")
      << QString("<w:tbl><w:tr><w:tc>" + para(run("[Основные,") + run("Номер]")) + "</w:tc><w:tc>" +
                 para(run("[Контрагент1,Наименование]")) + "</w:tc></w:tr></w:tbl>")
      << QStringList{"12/3", "ООО «Ромашка»"};
  // The text box's paragraph is its own; its drawn fallback is filled in step.
  QTest::newRow("in a text box")
      << para(run("До ") +
              "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx><w:txbxContent>" +
              para(run("[Основные,Ном") + run("ер]")) +
              "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent>" +
              para(run("[Основные,Номер]")) + "</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>" +
              run("[Основные,Номер] после"))
      << QStringList{"12/3", "До 12/3 после"};
  QTest::newRow("escaped text, line break and tab")
      << para(run("[Текст]")) << QStringList{"A & B <c> \"d\"\nвторая\tстрока"};
  // Inserted text is not searched again: the first placeholder turns into "[Основные,Номер]" and
  // stays so, while the same text written in the template becomes 12/3.
  QTest::newRow("a value holding a placeholder") << para(run("[Ссылка] [Основные,Номер]"))
                                                 << QStringList{"[Основные,Номер] 12/3"};
  // run() adds its tags first and the outer angle brackets are escaped afterwards. The patterns
  // "<[" and "]>" include the square bracket, so the tags themselves are not touched.
  QTest::newRow("401 characters whole") << para(run("<[Длинное]>").replace("<[", "&lt;[").replace("]>", "]&gt;"))
                                        << QStringList{"<" + kLong + ">"};
  QTest::newRow("letter case, Cyrillic too") << para(run("[ОСНОВНЫЕ,номер] [контрагент1,НАИМЕНОВАНИЕ]"))
                                             << QStringList{"12/3 ООО «Ромашка»"};
  QTest::newRow("empty value removes the placeholder") << para(run("а[Пусто]б")) << QStringList{"аб"};
  // The joined text ends in "[Основные,Номер[[Основные,Номер]]". The match starts at the innermost
  // opening bracket, so the unclosed piece and the outer pair of brackets remain around 12/3.
  QTest::newRow("unknown and unclosed stay") << para(run("[Нет такого] [Основные,Номер") + run("[[Основные,Номер]]"))
                                             << QStringList{"[Нет такого] [Основные,Номер[12/3]"};
  // A w:p inside a comment is no paragraph, and a ">" inside an attribute does not end the tag.
  // The last paragraph writes its brackets as character references, so a search of the raw XML for
  // "[" alone would pass it by.
  QTest::newRow("markup around paragraphs")
      << QString("<!-- <w:p> [x] --><w:p w:rsidR=\"a>b\"/>" + para(run("x") + "<w:r><w:t><![CDATA[[Основные,Номер]]]></w:t></w:r>") +
                 "<w:p w:rsidR=\"a>b\">" + run("&#91;Основные,Номер&#93;") + "</w:p>")
      << QStringList{"", "x12/3", "12/3"};
  // The prefix x is bound to kWordNs here, so elements have to be recognised by their namespace
  // and not by the letters "w:".
  QTest::newRow("a namespace declared inside the body")
      << QString("<w:tbl xmlns:x=\"%1\"><w:tr><w:tc><x:p><x:r><x:t>[Основные,Номер]</x:t></x:r></x:p></w:tc></w:tr></w:tbl>")
             .arg(kvtest::kWordNs)
      << QStringList{"12/3"};
  QTest::newRow("a tab stays outside placeholders")
      << para(run("[Осн") + "<w:r><w:tab/></w:r>" + run("]") + run("[Основные,Номер]"))
      << QStringList{"[Осн\t]12/3"};
}

void DocxFillTest::placeholders() {
  QFETCH(QString, body);
  QFETCH(QStringList, expected);
  QString error;
  const std::optional<QByteArray> out = standardFill().fill(docx(body), &error);
  QVERIFY2(out, qPrintable(error));
  QCOMPARE(paragraphsOf(*out), expected);
  // Reading only the paragraphs that hold a "[" gives what reading the whole text gives.
  const QByteArray main = ZipPackage(docx(body)).part("word/document.xml").value();
  // Both sides start from the same body, so fill() and fillXml() have to agree to the byte, markup
  // included, and not just in the paragraph texts.
  QCOMPARE(ZipPackage(*out).part("word/document.xml").value(), standardFill().fillXml(QString::fromUtf8(main)).value().toUtf8());
  // Where every placeholder was known, none is left anywhere in the main part (drawn fallbacks too).
  if (!expected.join(QString()).contains(u'[')) {
    // paragraphsOf() does not report the text box's fallback, so the raw XML is searched. The
    // opening pieces are enough to look for, since a placeholder cut between runs would not stand
    // there whole.
    const QString xml = QString::fromUtf8(ZipPackage(*out).part("word/document.xml").value());
    QVERIFY2(!xml.contains("[Основные") && !xml.contains("[Контрагент"), qPrintable(xml));
  }
}

// The whole value goes into the run where the placeholder starts, here the bold one. The italic
// run that held the rest is kept with an empty w:t, not removed.
void DocxFillTest::valueTakesTheFormattingOfItsFirstRun() {
  const QString body = para(run("[Основные,", "<w:b/>") + run("Номер]", "<w:i/>"));
  const std::optional<QString> xml = standardFill().fillXml(QString::fromUtf8(kvtest::wordDocumentXml(body)));
  QVERIFY(xml);
  QVERIFY2(xml->contains("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">12/3</w:t></w:r>"), qPrintable(*xml));
  QVERIFY2(xml->contains("<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r>"), qPrintable(*xml));
  // A line break and a tab of a value stand in its run.
  const std::optional<QString> broken = standardFill().fillXml(QString::fromUtf8(kvtest::wordDocumentXml(para(run("[Текст]", "<w:b/>")))));
  QVERIFY(broken);
  // The value closes its w:t, puts w:br or w:tab beside it and opens another w:t, all before the
  // single </w:r>, so each piece stays bold.
  QVERIFY2(broken->contains("&amp; B &lt;c&gt; &quot;d&quot;</w:t><w:br/><w:t xml:space=\"preserve\">вторая</w:t><w:tab/>"
                            "<w:t xml:space=\"preserve\">строка</w:t></w:r>"),
           qPrintable(*broken));
}

void DocxFillTest::otherPartsStayByteForByte() {
  const QByteArray header = "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                            "<w:p><w:r><w:t>[Основные,Номер]</w:t></w:r></w:p></w:hdr>";
  // The header holds the same placeholder as the body, so filling every part of the package would
  // be noticed.
  const QByteArray source = docx(para(run("[Основные,Номер]")), {{"word/header1.xml", header}, {"docProps/app.xml", "<x/>"}});
  const std::optional<QByteArray> out = standardFill().fill(source);
  QVERIFY(out);
  ZipPackage before(source), after(*out);
  QCOMPARE(after.partNames(), before.partNames());
  for (const QString& name : before.partNames())
    if (name != QLatin1String("word/document.xml")) QCOMPARE(after.part(name), before.part(name));
  // The header is left alone.
  QCOMPARE(after.part("word/header1.xml").value(), header);
  QCOMPARE(paragraphsOf(*out), QStringList{"12/3"});
}

void DocxFillTest::firstValueGivenStands() {
  DocxFill f;
  QVERIFY(f.ReplacePlaceholder("[Основные,Состояние]", "Открыт"));
  // Keys are compared without regard to letter case, so this is the same key again: the call
  // returns false and the first value stays.
  QVERIFY(!f.ReplacePlaceholder("[основные,состояние]", "второй"));
  QVERIFY(!f.ReplacePlaceholder(QString(), "x"));
  QCOMPARE(f.size(), 1);
  QCOMPARE(paragraphsOf(f.fill(docx(para(run("[Основные,Состояние]")))).value()), QStringList{"Открыт"});
}

void DocxFillTest::brokenInputIsRefused() {
  QString error;
  QVERIFY(!standardFill().fill("не документ", &error));
  QVERIFY(!error.isEmpty());
  // Cleared before each case, so that a message left by the previous one cannot pass for a new
  // one.
  error.clear();
  // The package and its relationship are sound, but the main part's XML breaks off with its
  // elements open.
  const QByteArray broken =
      writePackage({{"_rels/.rels", kvtest::rootRels("word/document.xml")}, {"word/document.xml", "<w:document><w:p>"}}).value();
  QVERIFY(!standardFill().fill(broken, &error));
  QVERIFY2(error.contains("повреждён"), qPrintable(error));
  error.clear();
  // The relationship names a main part that the package does not hold.
  const QByteArray noMain = writePackage({{"_rels/.rels", kvtest::rootRels("word/document.xml")}}).value();
  QVERIFY(!standardFill().fill(noMain, &error));
  QVERIFY(!error.isEmpty());
  error.clear();
  const QByteArray workbook = writePackage(kvtest::xlsxParts({{"Лист1", kvtest::strCell("A1", "[Основные,Номер]")}})).value();
  QVERIFY(!standardFill().fill(workbook, &error));
  QCOMPARE(error, QStringLiteral("Файл не является документом Word."));
}

void DocxFillTest::emptyTemplateIsAMinimalPackage() {
  const QByteArray& empty = emptyDocx();
  QVERIFY(isZipPackage(empty));
  QCOMPARE(emptyDocx(), empty);
  // One paragraph with empty text, which is not the same as a list without paragraphs.
  QCOMPARE(paragraphsOf(empty), QStringList{QString()});
  // The same parts always give the same bytes.
  QCOMPARE(writePackage({{"a.xml", "<a/>"}}), writePackage({{"a.xml", "<a/>"}}));
}

void DocxFillTest::wordKinds() {
  QCOMPARE(wordExtensionFor(emptyDocx()), QString(".docx"));
  // A hex escape takes in every hex digit that follows. The text after \xE1 starts with "r", which
  // is none, so the last byte stays as written.
  QCOMPARE(wordExtensionFor(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest")), QString(".doc"));
  QCOMPARE(wordExtensionFor(QByteArray()), QString(".doc"));
  QVERIFY(isOleDocument(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")));
  QVERIFY(!isOleDocument(emptyDocx()));
}

void DocxFillTest::filledDocumentsOpenInLibreOffice() {
  if (!kvtest::officeInstalled()) QSKIP("LibreOffice is not installed");
  QTemporaryDir dir;
  const QStringList bodies = {
      para(run("№ [Основные,", "<w:b/>") + run("Номер]")) + para(run("[Текст]")),
      QString("<w:tbl><w:tr><w:tc>" + para(run("[Контрагент1,Наименование]")) + "</w:tc></w:tr></w:tbl>"),
      para(run("[Длинное]")),
  };
  QStringList paths;
  for (int i = 0; i < bodies.size(); ++i) {
    const QString path = QDir(dir.path()).filePath(QStringLiteral("filled%1.docx").arg(i));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(standardFill().fill(docx(bodies[i])).value());
    f.close();
    paths << path;
  }
  paths << QDir(dir.path()).filePath("empty.docx");
  QFile e(paths.last());
  QVERIFY(e.open(QIODevice::WriteOnly));
  e.write(emptyDocx());
  e.close();
  // The texts come back in the order of the paths: three filled documents, then the empty one.
  const std::optional<QStringList> texts = kvtest::officeText(paths);
  QVERIFY(texts);
  // The parts before and after the line break are looked for separately, so it does not matter how
  // the suite writes the break.
  QVERIFY2((*texts)[0].contains("№ 12/3") && (*texts)[0].contains("A & B <c> \"d\"") && (*texts)[0].contains("вторая\tстрока"),
           qPrintable((*texts)[0]));
  QVERIFY2((*texts)[1].contains("ООО «Ромашка»"), qPrintable((*texts)[1]));
  QVERIFY((*texts)[2].contains(kLong));
  for (const QString& t : *texts) QVERIFY2(!t.contains('[') && t != kvtest::kNotConverted, qPrintable(t));
}

void DocxFillTest::docIsConvertedWhereLibreOfficeIs() {
  QTemporaryDir temp;
  kv::files::setTempCopyRoot(temp.path());
  // The environment variable has to name the source root. Unset, the path would start at /tests
  // and the open below would fail.
  QFile f(qEnvironmentVariable("KALVERO_SOURCE_DIR") + "/tests/files/data/contract.doc");
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QByteArray doc = f.readAll();
  // Without the suite the document is refused with the message asking for a .docx.
  setOfficeProgram(QDir(temp.path()).filePath("нет/soffice"));
  QVERIFY(!officeSuiteInstalled());
  DocConversion none = convertDocToDocx(doc);
  QVERIFY(!none.docx);
  QCOMPARE(none.error, docNeedsOfficeMessage());
  setOfficeProgram(QString());
  if (!officeSuiteInstalled()) {
    // QSKIP leaves the function at once, so the root has to be reset before it; otherwise it would
    // still name the directory that temp deletes.
    kv::files::setTempCopyRoot(QString());
    QSKIP("LibreOffice is not installed");
  }
  const DocConversion done = convertDocToDocx(doc);
  QVERIFY2(done.docx, qPrintable(done.error));
  QVERIFY(isZipPackage(*done.docx));
  // The exact text is up to the suite, so it only has to hold something other than blanks.
  QVERIFY(paragraphsOf(*done.docx).join(' ').simplified().size() > 0);
  // A cancel stops the suite at once.
  std::atomic<bool> cancel{true};
  QVERIFY(convertDocToDocx(doc, &cancel).cancelled);
  // Done while the root still names the test's own directory.
  kv::files::removeTempCopies();
  kv::files::setTempCopyRoot(QString());
}

// The Q_OBJECT class is defined in a .cpp, so its moc file has to be included here for the class
// to link.
KV_TEST(DocxFillTest)
#include "test_docxfill.moc"
