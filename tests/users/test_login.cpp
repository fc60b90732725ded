#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/users/login.h"
#include "core/users/userprefs.h"
#include "core/users/loginmemory.h"
#include "core/ui/users/loginwindow.h"
#include "core/users/passwords.h"
#include "core/rights.h"
#include "core/users/secretstore.h"
#include "core/users/sessionkeeper.h"
#include "testdb.h"
#include "testregistry.h"

namespace {

using Outcome = kv::LoginResult::Outcome;

const QString kPassword = QStringLiteral("Секрет-1");

// One hash for the whole run: hashing is deliberately slow.
const QString& fixtureHash() {
  static const QString h = kv::hashPassword(kPassword);
  return h;
}

QVariant nullText() { return QVariant(QMetaType(QMetaType::QString)); }

struct Fixture : kvtest::MainDb {
  int addUser(const QString& name, const QVariant& stored, const QString& role = kv::kRoleUser) {
    db.exec(QStringLiteral("INSERT INTO USERS (NAME_US, PAROL_US, PRAVA) VALUES (?, ?, ?)"), {name, stored, role});
    return db.scalar(QStringLiteral("SELECT MAX(\"Код\") FROM USERS")).toInt();
  }
  QVariant userValue(int id, const QString& column) const {
    return db.scalar(QStringLiteral("SELECT %1 FROM USERS WHERE \"Код\" = ?").arg(kv::db::quoteName(column)), {id});
  }
  void setUserValue(int id, const QString& column, const QVariant& v) {
    db.exec(QStringLiteral("UPDATE USERS SET %1 = ? WHERE \"Код\" = ?").arg(kv::db::quoteName(column)), {v, id});
  }
  int journalRows() const { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Jurnal")).toInt(); }
};

const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 30, 5, 250), Qt::UTC);

struct DialogsGuard {
  kv::ui::ScriptedDialogs dialogs;
  DialogsGuard() { kv::ui::setDialogs(&dialogs); }
  ~DialogsGuard() { kv::ui::setDialogs(nullptr); }
  QStringList infos() const {
    QStringList r;
    for (const auto& c : dialogs.calls()) r << c.text;
    return r;
  }
};

