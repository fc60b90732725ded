/*
 * Runs the SMTP connection test against a local SmtpSink server and compares both ends: the result
 * meant for the user, and what the sink saw arrive, such as commands, logins and whether they were
 * encrypted. initTestCase() first makes the certificates that later tests share; if Qt has no TLS
 * or openssl fails, no test runs. A typical test adjusts sinkOptions(), starts the sink, takes
 * settingsFor() it and calls testSmtpConnection(). The runner tests at the end go through
 * runSmtpTest() instead, which adds a wait window and messages; the scripted dialogs installed by
 * init() record those messages.
 */
#include <QApplication>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/shell/smtptest.h"
#include "core/ui/shell/smtptestui.h"
#include "core/dialogs.h"
#include "smtpsink.h"
#include "testregistry.h"

using kv::shell::SmtpTestResult;
using kv::shell::SmtpTestSettings;
using kvtest::SmtpSink;

namespace {

const QString kLogin = QStringLiteral("buh@example.test");
const QString kPassword = QStringLiteral("Pa55-w0rd!");
// Messages are compared whole, so these texts must match the program's character for character,
// the spacing included.
const QString kSuccess = QStringLiteral("Соединение установлено успешно");
const QString kWarning = QStringLiteral("Внимание: SSL отключен, логин и пароль переданы без шифрования.");
const QString kBadCertificate = QStringLiteral("Ошибка соединения: сертификат сервера не прошёл проверку");

// What the sink should witness in a session: no AUTH at all, AUTH inside TLS, or AUTH on an open
// connection.
enum AuthSeen { NoAuth, AuthOverTls, AuthInClear };

}  // namespace

// Lets AuthSeen be a column of test data. The macro has to stand at global scope, hence its place
// after the unnamed namespace.
Q_DECLARE_METATYPE(AuthSeen)

class SmtpTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void portRules_data();
  void portRules();
  void implicitTlsOnlyOn465();
  void refusedBeforeConnecting_data();
  void refusedBeforeConnecting();
  void session_data();
  void session();
  void certificateMustMatch_data();
  void certificateMustMatch();
  void debugNeverShowsTheLogin_data();
  void debugNeverShowsTheLogin();
  void eachTestConnectsAfresh();
  void closedPortAndSilentServer();
  void runnerShowsDebugInOneMessage_data();
  void runnerShowsDebugInOneMessage();
  void runnerKeepsTheWindowAlive();

 private:
  // Paths of the certificate and its private key. Both are empty when openssl failed.
  struct Cert {
    QString cert, key;
  };
  Cert makeCert(const QString& name, const QString& san);
  SmtpSink::Options sinkOptions(const Cert& cert) const;
  SmtpTestSettings settingsFor(const SmtpSink& sink) const;

  // Unlike the dialogs, the folder and certificates are made once and last for the whole run,
  // since generating keys is slow.
  QTemporaryDir dir_;
  Cert good_, stranger_, otherName_;
  kv::ui::ScriptedDialogs dialogs_;
};

SmtpTest::Cert SmtpTest::makeCert(const QString& name, const QString& san) {
  Cert c{dir_.filePath(name + QStringLiteral(".crt")), dir_.filePath(name + QStringLiteral(".key"))};
  QProcess p;
  // The arguments go as a list with no shell between, so paths need no quoting. The certificate is
  // self-signed, so naming it as the CA file is enough to trust it, and -nodes leaves the key
  // without a passphrase.
  p.start(QStringLiteral("openssl"),
          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
           QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
           QStringLiteral("/CN=") + name, QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + san,
           QStringLiteral("-keyout"), c.key, QStringLiteral("-out"), c.cert});
  // waitForFinished() also returns false when openssl could not be started, so a missing program
  // gives the same empty result as a failed one.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return c;
}

void SmtpTest::initTestCase() {
  // A skip in initTestCase() skips all the tests of the class.
  if (!QSslSocket::supportsSsl()) QSKIP("Qt has no TLS backend here");
  QVERIFY(dir_.isValid());
  good_ = makeCert(QStringLiteral("localhost"), QStringLiteral("IP:127.0.0.1,DNS:localhost"));
  stranger_ = makeCert(QStringLiteral("stranger"), QStringLiteral("IP:127.0.0.1,DNS:localhost"));
  otherName_ = makeCert(QStringLiteral("othername"), QStringLiteral("DNS:mail.example.test"));
  QVERIFY2(!good_.cert.isEmpty() && !stranger_.cert.isEmpty() && !otherName_.cert.isEmpty(),
           "openssl could not make the test certificates");
}

