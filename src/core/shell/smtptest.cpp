#include "core/shell/smtptest.h"

#include "core/shell/curllibrary.h"
#include "core/shell/smtpcommon.h"

#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace kv::shell {

namespace {

const QString kFailure = QStringLiteral("Ошибка соединения: ");
const QString kSuccess = QStringLiteral("Соединение установлено успешно");
const QString kPlainLoginWarning =
    QStringLiteral("Внимание: SSL отключен, логин и пароль переданы без шифрования.");
const QString kHidden = QStringLiteral("[данные входа скрыты]");

// What curl's verbose stream shows, minus the login exchange: from the AUTH command up to the
// server's final answer to it everything is dropped (base64 names and passwords, challenges).
// Whether credentials went out at all is recorded even when the lines are not kept.
class ProtocolLog {
 public:
  ProtocolLog(bool keep, QStringList secrets) : keep_(keep), secrets_(std::move(secrets)) {}

  void feed(curl_infotype type, const char* data, size_t size) {
    Stream* s = nullptr;
    switch (type) {
      case CURLINFO_TEXT: s = &text_; break;
      case CURLINFO_HEADER_IN: s = &in_; break;
      case CURLINFO_HEADER_OUT: s = &out_; break;
      default: return;  // bodies and raw TLS records
    }
    s->pending.append(data, qsizetype(size));
    qsizetype nl;
    while ((nl = s->pending.indexOf('\n')) >= 0) {
      QByteArray line = s->pending.left(nl);
      s->pending.remove(0, nl + 1);
      if (line.endsWith('\r')) line.chop(1);
      take(type, QString::fromUtf8(line));
    }
  }

  bool authSent() const { return authSent_; }
  QStringList lines() const { return lines_; }

 private:
  struct Stream {
    QByteArray pending;
  };

  void take(curl_infotype type, const QString& line) {
    if (type == CURLINFO_HEADER_OUT &&
        line.section(QLatin1Char(' '), 0, 0).compare(QLatin1String("AUTH"), Qt::CaseInsensitive) == 0) {
      authSent_ = true;
      inAuth_ = true;
      add(QStringLiteral("> AUTH ") + kHidden);
      return;
    }
    if (inAuth_) {
      // Only a reply that is not a challenge (334) ends the exchange; it is kept.
      static const QRegularExpression reply(QStringLiteral("^(\\d{3})[ -]"));
      const auto m = reply.match(line);
      if (type != CURLINFO_HEADER_IN || !m.hasMatch() || m.captured(1).startsWith(QLatin1Char('3')))
        return;
      inAuth_ = false;
    }
    const char* mark = type == CURLINFO_HEADER_IN ? "< " : type == CURLINFO_HEADER_OUT ? "> " : "* ";
    add(QLatin1String(mark) + line);
  }

  void add(const QString& line) {
    if (!keep_) return;
    for (const QString& secret : secrets_) {
      if (!secret.isEmpty() && line.contains(secret)) {
        lines_ << kHidden;
        return;
      }
    }
    lines_ << line;
  }

  bool keep_;
  QStringList secrets_;  // the password and the encoded forms it can travel in
  Stream text_, in_, out_;
  bool inAuth_ = false;
  bool authSent_ = false;
  QStringList lines_;
};

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  static_cast<ProtocolLog*>(user)->feed(type, data, size);
  return 0;
}

// The answer to the closing command is not wanted anywhere.
size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

QString smtpNoSettingsMessage() {
  return QStringLiteral(
      "Не указаны настройки почтового ящика.  Настройки можно указать на вкладке \"Настройки\" "
      "или в настройках пользователей.");
}

std::optional<int> parseSmtpPort(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return 25;
  static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
  if (!digits.match(t).hasMatch()) return std::nullopt;
  const int port = t.toInt();
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

bool smtpUsesImplicitTls(int port) { return port == 465; }

SmtpTestResult testSmtpConnection(const SmtpTestSettings& s) {
  SmtpTestResult r;
  if (s.server.trimmed().isEmpty()) {
    r.message = smtpNoSettingsMessage();
    return r;
  }
  const SmtpEndpoint endpoint = smtpEndpoint(s);
  if (!endpoint.error.isEmpty()) {
    r.message = kFailure + endpoint.error;
    return r;
  }

  const bool withLogin = !s.login.isEmpty() && !s.password.isEmpty();
  const QByteArray login = s.login.toUtf8();
  const QByteArray password = s.password.toUtf8();
  QStringList secrets;
  if (withLogin) {
    secrets << s.password << QString::fromLatin1(password.toBase64())
            << QString::fromLatin1((QByteArray(1, '\0') + login + QByteArray(1, '\0') + password).toBase64())
            << QString::fromLatin1((login + QByteArray(1, '\0') + login + QByteArray(1, '\0') + password).toBase64());
  }
  ProtocolLog log(s.debug, secrets);
  char errorText[CURL_ERROR_SIZE] = {0};

  QString loadError;
  const CurlLibrary* api = curlLibrary(&loadError);
  if (!api) {
    r.message = kFailure + loadError;
    return r;
  }
  std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init(), CurlDeleter{api});
  if (!curl) {
    r.message = kFailure + QStringLiteral("не удалось подготовить соединение");
    return r;
  }
  CURL* c = curl.get();

  setSmtpConnection(*api, c, s, endpoint, PlainMode::NoTls, errorText);
  // No mail: one harmless command after the greeting (and the login), then QUIT on close.
  api->easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
  api->easy_setopt(c, CURLOPT_WRITEFUNCTION, discardBody);
  // The stream is always read, to know whether the credentials went out.
  api->easy_setopt(c, CURLOPT_VERBOSE, 1L);
  api->easy_setopt(c, CURLOPT_DEBUGFUNCTION, onDebug);
  api->easy_setopt(c, CURLOPT_DEBUGDATA, &log);
  const CURLcode code = api->easy_perform(c);
  curl.reset();  // the handle may still write to the log while it closes

  r.ok = code == CURLE_OK;
  r.message = r.ok ? kSuccess : kFailure + smtpFailureReason(*api, code, errorText);
  r.sentLoginWithoutTls = !s.ssl && log.authSent();
  if (r.sentLoginWithoutTls) r.message += QLatin1Char('\n') + kPlainLoginWarning;
  if (s.debug) r.debugLines = log.lines();
  return r;
}

}  // namespace kv::shell
