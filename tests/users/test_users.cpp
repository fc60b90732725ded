#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/picker.h"
#include "core/dialogs.h"
#include "core/users/passwords.h"
#include "core/rights.h"
#include "core/users/tabcatalog.h"
#include "core/users/userlogic.h"
#include "core/users/userrecord.h"
#include "core/records/record.h"
#include "core/ui/users/loginwindow.h"
#include "core/ui/users/userwindows.h"
#include "core/secrets.h"
#include "core/users/secretstore.h"
#include "testdb.h"
#include "testregistry.h"

namespace {

const QString kAdmin = QStringLiteral("Администратор");
const QString kUser = QStringLiteral("Пользователь");

// One hash for every fixture user: hashing is slow on purpose.
const QString& storedHash() {
  static const QString h = kv::hashPassword(QStringLiteral("пароль"));
  return h;
}

// A database with users, and a session of the first administrator.
struct UsersFixture {
  QTemporaryDir dir;
  kv::db::Database db;
  kv::Session admin;

  UsersFixture() {
    db.open(kvtest::makeMainDatabase(dir));
    admin.db = &db;
    admin.rights = kv::UserRights::administrator();
    admin.userId = int(addUser(QStringLiteral("Админ"), kAdmin));
    admin.userName = QStringLiteral("Админ");
    admin.role = kAdmin;
    admin.fixedNow = QDateTime(QDate(2026, 3, 2), QTime(9, 15));
  }

  qint64 addUser(const QString& name, const QString& role, const QString& mail = {}) {
    db.exec(QStringLiteral("INSERT INTO USERS (NAME_US, PRAVA, LOG, PAROL_US) VALUES (?, ?, ?, ?)"),
            {name, role, mail, storedHash()});
    return db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
  }
  qint64 addFolder(const QString& name, qint64 parent) {
    db.exec(QStringLiteral("INSERT INTO Papki (name_papka, IS_PARENT) VALUES (?, ?)"), {name, parent});
    return db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
  }
  int count(const QString& sql, const QVariantList& binds = {}) const { return db.scalar(sql, binds).toInt(); }
  QVariant userValue(qint64 id, const QString& column) const {
    return db.scalar(QStringLiteral("SELECT %1 FROM USERS WHERE \"Код\"=?").arg(kv::db::quoteName(column)), {id});
  }
  // Every row of the tables this subsystem writes, as text, to compare before and after.
  QString snapshot() const {
    QString out;
    for (const char* table : {"USERS", "SETPAPK", "SETTINGSTAB", "SETTINGSTABDOG", "SETTINGSTABAGENT", "Jurnal"}) {
      QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
      while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
        out += QLatin1String(table) + QLatin1Char(':') + row.join(QLatin1Char('|')) + QLatin1Char('\n');
      }
    }
    return out;
  }
};

kv::users::UserEdit editOf(UsersFixture& f, qint64 id) { return kv::users::readUser(f.admin, id); }

// Whether the text's bytes occur in the file, looked at from another process: this one keeps the
// database open, and a descriptor of its own on the file would drop SQLite's locks.
bool fileHolds(const QString& path, const QString& text) {
  QProcess grep;
  grep.start(QStringLiteral("grep"), {QStringLiteral("-a"), QStringLiteral("-F"), QStringLiteral("-q"), QStringLiteral("-e"), text,
                                      QStringLiteral("--"), path});
  return grep.waitForFinished(10000) && grep.exitStatus() == QProcess::NormalExit && grep.exitCode() == 0;
}

// Runs fn on the modal window of type W once it is shown (the caller then enters exec()).
template <typename W>
void whenModal(std::function<void(W*)> fn) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, fn, tries] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!w && ++*tries < 500) return;
    timer->stop();
    timer->deleteLater();
    if (w) fn(w);
  });
  timer->start();
}

void setMainTabs() {
  kv::registerTabCatalog(kv::TabCatalogKind::MainWindow, [] {
    return kv::TabList{{QStringLiteral("TabSheet1"), QStringLiteral("Договоры")},
                       {QStringLiteral("TabSheet37"), QStringLiteral("Настройка интерфейса")},
                       {QStringLiteral("TabSheet2"), QStringLiteral("Документы")},
                       {QStringLiteral("TabSheet3"), QStringLiteral("Письма")}};
  });
}

}  // namespace

// ------------------------------------------------------------------ rights and user logic

class UsersTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { kv::ui::setDialogs(&dialogs_); dialogs_.clear(); }
  void cleanup() { kv::ui::setDialogs(nullptr); }

  void switchColumnsExistInUsers();
  void roleForSave_data();
  void roleForSave();
  void loadUserRightsByRole();
  void nonAdminChangesNothing();
  void lastAdministratorIsKept();
  void deleteTakesTabsAndFoldersAndJournals();
  void deleteIsOneTransaction();
  void saveRefusals_data();
  void saveRefusals();
  void savedUserKeepsHashAndSwitches();
  void newUserSaveWritesPendingTabsAndJournal();
  void tabHiding();
  void folderTreeAndSubtrees();

 private:
  kv::ui::ScriptedDialogs dialogs_;
};

