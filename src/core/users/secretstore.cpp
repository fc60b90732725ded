#include "core/users/secretstore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace kv {

namespace {

const QString kService = QStringLiteral("Kalvero");
constexpr int kJobTimeoutMs = 3000;

// Runs a keychain job to its end or the time limit. The job deletes itself when it finishes,
// also after the time limit has passed; `onFinished` runs only while we still wait.
template <class Job, class OnFinished>
QKeychain::Error runJob(Job* job, OnFinished onFinished) {
  QEventLoop loop;
  bool done = false;
  QKeychain::Error error = QKeychain::OtherError;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
    done = true;
    error = job->error();
    if (error == QKeychain::NoError) onFinished(job);
    loop.quit();
  });
  QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
  job->setAutoDelete(true);
  job->start();
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!done) {
    QObject::disconnect(job, nullptr, &loop, nullptr);
    return QKeychain::OtherError;
  }
  return error;
}

class KeychainStore : public SecretStore {
 public:
  bool available() override {
    if (!probed_) {
      probed_ = true;
      auto* job = new QKeychain::ReadPasswordJob(kService);
      job->setKey(QStringLiteral("probe"));
      const QKeychain::Error e = runJob(job, [](QKeychain::Job*) {});
      available_ = e == QKeychain::NoError || e == QKeychain::EntryNotFound;
    }
    return available_;
  }

  std::optional<QString> read(const QString& key) override {
    if (!available()) return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    std::optional<QString> value;
    runJob(job, [&](QKeychain::Job* j) { value = static_cast<QKeychain::ReadPasswordJob*>(j)->textData(); });
    return value;
  }

  bool write(const QString& key, const QString& value) override {
    if (!available()) return false;
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(key);
    job->setTextData(value);
    return runJob(job, [](QKeychain::Job*) {}) == QKeychain::NoError;
  }

  bool remove(const QString& key) override {
    if (!available()) return false;
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(key);
    const QKeychain::Error e = runJob(job, [](QKeychain::Job*) {});
    return e == QKeychain::NoError || e == QKeychain::EntryNotFound;
  }

 private:
  bool probed_ = false;
  bool available_ = false;
};

SecretStore* g_installed = nullptr;

}  // namespace

SecretStore& secretStore() {
  if (g_installed) return *g_installed;
  static KeychainStore keychain;
  return keychain;
}

void setSecretStore(SecretStore* s) { g_installed = s; }

QString loginSecretKey(const QString& userName) { return QStringLiteral("login/") + userName; }

std::optional<QString> MemorySecretStore::read(const QString& key) {
  if (!available_) return std::nullopt;
  auto it = values_.constFind(key);
  if (it == values_.constEnd()) return std::nullopt;
  return *it;
}

bool MemorySecretStore::write(const QString& key, const QString& value) {
  if (!available_) return false;
  values_.insert(key, value);
  return true;
}

bool MemorySecretStore::remove(const QString& key) {
  if (!available_) return false;
  values_.remove(key);
  return true;
}

}  // namespace kv
