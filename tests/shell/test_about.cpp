/*
 * Checks the about window: the texts it shows, copying the support address, which links it opens,
 * and its modal run over a parent. Settings come from an install.ini written to a temporary
 * folder, and widgets are found by object name and driven by clicks or emitted signals. For the
 * whole run the http, https and mailto handlers point at a recorder, so an opened address lands in
 * a list and no browser or mail program starts. That list is emptied before each test.
 */
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/installsettings.h"
#include "core/ui/aboutwindow.h"
#include "core/dialogs.h"
#include "core/ui/helpwindow.h"
#include "core/ui/skins.h"
#include "testregistry.h"

using namespace kv::ui;

namespace {

// A missing label gives a text such as "<no Label6>", so the comparison fails with the name in its
// message instead of crashing on a null pointer.
QString text(const QWidget& w, const char* name) {
  auto* l = w.findChild<QLabel*>(QString::fromLatin1(name));
  return l ? l->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

}  // namespace

// QDesktopServices calls the handler by its slot name, so open must stay a slot with this name in
// a Q_OBJECT class.
class AboutUrls : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls.append(url); }
};

class AboutWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void showsVersionAndInstallationContacts();
  void copyPutsExactlyTheAddress();
  void emptyContactsShowDash();
  void linksOpenOnlyWebAddresses_data();
  void linksOpenOnlyWebAddresses();
  void modalOverParentAndChooseOpensHelp();

 private:
  kv::InstallSettings contacts() const;

  QTemporaryDir dir_;
  AboutUrls urls_;
};