void UsersTest::switchColumnsExistInUsers() {
  UsersFixture f;
  const QStringList stored = f.db.columns(QStringLiteral("USERS"));
  QStringList all = kv::folderCollapseColumns();
  for (const auto* table : {&kv::editBanSwitches(), &kv::documentBanSwitches(), &kv::userOptionSwitches()})
    for (const kv::UserSwitch& sw : *table) {
      all << QString::fromUtf8(sw.column);
      QVERIFY2(QByteArray(sw.caption).size() > 0, sw.column);
    }
  QSet<QString> seen;
  for (const QString& c : all) {
    QVERIFY2(stored.contains(c), qPrintable(c));
    QVERIFY2(kv::db::mainSchema().hasColumn(QStringLiteral("USERS"), c), qPrintable(c));
    QVERIFY2(kv::isUserSwitchColumn(c), qPrintable(c));
    QVERIFY2(!seen.contains(c), qPrintable(c));
    seen.insert(c);
  }
  for (const kv::UserSwitch& sw : kv::editBanSwitches()) {
    QVERIFY(QByteArray(sw.column).startsWith("IS_"));
    QVERIFY(QStringList({"Договоры", "Документы", "Письма", "Прочие", "Контрагенты"}).contains(QString::fromUtf8(sw.group)));
  }
  for (const char* notSwitch : {"PAROL_US", "PASS", "NAME_US", "PRAVA", "IS_DOG; DROP TABLE USERS"})
    QVERIFY(!kv::isUserSwitchColumn(QString::fromUtf8(notSwitch)));
  bool resettable = false;
  for (const kv::UserSwitch& sw : kv::userOptionSwitches())
    resettable = resettable || QByteArray(sw.column) == "NOSHOW_SEND_TODATE";
  QVERIFY(resettable);
  // The card's declaration holds every switch once, as a check box, and matches the schema.
  const kv::rec::Record& card = kv::users::usersRecord();
  QVERIFY2(kv::rec::checkRecord(card).isEmpty(), qPrintable(kv::rec::checkRecord(card).join('\n')));
  for (const QString& c : all)
    if (!kv::folderCollapseColumns().contains(c)) {
      QVERIFY2(card.field(c), qPrintable(c));
      QCOMPARE(card.field(c)->resolvedEditor(), kv::rec::Editor::Check);
    }
  QCOMPARE(card.field(QStringLiteral("PAROL_US"))->resolvedEditor(), kv::rec::Editor::Password);
}

void UsersTest::roleForSave_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("saved");
  QTest::newRow("empty") << QString() << kUser;
  QTest::newRow("unknown word") << QStringLiteral("Бог") << kUser;
  QTest::newRow("admin in other case") << QStringLiteral("администратор") << kUser;
  QTest::newRow("admin") << kAdmin << kAdmin;
  QTest::newRow("user") << kUser << kUser;
  QTest::newRow("guest") << QStringLiteral("Гость") << QStringLiteral("Гость");
  QTest::newRow("approver") << QStringLiteral("Согласователь") << QStringLiteral("Согласователь");
}

void UsersTest::roleForSave() {
  QFETCH(QString, typed);
  QFETCH(QString, saved);
  QCOMPARE(kv::roleForSave(typed), saved);
}

void UsersTest::loadUserRightsByRole() {
  UsersFixture f;
  const qint64 admin2 = f.addUser(QStringLiteral("Админ2"), kAdmin);
  const qint64 user = f.addUser(QStringLiteral("Петров"), kUser);
  const qint64 guest = f.addUser(QStringLiteral("Гость1"), QStringLiteral("Гость"));
  const qint64 odd = f.addUser(QStringLiteral("Странный"), QString());
  f.db.exec(QStringLiteral("UPDATE USERS SET IS_DOG=1, IS_LET=1"));

  const kv::UserRights a = kv::LoadUserRights(f.db, int(admin2));
  QVERIFY(a.isAdmin());
  QVERIFY(a.may(QStringLiteral("IS_DOG")));

  const kv::UserRights u = kv::LoadUserRights(f.db, int(user));
  QVERIFY(!u.isAdmin());
  QCOMPARE(u.bannedColumns(), (QSet<QString>{QStringLiteral("IS_DOG"), QStringLiteral("IS_LET")}));
  QVERIFY(u.may(QStringLiteral("IS_DOC")));

  f.db.exec(QStringLiteral("UPDATE USERS SET IS_DOG=0, IS_LET=NULL WHERE \"Код\"=?"), {guest});
  const kv::UserRights g = kv::LoadUserRights(f.db, int(guest));
  QVERIFY(!g.isAdmin());
  QVERIFY(g.bannedColumns().isEmpty());

  QVERIFY(!kv::LoadUserRights(f.db, int(odd)).isAdmin());
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, kv::LoadUserRights(f.db, 9999));

  kv::Session s;
  s.rights = u;
  QVERIFY_THROWS_EXCEPTION(kv::RightError, kv::requireRight(s, QStringLiteral("IS_DOG")));
  kv::requireRight(s, QStringLiteral("IS_DOC"));
  QVERIFY_THROWS_EXCEPTION(kv::RightError, kv::requireAdmin(s));
}