struct StoreGuard {
  kv::MemorySecretStore store;
  explicit StoreGuard(bool available) : store(available) { kv::setSecretStore(&store); }
  ~StoreGuard() { kv::setSecretStore(nullptr); }
};

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QPushButton* button(QWidget* w, const QString& text) {
  for (auto* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace

class LoginTest : public QObject {
  Q_OBJECT
 private slots:
  void credentials_data();
  void credentials();
  void firstMatchingRowWins();
  void buildWhileChecking();
  void sessionMark_data();
  void sessionMark();
  void concurrentClaimHasOneWinner();
  void roleGivesRights_data();
  void roleGivesRights();
  void refusedAttemptLeavesNothing();
  void sessionFieldsAndJournal();
  void folderCollapseWrittenForSessionUser();
  void failureInsideTheLoginChangesNothing();
  void heartbeatAndEnd();
  void damagedUsersPageStopsWriting_data();
  void damagedUsersPageStopsWriting();
  void firstAdministrator();
  void window_data();
  void window();
  void windowPrefillsRemembered();
  void windowFirstStart();
  void windowGoesOnWhileChecking();
};

// Name without regard to letter case, password exactly; a blank stored value never logs in.
void LoginTest::credentials_data() {
  QTest::addColumn<QVariant>("stored");
  QTest::addColumn<QString>("storedName");
  QTest::addColumn<QString>("typedName");
  QTest::addColumn<QString>("typedPassword");
  QTest::addColumn<bool>("ok");
  const QVariant hash = fixtureHash();
  const QString iv = QStringLiteral("Иванов");
  QTest::newRow("hash, right") << hash << iv << iv << kPassword << true;
  QTest::newRow("hash, wrong") << hash << iv << iv << QStringLiteral("секрет-1") << false;
  QTest::newRow("hash, name lower case") << hash << iv << QStringLiteral("иванов") << kPassword << true;
  QTest::newRow("hash, other name") << hash << iv << QStringLiteral("Петров") << kPassword << false;
  QTest::newRow("text, exact") << QVariant(QStringLiteral("Пароль")) << iv << iv << QStringLiteral("Пароль") << true;
  QTest::newRow("text, other case") << QVariant(QStringLiteral("Пароль")) << iv << iv << QStringLiteral("пароль")
                                    << false;
  QTest::newRow("empty stored, empty typed") << QVariant(QString("")) << iv << iv << QString() << false;
  QTest::newRow("NULL stored, empty typed") << nullText() << iv << iv << QString() << false;
  QTest::newRow("blank row, empty name") << QVariant(QString("")) << QString("") << QString() << QString() << false;
}

void LoginTest::credentials() {
  QFETCH(QVariant, stored);
  QFETCH(QString, storedName);
  QFETCH(QString, typedName);
  QFETCH(QString, typedPassword);
  QFETCH(bool, ok);
  Fixture f;
  const int id = f.addUser(storedName, stored);
  const kv::LoginResult r = kv::attemptLogin(f.db, typedName, typedPassword, kNow);
  QCOMPARE(r.outcome, ok ? Outcome::Ok : Outcome::WrongCredentials);
  const QString after = f.userValue(id, QStringLiteral("PAROL_US")).toString();
  if (!ok) {
    QCOMPARE(r.message, kv::kWrongCredentialsMessage);
    QCOMPARE(f.journalRows(), 0);
    QVERIFY(f.userValue(id, QStringLiteral("SESSION_MARK")).isNull());
    QCOMPARE(after, stored.toString());
    return;
  }
  QCOMPARE(r.session.userId, id);
  QCOMPARE(r.session.userName, storedName);  // as stored, not as typed
  QVERIFY(r.session.active);
  // A password kept as text is replaced by its hash, which still accepts it.
  QVERIFY(kv::isPasswordHash(after));
  QVERIFY(kv::verifyPassword(after, typedPassword).match);
}

// Of the rows with that name (any letter case), the first in table order whose password matches.
void LoginTest::firstMatchingRowWins() {
  Fixture f;
  f.addUser(QStringLiteral("Иванов"), QStringLiteral("один"));
  const int second = f.addUser(QStringLiteral("иванов"), QStringLiteral("два"));
  f.addUser(QStringLiteral("ИВАНОВ"), QStringLiteral("два"));
  const kv::LoginResult r = kv::attemptLogin(f.db, QStringLiteral("Иванов"), QStringLiteral("два"), kNow);
  QCOMPARE(r.outcome, Outcome::Ok);
  QCOMPARE(r.session.userId, second);
}

// The caller's work while the password is checked sees the session the login gives, before
// anything is written; a wrong password gets the same call and writes nothing; a name shared by
// several users is checked row by row without it.
void LoginTest::buildWhileChecking() {
  Fixture f;
  const int id = f.addUser(QStringLiteral("Иванов"), fixtureHash());
  f.db.exec(QStringLiteral("UPDATE USERS SET IS_DOG = 1 WHERE \"Код\" = ?"), {id});
  const int journal = f.journalRows();
  struct Seen {
    int calls = 0;
    kv::Session candidate;
    QVariant markMeanwhile;
    int journalMeanwhile = -1;
  };
  auto attempt = [&](const QString& password, Seen& seen) {
    return kv::attemptLogin(f.db, QStringLiteral("иванов"), password, kNow, [&](const kv::Session& c, const std::function<bool()>&) {
      ++seen.calls;
      seen.candidate = c;
      seen.markMeanwhile = f.userValue(id, QStringLiteral("SESSION_MARK"));
      seen.journalMeanwhile = f.journalRows();
    });
  };
  Seen wrong;
  QCOMPARE(attempt(QStringLiteral("не тот"), wrong).outcome, Outcome::WrongCredentials);
  QCOMPARE(wrong.calls, 1);
  QVERIFY(f.userValue(id, QStringLiteral("SESSION_MARK")).toString().isEmpty());
  QCOMPARE(f.journalRows(), journal);

  Seen right;
  const kv::LoginResult r = attempt(kPassword, right);
  QCOMPARE(r.outcome, Outcome::Ok);
  QCOMPARE(right.calls, 1);
  QVERIFY(right.markMeanwhile.toString().isEmpty());
  QCOMPARE(right.journalMeanwhile, journal);
  QVERIFY(!right.candidate.active);
  QCOMPARE(right.candidate.userId, id);
  QCOMPARE(right.candidate.userName, r.session.userName);
  QVERIFY(right.candidate.rights == r.session.rights);
  QVERIFY(right.candidate.rights.banned(QStringLiteral("IS_DOG")));
  QCOMPARE(f.journalRows(), journal + 1);
  kv::endSession(f.db, id);

  const int twin = f.addUser(QStringLiteral("ИВАНОВ"), QStringLiteral("другой"));
  Seen shared;
  const kv::LoginResult t = attempt(QStringLiteral("другой"), shared);
  QCOMPARE(t.outcome, Outcome::Ok);
  QCOMPARE(t.session.userId, twin);
  QCOMPARE(shared.calls, 0);
}

// A mark up to and including 30 s old keeps a second login out; an empty or unreadable one does not.
void LoginTest::sessionMark_data() {
  QTest::addColumn<QVariant>("mark");
  QTest::addColumn<bool>("refused");
  auto ago = [](int ms) { return QVariant(kv::sessionMarkText(kNow.addMSecs(-ms))); };
  QTest::newRow("10 s old") << ago(10000) << true;
  QTest::newRow("exactly 30 s old") << ago(30000) << true;
  QTest::newRow("30.001 s old") << ago(30001) << false;
  QTest::newRow("31 s old") << ago(31000) << false;
  QTest::newRow("written in another zone, 10 s old")
      << QVariant(kNow.addSecs(-10).toOffsetFromUtc(3 * 3600).toString(Qt::ISODateWithMs)) << true;
  QTest::newRow("empty") << QVariant(QString("")) << false;
  QTest::newRow("NULL") << nullText() << false;
  QTest::newRow("garbage") << QVariant(QStringLiteral("C:\\Шаблоны\\список.xml")) << false;
}

void LoginTest::sessionMark() {
  QFETCH(QVariant, mark);
  QFETCH(bool, refused);
  Fixture f;
  const int id = f.addUser(QStringLiteral("Иванов"), fixtureHash());
  f.setUserValue(id, QStringLiteral("SESSION_MARK"), mark);
  const kv::LoginResult r = kv::attemptLogin(f.db, QStringLiteral("Иванов"), kPassword, kNow);
  if (refused) {
    QCOMPARE(r.outcome, Outcome::AlreadyLoggedIn);
    QCOMPARE(r.message, kv::kAlreadyLoggedInMessage);
    QCOMPARE(f.userValue(id, QStringLiteral("SESSION_MARK")), mark);
    QCOMPARE(f.journalRows(), 0);
  } else {
    QCOMPARE(r.outcome, Outcome::Ok);
    QCOMPARE(f.userValue(id, QStringLiteral("SESSION_MARK")).toString(), kv::sessionMarkText(kNow));
  }
}

// Two computers read the same stale mark and both try to take it: exactly one succeeds, and the
// loser's attempt through the whole login is refused.
void LoginTest::concurrentClaimHasOneWinner() {
  Fixture f;
  const int id = f.addUser(QStringLiteral("Иванов"), fixtureHash());
  kv::db::Database other;
  other.open(f.path);
  const QString stale = kv::sessionMarkText(kNow.addSecs(-60));
  f.setUserValue(id, QStringLiteral("SESSION_MARK"), stale);

  const QString readA = f.userValue(id, QStringLiteral("SESSION_MARK")).toString();
  const QString readB =
      other.scalar(QStringLiteral("SELECT COALESCE(SESSION_MARK, '') FROM USERS WHERE \"Код\" = ?"), {id}).toString();
  QCOMPARE(readA, readB);
  const QString markA = kv::sessionMarkText(kNow);
  const QString markB = kv::sessionMarkText(kNow.addMSecs(1));
  const bool wonA = kv::claimSessionMark(f.db, id, readA, markA);
  const bool wonB = kv::claimSessionMark(other, id, readB, markB);
  QVERIFY(wonA);
  QVERIFY(!wonB);
  QCOMPARE(f.userValue(id, QStringLiteral("SESSION_MARK")).toString(), markA);

  // NULL, as a reader gets it, is claimed the same way.
  f.setUserValue(id, QStringLiteral("SESSION_MARK"), nullText());
  const QString readNull = f.userValue(id, QStringLiteral("SESSION_MARK")).toString();
  QVERIFY(kv::claimSessionMark(other, id, readNull, markB));
  QVERIFY(!kv::claimSessionMark(f.db, id, readNull, markA));

  const kv::LoginResult r = kv::attemptLogin(f.db, QStringLiteral("Иванов"), kPassword, kNow.addSecs(1));
  QCOMPARE(r.outcome, Outcome::AlreadyLoggedIn);
}

// Only "Администратор" is unrestricted; an empty or unknown role has the bans of its row.
void LoginTest::roleGivesRights_data() {
  QTest::addColumn<QString>("role");
  QTest::addColumn<bool>("admin");
  QTest::newRow("administrator") << kv::kRoleAdmin << true;
  QTest::newRow("user") << kv::kRoleUser << false;
  QTest::newRow("empty") << QString("") << false;
  QTest::newRow("unknown") << QStringLiteral("Суперпользователь") << false;
}

void LoginTest::roleGivesRights() {
  QFETCH(QString, role);
  QFETCH(bool, admin);
  Fixture f;
  const int id = f.addUser(QStringLiteral("Иванов"), fixtureHash(), role);
  const QString ban = QString::fromUtf8(kv::editBanSwitches().front().column);
  f.setUserValue(id, ban, 1);
  const kv::LoginResult r = kv::attemptLogin(f.db, QStringLiteral("Иванов"), kPassword, kNow);
  QCOMPARE(r.outcome, Outcome::Ok);
  QCOMPARE(r.session.role, role);
  QCOMPARE(r.session.rights.isAdmin(), admin);
  QCOMPARE(r.session.rights.may(ban), admin);
}

// A wrong password writes nothing, and the next user's login takes nothing of the first one.
void LoginTest::refusedAttemptLeavesNothing() {
  Fixture f;
  const QString ban = QString::fromUtf8(kv::editBanSwitches().front().column);
  const int first = f.addUser(QStringLiteral("Иванов"), fixtureHash());
  f.setUserValue(first, ban, 1);
  f.setUserValue(first, QStringLiteral("visible_summa"), 1);
  f.setUserValue(first, QStringLiteral("SERV"), QStringLiteral("smtp.first"));
  const int second = f.addUser(QStringLiteral("Петров"), QStringLiteral("петров"));

  QCOMPARE(kv::attemptLogin(f.db, QStringLiteral("Иванов"), QStringLiteral("нет"), kNow).outcome,
           Outcome::WrongCredentials);
  QCOMPARE(f.journalRows(), 0);
  QVERIFY(f.userValue(first, QStringLiteral("SESSION_MARK")).isNull());

  const kv::LoginResult r = kv::attemptLogin(f.db, QStringLiteral("Петров"), QStringLiteral("петров"), kNow);
  QCOMPARE(r.outcome, Outcome::Ok);
  QCOMPARE(r.session.userId, second);
  QVERIFY(r.session.rights.may(ban));
  QVERIFY(!r.session.hideContractSums);
  QVERIFY(r.session.smtpServer.isEmpty());
  QVERIFY(f.userValue(first, QStringLiteral("SESSION_MARK")).isNull());
}

void LoginTest::sessionFieldsAndJournal() {
  Fixture f;
  const int id = f.addUser(QStringLiteral("Иванов"), fixtureHash());
  f.db.exec(QStringLiteral("UPDATE USERS SET visible_summa = 1, is_plat = 1, SERV = 'smtp.example', LOG = 'iv', "
                           "PASS = 'p', CLOSE_DOG_FOLDER = 1, CLOSE_PATH_FOLDER = 0, FONT_SIZE = 12, IS_TASK_VISBLE = 1 "
                           "WHERE \"Код\" = ?"),
            {id});
  const kv::LoginResult r = kv::attemptLogin(f.db, QStringLiteral("иванов"), kPassword, kNow);
  QCOMPARE(r.outcome, Outcome::Ok);
  const kv::Session& s = r.session;
  QCOMPARE(s.db, &f.db);
  QVERIFY(s.hideContractSums);
  QVERIFY(s.hidePayments);
  QCOMPARE(s.smtpServer, QStringLiteral("smtp.example"));
  QCOMPARE(s.smtpLogin, QStringLiteral("iv"));
  QCOMPARE(s.smtpPassword, QStringLiteral("p"));
  QCOMPARE(s.folderCollapse.value(QStringLiteral("CLOSE_DOG_FOLDER")), true);
  QCOMPARE(s.folderCollapse.value(QStringLiteral("CLOSE_PATH_FOLDER")), false);
  QCOMPARE(s.folderCollapse.size(), kv::folderCollapseColumns().size());
  QCOMPARE(s.fontSize, 12);
  QVERIFY(s.ownTasksOnly);

  QSqlQuery q = f.db.exec(QStringLiteral("SELECT DATE_ADD, USER_ADD, TYPE_ADD, VALUE_ADD FROM Jurnal"));
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), kNow.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  QCOMPARE(q.value(1).toString(), QStringLiteral("Иванов"));
  QCOMPARE(q.value(2).toString(), QStringLiteral("Авторизация"));
  QCOMPARE(q.value(3).toString(), QStringLiteral("Пользователь \"иванов\" вошёл с \"%1\" (IP:%2)")
                                      .arg(kv::GetComputerNameText(), kv::GetLocalIpText()));
  QVERIFY(!q.value(3).toString().contains(kPassword));
  QVERIFY(!q.next());
}

// A register's "collapsed folders" box writes only its own column, for the session's user.
void LoginTest::folderCollapseWrittenForSessionUser() {
  Fixture f;
  const int id = f.addUser(QStringLiteral("Иванов"), fixtureHash());
  const int other = f.addUser(QStringLiteral("Петров"), fixtureHash());
  kv::Session s = kv::attemptLogin(f.db, QStringLiteral("Иванов"), kPassword, kNow).session;
  kv::setFolderCollapsed(s, QStringLiteral("CLOSE_AGENT_FOLDER"), true);
  QVERIFY(s.folderCollapse.value(QStringLiteral("CLOSE_AGENT_FOLDER")));
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT CLOSE_AGENT_FOLDER FROM USERS WHERE \"Код\" = ?"), {id}).toInt(), 1);
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT CLOSE_AGENT_FOLDER FROM USERS WHERE \"Код\" = ?"), {other}).toInt(), 0);
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, kv::setFolderCollapsed(s, QStringLiteral("PRAVA"), true));
}

