/*
 * Runs a scripted SMTP server on a second thread and keeps what clients send for the test to read.
 * start() moves a Server to that thread and has it listen there; an accepted socket gets a
 * Connection, which feeds each received line to the message text, a pending AUTH exchange or the
 * command branch, in that order. Both sides meet in one Records object held by shared pointers:
 * connections append under its mutex, and the accessors copy out under the same mutex. The
 * destructor deletes the server on its own thread before it ends the thread.
 */
#include "smtpsink.h"

#include <QFile>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

namespace kvtest {

namespace {

// One client connection; lives on the sink's thread and is deleted with the socket.
class Connection : public QObject {
 public:
  // The connection is a child of its socket, so the deleteLater on disconnect frees both. A silent
  // sink returns only after the signals are connected: input is still drained and a closed socket
  // is still cleaned up, but no greeting or handshake follows.
  Connection(QSslSocket* socket, const SmtpSink::Options& options,
             std::shared_ptr<SmtpSink::Records> records, const QSslConfiguration& tls)
      : QObject(socket), s_(socket), o_(options), r_(std::move(records)) {
    s_->setSslConfiguration(tls);
    connect(s_, &QSslSocket::readyRead, this, [this] { readLines(); });
    connect(s_, &QSslSocket::disconnected, s_, &QObject::deleteLater);
    // The client refusing our certificate ends the connection; nothing to answer.
    connect(s_, &QSslSocket::sslErrors, this, [] {});
    if (o_.silent) return;
    if (o_.implicitTls) {
      // With implicit TLS the greeting waits for the end of the handshake, so it travels
      // encrypted.
      connect(s_, &QSslSocket::encrypted, this, [this] { greet(); });
      s_->startServerEncryption();
    } else {
      greet();
    }
  }

 private:
  enum class AuthStep { None, LoginUser, LoginPassword, Plain };

  void greet() { reply("220 sink.test ESMTP ready"); }
  void reply(const QByteArray& line) { s_->write(line + "\r\n"); }

  // One readyRead may bring several lines or part of one. The loop takes the complete lines, and
  // an unfinished one stays in the socket's buffer until more data comes.
  void readLines() {
    if (o_.silent) {
      s_->readAll();
      return;
    }
    while (s_->canReadLine()) {
      QByteArray raw = s_->readLine();
      while (raw.endsWith('\n') || raw.endsWith('\r')) raw.chop(1);
      handle(QString::fromUtf8(raw));
      // After QUIT the socket is closing, so lines sent behind it are dropped and not recorded.
      if (s_->state() != QAbstractSocket::ConnectedState) return;
    }
  }

  // The order of the checks matters: a message line reading "QUIT" must be kept as text, and a
  // base64 answer must not be recorded or parsed as a command.
  void handle(const QString& line) {
    if (inData_) {
      takeData(line);
      return;
    }
    if (step_ != AuthStep::None) {
      continueAuth(line);
      return;
    }
    {
      QMutexLocker lock(&r_->mutex);
      r_->commands.append({line, s_->isEncrypted()});
    }
    const QString verb = line.section(QLatin1Char(' '), 0, 0).toUpper();
    const QString arg = line.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("EHLO")) {
      QStringList caps{QStringLiteral("sink.test")};
      // Once TLS is on, STARTTLS is no longer listed, so a second EHLO gives a different answer.
      if (o_.startTls && !s_->isEncrypted()) caps << QStringLiteral("STARTTLS");
      if (!o_.auth.isEmpty()) caps << QStringLiteral("AUTH ") + o_.auth.join(QLatin1Char(' '));
      caps << QStringLiteral("HELP");
      // A dash after the code means more lines follow. With STARTTLS and both mechanisms the reply
      // is "250-sink.test", "250-STARTTLS", "250-AUTH LOGIN PLAIN", "250 HELP".
      for (int i = 0; i < caps.size(); ++i)
        reply(QByteArray("250") + (i + 1 < caps.size() ? "-" : " ") + caps.at(i).toUtf8());
    } else if (verb == QLatin1String("HELO")) {
      reply("250 sink.test");
    } else if (verb == QLatin1String("STARTTLS")) {
      if (!o_.startTls || s_->isEncrypted()) {
        reply("502 5.5.1 STARTTLS not offered");
        return;
      }
      // This reply must be written before encryption starts, because the client waits for it in
      // clear text before it begins the handshake.
      reply("220 2.0.0 Ready to start TLS");
      s_->startServerEncryption();
    } else if (verb == QLatin1String("AUTH")) {
      startAuth(arg);
    } else if (o_.acceptMail && verb == QLatin1String("MAIL")) {
      const bool authed = o_.auth.isEmpty() || authed_;
      if (!authed) {
        reply("530 5.7.0 Authentication required");
        return;
      }
      // A fresh Mail keeps the recipients and headers of an earlier message on this connection out
      // of the next one.
      mail_ = SmtpSink::Mail();
      mail_.from = address(arg);
      reply("250 2.1.0 OK");
    } else if (o_.acceptMail && verb == QLatin1String("RCPT")) {
      mail_.to << address(arg);
      reply("250 2.1.5 OK");
    } else if (o_.acceptMail && verb == QLatin1String("DATA")) {
      inData_ = true;
      inHeaders_ = true;
      rawBody_.clear();
      reply("354 End data with <CR><LF>.<CR><LF>");
    } else if (verb == QLatin1String("NOOP") || verb == QLatin1String("RSET")) {
      reply("250 2.0.0 OK");
    } else if (verb == QLatin1String("HELP")) {
      reply("214 2.0.0 sink.test");
    } else if (verb == QLatin1String("QUIT")) {
      reply("221 2.0.0 Bye");
      s_->disconnectFromHost();
    } else {
      reply("502 5.5.2 Command not implemented");
    }
  }