void SmtpTest::init() {
  dialogs_.clear();
  // With the scripted dialogs in place a message is recorded instead of waiting for a click.
  kv::ui::setDialogs(&dialogs_);
}

// The dialogs are a member of this object, so the global pointer must not outlive the test.
void SmtpTest::cleanup() { kv::ui::setDialogs(nullptr); }

// Sets only the expected login and the certificate files. TLS mode, AUTH mechanisms and silence
// are left for each test to choose.
SmtpSink::Options SmtpTest::sinkOptions(const Cert& cert) const {
  SmtpSink::Options o;
  o.login = kLogin;
  o.password = kPassword;
  o.certFile = cert.cert;
  o.keyFile = cert.key;
  return o;
}

// Callers start the sink first, because its port is read here. By default only good_ is trusted; a
// test wanting another CA or a shorter timeout must change it after this call.
SmtpTestSettings SmtpTest::settingsFor(const SmtpSink& sink) const {
  SmtpTestSettings s;
  s.server = QStringLiteral("127.0.0.1");
  s.port = QString::number(sink.port());
  s.caFile = good_.cert;
  s.timeoutSeconds = 10;
  return s;
}

void SmtpTest::portRules_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("port");  // 0 = refused
  QTest::newRow("empty is 25") << "" << 25;
  QTest::newRow("blanks around") << " 587 " << 587;
  QTest::newRow("highest") << "65535" << 65535;
  QTest::newRow("zero") << "0" << 0;
  QTest::newRow("too high") << "65536" << 0;
  QTest::newRow("negative") << "-25" << 0;
  QTest::newRow("letters") << "25a" << 0;
  // Too large for a 32-bit integer as well, so it must not wrap round into a valid port.
  QTest::newRow("huge") << "99999999999" << 0;
}

void SmtpTest::portRules() {
  QFETCH(QString, text);
  QFETCH(int, port);
  // A refused text gives an empty optional, which value_or() turns into the 0 used in the rows.
  QCOMPARE(kv::shell::parseSmtpPort(text).value_or(0), port);
}

void SmtpTest::implicitTlsOnlyOn465() {
  QVERIFY(kv::shell::smtpUsesImplicitTls(465));
  // 4650 begins with the digits 465, so a comparison by prefix would be caught.
  for (int port : {25, 587, 2525, 4650}) QVERIFY2(!kv::shell::smtpUsesImplicitTls(port), qPrintable(QString::number(port)));
}

void SmtpTest::refusedBeforeConnecting_data() {
  QTest::addColumn<QString>("server");
  QTest::addColumn<QString>("port");  // "sink" = the sink's own port
  QTest::addColumn<QString>("message");
  const QString noSettings = QStringLiteral(
      "Не указаны настройки почтового ящика.  Настройки можно указать на вкладке \"Настройки\" или "
      "в настройках пользователей.");
  const QString badPort = QStringLiteral("Ошибка соединения: неверный номер порта");
  const QString badServer = QStringLiteral("Ошибка соединения: неверное имя сервера");
  QTest::newRow("empty server") << "" << "sink" << noSettings;
  QTest::newRow("blank server") << "   " << "sink" << noSettings;
  QTest::newRow("port not a number") << "127.0.0.1" << "abc" << badPort;
  QTest::newRow("port out of range") << "127.0.0.1" << "70000" << badPort;
  // The server field takes a bare host name or address. A user, a path, a port or a blank inside
  // it is refused as a bad name, even when the rest would reach the sink.
  QTest::newRow("user in server") << "user:pw@127.0.0.1" << "sink" << badServer;
  QTest::newRow("path in server") << "127.0.0.1/x" << "sink" << badServer;
  QTest::newRow("port in server") << "127.0.0.1:25" << "sink" << badServer;
  QTest::newRow("blank inside") << "127.0.0 .1" << "sink" << badServer;
}

