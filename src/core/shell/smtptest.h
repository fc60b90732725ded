#pragma once
// The settings tab's SMTP connection test: connect, greet, TLS as the settings say, log in when
// both login and password are given, end the session. No mail is sent.
#include <QString>
#include <QStringList>
#include <optional>

namespace kv::shell {

struct SmtpTestSettings {
  QString server, login, password;
  QString port;        // as typed; empty = 25
  bool ssl = false;    // off = the user has switched TLS off: a plain connection
  bool debug = false;  // collect the protocol lines into debugLines
  QString caFile;      // extra CA bundle (tests); empty = the system's CAs only
  int timeoutSeconds = 30;  // for the connect and for the whole test
  // TLS from the first byte instead of STARTTLS; unset = smtpUsesImplicitTls(port).
  std::optional<bool> implicitTls;
};

struct SmtpTestResult {
  bool ok = false;
  QString message;  // what the window shows
  QStringList debugLines;  // the protocol, without the login exchange; only with debug
  bool sentLoginWithoutTls = false;  // credentials went over a plain connection
};

// The message for an empty server; the window shows it without starting anything.
QString smtpNoSettingsMessage();

// The port as typed: empty = 25; nullopt when not a number in 1..65535.
std::optional<int> parseSmtpPort(const QString& text);
// With SSL on, port 465 means TLS from the first byte; any other port STARTTLS.
bool smtpUsesImplicitTls(int port);

// Blocking for up to timeoutSeconds: run it off the UI thread.
SmtpTestResult testSmtpConnection(const SmtpTestSettings& s);

}  // namespace kv::shell
