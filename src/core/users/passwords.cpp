#include "core/users/passwords.h"

#include <sodium.h>

#include <QByteArray>
#include <stdexcept>

namespace kv {

namespace {

void ensureSodium() {
  static const int rc = sodium_init();  // 0 first time, 1 when already done, -1 on failure
  if (rc < 0) throw std::runtime_error("libsodium could not be initialised");
}

// The UTF-8 bytes of a password, wiped when the holder goes out of scope.
struct SecretBytes {
  explicit SecretBytes(const QString& s) : bytes(s.toUtf8()) {}
  ~SecretBytes() {
    if (!bytes.isEmpty()) sodium_memzero(bytes.data(), size_t(bytes.size()));
  }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  QByteArray bytes;
};

const QString kHashPrefix = QStringLiteral("$argon2id$");

}  // namespace

QString hashPassword(const QString& password) {
  ensureSodium();
  SecretBytes pw(password);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, pw.bytes.constData(), (unsigned long long)pw.bytes.size(),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("password hashing failed (out of memory)");
  return QString::fromLatin1(out);
}

bool isPasswordHash(const QString& stored) { return stored.startsWith(kHashPrefix); }

PasswordCheck verifyPassword(const QString& stored, const QString& typed) {
  PasswordCheck r;
  if (stored.isEmpty()) return r;
  if (isPasswordHash(stored)) {
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    SecretBytes pw(typed);
    r.match =
        crypto_pwhash_str_verify(hash.constData(), pw.bytes.constData(), (unsigned long long)pw.bytes.size()) == 0;
    return r;
  }
  // Kept as text by an older database. Compared in constant time over the UTF-8 bytes.
  SecretBytes a(stored), b(typed);
  r.match = a.bytes.size() == b.bytes.size() &&
            sodium_memcmp(a.bytes.constData(), b.bytes.constData(), size_t(a.bytes.size())) == 0;
  r.needsRehash = r.match;
  return r;
}

}  // namespace kv