// The mark, the new hash and the journal entry go together: a failing journal leaves all undone.
void LoginTest::failureInsideTheLoginChangesNothing() {
  Fixture f;
  const int id = f.addUser(QStringLiteral("Иванов"), QStringLiteral("Пароль"));
  f.db.exec(QStringLiteral("DROP TABLE Jurnal"));
  const kv::LoginResult r = kv::attemptLogin(f.db, QStringLiteral("Иванов"), QStringLiteral("Пароль"), kNow);
  QCOMPARE(r.outcome, Outcome::Error);
  QVERIFY(!r.message.isEmpty());
  QVERIFY(!r.session.active);
  QVERIFY(f.userValue(id, QStringLiteral("SESSION_MARK")).isNull());
  QCOMPARE(f.userValue(id, QStringLiteral("PAROL_US")).toString(), QStringLiteral("Пароль"));
}

void LoginTest::heartbeatAndEnd() {
  Fixture f;
  const int id = f.addUser(QStringLiteral("Иванов"), fixtureHash());
  kv::heartbeat(f.db, id, kNow);
  QCOMPARE(f.userValue(id, QStringLiteral("SESSION_MARK")).toString(), kv::sessionMarkText(kNow));
  QCOMPARE(kv::attemptLogin(f.db, QStringLiteral("Иванов"), kPassword, kNow.addSecs(5)).outcome,
           Outcome::AlreadyLoggedIn);

  kv::SessionKeeper keeper(f.db, id);
  keeper.start();
  QVERIFY(keeper.running());
  QVERIFY(keeper.tick());
  const auto renewed = kv::parseSessionMark(f.userValue(id, QStringLiteral("SESSION_MARK")).toString());
  QVERIFY(renewed && *renewed > kNow);
  keeper.endSession();
  QVERIFY(!keeper.running());
  QVERIFY(f.userValue(id, QStringLiteral("SESSION_MARK")).isNull());
  QVERIFY(!keeper.tick());  // nothing renews an ended session
  QVERIFY(f.userValue(id, QStringLiteral("SESSION_MARK")).isNull());
  QCOMPARE(kv::attemptLogin(f.db, QStringLiteral("Иванов"), kPassword, QDateTime::currentDateTimeUtc()).outcome,
           Outcome::Ok);
}

