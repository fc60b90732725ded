#include "core/shell/smtpcommon.h"

#include <QUrl>
#include <algorithm>

namespace kv::shell {

SmtpEndpoint smtpEndpoint(const SmtpTestSettings& s) {
  SmtpEndpoint e;
  const QString server = s.server.trimmed();
  const std::optional<int> port = parseSmtpPort(s.port);
  if (!port) {
    e.error = QStringLiteral("неверный номер порта");
    return e;
  }
  e.implicitTls = s.ssl && s.implicitTls.value_or(smtpUsesImplicitTls(*port));
  QUrl url;
  url.setScheme(e.implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"));
  url.setHost(server, QUrl::StrictMode);
  if (server.isEmpty() || !url.isValid() || url.host().isEmpty() || server.contains(QLatin1Char('@'))) {
    e.error = QStringLiteral("неверное имя сервера");
    return e;
  }
  url.setPort(*port);
  e.url = url.toEncoded();
  return e;
}

void setSmtpConnection(const CurlLibrary& api, CURL* c, const SmtpTestSettings& s, const SmtpEndpoint& e,
                       PlainMode plain, char* errorText) {
  const long timeout = std::max(1, s.timeoutSeconds);
  api.easy_setopt(c, CURLOPT_URL, e.url.constData());
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
  api.easy_setopt(c, CURLOPT_TIMEOUT, timeout);
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  api.easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  const bool tls = s.ssl || plain == PlainMode::TlsWhenOffered;
  if (s.ssl)
    api.easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
  else
    api.easy_setopt(c, CURLOPT_USE_SSL, long(plain == PlainMode::TlsWhenOffered ? CURLUSESSL_TRY : CURLUSESSL_NONE));
  if (tls) {
    api.easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  }
  const QByteArray caFile = s.caFile.toLocal8Bit();
  if (!caFile.isEmpty()) api.easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
  if (!s.login.isEmpty() && !s.password.isEmpty()) {
    const QByteArray login = s.login.toUtf8(), password = s.password.toUtf8();
    api.easy_setopt(c, CURLOPT_USERNAME, login.constData());  // libcurl keeps its own copies
    api.easy_setopt(c, CURLOPT_PASSWORD, password.constData());
  }
}

QString smtpFailureReason(const CurlLibrary& curl, CURLcode code, const char* detail) {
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

}  // namespace kv::shell
