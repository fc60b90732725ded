#include "core/users/login.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSqlQuery>
#include <atomic>
#include <future>
#include <vector>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/secrets.h"
#include "core/users/passwords.h"
#include "core/rights.h"

namespace kv {

namespace {

// The columns of USERS the login reads; the folder flags are added from the program's own list.
QStringList loginColumns() {
  QStringList c = {QStringLiteral("Код"),     QStringLiteral("NAME_US"),      QStringLiteral("PAROL_US"),
                   QStringLiteral("PRAVA"),   QStringLiteral("SESSION_MARK"), QStringLiteral("visible_summa"),
                   QStringLiteral("is_plat"), QStringLiteral("SERV"),         QStringLiteral("LOG"),
                   QStringLiteral("PASS"),    QStringLiteral("FONT_SIZE"),
                   QStringLiteral("IS_TASK_VISBLE")};
  c += folderCollapseColumns();
  return c;
}

struct UserRow {
  int id = 0;
  QString name, password, role, mark;
  bool hideSums = false, hidePayments = false;
  QString smtpServer, smtpLogin, smtpPassword;
  int fontSize = 0;
  bool ownTasksOnly = false;
  QHash<QString, bool> folders;
};

std::vector<UserRow> rowsByName(const db::Database& db, const QString& name) {
  const QStringList cols = loginColumns();
  QStringList quoted;
  for (const QString& c : cols) quoted << db::quoteName(c);
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM USERS WHERE lower(NAME_US) = lower(?) ORDER BY %2")
                            .arg(quoted.join(QStringLiteral(", ")), db::quoteName(QStringLiteral("Код"))),
                        {name});
  std::vector<UserRow> rows;
  const int firstFolder = cols.size() - folderCollapseColumns().size();
  while (q.next()) {
    UserRow r;
    r.id = q.value(0).toInt();
    r.name = q.value(1).toString();
    r.password = q.value(2).toString();
    r.role = q.value(3).toString();
    r.mark = q.value(4).toString();
    r.hideSums = q.value(5).toBool();
    r.hidePayments = q.value(6).toBool();
    r.smtpServer = q.value(7).toString();
    r.smtpLogin = q.value(8).toString();
    r.smtpPassword = q.value(9).toString();
    r.fontSize = q.value(10).toInt();
    r.ownTasksOnly = q.value(11).toBool();
    for (int i = firstFolder; i < cols.size(); ++i) r.folders.insert(cols.at(i), q.value(i).toBool());
    rows.push_back(std::move(r));
  }
  // Rows that stopped at a damaged page are no "wrong password".
  db.check(q);
  return rows;
}

// The session a login of `user` gives, before its rights and its mark.
Session sessionOf(db::Database& db, const UserRow& user) {
  Session s;
  s.db = &db;
  s.userId = user.id;
  s.userName = user.name;
  s.role = user.role;
  s.hideContractSums = user.hideSums;
  s.hidePayments = user.hidePayments;
  s.smtpServer = user.smtpServer;
  s.smtpLogin = user.smtpLogin;
  s.smtpPassword = user.smtpPassword;
  s.folderCollapse = user.folders;
  s.ownTasksOnly = user.ownTasksOnly;
  if (user.fontSize > 0) s.fontSize = user.fontSize;
  return s;
}

// An empty or unknown role has the rights of "Пользователь", never those of an administrator.
UserRights rightsOf(const db::Database& db, const UserRow& user) {
  return isAdminRole(user.role) ? UserRights::administrator() : LoadUserRights(db, user.id);
}

LoginResult refused(LoginResult::Outcome outcome, const QString& message) {
  LoginResult r;
  r.outcome = outcome;
  r.message = message;
  return r;
}

QString loginJournalValue(const QString& typedName) {
  return QStringLiteral("Пользователь \"%1\" вошёл с \"%2\" (IP:%3)")
      .arg(typedName, GetComputerNameText(), GetLocalIpText());
}

}  // namespace

