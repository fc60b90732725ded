/*
 * Two test classes cover the program's help. The first examines the shipped pages: topic names
 * from a fixed list and from string literals in the sources must each have a file, and the links
 * in the pages must classify as usable. The second builds a small help folder with a page just
 * outside it and a symbolic link leading there, then drives HelpWindow, its browser and
 * openHelpTopic and looks for the outside text. Web and mail links end in a recorder and messages
 * in scripted dialogs, both emptied before each test.
 */
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/dialogs.h"
#include "core/help/helppages.h"
#include "core/ui/helpwindow.h"
#include "testregistry.h"

using namespace kv::ui;

namespace {

// The environment variable wins over the path fixed at build time, so the tests can run where the
// build-time source path does not apply. Set but empty counts as not set.
QString sourceDir() {
  const QString env = qEnvironmentVariable("KALVERO_SOURCE_DIR");
  return env.isEmpty() ? QStringLiteral(QT_TESTCASE_SOURCEDIR "/..") : env;
}

QString shippedHelpDir() { return sourceDir() + QStringLiteral("/resources/help"); }

bool writeHelpFile(const QString& path, const QByteArray& body) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(body) == body.size();
}

// valid must point to a bool; it is set on both ways out. An unreadable file gives false and an
// empty text.
QString readUtf8(const QString& path, bool* valid) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *valid = false;
    return {};
  }
  // QString::fromUtf8 would quietly put replacement characters in place of bad bytes; the decoder
  // remembers that it met them.
  QStringDecoder dec(QStringDecoder::Utf8);
  const QString text = dec.decode(f.readAll());
  *valid = !dec.hasError();
  return text;
}

}  // namespace

// Records what would have gone to the desktop's browser or mail program.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // QDesktopServices calls the handler by the name given at registration, so this must stay a slot
  // called open that takes one QUrl.
  void open(const QUrl& url) { urls.append(url); }
};

// The help pages shipped in resources/help.
class HelpPagesTest : public QObject {
  Q_OBJECT
 private slots:
  void everyNamedTopicHasPage();
  void pagesAreSoundHtml();
};

void HelpPagesTest::everyNamedTopicHasPage() {
  // The topics of the module tabs' help buttons, the start-up dialogs and the about window.
  QStringList topics = {
      kHelpStartPage, kHelpChooseTopic, kHelpSettingsTopic,
      "reestr_dogovor_modul.htm", "notifications_modul.htm", "topic30.htm", "topic31.htm",
      "topic33.htm", "calendar_modul.htm", "dvizhenie_modul.htm", "licenzii_modules.htm",
      "notarial_docs_modul.htm", "propuska_modul.htm", "corporate_upravlenie_modul.htm",
      "upravlenie_imushest_modul.htm", "smeta_calculate_modul.htm", "naryad_zadanie_modul.htm",
      "defect_vedomost_modul.htm", "topic17.htm", "Reports_modul.htm", "firebird_settings.htm",
      "zadachi_modul.htm", "mdb_settings.htm", "users.htm", "topic.htm",
  };
  // And every page name the code gives ("x.htm", "resources/help/x.htm"); comment lines are
  // left out, and so are the HTML reports the program writes itself.
  const QStringList notHelp = {"KAR.htm"};
  // The literal must be the page name from quote to quote, with an optional folder prefix that
  // stays out of the capture: "resources/help/users.htm" gives users.htm, while a name inside a
  // longer sentence does not match.
  const QRegularExpression literal(QStringLiteral("\"(?:resources/help/)?([A-Za-z0-9_]+\\.htm)\""));
  int fromCode = 0;
  for (const QString& sub : {QStringLiteral("/src"), QStringLiteral("/tools")}) {
    QDirIterator it(sourceDir() + sub, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      QVERIFY(f.open(QIODevice::ReadOnly));
      for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        // Only lines that begin with // are left out; a name in a comment after code still counts.
        if (line.trimmed().startsWith(QLatin1String("//"))) continue;
        for (const auto& m : literal.globalMatch(line)) {
          if (notHelp.contains(m.captured(1))) continue;
          topics << m.captured(1);
          ++fromCode;
        }
      }
    }
  }
  // Walking a folder that does not exist yields no files and no error. Without this check a wrong
  // source path would quietly reduce the test to the fixed list.
  QVERIFY(fromCode > 0);
  topics.removeDuplicates();
  // Missing pages are gathered first, so one failure names them all.
  QStringList missing;
  for (const QString& t : topics)
    if (!QFileInfo(QDir(shippedHelpDir()).filePath(t)).isFile()) missing << t;
  QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
}

