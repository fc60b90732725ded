#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/files/fileopening.h"
#include "core/files/objectfiles.h"
#include "core/files/tempcopies.h"
#include "core/dialogs.h"
#include "filestorefixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::files;
using kvtest::FilesFixture;
using kvtest::Store;

namespace {
const ObjectOwner kLetter{"2", "П-15", QString()};
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class OpeningTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void safeNames_data();
  void safeNames();
  void copiesAreOwnUniqueAndRemoved();
  void staleRunsAreRemoved();
  void linksByScheme_data();
  void linksByScheme();
  void openingALinkRow_data();
  void openingALinkRow();
  void executableNames_data();
  void executableNames();
  void storedFileOpensAFreshCopy();
  void storedExecutableAsksFirst();

 private:
  std::unique_ptr<QTemporaryDir> root_;
  ui::ScriptedDialogs dialogs_;
  QList<QUrl> opened_;
};

void OpeningTest::init() {
  root_ = std::make_unique<QTemporaryDir>();
  setTempCopyRoot(root_->filePath("copies"));
  dialogs_.clear();
  ui::setDialogs(&dialogs_);
  opened_.clear();
  setDesktopOpener([this](const QUrl& u) {
    opened_ << u;
    return true;
  });
}

void OpeningTest::cleanup() {
  setDesktopOpener({});
  ui::setDialogs(nullptr);
  removeTempCopies();
  setTempCopyRoot({});
}

void OpeningTest::safeNames_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("safe");
  QTest::newRow("parent") << "../x" << "x";
  QTest::newRow("parents only") << "../.." << "файл";
  QTest::newRow("folder") << "a/b" << "b";
  QTest::newRow("drive") << "C:\\x" << "x";
  QTest::newRow("windows path") << "C:\\Users\\Иван\\Договор.docx" << "Договор.docx";
  QTest::newRow("device") << "con" << "_con";
  QTest::newRow("device with extension") << "NUL.txt" << "_NUL.txt";
  QTest::newRow("empty") << "" << "файл";
  QTest::newRow("hidden") << " .bashrc" << "bashrc";
  QTest::newRow("refused characters") << "a<b>:c|d?.pdf" << "abcd.pdf";
  QTest::newRow("trailing dots") << "x.exe. . " << "x.exe";
  QTest::newRow("cyrillic") << "Акт №5 от 01.02.2026.pdf" << "Акт №5 от 01.02.2026.pdf";
  QTest::newRow("very long") << QString(300, QChar(0x0416)) + ".pdf" << QString(88, QChar(0x0416)) + ".pdf";
}

void OpeningTest::safeNames() {
  QFETCH(QString, stored);
  QFETCH(QString, safe);
  const QString got = safeFileName(stored);
  QCOMPARE(got, safe);
  QVERIFY(got.toUtf8().size() <= 180);
  // Whatever the name, the copy lands inside the folder.
  const QString copy = writeTempCopy(stored, "x");
  QVERIFY(!copy.isEmpty());
  QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(tempCopyFolder()).absoluteFilePath());
}