// Only an administrator manages users: every function refuses anyone else before touching rows.
void UsersTest::nonAdminChangesNothing() {
  UsersFixture f;
  setMainTabs();
  const qint64 other = f.addUser(QStringLiteral("Петров"), kUser);
  const qint64 folder = f.addFolder(QStringLiteral("Папка"), 0);
  f.db.exec(QStringLiteral("INSERT INTO SETTINGSTAB (TABNAME, TABCAPTION, USER_ID) VALUES ('TabSheet1', 'Договоры', ?)"),
            {other});
  kv::users::UserEdit edit = editOf(f, other);
  edit.name = QStringLiteral("Взломщик");
  edit.role = kAdmin;
  edit.password = QStringLiteral("x");

  for (const QString& role : {kUser, QStringLiteral("Гость"), QStringLiteral("Согласователь")}) {
    kv::Session s;
    s.db = &f.db;
    s.userId = int(other);
    s.userName = QStringLiteral("Петров");
    s.role = role;
    s.rights = kv::UserRights::restricted({});
    const QString before = f.snapshot();
    namespace u = kv::users;
    const QList<QPair<const char*, std::function<void()>>> calls = {
        {"listUsers", [&] { u::listUsers(s); }},
        {"addBlankUser", [&] { u::addBlankUser(s); }},
        {"checkDeleteUser", [&] { u::checkDeleteUser(s, other); }},
        {"deleteUser", [&] { u::deleteUser(s, other); }},
        {"readUser", [&] { u::readUser(s, other); }},
        {"checkUser", [&] { u::checkUser(s, edit, false); }},
        {"saveUser", [&] { u::saveUser(s, edit, false); }},
        {"hiddenTabs", [&] { u::hiddenTabs(s, kv::TabCatalogKind::MainWindow, other); }},
        {"availableTabs", [&] { u::availableTabs(s, kv::TabCatalogKind::MainWindow, other); }},
        {"hideTab", [&] { u::hideTab(s, kv::TabCatalogKind::MainWindow, other, "TabSheet2", "Документы"); }},
        {"showTab", [&] { u::showTab(s, kv::TabCatalogKind::MainWindow, other, "TabSheet1"); }},
        {"folderDenialTree", [&] { u::folderDenialTree(s, other); }},
    };
    for (const auto& [name, call] : calls) {
      bool refused = false;
      try {
        call();
      } catch (const kv::RightError& e) {
        refused = e.message() == kv::kNoRightMessage;
      }
      QVERIFY2(refused, name);
    }
    QCOMPARE(f.snapshot(), before);
  }
  Q_UNUSED(folder);
}

void UsersTest::lastAdministratorIsKept() {
  UsersFixture f;
  const qint64 only = f.admin.userId;
  const QString before = f.snapshot();
  try {
    kv::users::deleteUser(f.admin, only);
    QFAIL("the only administrator was deleted");
  } catch (const kv::users::UserError& e) {
    QCOMPARE(e.message(), QStringLiteral("Данного пользователя нельзя удалить, т.к. в системе должен быть хотя бы один администратор!"));
  }
  kv::users::UserEdit demote = editOf(f, only);
  demote.role = kUser;
  try {
    kv::users::saveUser(f.admin, demote, false);
    QFAIL("the only administrator was demoted");
  } catch (const kv::users::UserError& e) {
    QCOMPARE(e.message(), QStringLiteral("Для данного пользователя нельзя изменить права доступа, т.к. в системе должен быть хотя бы один администратор!"));
  }
  // An unknown role would demote as well.
  demote.role = QStringLiteral("Бог");
  QVERIFY_THROWS_EXCEPTION(kv::users::UserError, kv::users::saveUser(f.admin, demote, false));
  QCOMPARE(f.snapshot(), before);

  // With a second administrator, one can be demoted and the other then deleted.
  const qint64 second = f.addUser(QStringLiteral("Админ2"), kAdmin);
  kv::users::saveUser(f.admin, demote, false);
  QCOMPARE(f.userValue(only, "PRAVA").toString(), kUser);
  QVERIFY_THROWS_EXCEPTION(kv::users::UserError, kv::users::deleteUser(f.admin, second));
  demote.role = kAdmin;
  kv::users::saveUser(f.admin, demote, false);
  kv::users::deleteUser(f.admin, second);
  QCOMPARE(f.count("SELECT COUNT(*) FROM USERS WHERE PRAVA=?", {kAdmin}), 1);
}

void UsersTest::deleteTakesTabsAndFoldersAndJournals() {
  UsersFixture f;
  const qint64 gone = f.addUser(QStringLiteral("Петров"), kUser);
  const qint64 stays = f.addUser(QStringLiteral("Сидоров"), kUser);
  const qint64 folder = f.addFolder(QStringLiteral("Папка"), 0);
  for (qint64 id : {gone, stays}) {
    for (const char* t : {"SETTINGSTAB", "SETTINGSTABDOG", "SETTINGSTABAGENT"})
      f.db.exec(QStringLiteral("INSERT INTO %1 (TABNAME, TABCAPTION, USER_ID) VALUES ('T', 'C', ?)").arg(QLatin1String(t)),
                {id});
    f.db.exec(QStringLiteral("INSERT INTO SETPAPK (IDPAPK, USER_ID) VALUES (?, ?)"), {folder, id});
  }
  kv::users::deleteUser(f.admin, gone);
  QCOMPARE(f.count("SELECT COUNT(*) FROM USERS WHERE \"Код\"=?", {gone}), 0);
  for (const char* t : {"SETTINGSTAB", "SETTINGSTABDOG", "SETTINGSTABAGENT", "SETPAPK"}) {
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE USER_ID=?").arg(QLatin1String(t)), {gone}), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE USER_ID=?").arg(QLatin1String(t)), {stays}), 1);
  }
  QSqlQuery q = f.db.exec(QStringLiteral("SELECT TYPE_ADD, USER_ADD, DATE_ADD, VALUE_ADD FROM Jurnal"));
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QStringLiteral("Удаление пользователя"));
  QCOMPARE(q.value(1).toString(), QStringLiteral("Админ"));
  QCOMPARE(q.value(2).toString(), QStringLiteral("2026-03-02 09:15:00"));
  QCOMPARE(q.value(3).toString(), QStringLiteral(" Удален пользователь \"Петров\""));
  QVERIFY(!q.next());
}

