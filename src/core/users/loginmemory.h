#pragma once
// The login window's "remember me": the last user name in "userset.ini" in the program folder
// (keys "check_user", "name_user"; "SAVEPASS" set hides the option) and the password, when the
// user asks for it, in the desktop's secret store. The password never goes into the file.
#include <QString>

namespace kv {

class SecretStore;

inline const QString kRememberUserAndPasswordCaption = QStringLiteral("Запомнить пользователя и пароль");
inline const QString kRememberUserCaption = QStringLiteral("Запомнить пользователя");

QString usersetPath(const QString& programFolder);
// Creates an empty "userset.ini" when there is none.
void ensureUsersetFile(const QString& programFolder);

struct RememberedLogin {
  bool offered = false;          // the box is shown ("SAVEPASS" empty and the file readable)
  bool passwordOffered = false;  // a secret store answers: the password is remembered too
  bool ticked = false;           // "check_user" is "1"
  QString name;
  QString password;  // from the secret store; empty when none
};

// What the window shows. Errors reading the file leave the option hidden.
RememberedLogin readRememberedLogin(const QString& programFolder, SecretStore& store);

// After a successful login only: keeps the name (and the password in the store) when `remember`,
// else forgets both. Drops a "pass_user" line an older file may still hold. False when the file
// could not be written (nothing else depends on it).
bool saveRememberedLogin(const QString& programFolder, SecretStore& store, bool remember, const QString& name,
                         const QString& password);

}  // namespace kv
