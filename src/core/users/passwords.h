#pragma once
// Password hashes kept in USERS.PAROL_US: libsodium's Argon2id string form. A value that is not
// such a hash is a password an older database still keeps as text.
#include <QString>

namespace kv {

// The Argon2id string of the password (interactive limits, random salt). Throws
// std::runtime_error when libsodium cannot work (out of memory).
QString hashPassword(const QString& password);

// True when the stored value is one of our hashes.
bool isPasswordHash(const QString& stored);

struct PasswordCheck {
  bool match = false;
  bool needsRehash = false;  // matched a password kept as text: replace it by its hash
};

// An empty stored value never matches; a hash is verified by libsodium; a value kept as text is
// compared exactly, letter case included.
PasswordCheck verifyPassword(const QString& stored, const QString& typed);

}  // namespace kv