void HelpPagesTest::pagesAreSoundHtml() {
  const QDir dir(shippedHelpDir());
  const QStringList pages = dir.entryList({"*.htm"}, QDir::Files);
  // A wrong folder gives an empty list and the loop would then check nothing.
  QVERIFY(pages.size() > 20);
  const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
  for (const QString& name : pages) {
    bool utf8 = false;
    const QString html = readUtf8(dir.filePath(name), &utf8);
    QVERIFY2(utf8, qPrintable(name));
    QVERIFY2(html.contains(QLatin1String("<meta charset=\"utf-8\">")), qPrintable(name));
    QVERIFY2(html.contains(QLatin1String("<title>")) && html.contains(QLatin1String("</html>")),
             qPrintable(name));
    // Relative links are resolved against the page they stand on.
    const QUrl at = QUrl::fromLocalFile(dir.filePath(name));
    bool linksHome = false;
    for (const auto& m : href.globalMatch(html)) {
      const QString target = m.captured(1);
      const HelpLink link = classifyHelpLink(QUrl(target), at, dir.path());
      // Missing and refused targets fail here, and so does a bare "#part" link, which classifies
      // as Anchor. A shipped page that needs one would require this condition to change.
      QVERIFY2(link.kind == HelpLink::Kind::Page || link.kind == HelpLink::Kind::External,
               qPrintable(name + QStringLiteral(" -> ") + target));
      if (target == kHelpStartPage) linksHome = true;
    }
    // The link must equal the start page's name exactly; the same page with a fragment added does
    // not count as the way home.
    if (name != kHelpStartPage) QVERIFY2(linksHome, qPrintable(name));
  }
}

// The viewer over a small help folder of its own.
class HelpViewerTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void classifyLink_data();
  void classifyLink();
  void viewerFollowsOnlyItsFolder();
  void missingTopicSaysSo_data();
  void missingTopicSaysSo();
  void resourcesOutsideFolderAreNotRead();
  void openHelpTopicKeepsCurrentDirectory();
  void viewerOverModalWindowTakesInput();

 private:
  QString help() const { return root_.filePath("help"); }

  // Holds the help folder and outside.htm side by side, so "../outside.htm" leads to a real file
  // and a refusal cannot be mistaken for a missing page.
  QTemporaryDir root_;
  ScriptedDialogs scripted_;
  UrlRecorder urls_;
};

