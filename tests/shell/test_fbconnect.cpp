/*
 * Checks how a Firebird server and database path are validated, tried and stored in
 * FireBirdOptions.ini, first through the kv::filestore functions and then through the TIB_CONECT
 * dialog. Connections live by name in Qt's global QSqlDatabase registry, so the tests look there
 * to see what was kept or dropped, and cleanup closes the names they use. Failures are produced
 * with a closed local port or with spoiled login data; tests that need a real database skip when
 * no server is found. A failed choice must leave the options file as it was.
 */
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "core/filestore/fbconnect.h"
#include "core/ui/filestore/fbconnectdialog.h"
#include "core/dialogs.h"
#include "firebirdtest.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::filestore;

namespace {

// Whole texts are compared, so a change of wording in the program has to be repeated here.
const QString kOk = QStringLiteral("Успешное подключение к базе данных");
const QString kFailed = QStringLiteral("Не удалось подключится к базе данных");
// Nothing listens on port 1 of the loopback: the refusal comes at once, no server needed.
const QString kClosedPort = QStringLiteral("127.0.0.1/1");

// The marker keeps an absent file apart from an empty one, which the "nothing was written" checks
// depend on.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The file is opened without text mode, so \r\n in a test body reaches the disk unchanged. A
// failed QVERIFY leaves only this helper: the failure is recorded, but the calling test runs on.
void writeBytes(const QString& path, const QByteArray& b) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(b);
}

// Asks contains first, because looking up an unknown name makes Qt print a warning. The false
// argument matters: by default database() opens a closed connection, and the check would then
// create the state it is meant to report.
bool isOpen(const QString& name) {
  return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

}  // namespace

class FbConnectTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void inputChecks_data();
  void inputChecks();
  void failedChoiceWritesNothing_data();
  void failedChoiceWritesNothing();
  void mailIntakeWithoutServerIsNotTried();
  void serverTestKeepsConnectionOnlyOnSuccess();
  void serverRefusals_data();
  void serverRefusals();
  void serverChoiceWritesBdPathKeepingOtherLines();
  void serverChoiceCreatesMissingFile();
  void serverProbeFromWorkerThread();
  void serverMailIntake();
  void dialogEmptyInputIsRefused_data();
  void dialogEmptyInputIsRefused();
  void dialogExitReportsExit();
  void dialogTestFailureKeepsDialogOpen();
  void dialogChoiceThroughServer();

 private:
  std::optional<kvtest::FirebirdServer> server();
  QString optionsPath() const { return dir_->filePath("FireBirdOptions.ini"); }
  // Replaced in init, so each test and each data row starts without an options file.
  std::unique_ptr<QTemporaryDir> dir_;
  ui::ScriptedDialogs dialogs_;
};

void FbConnectTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  dialogs_.clear();
  ui::setDialogs(&dialogs_);
  // Placed in init, the skip covers each test of the class, including those that need the driver
  // but no server.
  if (!QSqlDatabase::isDriverAvailable("QIBASE")) QSKIP("Qt's Firebird driver is not installed");
}

// Runs after a failed check too, so a connection left open cannot leak into the next test through
// the global registry. The names are closed whether or not the test opened them.
void FbConnectTest::cleanup() {
  ui::setDialogs(nullptr);
  closeFirebird(fileStoreConnectionName);
  closeFirebird(mailIntakeConnectionName);
  closeFirebird("kv_fbtest");
}

std::optional<kvtest::FirebirdServer> FbConnectTest::server() {
  auto s = kvtest::firebirdTestServer();
  if (!s) qInfo("no Firebird test server (scripts/test starts one with scripts/firebird-test-server)");
  return s;
}