void LoginTest::firstAdministrator() {
  Fixture f;
  f.addUser(QString(""), QString(""));  // a blank row left behind does not count
  f.addUser(QStringLiteral("Без пароля"), nullText());
  QVERIFY(!kv::usableUsersExist(f.db));
  QCOMPARE(kv::createFirstAdministrator(f.db, QStringLiteral("  "), kPassword, kNow).message,
           kv::kEmptyFirstAdminMessage);
  QCOMPARE(kv::createFirstAdministrator(f.db, QStringLiteral("Админ"), QString(), kNow).message,
           kv::kEmptyFirstAdminMessage);
  QCOMPARE(f.journalRows(), 0);

  QVERIFY(kv::createFirstAdministrator(f.db, QStringLiteral("Админ"), kPassword, kNow).ok);
  QVERIFY(kv::usableUsersExist(f.db));
  QSqlQuery q = f.db.exec(QStringLiteral("SELECT PAROL_US, PRAVA FROM USERS WHERE NAME_US = 'Админ'"));
  QVERIFY(q.next());
  QVERIFY(kv::isPasswordHash(q.value(0).toString()));
  QCOMPARE(q.value(1).toString(), kv::kRoleAdmin);
  QCOMPARE(
      f.db.scalar(QStringLiteral("SELECT VALUE_ADD FROM Jurnal WHERE TYPE_ADD = 'Добавление пользователя'")).toString(),
      QStringLiteral(" Добавлен пользователь \"Админ\" с правами доступа \"Администратор\""));

  const kv::CreateAdminResult again = kv::createFirstAdministrator(f.db, QStringLiteral("Второй"), kPassword, kNow);
  QVERIFY(!again.ok);
  QVERIFY(!again.message.isEmpty());
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE PRAVA = ?"), {kv::kRoleAdmin}).toInt(), 1);

  const kv::LoginResult r = kv::attemptLogin(f.db, QStringLiteral("Админ"), kPassword, kNow);
  QCOMPARE(r.outcome, Outcome::Ok);
  QVERIFY(r.session.isAdmin());
}