void SmtpTest::refusedBeforeConnecting() {
  QFETCH(QString, server);
  QFETCH(QString, port);
  QFETCH(QString, message);
  SmtpSink sink(sinkOptions(good_));
  QVERIFY(sink.start());
  SmtpTestSettings s = settingsFor(sink);
  s.server = server;
  // Rows marked "sink" keep the real port, so a client that connected in spite of the bad server
  // name could reach the sink and be counted below.
  if (port != QLatin1String("sink")) s.port = port;
  s.login = kLogin;
  s.password = kPassword;
  const SmtpTestResult r = kv::shell::testSmtpConnection(s);
  QVERIFY(!r.ok);
  QCOMPARE(r.message, message);
  QCOMPARE(sink.connections(), 0);
}

void SmtpTest::session_data() {
  QTest::addColumn<bool>("startTls");  // the sink offers STARTTLS
  QTest::addColumn<bool>("implicit");  // the sink does TLS from the first byte
  QTest::addColumn<bool>("offersAuth");
  QTest::addColumn<bool>("ssl");
  QTest::addColumn<QString>("login");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("message");
  QTest::addColumn<AuthSeen>("auth");
  const QString refused = QStringLiteral("Ошибка соединения: сервер отклонил логин или пароль");
  const QString noStartTls =
      QStringLiteral("Ошибка соединения: сервер не поддерживает защищённое соединение (STARTTLS)");
  const QString warned = QStringLiteral("\n") + kWarning;

  QTest::newRow("plain, nothing to log in") << false << false << false << false << "" << "" << kSuccess << NoAuth;
  // A login is tried only when both name and password are given. With either one missing the test
  // still succeeds, without AUTH.
  QTest::newRow("login without password")
      << true << false << true << false << kLogin << "" << kSuccess << NoAuth;
  QTest::newRow("password without login")
      << true << false << true << true << "" << kPassword << kSuccess << NoAuth;
  QTest::newRow("STARTTLS then login")
      << true << false << true << true << kLogin << kPassword << kSuccess << AuthOverTls;
  QTest::newRow("TLS from the start")
      << false << true << true << true << kLogin << kPassword << kSuccess << AuthOverTls;
  // The sink offers STARTTLS here, but with SSL off the client does not take it up, and the
  // warning follows the success text on a new line.
  QTest::newRow("SSL off: login in clear, warned")
      << true << false << true << false << kLogin << kPassword << kSuccess + warned << AuthInClear;
  // Nothing was sent, so there is nothing to warn about, although SSL is off and a login is set.
  QTest::newRow("SSL off, server without AUTH: nothing sent, no warning")
      << false << false << false << false << kLogin << kPassword << kSuccess << NoAuth;
  // With SSL on the session must stop here: going on would send the password over an open
  // connection.
  QTest::newRow("SSL on, no STARTTLS: no plain fallback")
      << false << false << true << true << kLogin << kPassword << noStartTls << NoAuth;
  QTest::newRow("wrong password over TLS")
      << true << false << true << true << kLogin << "wrong" << refused << AuthOverTls;
  // The warning depends on the password having been sent, not on its being accepted, so it follows
  // the refusal too.
  QTest::newRow("wrong password in clear")
      << false << false << true << false << kLogin << "wrong" << refused + warned << AuthInClear;
}