// A macro, because QSKIP returns from the function it stands in and so has to expand inside the
// test body. REQUIRE_SERVER(fb) declares fbOpt, which owns the value, and fb, a reference into it
// that stays valid to the end of the test.
#define REQUIRE_SERVER(var)                                        \
  const auto var##Opt = server();                                  \
  if (!var##Opt) QSKIP("the Firebird test server is not running"); \
  const kvtest::FirebirdServer& var = *var##Opt;

void FbConnectTest::inputChecks_data() {
  QTest::addColumn<QString>("server");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("composed");
  QTest::newRow("no server") << "" << "/x.gdb" << "Не указан IP - адрес сервера" << "";
  QTest::newRow("blank server") << "   " << "/x.gdb" << "Не указан IP - адрес сервера" << "";
  // With both fields empty the server message is expected, so the server is checked before the
  // path.
  QTest::newRow("nothing") << "" << "" << "Не указан IP - адрес сервера" << "";
  QTest::newRow("no path") << "127.0.0.1" << " " << "Не указан путь к базе на сервере" << "";
  // Blanks around both parts are removed before they are joined with a colon. The second colon in
  // the result belongs to the drive letter of the Windows path.
  QTest::newRow("both, trimmed") << " 10.0.0.5 " << " C:\\KALVERO\\BASEFILE.GDB " << ""
                                 << "10.0.0.5:C:\\KALVERO\\BASEFILE.GDB";
}

void FbConnectTest::inputChecks() {
  QFETCH(QString, server);
  QFETCH(QString, path);
  QFETCH(QString, message);
  QFETCH(QString, composed);
  const FbCheck c = checkFbInput(server, path);
  QCOMPARE(c.ok, message.isEmpty());
  QCOMPARE(c.message, message);
  if (c.ok) {
    QCOMPARE(composeBdPath(server, path), composed);
    return;
  }
  // Nothing is tried and nothing written on bad input.
  QCOMPARE(chooseFileStore(dir_->path(), server, path, "u", "p").message, message);
  QCOMPARE(readBytes(optionsPath()), QByteArray("<missing>"));
  QVERIFY(!QSqlDatabase::contains(fileStoreConnectionName));
}

void FbConnectTest::failedChoiceWritesNothing_data() {
  QTest::addColumn<QByteArray>("before");
  QTest::newRow("existing file") << QByteArray("bdpath=10.0.0.5:/old.gdb\r\nother=1\r\n");
  // The marker works twice: it tells the test not to create a file, and it is what readBytes must
  // still return afterwards.
  QTest::newRow("no file") << QByteArray("<missing>");
}

void FbConnectTest::failedChoiceWritesNothing() {
  QFETCH(QByteArray, before);
  if (before != "<missing>") writeBytes(optionsPath(), before);
  const FbCheck c = chooseFileStore(dir_->path(), kClosedPort, "/srv/BASEFILE.GDB", "KVTEST", "secret");
  QVERIFY(!c.ok);
  QCOMPARE(c.message, kFailed);
  // Byte for byte, \r\n included. A successful choice rewrites line ends, so even a rewrite with
  // the old value would show up here.
  QCOMPARE(readBytes(optionsPath()), before);
  QVERIFY(!QSqlDatabase::contains(fileStoreConnectionName));
}

// A blank server means mail intake is not set up: not connected, yet no error text. Callers
// therefore cannot take an empty statusText as success and must look at connected.
void FbConnectTest::mailIntakeWithoutServerIsNotTried() {
  const MailIntakeStatus s = connectMailIntake("  ", "/srv/mail.fdb", "KVTEST", "secret");
  QVERIFY(!s.connected);
  QVERIFY(s.statusText.isEmpty());
  QVERIFY(!QSqlDatabase::contains(mailIntakeConnectionName));
}

void FbConnectTest::serverTestKeepsConnectionOnlyOnSuccess() {
  REQUIRE_SERVER(fb);
  FbCheck c = testFileStoreConnection(fb.serverText(), fb.database, fb.user, fb.password, "kv_fbtest");
  QCOMPARE(c.message, kOk);
  QVERIFY(c.ok);
  QVERIFY(isOpen("kv_fbtest"));
  // A later failed test drops the connection that was open.
  c = testFileStoreConnection(fb.serverText(), fb.dataDir + "/missing.fdb", fb.user, fb.password, "kv_fbtest");
  QVERIFY(!c.ok);
  QCOMPARE(c.message, kFailed);
  // Asks for the name itself and not only for a closed state: the connection must be gone from the
  // registry.
  QVERIFY(!QSqlDatabase::contains("kv_fbtest"));
}

// Each row names the one parameter to spoil. The others stay valid, so a refusal has a single
// cause.
void FbConnectTest::serverRefusals_data() {
  QTest::addColumn<QString>("what");
  QTest::newRow("missing file") << "path";
  QTest::newRow("wrong password") << "password";
  QTest::newRow("unknown user") << "user";
  QTest::newRow("closed port") << "port";
}

void FbConnectTest::serverRefusals() {
  REQUIRE_SERVER(fb);
  QFETCH(QString, what);
  const QString srv = what == "port" ? kClosedPort : fb.serverText();
  const QString path = what == "path" ? fb.dataDir + "/missing.fdb" : fb.database;
  const QString user = what == "user" ? QStringLiteral("NOBODY") : fb.user;
  const QString password = what == "password" ? fb.password + "x" : fb.password;
  const FbCheck c = testFileStoreConnection(srv, path, user, password, "kv_fbtest");
  QVERIFY(!c.ok);
  // All four causes give the same text; the message does not tell a wrong password from a missing
  // file.
  QCOMPARE(c.message, kFailed);
  QVERIFY(!QSqlDatabase::contains("kv_fbtest"));
}

void FbConnectTest::serverChoiceWritesBdPathKeepingOtherLines() {
  REQUIRE_SERVER(fb);
  // The key is in upper case, sits between other lines, and the file uses \r\n, so matching,
  // position and line ends are all put to the test.
  writeBytes(optionsPath(), "; kept\r\nlogin=files\r\nBDPATH=10.0.0.5:/old.gdb\r\ntail=2\r\n");
  const FbCheck c = chooseFileStore(dir_->path(), fb.serverText(), fb.database, fb.user, fb.password);
  QVERIFY2(c.ok, qPrintable(c.message));
  QVERIFY(c.message.isEmpty());
  QVERIFY(isOpen(fileStoreConnectionName));
  const QString bdpath = fb.serverText() + ":" + fb.database;
  // The old key is matched regardless of case and keeps its spelling and place, while only its
  // value changes. Comment and unknown lines survive, and \r\n becomes \n throughout.
  QCOMPARE(readBytes(optionsPath()), ("; kept\nlogin=files\nBDPATH=" + bdpath + "\ntail=2\n").toUtf8());
  // Start-up reads back what was written and reaches the same database.
  closeFirebird(fileStoreConnectionName);
  QString error;
  QVERIFY2(connectFileStoreAtStart(dir_->path(), fileStoreConnectionName, fb.user, fb.password, &error),
           qPrintable(error));
}

void FbConnectTest::serverChoiceCreatesMissingFile() {
  REQUIRE_SERVER(fb);
  QVERIFY(chooseFileStore(dir_->path(), fb.serverText(), fb.database, fb.user, fb.password).ok);
  // Without an earlier file the key is written in lower case, as the only line.
  QCOMPARE(readBytes(optionsPath()), ("bdpath=" + fb.serverText() + ":" + fb.database + "\n").toUtf8());
}

// A Qt SQL connection may be used only in the thread that created it, so the probe has to open and
// drop its own inside the worker. result() blocks until the worker is done, so the registry can be
// examined afterwards.
void FbConnectTest::serverProbeFromWorkerThread() {
  REQUIRE_SERVER(fb);
  const FbCheck good = QtConcurrent::run(probeFirebird, fb.serverText(), fb.database, fb.user, fb.password).result();
  QVERIFY(good.ok);
  const FbCheck bad =
      QtConcurrent::run(probeFirebird, fb.serverText(), fb.dataDir + "/missing.fdb", fb.user, fb.password).result();
  QVERIFY(!bad.ok);
  QCOMPARE(bad.message, kFailed);
  // The probe leaves no connection behind.
  for (const QString& name : QSqlDatabase::connectionNames()) QVERIFY2(!name.startsWith("kv_fbprobe"), qPrintable(name));
}

void FbConnectTest::serverMailIntake() {
  REQUIRE_SERVER(fb);
  MailIntakeStatus s = connectMailIntake(fb.serverText(), fb.database, fb.user, fb.password);
  QVERIFY2(s.connected, qPrintable(s.statusText));
  QVERIFY(s.statusText.isEmpty());
  QVERIFY(isOpen(mailIntakeConnectionName));

  // Repeats the call while the first connection is open; the failure must also remove that one.
  s = connectMailIntake(fb.serverText(), fb.database, fb.user, fb.password + "x");
  QVERIFY(!s.connected);
  const QString prefix = QStringLiteral(" Ошибка подключения к базе данных сервиса : ");
  // Longer than the prefix, so some detail of the error has to follow it.
  QVERIFY2(s.statusText.startsWith(prefix) && s.statusText.size() > prefix.size(), qPrintable(s.statusText));
  // The wrong password is the real one plus "x", so this catches either of them appearing in the
  // text shown to the user.
  QVERIFY(!s.statusText.contains(fb.password));
  QVERIFY(!QSqlDatabase::contains(mailIntakeConnectionName));
}

void FbConnectTest::dialogEmptyInputIsRefused_data() {
  QTest::addColumn<QString>("server");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("message");
  QTest::newRow("choose, no server") << "" << "/srv/x.gdb" << "cxButton2" << "Не указан IP - адрес сервера";
  QTest::newRow("choose, no path") << "127.0.0.1" << "" << "cxButton2" << "Не указан путь к базе на сервере";
  QTest::newRow("test, no server") << " " << "/srv/x.gdb" << "cxButton1" << "Не указан IP - адрес сервера";
}

// The click is answered at once: bad input is refused before a background attempt starts, so there
// is no signal to wait for.
void FbConnectTest::dialogEmptyInputIsRefused() {
  QFETCH(QString, server);
  QFETCH(QString, path);
  QFETCH(QString, button);
  QFETCH(QString, message);
  TIB_CONECT dialog(dir_->path(), InstallSettings{});
  dialog.show();
  dialog.findChild<QLineEdit*>("cxTextEdit1")->setText(server);
  dialog.findChild<QLineEdit*>("cxTextEdit2")->setText(path);
  QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
  QVERIFY(!dialog.busy());
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls().at(0).text, message);
  QVERIFY(dialog.isVisible());
  QCOMPARE(readBytes(optionsPath()), QByteArray("<missing>"));
}