// A failure part way leaves the user, the tab rows and the journal as they were.
void UsersTest::deleteIsOneTransaction() {
  UsersFixture f;
  const qint64 id = f.addUser(QStringLiteral("Петров"), kUser);
  f.db.exec(QStringLiteral("INSERT INTO SETTINGSTAB (TABNAME, TABCAPTION, USER_ID) VALUES ('T', 'C', ?)"), {id});
  f.db.exec(QStringLiteral("INSERT INTO SETPAPK (IDPAPK, USER_ID) VALUES (1, ?)"), {id});
  f.db.exec(QStringLiteral("CREATE TRIGGER block_setpapk BEFORE DELETE ON SETPAPK BEGIN SELECT RAISE(ABORT, 'blocked'); END"));
  const QString before = f.snapshot();
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, kv::users::deleteUser(f.admin, id));
  QCOMPARE(f.snapshot(), before);
}

void UsersTest::saveRefusals_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("isNew");
  QTest::addColumn<QString>("message");
  const QString taken = QStringLiteral("Пользователь с таким именем уже существует!");
  QTest::newRow("empty name") << QString() << "x" << false << QStringLiteral("Не указано имя пользователя!");
  QTest::newRow("blank name") << QStringLiteral("  ") << "x" << true << QStringLiteral("Не указано имя пользователя!");
  QTest::newRow("taken, other case") << QStringLiteral("иВАНОВ") << "x" << false << taken;
  QTest::newRow("taken by the admin") << QStringLiteral("АДМИН") << "x" << true << taken;
  QTest::newRow("new without password") << QStringLiteral("Новый") << "" << true
                                        << QStringLiteral("Не указан пароль пользователя!");
}

void UsersTest::saveRefusals() {
  QFETCH(QString, name);
  QFETCH(QString, password);
  QFETCH(bool, isNew);
  QFETCH(QString, message);
  UsersFixture f;
  f.addUser(QStringLiteral("Иванов"), kUser);
  const qint64 id = isNew ? kv::users::addBlankUser(f.admin) : f.addUser(QStringLiteral("Петров"), kUser);
  kv::users::UserEdit e = editOf(f, id);
  e.name = name;
  e.password = password;
  const QString before = f.snapshot();
  try {
    kv::users::saveUser(f.admin, e, isNew);
    QFAIL("saved");
  } catch (const kv::users::UserError& err) {
    QCOMPARE(err.message(), message);
  }
  QCOMPARE(f.snapshot(), before);
}

void UsersTest::savedUserKeepsHashAndSwitches() {
  UsersFixture f;
  const qint64 id = f.addUser(QStringLiteral("Петров"), kUser);
  f.db.exec(QStringLiteral("UPDATE USERS SET NOSHOW_SEND_TODATE=1, SERV='smtp.local', PASS='почта' WHERE \"Код\"=?"), {id});
  kv::users::UserEdit e = editOf(f, id);
  QVERIFY(e.password.isEmpty());
  QVERIFY(e.switches.value("NOSHOW_SEND_TODATE"));

  // A new password is stored as its hash; the own name in other case is no clash.
  e.name = QStringLiteral("ПЕТРОВ");
  e.password = QStringLiteral("Секрет-1");
  e.switches["NOSHOW_SEND_TODATE"] = false;
  e.switches["IS_DOG"] = true;
  e.switches["doc12"] = true;
  kv::users::saveUser(f.admin, e, false);
  const QString hash = f.userValue(id, "PAROL_US").toString();
  QVERIFY(hash.startsWith(QLatin1String("$argon2id$")));
  QVERIFY(kv::verifyPassword(hash, QStringLiteral("Секрет-1")).match);
  QCOMPARE(f.userValue(id, "NAME_US").toString(), QStringLiteral("ПЕТРОВ"));
  QCOMPARE(f.userValue(id, "NOSHOW_SEND_TODATE").toInt(), 0);
  QCOMPARE(f.userValue(id, "IS_DOG").toInt(), 1);
  QCOMPARE(f.userValue(id, "doc12").toInt(), 1);
  QCOMPARE(f.userValue(id, "SERV").toString(), QStringLiteral("smtp.local"));
  QCOMPARE(f.userValue(id, "PASS").toString(), QStringLiteral("почта"));

  // An empty password field keeps the stored hash; an unknown role is an ordinary user.
  e = editOf(f, id);
  e.role = QStringLiteral("Бог");
  kv::users::saveUser(f.admin, e, false);
  QCOMPARE(f.userValue(id, "PAROL_US").toString(), hash);
  QCOMPARE(f.userValue(id, "PRAVA").toString(), kUser);
  // Changes to a stored user are not journalled.
  QCOMPARE(f.count("SELECT COUNT(*) FROM Jurnal"), 0);
}