// The window: the outcome, the message, and what "remember me" leaves in the file and the store.
void LoginTest::window_data() {
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("tick");
  QTest::addColumn<bool>("storeAvailable");
  QTest::addColumn<QByteArray>("oldIni");
  QTest::addColumn<bool>("breakJournal");
  QTest::addColumn<bool>("pressEnter");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("message");  // prefix of the one message shown; empty: none
  QTest::addColumn<QString>("iniName");  // name_user after; "-": the file is unchanged
  QTest::addColumn<QString>("stored");   // the store's entry for the user after

  const QByteArray old = "styles=Caramel\ncheck_user=1\nname_user=Иванов\npass_user=старый\n";
  const QString wrong = kv::kWrongCredentialsMessage;
  QTest::newRow("wrong password, ticked")
      << QStringLiteral("нет") << true << true << old << false << false << false << wrong << "-" << QString();
  QTest::newRow("right, ticked, store") << kPassword << true << true << old << false << false << true << QString()
                                        << QStringLiteral("иванов") << kPassword;
  QTest::newRow("right, ticked, no store, Enter") << kPassword << true << false << old << false << true << true
                                                  << QString() << QStringLiteral("иванов") << QString();
  QTest::newRow("right, unticked") << kPassword << false << true << old << false << false << true << QString()
                                   << QString() << QString();
  QTest::newRow("SAVEPASS forgets") << kPassword << true << true << QByteArray("SAVEPASS=1\n" + old) << false << false
                                    << true << QString() << QString() << QString();
  QTest::newRow("database failure") << kPassword << true << true << old << true << false << false
                                    << QStringLiteral("Не удалось выполнить вход: ") << "-" << QString();
}

