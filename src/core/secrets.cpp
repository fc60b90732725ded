#include "core/secrets.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace kv::secrets {

namespace {

QString& keyPathOverride() {
  static QString p;
  return p;
}

bool sodiumReady() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::optional<QByteArray> readOrMakeUserKey(bool make) {
  if (!sodiumReady()) return std::nullopt;
  const QString path = userKeyPath();
  QFile f(path);
  if (f.open(QIODevice::ReadOnly)) {
    const QByteArray key = f.readAll();
    if (key.size() == crypto_secretbox_KEYBYTES) return key;
    return std::nullopt;  // a damaged key is never replaced: values made with it stay readable once mended
  }
  if (!make || QFileInfo::exists(path)) return std::nullopt;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QByteArray key(crypto_secretbox_KEYBYTES, '\0');
  randombytes_buf(key.data(), size_t(key.size()));
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
      out.write(key) != key.size() || !out.commit())
    return std::nullopt;
  return key;
}

}  // namespace

QString userKeyPath() {
  if (!keyPathOverride().isEmpty()) return keyPathOverride();
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(base).filePath(QStringLiteral("Kalvero/secret.key"));
}

void setUserKeyPathForTests(const QString& path) { keyPathOverride() = path; }

bool looksProtected(const QString& stored) { return stored.startsWith(kProtectedPrefix); }

QByteArray parseInstallKey(const QString& text) {
  const QString t = text.trimmed();
  if (t.size() != int(crypto_secretbox_KEYBYTES) * 2) return {};
  for (QChar c : t)
    if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f')) return {};
  return QByteArray::fromHex(t.toLatin1());
}

std::optional<QString> protectWithKey(const QString& plain, const QByteArray& key) {
  if (plain.isEmpty()) return QString();
  if (!sodiumReady() || key.size() != crypto_secretbox_KEYBYTES) return std::nullopt;
  const QByteArray msg = plain.toUtf8();
  QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(msg.constData()),
                        size_t(msg.size()), nonce, reinterpret_cast<const unsigned char*>(key.constData()));
  return kProtectedPrefix + QString::fromLatin1(out.toBase64());
}

std::optional<QString> unprotectWithKey(const QString& stored, const QByteArray& key) {
  if (stored.isEmpty()) return QString();
  if (!looksProtected(stored) || !sodiumReady() || key.size() != crypto_secretbox_KEYBYTES) return std::nullopt;
  const QByteArray box = QByteArray::fromBase64(stored.mid(kProtectedPrefix.size()).toLatin1());
  const int minSize = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (box.size() < minSize) return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
  QByteArray msg(box.size() - minSize, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(msg.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 size_t(box.size() - int(crypto_secretbox_NONCEBYTES)), nonce,
                                 reinterpret_cast<const unsigned char*>(key.constData())) != 0)
    return std::nullopt;
  return QString::fromUtf8(msg);
}

std::optional<QString> protectForUser(const QString& plain) {
  if (plain.isEmpty()) return QString();
  const auto key = readOrMakeUserKey(true);
  if (!key) return std::nullopt;
  return protectWithKey(plain, *key);
}

std::optional<QString> unprotectForUser(const QString& stored) {
  if (stored.isEmpty()) return QString();
  const auto key = readOrMakeUserKey(false);
  if (!key) return std::nullopt;
  return unprotectWithKey(stored, *key);
}

}  // namespace kv::secrets
