#include "counterparties/lookup/requisitesclient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kv::counterparties::lookup {

namespace {

QString transportDetail(const QNetworkReply& r, const QString& token) {
  switch (r.error()) {
    case QNetworkReply::HostNotFoundError: return QStringLiteral("Сервер не найден.");
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("Сервер отклонил соединение.");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("Сервер закрыл соединение.");
    case QNetworkReply::SslHandshakeFailedError:
      return QStringLiteral("Не удалось установить защищённое соединение.");
    default: return withoutToken(r.errorString(), token);
  }
}

}  // namespace

RequisitesClient::RequisitesClient(LookupSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), nam_(new QNetworkAccessManager(this)),
      timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &RequisitesClient::onTimeout);
}

RequisitesClient::~RequisitesClient() { cancel(); }

bool RequisitesClient::busy() const { return !reply_.isNull() || pendingFailure_; }

void RequisitesClient::cancel() {
  ++generation_;
  pendingFailure_ = false;
  timer_->stop();
  if (QNetworkReply* r = reply_) {
    reply_ = nullptr;
    r->disconnect(this);
    r->abort();
    r->deleteLater();
  }
}

void RequisitesClient::start(LookupKind kind, const QString& query) {
  cancel();
  kind_ = kind;
  timedOut_ = false;

  LookupReply failed;
  failed.kind = kind;
  const auto url = lookupUrl(settings_.baseUrl, kind, &failed.failure);
  const auto auth = authorizationHeader(settings_.token);
  // An empty token is refused by the service anyway: nothing is sent without one.
  if (url && settings_.token.trimmed().isEmpty())
    failed.failure = missingTokenMessage(settings_.iniPath);
  else if (url && !auth)
    failed.failure = kLoadFailedMessage +
                     QStringLiteral("\nКлюч «%1» в файле %2 содержит недопустимые знаки.")
                         .arg(kServiceTokenKey, kServiceIniFile);
  if (!failed.failure.isEmpty() || !url || !auth) {
    pendingFailure_ = true;
    const quint64 gen = generation_;
    QTimer::singleShot(0, this, [this, gen, failed] {
      if (gen != generation_) return;
      pendingFailure_ = false;
      emit finished(failed);
    });
    return;
  }

  QNetworkRequest req(*url);
  req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  req.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
  req.setRawHeader(QByteArrayLiteral("Authorization"), *auth);
  // A redirect would carry the token elsewhere: it is taken as an answer, not followed.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  reply_ = nam_->post(req, lookupRequestBody(query));
  connect(reply_, &QNetworkReply::finished, this, &RequisitesClient::onReplyFinished);
  timer_->start(settings_.timeoutMs);
}

void RequisitesClient::onTimeout() {
  if (!reply_) return;
  timedOut_ = true;
  reply_->abort();  // finished() follows with the timeout as its failure
}

void RequisitesClient::onReplyFinished() {
  QNetworkReply* r = reply_;
  if (!r || sender() != r) return;
  reply_ = nullptr;
  timer_->stop();
  r->deleteLater();

  LookupReply out;
  out.kind = kind_;
  const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (timedOut_) {
    out.failure = timeoutMessage(settings_.timeoutMs);
  } else if (status.isValid() && status.toInt() > 0) {
    out.httpStatus = status.toInt();
    out.body = r->readAll();
  } else {
    out.failure = networkFailureMessage(transportDetail(*r, settings_.token));
  }
  emit finished(out);
}

}  // namespace kv::counterparties::lookup