void LoginTest::window() {
  QFETCH(QString, password);
  QFETCH(bool, tick);
  QFETCH(bool, storeAvailable);
  QFETCH(QByteArray, oldIni);
  QFETCH(bool, breakJournal);
  QFETCH(bool, pressEnter);
  QFETCH(bool, accepted);
  QFETCH(QString, message);
  QFETCH(QString, iniName);
  QFETCH(QString, stored);

  Fixture f;
  const int id = f.addUser(QStringLiteral("Иванов"), fixtureHash());
  if (breakJournal) f.db.exec(QStringLiteral("DROP TABLE Jurnal"));
  const QString ini = kv::usersetPath(f.dir.path());
  writeFile(ini, oldIni);
  DialogsGuard dialogs;
  StoreGuard store(storeAvailable);
  store.store.write(kv::loginSecretKey(QStringLiteral("Иванов")), QStringLiteral("старый"));

  kv::ui::TForm6 form(f.db, f.dir.path());
  form.show();
  QCOMPARE(form.windowTitle(), QStringLiteral("Kalvero"));
  auto* users = form.findChild<QComboBox*>(QStringLiteral("DBComboBox1"));
  auto* edit = form.findChild<QLineEdit*>(QStringLiteral("cxTextEdit1"));
  auto* box = form.findChild<QCheckBox*>(QStringLiteral("cxCheckBox1"));
  QVERIFY(users && edit && box);
  QCOMPARE(edit->echoMode(), QLineEdit::Password);
  QCOMPARE(box->isVisible(), !oldIni.startsWith("SAVEPASS"));
  if (box->isVisible())
    QCOMPARE(box->text(), storeAvailable ? kv::kRememberUserAndPasswordCaption : kv::kRememberUserCaption);
  users->setEditText(QStringLiteral("иванов"));
  edit->setText(password);
  box->setChecked(tick);
  if (pressEnter)
    QTest::keyClick(edit, Qt::Key_Return);
  else
    QTest::mouseClick(button(&form, QStringLiteral("Вход")), Qt::LeftButton);
  QTRY_VERIFY(!form.checking());

  QCOMPARE(form.result() == QDialog::Accepted, accepted);
  QCOMPARE(form.isVisible(), !accepted);
  const QStringList infos = dialogs.infos();
  if (message.isEmpty()) {
    QVERIFY2(infos.isEmpty(), qPrintable(infos.join('|')));
  } else {
    QCOMPARE(infos.size(), 1);
    QVERIFY2(infos.first().startsWith(message), qPrintable(infos.first()));
  }
  if (accepted) QCOMPARE(form.session().userId, id);

  const QByteArray after = fileBytes(ini);
  QVERIFY(!after.contains(kPassword.toUtf8()));
  if (iniName == QLatin1String("-")) {
    QCOMPARE(after, oldIni);  // nothing is remembered before the password is checked
    return;
  }
  QVERIFY(!after.contains("pass_user"));
  QVERIFY(!after.contains("старый"));
  QVERIFY(after.contains("styles=Caramel\n"));  // other settings of the file stay
  QVERIFY(after.contains(("name_user=" + iniName + "\n").toUtf8()));
  QVERIFY(after.contains(iniName.isEmpty() ? "check_user=0\n" : "check_user=1\n"));
  if (storeAvailable) {
    QCOMPARE(store.store.read(kv::loginSecretKey(QStringLiteral("иванов"))).value_or(QString()), stored);
    // The earlier remembered name's password goes with it.
    QVERIFY(!store.store.read(kv::loginSecretKey(QStringLiteral("Иванов"))));
  }
}