QString storedMailPassword(const QString& stored, const QByteArray& installKey) {
  return secrets::unprotectWithKey(stored, installKey).value_or(QString());
}

QString sessionMarkText(const QDateTime& when) { return when.toUTC().toString(Qt::ISODateWithMs); }

std::optional<QDateTime> parseSessionMark(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!dt.isValid()) return std::nullopt;
  return dt;
}

bool sessionMarkAlive(const QString& markText, const QDateTime& now) {
  const auto mark = parseSessionMark(markText);
  return mark && now.toMSecsSinceEpoch() <= mark->toMSecsSinceEpoch() + kSessionMarkLifetimeMs;
}

bool claimSessionMark(const db::Database& db, int userId, const QString& markAsRead, const QString& newMark) {
  // A null QString would be bound as NULL, which equals nothing.
  const QString read = markAsRead.isEmpty() ? QStringLiteral("") : markAsRead;
  QSqlQuery q = db.exec(QStringLiteral("UPDATE USERS SET SESSION_MARK = ? WHERE \"Код\" = ? "
                                       "AND COALESCE(SESSION_MARK, '') = ?"),
                        {newMark, userId, read});
  return q.numRowsAffected() == 1;
}

void heartbeat(const db::Database& db, int userId, const QDateTime& now) {
  db.exec(QStringLiteral("UPDATE USERS SET SESSION_MARK = ? WHERE \"Код\" = ?"), {sessionMarkText(now), userId});
}

void endSession(const db::Database& db, int userId) {
  db.exec(QStringLiteral("UPDATE USERS SET SESSION_MARK = NULL WHERE \"Код\" = ?"), {userId});
}

struct LoginAttempt::Private {
  db::Database* db = nullptr;
  QString typedName;
  std::optional<LoginResult> settled;  // refused or failed before any check
  std::vector<UserRow> rows;
  std::optional<Session> candidate;
  // The row whose password matched (-1: none) and, when its stored form is an older one, the new hash.
  struct Check {
    int matched = -1;
    QString newHash;
  };
  std::future<Check> check;
  std::shared_ptr<std::atomic_bool> over = std::make_shared<std::atomic_bool>(false);
};

LoginAttempt::LoginAttempt(db::Database& db, const QString& name, const QString& password, std::function<void()> ended)
    : d_(std::make_unique<Private>()) {
  using O = LoginResult::Outcome;
  d_->db = &db;
  d_->typedName = name;
  if (name.isEmpty()) {
    d_->settled = refused(O::WrongCredentials, kWrongCredentialsMessage);
    if (ended) ended();
    return;
  }
  try {
    d_->rows = rowsByName(db, name);
    if (d_->rows.size() == 1) {
      d_->candidate = sessionOf(db, d_->rows.front());
      d_->candidate->rights = rightsOf(db, d_->rows.front());
    }
  } catch (const db::DbError& e) {
    LoginResult r = refused(O::Error, e.message());
    r.detail = e.detail();
    d_->settled = r;
    d_->candidate.reset();
    if (ended) ended();
    return;
  }
  QStringList stored;
  for (const UserRow& row : d_->rows) stored << row.password;
  // The check takes its time by design; the caller goes on meanwhile. Hashing again is as slow:
  // done here too, before the write lock is taken.
  d_->check = std::async(std::launch::async, [stored, password, over = d_->over, ended = std::move(ended)] {
    Private::Check c;
    for (int i = 0; i < stored.size(); ++i) {
      const PasswordCheck check = verifyPassword(stored.at(i), password);
      if (!check.match) continue;
      c.matched = i;
      if (check.needsRehash) c.newHash = hashPassword(password);
      break;
    }
    *over = true;
    if (ended) ended();
    return c;
  });
}

LoginAttempt::~LoginAttempt() {
  if (d_->check.valid()) d_->check.wait();
}