  // The client may put its first answer on the AUTH line itself. LOGIN then skips to the password
  // step, and PLAIN goes straight to the verdict.
  void startAuth(const QString& arg) {
    const QString mech = arg.section(QLatin1Char(' '), 0, 0).toUpper();
    const QString initial = arg.section(QLatin1Char(' '), 1);
    if (!o_.auth.contains(mech)) {
      reply("504 5.5.4 Unrecognized authentication type");
      return;
    }
    // Kept because the verdict may come several lines later and records the mechanism.
    mech_ = mech;
    if (mech == QLatin1String("LOGIN")) {
      if (initial.isEmpty()) {
        step_ = AuthStep::LoginUser;
        reply("334 VXNlcm5hbWU6");
      } else {
        user_ = decode(initial);
        step_ = AuthStep::LoginPassword;
        reply("334 UGFzc3dvcmQ6");
      }
    } else if (initial.isEmpty()) {
      step_ = AuthStep::Plain;
      reply("334 ");
    } else {
      finishPlain(initial);
    }
  }

  void continueAuth(const QString& line) {
    // A lone "*" is the client giving up; no verdict is reached, so auths gets no entry.
    if (line == QLatin1String("*")) {
      step_ = AuthStep::None;
      reply("501 5.7.0 Authentication cancelled");
      return;
    }
    switch (step_) {
      case AuthStep::LoginUser:
        user_ = decode(line);
        step_ = AuthStep::LoginPassword;
        reply("334 UGFzc3dvcmQ6");
        break;
      case AuthStep::LoginPassword:
        verdict(user_, decode(line));
        break;
      case AuthStep::Plain:
        finishPlain(line);
        break;
      case AuthStep::None:
        break;
    }
  }

  // PLAIN carries three fields parted by zero bytes, of which the last two are login and password:
  // "\0ann\0pw" splits into "", "ann" and "pw". Any other number of fields is passed on as empty
  // credentials, which verdict refuses.
  void finishPlain(const QString& b64) {
    const QList<QByteArray> parts = QByteArray::fromBase64(b64.toLatin1()).split('\0');
    verdict(parts.size() == 3 ? QString::fromUtf8(parts.at(1)) : QString(),
            parts.size() == 3 ? QString::fromUtf8(parts.at(2)) : QString());
  }

  // Ends the exchange either way, so the next line is a command again. With no login configured
  // every attempt is refused, and a failed attempt also cancels an earlier success.
  void verdict(const QString& login, const QString& password) {
    step_ = AuthStep::None;
    const bool ok = !o_.login.isEmpty() && login == o_.login && password == o_.password;
    {
      // Recorded before the reply is sent, so a client that has read the answer will find the
      // attempt in auths().
      QMutexLocker lock(&r_->mutex);
      r_->auths.append({mech_, login, password, s_->isEncrypted(), ok});
    }
    authed_ = ok;
    reply(ok ? "235 2.7.0 Authentication successful" : "535 5.7.8 Authentication credentials invalid");
  }

  static QString address(const QString& arg) {
    const int a = arg.indexOf(QLatin1Char('<')), b = arg.indexOf(QLatin1Char('>'));
    return a >= 0 && b > a ? arg.mid(a + 1, b - a - 1) : arg.section(QLatin1Char(':'), 1).trimmed();
  }

