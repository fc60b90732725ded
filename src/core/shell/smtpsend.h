#pragma once
// One e-mail message sent over SMTP with the mail settings of the settings tab: TLS from the
// first byte on port 465, STARTTLS demanded with "SSL" on and taken when the server offers it
// with "SSL" off, the login only when both login and password are given. The text goes as UTF-8.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "core/shell/smtptest.h"

namespace kv::shell {

struct MailMessage {
  QStringList to;  // addresses
  QString subject;
  QString body;    // lines separated by "\n"
};

struct SmtpSendResult {
  bool ok = false;
  QString message;  // the reason when not ok
};

// The addresses of a recipients text: split at "," and ";", trimmed, empty ones dropped; nullopt
// when one is not an address (or would break a header line).
std::optional<QStringList> mailAddresses(const QString& text);

// The message as it goes on the wire: headers (the subject encoded, the date), a plain UTF-8
// body in base64.
QByteArray buildMailMessage(const QString& from, const QStringList& to, const QString& subject, const QString& body,
                            const QDateTime& date);

// Blocking for up to the settings' timeout: run it off the window's thread. The sender is the
// login when it is an address, else a no-reply address of the server.
SmtpSendResult sendMail(const SmtpTestSettings& settings, const MailMessage& message);

}  // namespace kv::shell
