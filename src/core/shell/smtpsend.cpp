#include "core/shell/smtpsend.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/shell/curllibrary.h"
#include "core/shell/smtpcommon.h"

namespace kv::shell {

namespace {

const QString kSendFailure = QStringLiteral("Не удалось отправить письмо: ");

struct Upload {
  QByteArray data;
  qsizetype at = 0;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* u = static_cast<Upload*>(user);
  const qsizetype n = std::min<qsizetype>(qsizetype(size * count), u->data.size() - u->at);
  if (n <= 0) return 0;
  std::memcpy(buffer, u->data.constData() + u->at, size_t(n));
  u->at += n;
  return size_t(n);
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

QByteArray encodedWord(const QString& text) {
  bool ascii = true;
  for (const QChar c : text)
    if (c.unicode() > 126 || c.unicode() < 32) ascii = false;
  if (ascii) return text.toLatin1();
  return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

}  // namespace

std::optional<QStringList> mailAddresses(const QString& text) {
  static const QRegularExpression address(QStringLiteral("^[^\\s@<>,;\"]+@[^\\s@<>,;\"]+$"));
  QStringList out;
  for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,;]")))) {
    const QString a = part.trimmed();
    if (a.isEmpty()) continue;
    if (!address.match(a).hasMatch()) return std::nullopt;
    out << a;
  }
  return out;
}

QByteArray buildMailMessage(const QString& from, const QStringList& to, const QString& subject, const QString& body,
                            const QDateTime& date) {
  QString oneLine = subject;
  oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  QByteArray m;
  m += "From: <" + from.toUtf8() + ">\r\n";
  m += "To: " + to.join(QStringLiteral(", ")).toUtf8() + "\r\n";
  m += "Subject: " + encodedWord(oneLine) + "\r\n";
  m += "Date: " + QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0000\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n\r\n";
  QString text = body;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  const QByteArray b64 = text.toUtf8().toBase64();
  for (qsizetype i = 0; i < b64.size(); i += 76) m += b64.mid(i, 76) + "\r\n";
  return m;
}

SmtpSendResult sendMail(const SmtpTestSettings& s, const MailMessage& message) {
  SmtpSendResult r;
  if (s.server.trimmed().isEmpty()) {
    r.message = smtpNoSettingsMessage();
    return r;
  }
  const SmtpEndpoint e = smtpEndpoint(s);
  if (!e.error.isEmpty()) {
    r.message = kSendFailure + e.error;
    return r;
  }
  if (message.to.isEmpty()) {
    r.message = kSendFailure + QStringLiteral("не указаны получатели");
    return r;
  }
  QString loadError;
  const CurlLibrary* api = curlLibrary(&loadError);
  if (!api) {
    r.message = kSendFailure + loadError;
    return r;
  }
  const QString from = s.login.contains(QLatin1Char('@')) ? s.login.trimmed()
                                                           : QStringLiteral("noreply@") + s.server.trimmed();
  Upload upload{buildMailMessage(from, message.to, message.subject, message.body, QDateTime::currentDateTime())};
  std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init(), CurlDeleter{api});
  if (!curl) {
    r.message = kSendFailure + QStringLiteral("не удалось подготовить соединение");
    return r;
  }
  CURL* c = curl.get();
  char errorText[CURL_ERROR_SIZE] = {0};
  setSmtpConnection(*api, c, s, e, PlainMode::TlsWhenOffered, errorText);
  const QByteArray fromArg = "<" + from.toUtf8() + ">";
  api->easy_setopt(c, CURLOPT_MAIL_FROM, fromArg.constData());
  curl_slist* rcpt = nullptr;
  for (const QString& to : message.to) rcpt = api->slist_append(rcpt, ("<" + to.toUtf8() + ">").constData());
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcptHolder(rcpt, api->slist_free_all);
  api->easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
  api->easy_setopt(c, CURLOPT_UPLOAD, 1L);
  api->easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
  api->easy_setopt(c, CURLOPT_READDATA, &upload);
  api->easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
  const CURLcode code = api->easy_perform(c);
  curl.reset();
  r.ok = code == CURLE_OK;
  if (!r.ok) r.message = kSendFailure + smtpFailureReason(*api, code, errorText);
  return r;
}

}  // namespace kv::shell
