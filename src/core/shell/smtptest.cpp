#include "core/shell/smtptest.h"

#include "core/shell/curllibrary.h"

#include <QRegularExpression>
#include <QUrl>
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

QString reasonFor(const CurlLibrary& curl, CURLcode code, const char* detail) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return QStringLiteral("сервер не найден");
    case CURLE_COULDNT_CONNECT:
      return QStringLiteral("сервер не принимает подключение (соединение отклонено)");
    case CURLE_OPERATION_TIMEDOUT:
      return QStringLiteral("истекло время ожидания ответа сервера");
    case CURLE_PEER_FAILED_VERIFICATION:
      return QStringLiteral("сертификат сервера не прошёл проверку");
    case CURLE_SSL_CONNECT_ERROR:
      return QStringLiteral("не удалось установить защищённое соединение (TLS)");
    case CURLE_SSL_CACERT_BADFILE:
      return QStringLiteral("не удалось прочитать файл сертификатов");
    case CURLE_USE_SSL_FAILED:
      return QStringLiteral("сервер не поддерживает защищённое соединение (STARTTLS)");
    case CURLE_LOGIN_DENIED:
      return QStringLiteral("сервер отклонил логин или пароль");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
      return QStringLiteral("сервер разорвал соединение или ответил не по протоколу SMTP");
    default:
      break;
  }
  const QString text = QString::fromUtf8(detail && *detail ? detail : curl.easy_strerror(code));
  return text.trimmed();
}

struct CurlDeleter {
  const CurlLibrary* curl;
  void operator()(CURL* c) const { curl->easy_cleanup(c); }
};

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
  const QString server = s.server.trimmed();
  if (server.isEmpty()) {
    r.message = smtpNoSettingsMessage();
    return r;
  }
  const std::optional<int> port = parseSmtpPort(s.port);
  if (!port) {
    r.message = kFailure + QStringLiteral("неверный номер порта");
    return r;
  }
  const bool implicitTls = s.ssl && s.implicitTls.value_or(smtpUsesImplicitTls(*port));

  // The typed name is only ever a host: no scheme, user, port or path can ride in with it.
  QUrl url;
  url.setScheme(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"));
  url.setHost(server, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || server.contains(QLatin1Char('@'))) {
    r.message = kFailure + QStringLiteral("неверное имя сервера");
    return r;
  }
  url.setPort(*port);
  const QByteArray urlText = url.toEncoded();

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
  const long timeout = std::max(1, s.timeoutSeconds);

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

  api->easy_setopt(c, CURLOPT_URL, urlText.constData());
  api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
  api->easy_setopt(c, CURLOPT_TIMEOUT, timeout);
  api->easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  // No mail: one harmless command after the greeting (and the login), then QUIT on close.
  api->easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
  api->easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  api->easy_setopt(c, CURLOPT_WRITEFUNCTION, discardBody);
  // The stream is always read, to know whether the credentials went out.
  api->easy_setopt(c, CURLOPT_VERBOSE, 1L);
  api->easy_setopt(c, CURLOPT_DEBUGFUNCTION, onDebug);
  api->easy_setopt(c, CURLOPT_DEBUGDATA, &log);
  if (s.ssl) {
    if (!implicitTls) api->easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    api->easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    api->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  } else {
    api->easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
  }
  const QByteArray caFile = s.caFile.toLocal8Bit();
  if (!caFile.isEmpty()) api->easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
  if (withLogin) {
    api->easy_setopt(c, CURLOPT_USERNAME, login.constData());
    api->easy_setopt(c, CURLOPT_PASSWORD, password.constData());
  }

  const CURLcode code = api->easy_perform(c);
  curl.reset();  // the handle may still write to the log while it closes

  r.ok = code == CURLE_OK;
  r.message = r.ok ? kSuccess : kFailure + reasonFor(*api, code, errorText);
  r.sentLoginWithoutTls = !s.ssl && log.authSent();
  if (r.sentLoginWithoutTls) r.message += QLatin1Char('\n') + kPlainLoginWarning;
  if (s.debug) r.debugLines = log.lines();
  return r;
}

}  // namespace kv::shell