void OpeningTest::copiesAreOwnUniqueAndRemoved() {
  const QString one = writeTempCopy("Отчёт.pdf", "first");
  const QString two = writeTempCopy("Отчёт.pdf", "second");
  QVERIFY(!one.isEmpty() && !two.isEmpty());
  QVERIFY(one != two);
  QCOMPARE(QFileInfo(two).fileName(), QString("Отчёт (2).pdf"));
  QCOMPARE(readAll(one), QByteArray("first"));  // never overwritten by a later copy
  QCOMPARE(readAll(two), QByteArray("second"));
  const auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  QCOMPARE(QFile::permissions(one) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnlyFile);
  const auto dirPerms = QFile::permissions(tempCopyFolder());
  QVERIFY(!(dirPerms & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther)));
  QVERIFY(!(QFile::permissions(tempCopyRoot()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
  removeTempCopies();
  QVERIFY(!QFile::exists(one));
  QVERIFY(!QFile::exists(two));
}

void OpeningTest::staleRunsAreRemoved() {
  writeTempCopy("mine.txt", "x");
  const QString dead = QDir(tempCopyRoot()).filePath("run-999999999");
  QDir().mkpath(dead);
  QFile(dead + "/left.txt").open(QIODevice::WriteOnly);
  const QString alive = QDir(tempCopyRoot()).filePath("run-1");  // init is always running
  QDir().mkpath(alive);
  removeStaleTempCopies();
  QVERIFY(!QFile::exists(dead));
  QVERIFY(QFile::exists(alive));
  QVERIFY(QFile::exists(tempCopyFolder() + "/mine.txt"));
}

void OpeningTest::linksByScheme_data() {
  QTest::addColumn<QString>("link");
  QTest::addColumn<int>("kind");
  using K = LinkTarget::Kind;
  QTest::newRow("https") << "https://disk.example.ru/d/abc" << int(K::Web);
  QTest::newRow("http") << "HTTP://example.ru" << int(K::Web);
  QTest::newRow("mailto") << "mailto:office@example.ru" << int(K::Web);
  QTest::newRow("bare site") << "www.example.ru/page" << int(K::Web);
  QTest::newRow("file url") << "file:///srv/docs/a.pdf" << int(K::Local);
  QTest::newRow("path") << "/srv/docs/a.pdf" << int(K::Local);
  QTest::newRow("drive path") << "C:\\docs\\a.pdf" << int(K::Local);
  QTest::newRow("share") << "\\\\server\\docs\\a.pdf" << int(K::Local);
  QTest::newRow("javascript") << "javascript:alert(1)" << int(K::Refused);
  QTest::newRow("ftp") << "ftp://example.ru/a" << int(K::Refused);
  QTest::newRow("smb") << "smb://server/docs" << int(K::Refused);
  QTest::newRow("data") << "data:text/html,<b>x</b>" << int(K::Refused);
  QTest::newRow("custom handler") << "ms-word:ofe|u|https://x" << int(K::Refused);
  QTest::newRow("empty") << "  " << int(K::Refused);
}

void OpeningTest::linksByScheme() {
  QFETCH(QString, link);
  QFETCH(int, kind);
  QCOMPARE(int(classifyLink(link).kind), kind);
  // A refused link is never handed to the desktop, and the user is told.
  if (kind == int(LinkTarget::Kind::Refused)) {
    QVERIFY(!openLink(link, false));
    QVERIFY(opened_.isEmpty());
    QCOMPARE(dialogs_.calls().size(), 1);
  }
}

void OpeningTest::openingALinkRow_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("runBit");
  QTest::addColumn<bool>("asked");
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("opened");
  QTest::newRow("document") << "a.pdf" << false << false << int(ui::kNo) << true;
  QTest::newRow("script declined") << "run.sh" << false << true << int(ui::kNo) << false;
  QTest::newRow("program accepted") << "setup.EXE" << false << true << int(ui::kYes) << true;
  QTest::newRow("run bit") << "notes.txt" << true << true << int(ui::kNo) << false;
  QTest::newRow("launcher") << "x.desktop" << false << true << int(ui::kNo) << false;
}

void OpeningTest::openingALinkRow() {
  QFETCH(QString, name);
  QFETCH(bool, runBit);
  QFETCH(bool, asked);
  QFETCH(int, answer);
  QFETCH(bool, opened);
  const QString path = root_->filePath(name);
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
  }
  if (runBit) QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
  FilesFixture fx(Store::Blob);
  const qint64 key = addObjectLink(fx.session, kLetter, path, QString(), false);
  dialogs_.answer(answer);
  QCOMPARE(openFileRow(fx.session, FileTable::Object, key), opened);
  QCOMPARE(dialogs_.calls().size(), asked ? 1 : 0);
  if (asked) QCOMPARE(dialogs_.calls()[0].text, executableQuestion(name));
  QCOMPARE(opened_.size(), opened ? 1 : 0);
  if (opened) QCOMPARE(opened_[0], QUrl::fromLocalFile(path));
}

void OpeningTest::executableNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("executable");
  for (const char* n : {"a.exe", "A.BAT", "x.cmd", "y.com", "s.msi", "r.sh", "l.desktop", "j.jar", "p.ps1", "v.vbs",
                        "w.js", "dir\\x.scr", "x.exe."})
    QTest::newRow(n) << QString(n) << true;
  for (const char* n : {"a.pdf", "b.docx", "exe", "c.exe.pdf", "noext", "d.json"})
    QTest::newRow(n) << QString(n) << false;
}

void OpeningTest::executableNames() {
  QFETCH(QString, name);
  QFETCH(bool, executable);
  QCOMPARE(isExecutableName(name), executable);
}

void OpeningTest::storedFileOpensAFreshCopy() {
  FilesFixture fx(Store::Blob);
  const qint64 a = addObjectFile(fx.session, kLetter, fx.writeFile("one/письмо.pdf", "первое"), QString());
  const qint64 b = addObjectFile(fx.session, kLetter, fx.writeFile("two/письмо.pdf", "второе"), QString());
  QVERIFY(openFileRow(fx.session, FileTable::Object, a));
  QVERIFY(openFileRow(fx.session, FileTable::Object, b));
  QCOMPARE(opened_.size(), 2);
  // Two files of one name: each opens its own bytes, in the user's own folder.
  QVERIFY(opened_[0] != opened_[1]);
  QCOMPARE(readAll(opened_[0].toLocalFile()), QByteArray("первое"));
  QCOMPARE(readAll(opened_[1].toLocalFile()), QByteArray("второе"));
  for (const QUrl& u : opened_) QVERIFY(u.toLocalFile().startsWith(tempCopyRoot() + "/"));
  QVERIFY(QDir(fx.session.dbFolder).entryList({"TEMP*"}, QDir::Dirs).isEmpty());
  QVERIFY(dialogs_.calls().isEmpty());
}

void OpeningTest::storedExecutableAsksFirst() {
  FilesFixture fx(Store::Blob);
  const qint64 key = addObjectFile(fx.session, kLetter, fx.writeFile("счёт.pdf.exe", "MZ"), QString());
  dialogs_.answer(ui::kNo);
  QVERIFY(!openFileRow(fx.session, FileTable::Object, key));
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls()[0].kind, ui::ScriptedDialogs::Kind::YesNo);
  QVERIFY(opened_.isEmpty());
  QVERIFY(QDir(tempCopyFolder()).entryList(QDir::Files).isEmpty());  // nothing written either
}

KV_TEST(OpeningTest)
#include "test_opening.moc"