void HelpViewerTest::initTestCase() {
  QVERIFY(root_.isValid());
  QVERIFY(QDir(root_.path()).mkdir("help"));
  QVERIFY(writeHelpFile(help() + "/index.htm",
                    "<html><head><meta charset=\"utf-8\"></head><body><h1>Начало</h1>"
                    "<a href=\"a.htm\">a</a></body></html>"));
  QVERIFY(writeHelpFile(help() + "/a.htm",
                    "<html><head><meta charset=\"utf-8\"></head><body><p>Страница А</p>"
                    "<a name=\"part\"></a><p>Часть</p></body></html>"));
  // Exists inside the folder, so its row is refused for what it is and not for being absent.
  QVERIFY(writeHelpFile(help() + "/pic.png", "not really a picture"));
  // The word in this page is the marker later tests search for: if it shows up in the viewer, a
  // file outside the folder was read.
  QVERIFY(writeHelpFile(root_.filePath("outside.htm"), "<html><body>СЕКРЕТ</body></html>"));
  // A link inside the folder that leads out of it.
  QVERIFY(QFile::link(root_.filePath("outside.htm"), help() + "/escape.htm"));
  setDialogs(&scripted_);
  // From here on these three schemes go to the recorder, so following such a link starts no
  // browser or mail program.
  for (const char* s : {"http", "https", "mailto"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(s), &urls_, "open");
}

// Handlers, dialogs and the help folder are global settings; the first two point at members of
// this object and must be released before it is destroyed.
void HelpViewerTest::cleanupTestCase() {
  for (const char* s : {"http", "https", "mailto"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
  setDialogs(nullptr);
  setHelpFolder({});
}

void HelpViewerTest::init() {
  scripted_.clear();
  urls_.urls.clear();
}

void HelpViewerTest::classifyLink_data() {
  QTest::addColumn<QString>("link");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("page");  // file name of a Page, or the fragment of an Anchor
  using K = HelpLink::Kind;
  QTest::newRow("page") << "a.htm" << int(K::Page) << "a.htm";
  QTest::newRow("page with anchor") << "a.htm#part" << int(K::Page) << "a.htm";
  QTest::newRow("same folder by dot") << "./a.htm" << int(K::Page) << "a.htm";
  QTest::newRow("anchor only") << "#part" << int(K::Anchor) << "part";
  // A placeholder: classifyLink swaps it for the file URL of a.htm in the temporary folder.
  QTest::newRow("absolute file inside") << "FILE_INSIDE" << int(K::Page) << "a.htm";
  QTest::newRow("missing page") << "nope.htm" << int(K::Missing) << "";
  QTest::newRow("parent folder") << "../outside.htm" << int(K::Refused) << "";
  // Starting from help/, the path goes up, back into help, up again and ends at outside.htm.
  // Comparing the start of the path without resolving the dots would take it for an inside page.
  QTest::newRow("in and out again") << "../help/../outside.htm" << int(K::Refused) << "";
  // By its name this page is inside the folder; only following the symbolic link shows that it is
  // not.
  QTest::newRow("link leading out") << "escape.htm" << int(K::Refused) << "";
  QTest::newRow("file url outside") << "file:///etc/passwd" << int(K::Refused) << "";
  QTest::newRow("not a page") << "pic.png" << int(K::Refused) << "";
  // Two leading slashes make "server" a host, so the link points to another machine although it
  // ends in a page name.
  QTest::newRow("network path") << "//server/share/a.htm" << int(K::Refused) << "";
  QTest::newRow("ftp") << "ftp://example.org/a.htm" << int(K::Refused) << "";
  QTest::newRow("javascript") << "javascript:alert(1)" << int(K::Refused) << "";
  QTest::newRow("data") << "data:text/html,<b>x</b>" << int(K::Refused) << "";
  QTest::newRow("http without host") << "http:///a.htm" << int(K::Refused) << "";
  QTest::newRow("http") << "http://example.org/x" << int(K::External) << "";
  QTest::newRow("https") << "https://example.org/x" << int(K::External) << "";
  QTest::newRow("mailto") << "mailto:help@example.org" << int(K::External) << "";
}

void HelpViewerTest::classifyLink() {
  QFETCH(QString, link);
  QFETCH(int, kind);
  QFETCH(QString, page);
  if (link == "FILE_INSIDE") link = QUrl::fromLocalFile(help() + "/a.htm").toString();
  const QUrl current = QUrl::fromLocalFile(help() + "/index.htm");
  const HelpLink got = classifyHelpLink(QUrl(link), current, help());
  QCOMPARE(int(got.kind), kind);
  if (got.kind == HelpLink::Kind::Page) {
    QCOMPARE(QFileInfo(got.url.toLocalFile()).fileName(), page);
    // The canonical path has symbolic links resolved, which matters when the temporary folder
    // itself is reached through one. The added slash keeps a sibling such as help2 from passing as
    // help.
    QVERIFY(got.url.toLocalFile().startsWith(QDir(help()).canonicalPath() + '/'));
  }
  if (got.kind == HelpLink::Kind::Anchor) QCOMPARE(got.url.fragment(), page);
  // Against the "not found" text (no page shown) a relative link still means the folder.
  if (link == "a.htm") QCOMPARE(int(classifyHelpLink(QUrl(link), QUrl(), help()).kind), kind);
}

void HelpViewerTest::viewerFollowsOnlyItsFolder() {
  HelpWindow w(help());
  // An empty topic means the start page.
  QVERIFY(w.showTopic({}));
  QCOMPARE(w.windowTitle(), QString("Справка"));
  QCOMPARE(QFileInfo(w.currentPage().toLocalFile()).fileName(), QString("index.htm"));
  QVERIFY(w.browser()->toPlainText().contains("Начало"));

  w.followLink(QUrl("a.htm"));
  QVERIFY(w.browser()->toPlainText().contains("Страница А"));
  const QUrl onA = w.currentPage();

  // The four cover a parent path, a symbolic link, a foreign scheme and an absolute file. Each
  // must leave the shown page alone and give exactly one message.
  for (const char* bad : {"../outside.htm", "escape.htm", "ftp://example.org/", "file:///etc/passwd"}) {
    scripted_.clear();
    w.followLink(QUrl(QString::fromLatin1(bad)));
    QCOMPARE(w.currentPage(), onA);
    QVERIFY2(!w.browser()->toPlainText().contains("СЕКРЕТ"), bad);
    QCOMPARE(scripted_.calls().size(), 1);
    QVERIFY(scripted_.calls().at(0).text.startsWith("Эта ссылка не открывается из справки"));
  }

  w.followLink(QUrl("https://example.org/lessons"));
  w.followLink(QUrl("mailto:help@example.org"));
  // Both links are handed on in order, and the viewer stays on the page it was showing.
  QCOMPARE(urls_.urls, (QList<QUrl>{QUrl("https://example.org/lessons"),
                                    QUrl("mailto:help@example.org")}));
  QCOMPARE(w.currentPage(), onA);
  w.close();
}

void HelpViewerTest::missingTopicSaysSo_data() {
  QTest::addColumn<QString>("topic");
  QTest::newRow("no such page") << "nope.htm";
  QTest::newRow("parent folder") << "../outside.htm";
  QTest::newRow("absolute path") << QString();  // filled with the outside file's path
  QTest::newRow("link leading out") << "escape.htm";
}

void HelpViewerTest::missingTopicSaysSo() {
  QFETCH(QString, topic);
  // An empty row stands for the absolute path, which depends on the temporary folder.
  if (topic.isEmpty()) topic = root_.filePath("outside.htm");
  HelpWindow w(help());
  QVERIFY(!w.showTopic(topic));
  const QString text = w.browser()->toPlainText();
  // The text repeats the topic as it was asked for, and a refused topic reads the same as an
  // absent one.
  QVERIFY2(text.contains("Раздел справки не найден: " + topic), qPrintable(text));
  QVERIFY(!text.contains("СЕКРЕТ"));
  // No page counts as current after a miss, so the relative link followed next has to be resolved
  // against the help folder itself.
  QVERIFY(w.currentPage().isEmpty());
  // The way back to the contents works from there.
  w.followLink(QUrl("index.htm"));
  QVERIFY(w.browser()->toPlainText().contains("Начало"));
  w.close();
}

// The browser fetches pages and images through loadResource, so a check in followLink alone would
// not cover what a page pulls in by itself.
void HelpViewerTest::resourcesOutsideFolderAreNotRead() {
  HelpWindow w(help());
  QVERIFY(w.showTopic("index.htm"));
  HelpBrowser* b = w.browser();
  // Shows that a permitted page does load, so the invalid results below come from refusal and not
  // from a loader that fails on everything.
  QVERIFY(b->loadResource(QTextDocument::HtmlResource, QUrl("a.htm")).toByteArray().contains("Страница"));
  QVERIFY(!b->loadResource(QTextDocument::HtmlResource, QUrl("../outside.htm")).isValid());
  // Asked for as an image, the symbolic link must be refused too; the check does not depend on the
  // resource type.
  QVERIFY(!b->loadResource(QTextDocument::ImageResource, QUrl("escape.htm")).isValid());
  QVERIFY(!b->loadResource(QTextDocument::HtmlResource,
                           QUrl::fromLocalFile(root_.filePath("outside.htm"))).isValid());
  // History and direct calls go through the same gate.
  b->setSource(QUrl::fromLocalFile(root_.filePath("outside.htm")));
  QVERIFY(!b->toPlainText().contains("СЕКРЕТ"));
  w.close();
}

void HelpViewerTest::openHelpTopicKeepsCurrentDirectory() {
  QTemporaryDir elsewhere;
  const QString before = QDir::currentPath();
  QVERIFY(QDir::setCurrent(elsewhere.path()));
  // Read back instead of using elsewhere.path(), because the system may report the same folder
  // under another spelling when a symbolic link is involved.
  const QString cwd = QDir::currentPath();
  setHelpFolder(help());

  // Results are only collected here. A failed check returns at once, and before the restoring
  // calls below it would leave later tests in a temporary folder that is about to be deleted.
  const bool start = openHelpTopic({});
  const bool anchored = openHelpTopic("a.htm#part");
  const bool missing = openHelpTopic("nope.htm");
  const QString cwdAfter = QDir::currentPath();
  HelpWindow& w = helpWindow();
  const QString title = w.windowTitle();
  const bool shown = w.isVisible();
  w.close();
  setHelpFolder({});
  QDir::setCurrent(before);

  QVERIFY(start);
  QVERIFY(anchored);
  QVERIFY(!missing);
  QCOMPARE(cwdAfter, cwd);
  QCOMPARE(title, QString("Справка"));
  QVERIFY(shown);
}

void HelpViewerTest::viewerOverModalWindowTakesInput() {
  // Help asked for from a modal window must not open behind that window's modality.
  setHelpFolder(help());
  QDialog question;
  question.setWindowModality(Qt::ApplicationModal);
  Qt::WindowModality overModal = Qt::NonModal;
  // A zero timer fires once exec runs its event loop, when the question is already the active
  // modal window. The accept at its end is what lets exec return.
  QTimer::singleShot(0, &question, [&] {
    openHelpTopic("a.htm");
    overModal = helpWindow().windowModality();
    helpWindow().close();
    question.accept();
  });
  question.exec();
  // Opened again with no modal window around. The modality must follow the situation at each
  // opening and not stay as the previous one left it.
  openHelpTopic("a.htm");
  const Qt::WindowModality alone = helpWindow().windowModality();
  helpWindow().close();
  setHelpFolder({});
  // Compared only after the window is closed and the folder reset, so a failure leaves nothing
  // open for later tests.
  QCOMPARE(overModal, Qt::ApplicationModal);
  QCOMPARE(alone, Qt::NonModal);
}

KV_TEST(HelpPagesTest)
KV_TEST(HelpViewerTest)
#include "test_help.moc"