const std::optional<Session>& LoginAttempt::candidate() const { return d_->candidate; }

bool LoginAttempt::checked() const { return d_->settled || *d_->over; }

LoginResult LoginAttempt::finish(const QDateTime& now) {
  using O = LoginResult::Outcome;
  if (d_->settled) return *d_->settled;
  if (!d_->check.valid()) return refused(O::Error, QStringLiteral("Вход уже выполнен."));
  db::Database& db = *d_->db;
  try {
    const Private::Check c = d_->check.get();
    if (c.matched < 0) return refused(O::WrongCredentials, kWrongCredentialsMessage);
    const UserRow& user = d_->rows.at(size_t(c.matched));
    if (sessionMarkAlive(user.mark, now)) return refused(O::AlreadyLoggedIn, kAlreadyLoggedInMessage);

    LoginResult r;
    r.session = sessionOf(db, user);
    Session& s = r.session;
    db::Transaction t(db);
    if (!claimSessionMark(db, user.id, user.mark, sessionMarkText(now)))
      return refused(O::AlreadyLoggedIn, kAlreadyLoggedInMessage);
    if (!c.newHash.isEmpty())
      db.exec(QStringLiteral("UPDATE USERS SET PAROL_US = ? WHERE \"Код\" = ? AND PAROL_US = ?"),
              {c.newHash, user.id, user.password});
    s.rights = rightsOf(db, user);
    writeJournalRow(db, now.toLocalTime(), user.name, kJournalLoginType, loginJournalValue(d_->typedName));
    t.commit();
    s.active = true;
    r.outcome = O::Ok;
    return r;
  } catch (const db::DbError& e) {
    LoginResult r = refused(O::Error, e.message());
    r.detail = e.detail();
    return r;
  } catch (const std::exception& e) {
    return refused(O::Error, QString::fromUtf8(e.what()));
  }
}

LoginResult attemptLogin(db::Database& db, const QString& name, const QString& password, const QDateTime& now,
                         const WhileChecking& whileChecking) {
  LoginAttempt attempt(db, name, password);
  if (whileChecking && attempt.candidate())
    whileChecking(*attempt.candidate(), [&attempt] { return attempt.checked(); });
  return attempt.finish(now);
}

QString GetComputerNameText() { return QHostInfo::localHostName(); }

QString GetLocalIpText() {
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
  return {};
}

bool usableUsersExist(const db::Database& db) {
  return db.hasRows(
      QStringLiteral("SELECT 1 FROM USERS WHERE COALESCE(NAME_US, '') <> '' "
                     "AND COALESCE(PAROL_US, '') <> '' LIMIT 1"));
}

CreateAdminResult createFirstAdministrator(db::Database& db, const QString& name, const QString& password,
                                           const QDateTime& now) {
  CreateAdminResult r;
  if (name.trimmed().isEmpty() || password.isEmpty()) {
    r.message = kEmptyFirstAdminMessage;
    return r;
  }
  try {
    const QString hash = hashPassword(password);
    db::Transaction t(db);
    if (usableUsersExist(db)) {
      r.message = QStringLiteral("В базе данных уже есть пользователи: войдите под своим именем.");
      return r;
    }
    db.exec(QStringLiteral("INSERT INTO USERS (NAME_US, PAROL_US, PRAVA) VALUES (?, ?, ?)"), {name, hash, kRoleAdmin});
    writeJournalRow(db, now.toLocalTime(), name, QStringLiteral("Добавление пользователя"),
                    QStringLiteral(" Добавлен пользователь \"%1\" с правами доступа \"%2\"").arg(name, kRoleAdmin));
    t.commit();
    r.ok = true;
  } catch (const db::DbError& e) {
    r.message = e.message();
  } catch (const std::exception& e) {
    r.message = QString::fromUtf8(e.what());
  }
  return r;
}

}  // namespace kv