void SmtpTest::session() {
  QFETCH(bool, startTls);
  QFETCH(bool, implicit);
  QFETCH(bool, offersAuth);
  QFETCH(bool, ssl);
  QFETCH(QString, login);
  QFETCH(QString, password);
  QFETCH(QString, message);
  QFETCH(AuthSeen, auth);

  SmtpSink::Options o = sinkOptions(good_);
  o.startTls = startTls;
  o.implicitTls = implicit;
  if (offersAuth) o.auth = QStringList{QStringLiteral("LOGIN"), QStringLiteral("PLAIN")};
  SmtpSink sink(o);
  QVERIFY(sink.start());
  SmtpTestSettings s = settingsFor(sink);
  s.ssl = ssl;
  // Set by hand because the sink does not listen on 465, the one port the tests expect to imply
  // TLS from the start.
  s.implicitTls = implicit;
  s.login = login;
  s.password = password;

  const SmtpTestResult r = kv::shell::testSmtpConnection(s);
  QCOMPARE(r.message, message);
  // startsWith() rather than equality, since a successful login in clear has the warning after the
  // success text.
  QCOMPARE(r.ok, message.startsWith(kSuccess));
  QCOMPARE(r.sentLoginWithoutTls, auth == AuthInClear);
  QVERIFY(r.debugLines.isEmpty());
  QCOMPARE(sink.connections(), 1);

  const QStringList verbs = sink.verbs();
  const QList<SmtpSink::Command> commands = sink.commands();
  QVERIFY2(!verbs.isEmpty() && verbs.first() == QLatin1String("EHLO"), qPrintable(verbs.join(' ')));
  // A session that failed need not end with QUIT; only a successful one must close properly.
  if (r.ok) QCOMPARE(verbs.last(), QStringLiteral("QUIT"));
  QCOMPARE(verbs.contains(QStringLiteral("STARTTLS")), ssl && startTls);

  const QList<SmtpSink::Auth> auths = sink.auths();
  // The sink offers both LOGIN and PLAIN, yet a refused password must not be tried again with the
  // second mechanism.
  QCOMPARE(verbs.count(QStringLiteral("AUTH")), auth == NoAuth ? 0 : 1);
  if (auth == NoAuth) return;
  QCOMPARE(auths.size(), 1);
  QCOMPARE(auths.first().encrypted, auth == AuthOverTls);
  QCOMPARE(auths.first().login, login);
  // In the wrong password rows both sides are false: the sink refused the login and the result
  // says so.
  QCOMPARE(auths.first().accepted, r.ok);
  if (auth == AuthOverTls) {
    // Everything from the TLS greeting on, the login included, went encrypted.
    const int firstEncrypted = int(std::find_if(commands.begin(), commands.end(),
                                                [](const auto& c) { return c.encrypted; }) - commands.begin());
    // verbs and commands share their indexes. For EHLO, STARTTLS, EHLO the first encrypted command
    // is number 2; with TLS from the start it is 0. Either way it must be an EHLO, as the client
    // has to greet again once TLS is up.
    QVERIFY(firstEncrypted < commands.size());
    QCOMPARE(verbs.at(firstEncrypted), QStringLiteral("EHLO"));
    for (int i = firstEncrypted; i < commands.size(); ++i) QVERIFY(commands.at(i).encrypted);
  }
}

// Data functions run after initTestCase(), so the certificate paths are already filled in.
void SmtpTest::certificateMustMatch_data() {
  QTest::addColumn<QString>("serverCert");
  QTest::addColumn<QString>("serverKey");
  QTest::addColumn<QString>("trusted");
  QTest::addColumn<bool>("implicit");
  QTest::newRow("not signed by a trusted CA")
      << stranger_.cert << stranger_.key << good_.cert << false;
  // This certificate is its own trusted CA, which leaves the host name as the only reason to
  // refuse it.
  QTest::newRow("trusted, another host name")
      << otherName_.cert << otherName_.key << otherName_.cert << false;
  QTest::newRow("TLS from the start, not trusted")
      << stranger_.cert << stranger_.key << good_.cert << true;
}

void SmtpTest::certificateMustMatch() {
  QFETCH(QString, serverCert);
  QFETCH(QString, serverKey);
  QFETCH(QString, trusted);
  QFETCH(bool, implicit);
  SmtpSink::Options o = sinkOptions({serverCert, serverKey});
  o.startTls = !implicit;
  o.implicitTls = implicit;
  // AUTH is on offer, so a client that ignored the bad certificate would have a chance to log in
  // and be noticed.
  o.auth = QStringList{QStringLiteral("LOGIN")};
  SmtpSink sink(o);
  QVERIFY(sink.start());
  SmtpTestSettings s = settingsFor(sink);
  s.ssl = true;
  s.implicitTls = implicit;
  s.caFile = trusted;
  s.login = kLogin;
  s.password = kPassword;
  const SmtpTestResult r = kv::shell::testSmtpConnection(s);
  QVERIFY(!r.ok);
  QCOMPARE(r.message, kBadCertificate);
  // The certificate must be judged before the login leaves the client, so the sink may not see
  // even an attempt.
  QVERIFY(!sink.verbs().contains(QStringLiteral("AUTH")));
  QVERIFY(sink.auths().isEmpty());
}

