#pragma once
// A small SMTP server for the tests on 127.0.0.1 (any free port), in its own thread so a blocking
// client can talk to it. It greets, advertises what the case needs, does STARTTLS or TLS from
// the first byte, takes AUTH LOGIN and AUTH PLAIN against one login and password, and records
// what it received. It takes mail only when asked to, and records each message.
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

class QThread;
class QTcpServer;

namespace kvtest {

class SmtpSink {
 public:
  struct Options {
    bool startTls = false;     // advertise and do STARTTLS
    bool implicitTls = false;  // TLS from the first byte
    QStringList auth;          // mechanisms advertised (LOGIN, PLAIN); empty = no AUTH
    QString login, password;   // the only credentials answered with 235
    bool silent = false;       // accept and never answer
    QString certFile, keyFile;  // PEM, for either TLS
    bool acceptMail = false;    // take MAIL, RCPT and DATA (after a login when AUTH is offered)
  };
  struct Command {
    QString line;  // as received; the lines of an AUTH exchange are not kept here
    bool encrypted = false;
  };
  struct Mail {
    QString from;
    QStringList to;
    QString headers;  // as received, lines joined by "\r\n"
    QString body;     // decoded from base64 when the message says so, as UTF-8
    bool encrypted = false;
  };
  struct Auth {
    QString mechanism, login, password;
    bool encrypted = false;
    bool accepted = false;
  };

  explicit SmtpSink(Options options);
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  bool start();
  quint16 port() const { return port_; }

  int connections() const;
  QList<Command> commands() const;
  QStringList verbs() const;  // the commands' first words, upper case
  QList<Auth> auths() const;
  QList<Mail> mails() const;
  void clear();

  // Used by the connections, on the sink's thread.
  struct Records {
    mutable QMutex mutex;
    int connections = 0;
    QList<Command> commands;
    QList<Auth> auths;
    QList<Mail> mails;
  };

 private:
  Options options_;
  std::shared_ptr<Records> records_;
  QThread* thread_ = nullptr;
  QTcpServer* server_ = nullptr;
  quint16 port_ = 0;
};

}  // namespace kvtest