void UsersTest::newUserSaveWritesPendingTabsAndJournal() {
  UsersFixture f;
  const qint64 id = kv::users::addBlankUser(f.admin);
  QCOMPARE(f.userValue(id, "NAME_US").toString(), QString());
  QVERIFY(f.userValue(id, "PAROL_US").isNull());
  QCOMPARE(f.userValue(id, "is_nap_false").toInt(), 1);
  const qint64 folder = f.addFolder(QStringLiteral("Папка"), 0);

  kv::users::UserEdit e = editOf(f, id);
  e.name = QStringLiteral("Сидоров");
  e.role = QString();
  e.password = QStringLiteral("тайна");
  e.deniedFolders = {folder};
  e.pendingTabs = {{kv::TabCatalogKind::MainWindow, "TabSheet2", "Документы"},
                   {kv::TabCatalogKind::CounterpartyCard, "TabBanks", "Банки"}};
  kv::users::saveUser(f.admin, e, true);

  QCOMPARE(f.userValue(id, "PRAVA").toString(), kUser);
  QVERIFY(f.userValue(id, "PAROL_US").toString().startsWith(QLatin1String("$argon2id$")));
  QCOMPARE(f.count("SELECT COUNT(*) FROM SETTINGSTAB WHERE USER_ID=? AND TABNAME='TabSheet2'", {id}), 1);
  QCOMPARE(f.count("SELECT COUNT(*) FROM SETTINGSTABAGENT WHERE USER_ID=? AND TABCAPTION='Банки'", {id}), 1);
  QCOMPARE(f.count("SELECT COUNT(*) FROM SETPAPK WHERE USER_ID=? AND IDPAPK=?", {id, folder}), 1);
  QSqlQuery q = f.db.exec(QStringLiteral("SELECT TYPE_ADD, VALUE_ADD FROM Jurnal"));
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QStringLiteral("Добавление пользователя"));
  QCOMPARE(q.value(1).toString(), QStringLiteral(" Добавлен пользователь \"Сидоров\" с правами доступа \"Пользователь\""));
  QVERIFY(!q.value(1).toString().contains(QLatin1String("тайна")));

  // Saving again replaces the denied folders.
  e = editOf(f, id);
  QCOMPARE(e.deniedFolders, QSet<qint64>{folder});
  e.deniedFolders.clear();
  kv::users::saveUser(f.admin, e, false);
  QCOMPARE(f.count("SELECT COUNT(*) FROM SETPAPK WHERE USER_ID=?", {id}), 0);
}

void UsersTest::tabHiding() {
  UsersFixture f;
  setMainTabs();
  const qint64 id = f.addUser(QStringLiteral("Петров"), kUser);
  using K = kv::TabCatalogKind;
  QCOMPARE(kv::tabCatalog(K::MainWindow).size(), 3);  // without TabSheet37
  kv::registerTabCatalog(K::ContractCard, {});
  QVERIFY(kv::tabCatalog(K::ContractCard).isEmpty());

  kv::users::hideTab(f.admin, K::MainWindow, id, "TabSheet2", "Документы");
  kv::users::hideTab(f.admin, K::MainWindow, id, "TabSheet2", "Документы");
  QCOMPARE(f.count("SELECT COUNT(*) FROM SETTINGSTAB WHERE USER_ID=?", {id}), 1);
  QCOMPARE(f.count("SELECT COUNT(*) FROM SETTINGSTABDOG"), 0);
  QCOMPARE(kv::users::hiddenTabs(f.admin, K::MainWindow, id),
           (kv::TabList{{QStringLiteral("TabSheet2"), QStringLiteral("Документы")}}));
  QCOMPARE(kv::users::availableTabs(f.admin, K::MainWindow, id),
           (kv::TabList{{QStringLiteral("TabSheet1"), QStringLiteral("Договоры")},
                        {QStringLiteral("TabSheet3"), QStringLiteral("Письма")}}));
  QCOMPARE(kv::users::availableTabs(f.admin, K::MainWindow, f.admin.userId).size(), 3);
  kv::users::showTab(f.admin, K::MainWindow, id, "TabSheet2");
  QCOMPARE(f.count("SELECT COUNT(*) FROM SETTINGSTAB"), 0);
}

