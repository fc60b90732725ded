#pragma once
// What the connection test and the sending share: the server's URL from the settings, the curl
// options of the connection (timeouts, TLS, certificates, login) and the reasons of a failure as
// the user reads them.
#include <QByteArray>
#include <QString>

#include "core/shell/curllibrary.h"
#include "core/shell/smtptest.h"

namespace kv::shell {

struct SmtpEndpoint {
  QByteArray url;  // smtp://host:port or smtps://host:port
  bool implicitTls = false;
  QString error;   // why there is none: "неверный номер порта", "неверное имя сервера"
};
// The typed name is only ever a host: no scheme, user, port or path can ride in with it.
SmtpEndpoint smtpEndpoint(const SmtpTestSettings& s);

// With "SSL" off: no TLS at all (the test shows what a plain connection does), or TLS when the
// server offers STARTTLS (sending, so a password is not sent in clear where it need not be).
enum class PlainMode { NoTls, TlsWhenOffered };

// The connection's options on the handle; the login only when both login and password are given.
void setSmtpConnection(const CurlLibrary& api, CURL* c, const SmtpTestSettings& s, const SmtpEndpoint& e,
                       PlainMode plain, char* errorText);

struct CurlDeleter {
  const CurlLibrary* curl;
  void operator()(CURL* c) const { curl->easy_cleanup(c); }
};

QString smtpFailureReason(const CurlLibrary& curl, CURLcode code, const char* detail);

}  // namespace kv::shell