void FbConnectTest::dialogExitReportsExit() {
  TIB_CONECT dialog(dir_->path(), InstallSettings{});
  QCOMPARE(dialog.windowTitle(), QString("Подключения файловой базе данных"));
  dialog.show();
  QVERIFY(!dialog.exitRequested());
  QTest::mouseClick(dialog.findChild<QPushButton*>("cxButton3"), Qt::LeftButton);
  QVERIFY(dialog.exitRequested());
  // Rejected is also the result of a dialog that has not been closed yet, so exitRequested is what
  // really tells that the exit button was pressed.
  QCOMPARE(dialog.result(), int(QDialog::Rejected));
  QVERIFY(dialogs_.calls().isEmpty());
}

// The attempt runs off the UI thread; the dialog answers once it has ended and stays open.
void FbConnectTest::dialogTestFailureKeepsDialogOpen() {
  writeBytes(optionsPath(), "bdpath=10.0.0.5:/old.gdb\n");
  TIB_CONECT dialog(dir_->path(), InstallSettings{});
  dialog.show();
  // The spy has to exist before the click, or a quick refusal could be signalled before anything
  // listens.
  QSignalSpy finished(&dialog, &TIB_CONECT::attemptFinished);
  // Only the server is replaced. The path field must already hold a value, or the answer would be
  // the missing-path message and not kFailed.
  dialog.findChild<QLineEdit*>("cxTextEdit1")->setText(kClosedPort);
  auto* choose = dialog.findChild<QPushButton*>("cxButton2");
  QTest::mouseClick(choose, Qt::LeftButton);
  // wait runs the event loop, which lets the result come back from the worker, for at most 30
  // seconds.
  QVERIFY(finished.wait(30000));
  QVERIFY(!dialog.busy());
  // The button must be usable again, so the user can correct the input and retry.
  QVERIFY(choose->isEnabled());
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls().at(0).text, kFailed);
  QVERIFY(dialog.isVisible());
  QVERIFY(!dialog.exitRequested());
  QCOMPARE(readBytes(optionsPath()), QByteArray("bdpath=10.0.0.5:/old.gdb\n"));
}

