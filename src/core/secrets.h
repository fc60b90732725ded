#pragma once
// Secrets kept in files and in the database (mail passwords): never in clear. Two protections:
// - per user: a key in the user's own configuration folder (owner-only, made at first use), so
//   only that account on that computer reads the value back ("mail.ini");
// - per installation: the key "secretKey" of install.ini (32 bytes as 64 hex digits), which every
//   computer sharing the database has (USERS.PASS).
// A protected value is "kv1:" + base64(nonce + XSalsa20-Poly1305 box). Empty text stays empty.
#include <QByteArray>
#include <QString>
#include <optional>

namespace kv::secrets {

inline const QString kProtectedPrefix = QStringLiteral("kv1:");

// nullopt when the user's key cannot be read or made.
std::optional<QString> protectForUser(const QString& plain);
// nullopt when the value does not unprotect with the user's key (another user's, damaged, or
// kept in clear by an older program).
std::optional<QString> unprotectForUser(const QString& stored);

// The installation key from its text; empty when the text is not 64 hex digits.
QByteArray parseInstallKey(const QString& text);
// nullopt when the key is not a valid key.
std::optional<QString> protectWithKey(const QString& plain, const QByteArray& key);
std::optional<QString> unprotectWithKey(const QString& stored, const QByteArray& key);

bool looksProtected(const QString& stored);

// Where the per-user key lives; tests point it at a temporary folder.
QString userKeyPath();
void setUserKeyPathForTests(const QString& path);

}  // namespace kv::secrets