void LoginTest::windowPrefillsRemembered() {
  Fixture f;
  f.addUser(QStringLiteral("Иванов"), QStringLiteral("x"));
  f.addUser(QStringLiteral("Петров"), QStringLiteral("y"));
  f.addUser(QString(""), QString(""));
  writeFile(kv::usersetPath(f.dir.path()), "check_user=1\nname_user=Петров\n");
  StoreGuard store(true);
  store.store.write(kv::loginSecretKey(QStringLiteral("Петров")), QStringLiteral("y"));
  kv::ui::TForm6 form(f.db, f.dir.path());
  auto* users = form.findChild<QComboBox*>(QStringLiteral("DBComboBox1"));
  QCOMPARE(users->count(), 2);  // names only, no blank row
  QCOMPARE(users->itemText(0), QStringLiteral("Иванов"));
  QCOMPARE(users->currentText(), QStringLiteral("Петров"));
  QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("cxTextEdit1"))->text(), QStringLiteral("y"));
  QVERIFY(form.findChild<QCheckBox*>(QStringLiteral("cxCheckBox1"))->isChecked());

  form.show();
  QCOMPARE(form.focusWidget(), form.findChild<QLineEdit*>(QStringLiteral("cxTextEdit1")));
  // "Выход" leaves without a session.
  QTest::mouseClick(button(&form, QStringLiteral("Выход")), Qt::LeftButton);
  QCOMPARE(form.result(), int(QDialog::Rejected));
  QCOMPARE(form.session().userId, 0);
}

void LoginTest::windowFirstStart() {
  Fixture f;
  DialogsGuard dialogs;
  StoreGuard store(true);
  kv::ui::TForm6 form(f.db, f.dir.path());
  QVERIFY(QFile::exists(kv::usersetPath(f.dir.path())));
  QVERIFY(form.firstStart());
  form.show();
  auto* name = form.findChild<QLineEdit*>(QStringLiteral("adminName"));
  auto* pass = form.findChild<QLineEdit*>(QStringLiteral("adminPassword"));
  auto* confirm = form.findChild<QLineEdit*>(QStringLiteral("adminConfirm"));
  QVERIFY(name && pass && confirm);
  QPushButton* create = button(&form, QStringLiteral("Создать"));
  QVERIFY(create);

  name->setText(QStringLiteral("Админ"));
  pass->setText(kPassword);
  confirm->setText(QStringLiteral("другой"));
  QTest::mouseClick(create, Qt::LeftButton);
  QCOMPARE(dialogs.infos(), QStringList{QStringLiteral("Пароли не совпадают.")});
  QVERIFY(!kv::usableUsersExist(f.db));
  QVERIFY(form.isVisible());

  confirm->setText(kPassword);
  QTest::mouseClick(create, Qt::LeftButton);
  QTRY_VERIFY(!form.checking());
  QCOMPARE(form.result(), int(QDialog::Accepted));
  QVERIFY(form.session().isAdmin());
  QCOMPARE(form.session().userName, QStringLiteral("Админ"));
}