void FbConnectTest::dialogChoiceThroughServer() {
  REQUIRE_SERVER(fb);
  // The dialog gets its login from the installation settings; the test types in only server and
  // path.
  InstallSettings install;
  install.firebirdUser = fb.user;
  install.firebirdPassword = fb.password;
  TIB_CONECT dialog(dir_->path(), install);
  dialog.show();
  QSignalSpy finished(&dialog, &TIB_CONECT::attemptFinished);
  dialog.findChild<QLineEdit*>("cxTextEdit1")->setText(fb.serverText());
  dialog.findChild<QLineEdit*>("cxTextEdit2")->setText(fb.database);
  // The password is the installation's: no control of the dialog shows it.
  for (QLineEdit* e : dialog.findChildren<QLineEdit*>()) QVERIFY(!e->text().contains(fb.password));

  QTest::mouseClick(dialog.findChild<QPushButton*>("cxButton1"), Qt::LeftButton);
  QVERIFY(finished.wait(30000));
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls().at(0).text, kOk);
  QVERIFY(isOpen(fileStoreConnectionName));
  QCOMPARE(readBytes(optionsPath()), QByteArray("<missing>"));  // testing writes nothing

  QTest::mouseClick(dialog.findChild<QPushButton*>("cxButton2"), Qt::LeftButton);
  // wait counts only signals that arrive during this call, so the one from the connection test
  // cannot satisfy it.
  QVERIFY(finished.wait(30000));
  // Still the single message from the connection test: a successful choice closes the dialog
  // without a word.
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QVERIFY(!dialog.exitRequested());
  QVERIFY(isOpen(fileStoreConnectionName));
  QCOMPARE(readBytes(optionsPath()), ("bdpath=" + fb.serverText() + ":" + fb.database + "\n").toUtf8());
}

KV_TEST(FbConnectTest)
#include "test_fbconnect.moc"