void SmtpTest::debugNeverShowsTheLogin_data() {
  QTest::addColumn<QString>("mechanism");
  QTest::addColumn<bool>("ssl");
  QTest::addColumn<QString>("password");
  QTest::newRow("LOGIN over STARTTLS") << "LOGIN" << true << kPassword;
  QTest::newRow("PLAIN over STARTTLS") << "PLAIN" << true << kPassword;
  QTest::newRow("LOGIN in clear") << "LOGIN" << false << kPassword;
  // A wrong password exercises the failure path: the log must hide what was sent when the server
  // refuses it too.
  QTest::newRow("PLAIN in clear, refused") << "PLAIN" << false << QStringLiteral("n0t-the-0ne");
}

void SmtpTest::debugNeverShowsTheLogin() {
  QFETCH(QString, mechanism);
  QFETCH(bool, ssl);
  QFETCH(QString, password);
  SmtpSink::Options o = sinkOptions(good_);
  o.startTls = true;
  o.auth = QStringList{mechanism};
  SmtpSink sink(o);
  QVERIFY(sink.start());
  SmtpTestSettings s = settingsFor(sink);
  s.ssl = ssl;
  s.debug = true;
  s.login = kLogin;
  s.password = password;
  const SmtpTestResult r = kv::shell::testSmtpConnection(s);
  QCOMPARE(sink.auths().size(), 1);  // the exchange did happen

  const QByteArray u = kLogin.toUtf8(), p = password.toUtf8();
  // Covers the password as typed, the base64 forms of password and login that LOGIN sends, and the
  // single base64 string of PLAIN, which joins both with zero bytes. Two fixed strings that must
  // not appear either complete the list.
  const QStringList forbidden{
      password, QString::fromLatin1(p.toBase64()), QString::fromLatin1(u.toBase64()),
      QString::fromLatin1((QByteArray(1, '\0') + u + QByteArray(1, '\0') + p).toBase64()),
      QStringLiteral("VXNlcm5hbWU6"), QStringLiteral("UGFzc3dvcmQ6")};
  const QString all = r.debugLines.join('\n');
  QVERIFY(all.contains(QLatin1String("EHLO")));
  // 235 answers an accepted login and 535 a refused one. Finding the code proves the log is not
  // merely empty and still shows the outcome.
  QVERIFY(all.contains(QLatin1String(r.ok ? "< 235" : "< 535")));
  for (const QString& f : forbidden) QVERIFY2(!all.contains(f), qPrintable(f));
  for (const QString& line : r.debugLines) {
    // 334 lines are the server's prompts during a login and must be left out altogether.
    QVERIFY2(!line.startsWith(QLatin1String("< 334")), qPrintable(line));
    // The mechanism may be named only where the server lists its abilities, in a 250 line; the
    // client's own AUTH command must not show it.
    QVERIFY2(!line.contains(QLatin1String("AUTH " + mechanism.toLatin1())) || line.startsWith(QLatin1String("< 250")),
             qPrintable(line));
  }
}

void SmtpTest::eachTestConnectsAfresh() {
  SmtpSink::Options o = sinkOptions(good_);
  o.startTls = true;
  SmtpSink sink(o);
  QVERIFY(sink.start());
  SmtpTestSettings s = settingsFor(sink);
  s.ssl = true;
  QCOMPARE(kv::shell::testSmtpConnection(s).message, kSuccess);
  QVERIFY(sink.verbs().contains(QStringLiteral("STARTTLS")));
  // Without clearing, the count below would be 2 and the STARTTLS of the first run would still be
  // listed.
  sink.clear();
  s.ssl = false;
  QCOMPARE(kv::shell::testSmtpConnection(s).message, kSuccess);
  // One new connection after clear() shows that the second run did not reuse the first, whose TLS
  // would have carried over.
  QCOMPARE(sink.connections(), 1);
  QVERIFY(!sink.verbs().contains(QStringLiteral("STARTTLS")));
  for (const auto& c : sink.commands()) QVERIFY(!c.encrypted);
}