void UsersTest::folderTreeAndSubtrees() {
  UsersFixture f;
  const qint64 id = f.addUser(QStringLiteral("Петров"), kUser);
  const qint64 other = f.addUser(QStringLiteral("Сидоров"), kUser);
  const qint64 a = f.addFolder(QStringLiteral("A"), 0);
  const qint64 b = f.addFolder(QStringLiteral("B"), a);
  const qint64 c = f.addFolder(QStringLiteral("C"), b);
  const qint64 d = f.addFolder(QStringLiteral("D"), 0);
  const qint64 e = f.addFolder(QStringLiteral("E"), 0);
  const qint64 g = f.addFolder(QStringLiteral("G"), e);
  f.db.exec(QStringLiteral("UPDATE Papki SET IS_PARENT=? WHERE \"Код\"=?"), {g, e});  // E <-> G
  const qint64 h = f.addFolder(QStringLiteral("H"), g);
  f.db.exec(QStringLiteral("INSERT INTO SETPAPK (IDPAPK, USER_ID) VALUES (?, ?)"), {b, id});
  f.db.exec(QStringLiteral("INSERT INTO SETPAPK (IDPAPK, USER_ID) VALUES (?, ?)"), {d, other});

  const QList<kv::users::FolderNode> nodes = kv::users::folderDenialTree(f.admin, id);
  QHash<qint64, bool> denied;
  for (const auto& n : nodes) {
    QVERIFY(n.name != QStringLiteral("Все") && n.name != QStringLiteral("Удалённые"));
    denied.insert(n.id, n.denied);
  }
  QCOMPARE(denied.size(), 7);
  QVERIFY(denied.value(b));
  QVERIFY(!denied.value(d));  // another user's denial

  auto sorted = [](QList<qint64> l) {
    std::sort(l.begin(), l.end());
    return l;
  };
  QCOMPARE(sorted(kv::users::folderSubtreeIds(nodes, a)), (QList<qint64>{a, b, c}));
  QCOMPARE(sorted(kv::users::folderSubtreeIds(nodes, c)), (QList<qint64>{c}));
  QCOMPARE(sorted(kv::users::folderSubtreeIds(nodes, e)), (QList<qint64>{e, g, h}));
  const QHash<qint64, qint64> shown = kv::users::folderDisplayParents(nodes);
  QCOMPARE(shown.value(b), a);
  QCOMPARE(shown.value(a), 0);
  // The loop is cut: both of its folders at the top, the folder below it stays under G.
  QCOMPARE(shown.value(e), 0);
  QCOMPARE(shown.value(g), 0);
  QCOMPARE(shown.value(h), g);
}

// ------------------------------------------------------------------ the windows

class UserWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    kv::ui::setDialogs(&dialogs_);
    dialogs_.clear();
    setMainTabs();
  }
  void cleanup() { kv::ui::setDialogs(nullptr); }

  void addedUserClosedUnsavedLeavesNothing();
  void addedUserSavedWithPendingTabs();
  void editThroughCardAndFolderTicks();
  void hiddenTabStaysAfterClose();
  void deleteFromList();
  void onlyAdminsOpenTheList();
  void picker();
  void mailPasswordProtectedAtRest();

 private:
  kv::ui::ScriptedDialogs dialogs_;
};

void UserWindowsTest::addedUserClosedUnsavedLeavesNothing() {
  UsersFixture f;
  kv::ui::UsersWindow w(f.admin);
  w.show();
  QCOMPARE(w.objectName(), QStringLiteral("TUSERSET"));
  QCOMPARE(w.list()->openAction()->text(), QStringLiteral("Редактировать"));
  const QString before = f.snapshot();
  bool seen = false;
  whenModal<kv::ui::UserCard>([&](kv::ui::UserCard* card) {
    seen = true;
    QCOMPARE(card->objectName(), QStringLiteral("TUSEREDIT"));
    QCOMPARE(card->roleBox()->currentText(), kUser);
    QListWidget* avail = card->availableTabList(kv::TabCatalogKind::MainWindow);
    if (avail->count() > 0) card->hideTabItem(kv::TabCatalogKind::MainWindow, avail->item(0));
    card->nameEdit()->setText(QStringLiteral("Черновик"));
    card->reject();
  });
  w.list()->runAdd();
  QVERIFY(seen);
  QCOMPARE(f.snapshot(), before);
  QCOMPARE(w.list()->rowCount(), 1);
}

void UserWindowsTest::addedUserSavedWithPendingTabs() {
  UsersFixture f;
  kv::ui::UsersWindow w(f.admin);
  w.show();
  whenModal<kv::ui::UserCard>([&](kv::ui::UserCard* card) {
    QListWidget* avail = card->availableTabList(kv::TabCatalogKind::MainWindow);
    card->hideTabItem(kv::TabCatalogKind::MainWindow, avail->item(1));  // TabSheet2
    // Nothing is stored for a new user before the save.
    QCOMPARE(f.count("SELECT COUNT(*) FROM SETTINGSTAB"), 0);
    card->saveAndClose();  // no name: refused, card stays
    QVERIFY(card->isVisible());
    card->nameEdit()->setText(QStringLiteral("Новиков"));
    card->passwordEdit()->setText(QStringLiteral("пароль-2"));
    card->saveAndClose();
  });
  w.addUser();
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls().first().text, QStringLiteral("Не указано имя пользователя!"));
  const qint64 id = f.db.scalar(QStringLiteral("SELECT \"Код\" FROM USERS WHERE NAME_US=?"), {QStringLiteral("Новиков")}).toLongLong();
  QVERIFY(id != 0);
  QCOMPARE(f.userValue(id, "PRAVA").toString(), kUser);
  QCOMPARE(f.count("SELECT COUNT(*) FROM SETTINGSTAB WHERE USER_ID=? AND TABNAME='TabSheet2'", {id}), 1);
  QCOMPARE(f.count("SELECT COUNT(*) FROM Jurnal WHERE TYPE_ADD='Добавление пользователя'"), 1);
}