void AboutWindowTest::initTestCase() {
  QVERIFY(dir_.isValid());
  for (const char* s : {"http", "https", "mailto"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(s), &urls_, "open");
}

// The handlers are global to the program and point at a member of this object, so they must be
// removed before it goes away.
void AboutWindowTest::cleanupTestCase() {
  for (const char* s : {"http", "https", "mailto"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
}

// Qt Test runs this before each test function and each data row, so no row sees addresses left by
// another.
void AboutWindowTest::init() { urls_.urls.clear(); }

// The contacts as an installation gives them, read back from its install.ini.
kv::InstallSettings AboutWindowTest::contacts() const {
  QFile f(QDir(dir_.path()).filePath("install.ini"));
  // If the file cannot be written the settings come back empty, and the tests that expect contacts
  // then fail.
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write("[install]\n"
          "supportPhone=+7 (000) 000-00-00\n"
          "supportEmail=support@example.org\n"
          "webSite=https://example.org/kalvero\n"
          "videoLessonsUrl=https://video.example.org/lessons?list=1&x=2\n");
  // Closing flushes the text to disk, which must happen before load() reads the file.
  f.close();
  return kv::InstallSettings::load(dir_.path());
}

void AboutWindowTest::showsVersionAndInstallationContacts() {
  TForm4 w;
  w.prepare(contacts(), kSkinOffice2007Blue);
  QCOMPARE(w.windowTitle(), QString("Kalvero"));
  QCOMPARE(text(w, "Label6"), QString("Kalvero 2026"));
  QCOMPARE(text(w, "Label7"), QString("Версия : "));
  QCOMPARE(text(w, "Label8"), QString("20.0"));
  QCOMPARE(text(w, "Label11"), QString("v 20.0.101"));
  QCOMPARE(text(w, "Label9"), QString("Контакты"));
  QCOMPARE(text(w, "Label2"), QString("Телефон : "));
  QCOMPARE(text(w, "Label5"), QString("+7 (000) 000-00-00"));
  QCOMPARE(text(w, "Label3"), QString("E-mail : "));
  QVERIFY(text(w, "Label1").contains("support@example.org"));
  QCOMPARE(text(w, "Label4"), QString("Веб-страница : "));
  QVERIFY(text(w, "RzURLLabel1").contains("https://example.org/kalvero"));
  QCOMPARE(text(w, "Label12"), QString("Видео уроки : "));
  // An address with "&" is shown as it is, not as broken markup.
  QVERIFY(text(w, "RzURLLabel2").contains("list=1&amp;x=2"));
  QCOMPARE(w.findChild<QPushButton*>("SpeedButton1")->text(), QString("Закрыть"));
  QCOMPARE(w.findChild<QPushButton*>("SpeedButton2")->text(), QString("Нас выбирают"));
  // The frame offers no close button, so the user leaves through the window's own buttons.
  QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
}

void AboutWindowTest::copyPutsExactlyTheAddress() {
  TForm4 w;
  w.prepare(contacts(), kSkinCaramel);
  // Starts from a different text, so a button that copies nothing is noticed.
  QApplication::clipboard()->setText("прежнее");
  auto* copy = w.findChild<QToolButton*>("RzToolButton4");
  QCOMPARE(copy->text(), QString("Скопировать"));
  copy->click();
  QCOMPARE(QApplication::clipboard()->text(), QString("support@example.org"));
}

void AboutWindowTest::emptyContactsShowDash() {
  TForm4 w;
  w.prepare(contacts(), kSkinCaramel);
  // The same window is prepared twice, so contacts left over from the first call would show up
  // here.
  w.prepare(kv::InstallSettings{}, kSkinCaramel);  // a second show with nothing set
  for (const char* name : {"Label5", "Label1", "RzURLLabel1", "RzURLLabel2"})
    QCOMPARE(text(w, name), QString("—"));
  QVERIFY(!w.findChild<QToolButton*>("RzToolButton4")->isEnabled());
  w.findChild<QToolButton*>("Image1")->click();
  QVERIFY(urls_.urls.isEmpty());
}

void AboutWindowTest::linksOpenOnlyWebAddresses_data() {
  QTest::addColumn<QString>("site");
  QTest::addColumn<QString>("opened");  // empty: nothing may be opened
  QTest::newRow("https") << "https://example.org/kalvero" << "https://example.org/kalvero";
  QTest::newRow("bare host") << "www.example.org" << "http://www.example.org";
  QTest::newRow("file") << "file:///etc/passwd" << "";
  QTest::newRow("local path") << "/usr/bin/xterm" << "";
  QTest::newRow("javascript") << "javascript:alert(1)" << "";
}

void AboutWindowTest::linksOpenOnlyWebAddresses() {
  QFETCH(QString, site);
  QFETCH(QString, opened);
  kv::InstallSettings s = contacts();
  s.webSite = site;
  TForm4 w;
  w.prepare(s, kSkinCaramel);
  // The site is tried in two ways, by the picture button and by the label's link signal, which is
  // why an allowed address is expected twice in the list. The signal is emitted directly, so the
  // handler is tested even when the label shows no link.
  w.findChild<QToolButton*>("Image1")->click();
  auto* link = w.findChild<QLabel*>("RzURLLabel1");
  emit link->linkActivated(site);
  if (opened.isEmpty()) {
    QVERIFY(urls_.urls.isEmpty());
    // A refused address is still shown, but as plain text, so nothing in it is read as markup.
    QCOMPARE(link->textFormat(), Qt::PlainText);
    QCOMPARE(link->text(), site);
  } else {
    QCOMPARE(urls_.urls, (QList<QUrl>{QUrl(opened), QUrl(opened)}));
  }
  urls_.urls.clear();
  // The signal carries an empty link, so the address that opens must come from the settings.
  emit w.findChild<QLabel*>("Label1")->linkActivated({});
  QCOMPARE(urls_.urls, QList<QUrl>{QUrl("mailto:support@example.org")});
}

// showAboutWindow blocks while the dialog is open, so the timer's lambda does its work inside that
// modal loop. It stores what it sees in locals that are checked afterwards, because a failing
// QVERIFY would leave only the lambda and the dialog would stay open.
void AboutWindowTest::modalOverParentAndChooseOpensHelp() {
  QTemporaryDir help;
  {
    QFile f(help.filePath("helpchoose.htm"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html><head><meta charset=\"utf-8\"></head><body>Нас выбирают</body></html>");
  }
  setHelpFolder(help.path());
  // Opening the help must not change the current folder; this is compared at the end.
  const QString cwd = QDir::currentPath();

  QMainWindow main;
  main.resize(900, 700);
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));

  QString seen, helpPage;
  bool modal = false, centred = false, helpModal = false;
  QTimer::singleShot(0, &main, [&] {
    auto* about = qobject_cast<TForm4*>(QApplication::activeModalWidget());
    if (!about) return;
    seen = about->objectName();
    modal = about->isModal();
    // Allows for rounding and window frames: 15 pixels across and 20 down make 35 and pass, 20 and
    // 20 make 40 and fail.
    centred = (about->frameGeometry().center() - main.frameGeometry().center()).manhattanLength() < 40;
    about->findChild<QPushButton*>("SpeedButton2")->click();
    helpPage = QFileInfo(helpWindow().currentPage().toLocalFile()).fileName();
    helpModal = helpWindow().windowModality() == Qt::ApplicationModal;
    // Help is modal to the whole application, so it is closed first; the click after it ends the
    // about dialog and lets showAboutWindow return.
    helpWindow().close();
    about->findChild<QPushButton*>("SpeedButton1")->click();
  });
  showAboutWindow(contacts(), kSkinCaramel, &main);
  // The help folder is a global setting, and the temporary one is deleted when this test ends.
  setHelpFolder({});

  QCOMPARE(seen, QString("TForm4"));
  QVERIFY(modal);
  QVERIFY(centred);
  QCOMPARE(helpPage, QString("helpchoose.htm"));
  QVERIFY(helpModal);
  QCOMPARE(QDir::currentPath(), cwd);
  QVERIFY(main.isVisible());
  QVERIFY(!QApplication::activeModalWidget());
}

KV_TEST(AboutWindowTest)
#include "test_about.moc"
