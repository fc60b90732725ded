#pragma once
// Requests to the requisites suggestion service over Qt Network, without blocking the window:
// start() returns at once and finished() follows once per request, with the answer or the
// reason there is none. The token goes only into the request's header.
#include <QObject>
#include <QPointer>

#include "counterparties/lookup/requisites.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace kv::counterparties::lookup {

class RequisitesClient : public QObject {
  Q_OBJECT
 public:
  explicit RequisitesClient(LookupSettings settings, QObject* parent = nullptr);
  ~RequisitesClient() override;

  const LookupSettings& settings() const { return settings_; }
  void setSettings(LookupSettings settings) { settings_ = std::move(settings); }

  // POST of {"query": text} to the kind's address. A request still running is dropped first
  // (its finished() is never sent). finished() comes from the event loop, never from here.
  void start(LookupKind kind, const QString& query);
  // Drops the running request; no finished() for it.
  void cancel();
  bool busy() const;

 signals:
  void finished(const kv::counterparties::lookup::LookupReply& reply);

 private:
  void onReplyFinished();
  void onTimeout();

  LookupSettings settings_;
  QNetworkAccessManager* nam_;
  QTimer* timer_;
  QPointer<QNetworkReply> reply_;
  LookupKind kind_ = LookupKind::Company;
  bool timedOut_ = false;
  bool pendingFailure_ = false;
  quint64 generation_ = 0;
};

}  // namespace kv::counterparties::lookup
