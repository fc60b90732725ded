#pragma once
// The desktop's secret store, for a password the user asked the login window to remember. Where
// no store answers, available() is false and the window offers to remember the name only.
#include <QHash>
#include <QString>
#include <optional>

namespace kv {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual bool available() = 0;
  // nullopt when there is no such entry or the store cannot be read.
  virtual std::optional<QString> read(const QString& key) = 0;
  virtual bool write(const QString& key, const QString& value) = 0;
  virtual bool remove(const QString& key) = 0;
};

// The store in use: the desktop's one unless a test installed another.
SecretStore& secretStore();
// Installs s (not owned); nullptr goes back to the desktop store.
void setSecretStore(SecretStore* s);

// The key of a user's remembered password.
QString loginSecretKey(const QString& userName);

// A store in memory, for tests.
class MemorySecretStore : public SecretStore {
 public:
  explicit MemorySecretStore(bool available = true) : available_(available) {}
  bool available() override { return available_; }
  std::optional<QString> read(const QString& key) override;
  bool write(const QString& key, const QString& value) override;
  bool remove(const QString& key) override;
  const QHash<QString, QString>& values() const { return values_; }

 private:
  bool available_;
  QHash<QString, QString> values_;
};

}  // namespace kv