  void takeData(const QString& line) {
    if (line == QLatin1String(".")) {
      inData_ = false;
      mail_.encrypted = s_->isEncrypted();
      const bool base64 = mail_.headers.contains(QStringLiteral("Content-Transfer-Encoding: base64"), Qt::CaseInsensitive);
      // Base64 bodies arrive wrapped, so their lines are joined with nothing between them before
      // decoding; other bodies get their line breaks back.
      mail_.body = base64 ? QString::fromUtf8(QByteArray::fromBase64(rawBody_.join(QString()).toLatin1()))
                          : rawBody_.join(QStringLiteral("\r\n"));
      {
        QMutexLocker lock(&r_->mutex);
        r_->mails.append(mail_);
      }
      reply("250 2.0.0 OK queued");
      return;
    }
    // SMTP clients double a leading dot so that text cannot look like the end mark; "..x" is
    // stored as ".x".
    const QString l = line.startsWith(QStringLiteral("..")) ? line.mid(1) : line;
    if (inHeaders_) {
      // The first empty line parts headers from body and is stored in neither; later empty lines
      // belong to the body.
      if (l.isEmpty()) {
        inHeaders_ = false;
        return;
      }
      mail_.headers += (mail_.headers.isEmpty() ? QString() : QStringLiteral("\r\n")) + l;
      return;
    }
    rawBody_ << l;
  }

  static QString decode(const QString& b64) {
    return QString::fromUtf8(QByteArray::fromBase64(b64.trimmed().toLatin1()));
  }

  QSslSocket* s_;
  SmtpSink::Options o_;
  std::shared_ptr<SmtpSink::Records> r_;
  AuthStep step_ = AuthStep::None;
  QString mech_, user_;
  bool authed_ = false;
  // inHeaders_ has a meaning only while inData_ is set.
  bool inData_ = false, inHeaders_ = false;
  SmtpSink::Mail mail_;
  QStringList rawBody_;
};

class Server : public QTcpServer {
 public:
  // Runs on the thread that calls start(), before the server is moved.
  Server(const SmtpSink::Options& options, std::shared_ptr<SmtpSink::Records> records)
      : o_(options), r_(std::move(records)) {
    tls_ = QSslConfiguration::defaultConfiguration();
    tls_.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (!o_.certFile.isEmpty()) {
      const auto certs = QSslCertificate::fromPath(o_.certFile);
      if (!certs.isEmpty()) tls_.setLocalCertificate(certs.first());
      QFile key(o_.keyFile);
      if (key.open(QIODevice::ReadOnly)) tls_.setPrivateKey(QSslKey(&key, QSsl::Rsa));
    }
  }

 protected:
  // Overridden to make a QSslSocket, which can switch to TLS later. The socket is a child of the
  // server, so deleting the server also ends connections that are still open.
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    {
      QMutexLocker lock(&r_->mutex);
      ++r_->connections;
    }
    new Connection(socket, o_, r_, tls_);
  }

 private:
  SmtpSink::Options o_;
  std::shared_ptr<SmtpSink::Records> r_;
  QSslConfiguration tls_;
};

}  // namespace

SmtpSink::SmtpSink(Options options)
    : options_(std::move(options)), records_(std::make_shared<Records>()) {}

// The server and its sockets belong to the sink's thread and must be deleted there while its event
// loop still runs. The blocking call makes sure that is done before quit(). Without a start()
// there is nothing to stop.
SmtpSink::~SmtpSink() {
  if (!thread_) return;
  QTcpServer* server = server_;
  QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete thread_;
}

// listen() has to run on the sink's thread, where the server now lives. The call blocks, which
// keeps the reference to ok valid and means port() is usable on return; a failure leaves it 0.
bool SmtpSink::start() {
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("smtpsink"));
  server_ = new Server(options_, records_);
  server_->moveToThread(thread_);
  thread_->start();
  bool ok = false;
  QTcpServer* server = server_;
  QMetaObject::invokeMethod(
      server, [server, &ok] { ok = server->listen(QHostAddress(QHostAddress::LocalHost), 0); },
      Qt::BlockingQueuedConnection);
  port_ = ok ? server_->serverPort() : 0;
  return ok;
}

int SmtpSink::connections() const {
  QMutexLocker lock(&records_->mutex);
  return records_->connections;
}

QList<SmtpSink::Command> SmtpSink::commands() const {
  QMutexLocker lock(&records_->mutex);
  return records_->commands;
}

// Works on the copy from commands() and takes no lock itself, since the mutex is not recursive.
QStringList SmtpSink::verbs() const {
  QStringList out;
  for (const Command& c : commands()) out << c.line.section(QLatin1Char(' '), 0, 0).toUpper();
  return out;
}

QList<SmtpSink::Auth> SmtpSink::auths() const {
  QMutexLocker lock(&records_->mutex);
  return records_->auths;
}

QList<SmtpSink::Mail> SmtpSink::mails() const {
  QMutexLocker lock(&records_->mutex);
  return records_->mails;
}

// Resets the records under one lock, so a reader never sees them half cleared. Open connections go
// on and may add new entries afterwards.
void SmtpSink::clear() {
  QMutexLocker lock(&records_->mutex);
  records_->mails.clear();
  records_->connections = 0;
  records_->commands.clear();
  records_->auths.clear();
}

}  // namespace kvtest