void UserWindowsTest::editThroughCardAndFolderTicks() {
  UsersFixture f;
  const qint64 id = f.addUser(QStringLiteral("Петров"), QStringLiteral("Гость"));
  const qint64 a = f.addFolder(QStringLiteral("A"), 0);
  const qint64 b = f.addFolder(QStringLiteral("B"), a);
  const qint64 c = f.addFolder(QStringLiteral("C"), b);
  const qint64 d = f.addFolder(QStringLiteral("D"), 0);
  const QString hash = f.userValue(id, "PAROL_US").toString();
  kv::ui::UsersWindow w(f.admin);
  w.show();
  QVERIFY(w.list()->selectKey(id));
  whenModal<kv::ui::UserCard>([&](kv::ui::UserCard* card) {
    QCOMPARE(card->nameEdit()->text(), QStringLiteral("Петров"));
    QCOMPARE(card->roleBox()->currentText(), QStringLiteral("Гость"));
    QVERIFY(card->passwordEdit()->text().isEmpty());
    QTreeWidget* tree = card->folderTree();
    QTreeWidgetItem* top = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      if (tree->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == a) top = tree->topLevelItem(i);
    QVERIFY(top && top->childCount() == 1);
    top->setCheckState(1, Qt::Checked);  // as a click does
    QCOMPARE(top->child(0)->checkState(1), Qt::Checked);
    QCOMPARE(top->child(0)->child(0)->checkState(1), Qt::Checked);
    top->child(0)->setCheckState(1, Qt::Unchecked);
    QCOMPARE(top->child(0)->child(0)->checkState(1), Qt::Unchecked);
    QCOMPARE(top->checkState(1), Qt::Checked);
    card->nameEdit()->setText(QStringLiteral("Петров-Водкин"));
    card->switchBox(QStringLiteral("IS_DOG"))->setChecked(true);
    card->switchBox(QStringLiteral("NOSHOW_SEND_TODATE"))->setChecked(true);
    card->saveAndClose();
  });
  w.editCurrent();
  QVERIFY(dialogs_.calls().isEmpty());
  QCOMPARE(f.userValue(id, "NAME_US").toString(), QStringLiteral("Петров-Водкин"));
  QCOMPARE(f.userValue(id, "PRAVA").toString(), QStringLiteral("Гость"));
  QCOMPARE(f.userValue(id, "IS_DOG").toInt(), 1);
  QCOMPARE(f.userValue(id, "NOSHOW_SEND_TODATE").toInt(), 1);
  QCOMPARE(f.userValue(id, "PAROL_US").toString(), hash);
  QCOMPARE(f.count("SELECT COUNT(*) FROM SETPAPK WHERE USER_ID=?", {id}), 1);
  QCOMPARE(f.count("SELECT COUNT(*) FROM SETPAPK WHERE USER_ID=? AND IDPAPK=?", {id, a}), 1);
  Q_UNUSED(c);
  Q_UNUSED(d);
}

void UserWindowsTest::hiddenTabStaysAfterClose() {
  UsersFixture f;
  const qint64 id = f.addUser(QStringLiteral("Петров"), kUser);
  kv::ui::UserCard card(f.admin);
  QVERIFY(card.open(id, false));
  QListWidget* avail = card.availableTabList(kv::TabCatalogKind::MainWindow);
  QListWidget* hidden = card.hiddenTabList(kv::TabCatalogKind::MainWindow);
  QCOMPARE(avail->count(), 3);
  card.hideTabItem(kv::TabCatalogKind::MainWindow, avail->item(1));
  card.hideTabItem(kv::TabCatalogKind::MainWindow, avail->item(0));
  card.showTabItem(kv::TabCatalogKind::MainWindow, hidden->item(1));  // TabSheet1, back to its place
  QCOMPARE(avail->item(0)->data(Qt::UserRole).toString(), QStringLiteral("TabSheet1"));
  card.nameEdit()->setText(QStringLiteral("Не сохранять"));
  card.reject();
  QCOMPARE(f.userValue(id, "NAME_US").toString(), QStringLiteral("Петров"));
  QCOMPARE(kv::users::hiddenTabs(f.admin, kv::TabCatalogKind::MainWindow, id),
           (kv::TabList{{QStringLiteral("TabSheet2"), QStringLiteral("Документы")}}));
}

void UserWindowsTest::deleteFromList() {
  UsersFixture f;
  const qint64 id = f.addUser(QStringLiteral("Петров"), kUser);
  kv::ui::UsersWindow w(f.admin);
  w.show();
  // The last administrator: refused without asking.
  QVERIFY(w.list()->selectKey(f.admin.userId));
  w.deleteCurrent();
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls().first().kind, kv::ui::ScriptedDialogs::Kind::Info);
  dialogs_.clear();
  QVERIFY(w.list()->selectKey(id));
  dialogs_.answer(kv::ui::kNo);
  w.deleteCurrent();
  QCOMPARE(f.count("SELECT COUNT(*) FROM USERS"), 2);
  dialogs_.answer(kv::ui::kYes);
  w.deleteCurrent();
  QCOMPARE(dialogs_.calls().last().text, QStringLiteral("Удалить пользователя?"));
  QCOMPARE(f.count("SELECT COUNT(*) FROM USERS WHERE \"Код\"=?", {id}), 0);
  QCOMPARE(w.list()->rowCount(), 1);
}