void SmtpTest::closedPortAndSilentServer() {
  QTcpServer probe;
  // Port 0 lets the system pick a free port. Closing the listener then leaves a number at which
  // the connection is refused.
  QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 closed = probe.serverPort();
  probe.close();
  SmtpTestSettings s;
  s.server = QStringLiteral("127.0.0.1");
  s.port = QString::number(closed);
  s.timeoutSeconds = 5;
  SmtpTestResult r = kv::shell::testSmtpConnection(s);
  QVERIFY(!r.ok);
  QCOMPARE(r.message, QStringLiteral("Ошибка соединения: сервер не принимает подключение (соединение отклонено)"));

  SmtpSink::Options o = sinkOptions(good_);
  // The sink takes the connection but does not answer, so only the client's own timeout can end
  // the test.
  o.silent = true;
  SmtpSink sink(o);
  QVERIFY(sink.start());
  s = settingsFor(sink);
  // Must follow settingsFor(), which would put the 10 seconds back.
  s.timeoutSeconds = 1;
  r = kv::shell::testSmtpConnection(s);
  QVERIFY(!r.ok);
  QCOMPARE(r.message, QStringLiteral("Ошибка соединения: истекло время ожидания ответа сервера"));
  QCOMPARE(sink.connections(), 1);
}

void SmtpTest::runnerShowsDebugInOneMessage_data() {
  QTest::addColumn<QString>("server");
  QTest::addColumn<bool>("debug");
  QTest::addColumn<int>("messages");
  // Debug is on, yet no protocol message appears, because a refusal before connecting leaves
  // nothing to show.
  QTest::newRow("empty server: the settings message only") << "" << true << 1;
  QTest::newRow("debug off: the result only") << "127.0.0.1" << false << 1;
  QTest::newRow("debug on: the protocol, then the result") << "127.0.0.1" << true << 2;
}

void SmtpTest::runnerShowsDebugInOneMessage() {
  QFETCH(QString, server);
  QFETCH(bool, debug);
  QFETCH(int, messages);
  SmtpSink sink(sinkOptions(good_));
  QVERIFY(sink.start());
  SmtpTestSettings s = settingsFor(sink);
  s.server = server;
  s.debug = debug;
  QWidget parent;
  kv::shell::runSmtpTest(s, &parent);

  const auto& calls = dialogs_.calls();
  QCOMPARE(calls.size(), messages);
  for (const auto& c : calls) QCOMPARE(c.kind, kv::ui::ScriptedDialogs::Kind::Info);
  // The empty server must be turned down by the runner without touching the network.
  QCOMPARE(sink.connections(), server.isEmpty() ? 0 : 1);
  QCOMPARE(calls.last().text, server.isEmpty() ? kv::shell::smtpNoSettingsMessage() : kSuccess);
  if (messages == 2) {
    QVERIFY(calls.first().text.contains(QLatin1String("> EHLO")));
    // 221 is the server's reply to QUIT, so the protocol shown reaches the end of the session.
    QVERIFY(calls.first().text.contains(QLatin1String("< 221")));
  }
}

void SmtpTest::runnerKeepsTheWindowAlive() {
  SmtpSink::Options o = sinkOptions(good_);
  o.silent = true;
  SmtpSink sink(o);
  QVERIFY(sink.start());
  SmtpTestSettings s = settingsFor(sink);
  s.timeoutSeconds = 1;
  QWidget parent;
  bool sawWait = false, stayedAfterEsc = false;
  // The timer can fire only if runSmtpTest() keeps handling events while it waits. At 100 ms it
  // falls well inside the one second timeout; if it never fired, both flags would stay false and
  // fail the test.
  QTimer::singleShot(100, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    sawWait = modal && modal->objectName() == QLatin1String("smtpTestWait");
    if (auto* d = qobject_cast<QDialog*>(modal)) {
      // Esc ends up in reject() in a QDialog. The wait window has to ignore it and stay up until
      // the connection test is over.
      d->reject();
      stayedAfterEsc = d->isVisible();
    }
  });
  kv::shell::runSmtpTest(s, &parent);
  QVERIFY(sawWait);
  QVERIFY(stayedAfterEsc);
  // The attempt to dismiss the window neither cancelled the test nor added a message: the timeout
  // is still reported, once.
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls().first().text, QStringLiteral("Ошибка соединения: истекло время ожидания ответа сервера"));
  QVERIFY(!QApplication::activeModalWidget());
}

KV_TEST(SmtpTest)
#include "test_smtp.moc"
