#pragma once
// The login and the single session, as plain logic over the main database (no widgets).
//
// A user's row holds a session mark in USERS.SESSION_MARK: UTC time as ISO text with
// milliseconds, renewed by the running program every 15 seconds and emptied when it ends. A
// login is refused while the mark is at most 30 seconds old; the mark is taken by one
// conditional UPDATE, so two computers logging in the same user at once cannot both win.
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/session.h"

namespace kv {

namespace db {
class Database;
}

inline const QString kWrongCredentialsMessage = QStringLiteral("Проверьте имя пользователя и пароль");
inline const QString kAlreadyLoggedInMessage = QStringLiteral("Данный пользователь уже вошел в программу");
inline const QString kJournalLoginType = QStringLiteral("Авторизация");

// How long a session mark keeps a second login out, and how often the running program renews it.
inline constexpr qint64 kSessionMarkLifetimeMs = 30000;
inline constexpr int kHeartbeatIntervalMs = 15000;

struct LoginResult {
  enum class Outcome { Ok, WrongCredentials, AlreadyLoggedIn, Error };
  Outcome outcome = Outcome::Error;
  QString message;  // Russian text for the user; empty for Ok
  QString detail;   // the technical cause of an Error (the engine's text), shown apart
  // On Ok: the user's session (db, userId, userName as stored, role, flags, mail settings,
  // folder flags, font size, rights, active). Untouched otherwise.
  Session session;
  bool ok() const { return outcome == Outcome::Ok; }
};

// Checks the name (without regard to letter case) and the password against USERS, refuses a
// live session of the same user, and on success takes the session mark, replaces a password kept
// as text by its hash and writes the journal entry "Авторизация", all in one transaction. A
// refused or failed attempt writes nothing. Database failures come back as Outcome::Error.
//
// `whileChecking`, when given, runs on the calling thread while the password is checked on
// another (see LoginAttempt for a caller that must not wait for the check): with the session the login gives when the check passes (its rights read, nothing
// written, not active), so the caller can build the user's windows meanwhile and must drop them
// when the result is not Ok; `checked` tells whether the check has ended. Not called when the
// name matches more than one user.
using WhileChecking = std::function<void(const Session& candidate, const std::function<bool()>& checked)>;
LoginResult attemptLogin(db::Database& db, const QString& name, const QString& password, const QDateTime& now,
                         const WhileChecking& whileChecking = {});

// The same login in two steps, for a caller whose thread goes on with its events while the
// password is checked: made, it reads the user's rows by name and starts the check (and the
// new hash of a password kept in an older form) on a thread of its own, which calls `ended`
// when it is over; finish() then completes the login on the caller's thread as attemptLogin
// does. An attempt settled at once (no name, the rows unreadable) calls `ended` before the
// constructor returns.
class LoginAttempt {
 public:
  LoginAttempt(db::Database& db, const QString& name, const QString& password, std::function<void()> ended = {});
  // Waits for a check still under way.
  ~LoginAttempt();
  LoginAttempt(const LoginAttempt&) = delete;
  LoginAttempt& operator=(const LoginAttempt&) = delete;

  // The session the login gives when the check passes (its rights read, nothing written, not
  // active); none when the attempt was settled at once or the name matches more than one user.
  const std::optional<Session>& candidate() const;
  // The check is over (or there was none to make).
  bool checked() const;
  // Waits for the check if it is not over, then takes the mark and writes the journal entry.
  // Once only.
  LoginResult finish(const QDateTime& now);

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};

// USERS.PASS as kept: protected with the installation key. A value that does not unprotect (kept
// in clear by an older program, or protected with another key) is not used: empty.
QString storedMailPassword(const QString& stored, const QByteArray& installKey);

// The mark's text for a moment, and the moment of a mark; nullopt for empty or unreadable text.
QString sessionMarkText(const QDateTime& when);
std::optional<QDateTime> parseSessionMark(const QString& text);
// True while a mark keeps a second login out: readable and now <= mark + 30 s.
bool sessionMarkAlive(const QString& markText, const QDateTime& now);

// The compare-and-swap of the mark: sets it to newMark only when it still holds markAsRead
// (NULL counts as empty). False when another login changed it first. Throws DbError.
bool claimSessionMark(const db::Database& db, int userId, const QString& markAsRead, const QString& newMark);

// Renews the user's mark (throws DbError); empties it at the end of the session.
void heartbeat(const db::Database& db, int userId, const QDateTime& now);
void endSession(const db::Database& db, int userId);

// The local computer's name, and its first IPv4 address that is not a loopback one; empty when
// there is none.
QString GetComputerNameText();
QString GetLocalIpText();

// First start: true when some row has both a name and a password.
bool usableUsersExist(const db::Database& db);

struct CreateAdminResult {
  bool ok = false;
  QString message;  // Russian text when refused or failed
};
inline const QString kEmptyFirstAdminMessage = QStringLiteral("Укажите имя пользователя и пароль.");
// Adds the first administrator with a hashed password and the journal entry "Добавление
// пользователя", in one transaction; refused when a usable user already exists.
CreateAdminResult createFirstAdministrator(db::Database& db, const QString& name, const QString& password,
                                           const QDateTime& now);

}  // namespace kv