void UserWindowsTest::onlyAdminsOpenTheList() {
  UsersFixture f;
  kv::Session s = f.admin;
  s.rights = kv::UserRights::restricted({});
  kv::ui::openUsersWindow(s, nullptr);  // would block if it opened
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls().first().text, kv::kNoRightMessage);
}

void UserWindowsTest::picker() {
  UsersFixture f;
  const qint64 id = f.addUser(QStringLiteral("Петров"), kUser, QStringLiteral("petrov@example.org"));
  kv::users::addBlankUser(f.admin);  // a row without a name is not offered
  whenModal<kv::ui::PickerDialog>([&](kv::ui::PickerDialog* d) {
    QCOMPARE(d->objectName(), QStringLiteral("TSELECT_USERS"));
    QCOMPARE(d->list()->rowCount(), 2);
    QVERIFY(d->list()->selectKey(id));
    d->choose();
  });
  const auto chosen = kv::ui::SelectUser(f.admin);
  QVERIFY(chosen.has_value());
  QCOMPARE(chosen->id, id);
  QCOMPARE(chosen->name, QStringLiteral("Петров"));
  QCOMPARE(chosen->extra.value("LOG").toString(), QStringLiteral("petrov@example.org"));

  whenModal<kv::ui::PickerDialog>([](kv::ui::PickerDialog* d) { d->reject(); });
  QVERIFY(!kv::ui::SelectUser(f.admin).has_value());
}

// The user's own mail password is kept protected with the installation key: neither the file nor
// its WAL holds the text, the card never shows it and writes it only when typed, and the login
// hands it to the session's mail settings.
void UserWindowsTest::mailPasswordProtectedAtRest() {
  UsersFixture f;
  f.db.configureJournal();
  const QString key = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  QFile ini(QDir(f.dir.path()).filePath(kv::InstallSettings::fileName()));
  QVERIFY(ini.open(QIODevice::WriteOnly));
  ini.write("[install]\nsecretKey=" + key.toLatin1() + "\n");
  ini.close();
  const QString secret = QStringLiteral("почтовый-секрет-42");
  const qint64 id = f.addUser(QStringLiteral("Петров"), kUser);

  // Without the installation key a typed password is refused and nothing is written.
  {
    kv::ui::UserCard card(f.admin);
    QVERIFY(card.open(id, false));
    QCOMPARE(card.mailPasswordEdit()->echoMode(), QLineEdit::Password);
    card.mailPasswordEdit()->setText(secret);
    card.mailPasswordEdit()->setModified(true);  // as typing does
    card.saveAndClose();
    QCOMPARE(dialogs_.calls().last().text, kv::users::kNoSecretKeyMessage);
    QVERIFY(f.userValue(id, "PASS").toString().isEmpty());
  }
  f.admin.install.secretKey = kv::secrets::parseInstallKey(key);
  {
    kv::ui::UserCard card(f.admin);
    QVERIFY(card.open(id, false));
    card.mailPasswordEdit()->setText(secret);
    card.mailPasswordEdit()->setModified(true);
    card.saveAndClose();
  }
  const QString stored = f.userValue(id, "PASS").toString();
  QVERIFY(kv::secrets::looksProtected(stored));
  QVERIFY(QFileInfo::exists(f.db.path() + QStringLiteral("-wal")));
  const QString wal = f.db.path() + QStringLiteral("-wal");
  QVERIFY(!fileHolds(f.db.path(), secret));
  QVERIFY(!fileHolds(wal, secret));
  // The look finds what was written: the user's name and the protected value.
  QVERIFY(fileHolds(wal, QStringLiteral("Петров")));
  QVERIFY(fileHolds(wal, stored.left(16)));

  // Opened again: nothing shown, and a save that does not touch the editor keeps the value.
  {
    kv::ui::UserCard card(f.admin);
    QVERIFY(card.open(id, false));
    QVERIFY(card.mailPasswordEdit()->text().isEmpty());
    QVERIFY(!card.mailPasswordEdit()->placeholderText().isEmpty());
    QVERIFY(!card.collect().smtpPassword);
    card.switchBox(QStringLiteral("IS_DOG"))->setChecked(true);
    card.saveAndClose();
  }
  QCOMPARE(f.userValue(id, "PASS").toString(), stored);
  QCOMPARE(f.userValue(id, "IS_DOG").toInt(), 1);

  kv::MemorySecretStore store(false);
  kv::setSecretStore(&store);
  kv::ui::TForm6 form(f.db, f.dir.path());
  form.show();
  form.findChild<QComboBox*>(QStringLiteral("DBComboBox1"))->setEditText(QStringLiteral("Петров"));
  form.findChild<QLineEdit*>(QStringLiteral("cxTextEdit1"))->setText(QStringLiteral("пароль"));
  for (auto* b : form.findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Вход")) b->click();
  QTRY_VERIFY(!form.checking());
  kv::setSecretStore(nullptr);
  QCOMPARE(form.result(), int(QDialog::Accepted));
  QCOMPARE(form.session().smtpPassword, secret);
}

KV_TEST(UsersTest)
KV_TEST(UserWindowsTest)
#include "test_users.moc"