// "Вход" only starts the check: the click returns at once with the fields waiting and the
// user's session being prepared, the window's events go on (it repaints), and the outcome comes
// in a later turn: a wrong password drops what was prepared and gives the fields back, the right
// one accepts.
void LoginTest::windowGoesOnWhileChecking() {
  Fixture f;
  const int id = f.addUser(QStringLiteral("Иванов"), fixtureHash());
  DialogsGuard dialogs;
  StoreGuard store(false);
  kv::ui::TForm6 form(f.db, f.dir.path());
  int prepared = 0, dropped = 0;
  form.setWhileChecking([&](kv::Session& s) {
    QCOMPARE(s.userId, id);
    ++prepared;
  }, [&] { ++dropped; });
  int accepted = 0;
  form.setAfterLogin([&](kv::Session&) { return ++accepted > 0; });
  form.show();
  auto* edit = form.findChild<QLineEdit*>(QStringLiteral("cxTextEdit1"));
  for (const QString& password : {QStringLiteral("не тот"), kPassword}) {
    edit->setText(password);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(form.checking());
    QCOMPARE(prepared, password == kPassword ? 2 : 1);
    QVERIFY(!edit->isEnabled());
    QVERIFY(!button(&form, QStringLiteral("Вход"))->isEnabled());
    QVERIFY(form.isVisible());
    QTRY_VERIFY(!form.checking());
  }
  QCOMPARE(dropped, 1);
  QCOMPARE(dialogs.infos(), QStringList{kv::kWrongCredentialsMessage});
  QCOMPARE(accepted, 1);
  QCOMPARE(form.result(), int(QDialog::Accepted));
  QCOMPARE(form.session().userId, id);
  kv::endSession(f.db, id);
}

void LoginTest::damagedUsersPageStopsWriting_data() {
  QTest::addColumn<bool>("laterPage");
  QTest::newRow("the table's first page") << false;
  QTest::newRow("a page after the user's row") << true;
}

void LoginTest::damagedUsersPageStopsWriting() {
  QFETCH(bool, laterPage);
  Fixture f;
  f.addUser(QStringLiteral("Иванов"), fixtureHash());
  // Enough long rows for USERS to span pages; the user's own row is on the first.
  for (int i = 0; i < (laterPage ? 200 : 2); ++i)
    f.addUser(QStringLiteral("Пользователь %1 ").arg(i) + QString(300, u'ж'), fixtureHash());
  const QString page = laterPage ? QStringLiteral("SELECT max(pageno) FROM dbstat WHERE name = 'USERS' AND pagetype = 'leaf'")
                                 : QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'USERS'");
  int pageNo = 0;
  try {
    pageNo = f.db.scalar(page).toInt();
  } catch (const kv::db::DbError&) {
    QSKIP("this SQLite has no dbstat table");
  }
  const int pageSize = f.db.scalar(QStringLiteral("PRAGMA page_size")).toInt();
  QVERIFY(pageNo > 1);
  f.db.close();
  {
    QFile file(f.path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(qint64(pageNo - 1) * pageSize));
    file.write(QByteArray(pageSize, '\xA5'));
  }
  const QByteArray damaged = fileBytes(f.path);
  const QStringList files = QDir(f.dir.path()).entryList(QDir::Files);

  f.db.open(f.path);
  DialogsGuard d;
  const kv::LoginResult r = kv::attemptLogin(f.db, QStringLiteral("Иванов"), kPassword, kNow);
  QCOMPARE(int(r.outcome), int(Outcome::Error));
  QCOMPARE(r.message, kv::db::DatabaseDamaged::text());
  QVERIFY(r.message.contains(QStringLiteral("повреждена")) && r.message.contains(QStringLiteral("revenor")));
  QVERIFY(f.db.damaged());
  // Nothing more reaches the file: not through the program's calls, nor a query of its own.
  QVERIFY_THROWS_EXCEPTION(kv::db::DatabaseDamaged, kv::heartbeat(f.db, 1, kNow));
  QSqlQuery raw(f.db.connection());
  QVERIFY(!raw.exec(QStringLiteral("INSERT INTO Jurnal (TYPE_ADD) VALUES ('x')")));
  f.db.close();
  QCOMPARE(fileBytes(f.path), damaged);
  QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), files);
}

KV_TEST(LoginTest)
#include "test_login.moc"
