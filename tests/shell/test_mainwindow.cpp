#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QDialog>
#include <QHeaderView>
#include <QTabBar>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/db/database.h"
#include "core/db/readworker.h"
#include "core/secrets.h"
#include "core/session.h"
#include "core/shell/department.h"
#include "core/shell/docking.h"
#include "core/ui/shell/mainwindow.h"
#include "core/shell/maintabs.h"
#include "core/ui/shell/settingstab.h"
#include "core/ui/screenfit.h"
#include "core/ui/skins.h"
#include "core/shell/shellservices.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "screenroom.h"
#include "testdb.h"
#include "core/services.h"
#include "testregistry.h"

using namespace kv::shell;

namespace {

struct Fixture : kvtest::MainDb {
  const QFont appFont = QApplication::font();
  kv::Session session;
  kv::ui::ScriptedDialogs dialogs;
  Fixture(const QString& role = kv::kRoleAdmin) {
    kv::secrets::setUserKeyPathForTests(QDir(dir.path()).filePath(QStringLiteral("key/secret.key")));
    kv::ui::setDialogs(&dialogs);
    db.exec(QStringLiteral("INSERT INTO USERS (\"Код\", NAME_US, PRAVA, nap1, nap8, FONT_SIZE) "
                           "VALUES (7, 'Петров', ?, '', NULL, 14)"),
            {role});
    session.db = &db;
    session.userId = 7;
    session.userName = QStringLiteral("Петров");
    session.role = role;
    session.rights = kv::isAdminRole(role) ? kv::UserRights::administrator() : kv::UserRights::restricted({});
    session.programFolder = dir.path();
    session.active = true;
  }
  ~Fixture() {
    QApplication::setFont(appFont);  // the login sets the user's size for the whole program
    kv::ui::setDialogs(nullptr);
    kv::secrets::setUserKeyPathForTests(QString());
    for (DockSlot s : dockOrder()) registerDockedList(s, {});
    shellHooks() = ShellHooks();
  }
  QString file(const char* name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }
  // The skin the window takes at the login.
  bool useSkin(const QString& skin) const {
    QFile ini(file("userset.ini"));
    return ini.open(QIODevice::WriteOnly) && ini.write("styles=" + skin.toUtf8() + "\r\n") > 0;
  }
  QByteArray read(const char* name) const {
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QVariant userValue(const char* column) const {
    return db.scalar(QStringLiteral("SELECT %1 FROM USERS WHERE \"Код\" = 7").arg(QString::fromLatin1(column)));
  }
};

template <class T>
T* child(QWidget* w, const char* name) {
  return w->findChild<T*>(QString::fromLatin1(name));
}

// A list that counts its instances, docked by the tests' factories.
int g_made = 0;
DockFactory labelFactory(const QString& text) {
  return [text](kv::Session&, QWidget* host) {
    ++g_made;
    auto* l = new QLabel(text, host);
    l->setObjectName(QStringLiteral("dockedLabel"));
    return l;
  };
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void createsFromMissingIniFiles();
  void docksRegisteredListsAndReplacesThemOnReload();
  void loaderFailureLeavesNothingDocked();
  void listsBuiltWhileThePasswordIsChecked();
  void contractCountFollowsCommandsAndPeriodSitsOnTheListPage();
  void userSettingsByKeyAndFontSizeKept();
  void missingUserRowStopsTheLoad();
  void ticksRenewMarkAndRespectReminderSwitches();
  void pendingAgreementsNoticeFollowsData();
  void failingTickReportsOnce();
  void tabBarKeepsItsScrollOverTicks();
  void closeTabClosesTheRequestingCard();
  void closingAsksAndSavesOnlyOnYes();
  void roleButtons_data();
  void roleButtons();
  void departmentTabsStayHiddenAfterLogin();
  void passwordSwitchAndSkinSave();
  void mailIntakeFailureIsReportedInItsStatus();
  void tabBarReachesEveryTab_data();
  void tabBarReachesEveryTab();
  void fontSizeReachesWindowAndGrids_data();
  void fontSizeReachesWindowAndGrids();
  void fitsASmallScreen_data();
  void fitsASmallScreen();
  void wrappedStripsTakeTheUsersSize();
  void documentTabsFollowRightsAndKeepTheUsersOrder();
  void f1OpensTheHelpFromAnyWindow();
};

void MainWindowTest::createsFromMissingIniFiles() {
  Fixture f;
  TForm1 w(f.dir.path(), {});
  QTabWidget* tabs = w.mainTabs();
  QCOMPARE(tabs->count(), mainTabs().size());
  for (int i = 0; i < tabs->count(); ++i) QCOMPARE(tabs->widget(i)->objectName(), mainTabs().at(i).name);
  QCOMPARE(tabs->currentIndex(), 0);
  QVERIFY(f.read("loaddogovors.ini").contains("DEFALUT_SELECT=1"));
  QVERIFY(QFile::exists(f.file("mail.ini")));
  SettingsPage* s = w.settingsPage();
  QCOMPARE(s->mailPort->value(), 25);
  QVERIFY(!s->mailSsl->isChecked());
  // Without SSL the tab says how the password travels.
  QVERIFY(!s->mailPlainWarning->isHidden());
  s->mailSsl->setChecked(true);
  QVERIFY(s->mailPlainWarning->isHidden());
  s->mailSsl->setChecked(false);
  QVERIFY(s->styleOrange->isChecked());
  QCOMPARE(s->savePassword->text(), QStringLiteral("Запретить сохранение пароля"));
  QCOMPARE(w.registerPeriod().choice, PeriodChoice::All);
  // No reminders before the login fills the switch from the user's row.
  QVERIFY(s->remindersOff->isChecked());
  // A window of a subsystem nobody registered leaves its button disabled.
  QVERIFY(!s->referenceBooks->isEnabled());
}

void MainWindowTest::docksRegisteredListsAndReplacesThemOnReload() {
  Fixture f;
  registerDockedList(DockSlot::Counterparties, labelFactory(QStringLiteral("Контрагенты")));
  registerDockedList(DockSlot::Acts, labelFactory(QStringLiteral("Акты")));
  TForm1 w(f.dir.path(), {});
  g_made = 0;
  w.beginSession(f.session, nullptr);
  // Neither page is in view: a list is made when asked for, when its page comes into view or
  // once the window is up.
  QCOMPARE(g_made, 0);
  QPointer<QWidget> agents = w.dockedList(DockSlot::Counterparties);
  QCOMPARE(g_made, 1);
  QVERIFY(agents);
  QCOMPARE(agents->parentWidget(), w.tabPage(QStringLiteral("TabSheet38")));
  QTabWidget* docs = w.documentSubTabs();
  for (int i = 0; i < docs->count(); ++i) QCOMPARE(docs->isTabVisible(i), docs->tabText(i) == QStringLiteral("Акты"));
  QVERIFY(!w.dockedList(DockSlot::Letters));
  QPointer<QWidget> card = new QWidget;
  w.openCardOnTab(card, QStringLiteral("Договор 1"));

  w.postLoginLoad();
  QVERIFY(!agents);  // the earlier instance is gone, not left behind the new one
  QVERIFY(!card);    // a card of the earlier load would save through its connection
  QCOMPARE(w.cardPages()->count(), 1);
  w.mainTabs()->setCurrentWidget(w.tabPage(QStringLiteral("TabSheet38")));
  QCOMPARE(g_made, 2);
  QCOMPARE(w.tabPage(QStringLiteral("TabSheet38"))->findChildren<QLabel*>(QStringLiteral("dockedLabel")).size(), 1);
  w.show();
  QTRY_COMPARE(g_made, 3);
  QVERIFY(w.dockedList(DockSlot::Acts));
  QCOMPARE(g_made, 3);
  QVERIFY(w.loginControlTimer()->isActive());
  QVERIFY(w.taskTimer()->isActive());
}

// "Всего договоров" is counted off the window's thread and follows a command that adds a contract
// (snapshots not counted); the period
// panel belongs to the list's own page, not above a card's.
void MainWindowTest::contractCountFollowsCommandsAndPeriodSitsOnTheListPage() {
  Fixture f;
  registerDockedList(DockSlot::ContractRegister, labelFactory(QStringLiteral("Реестр")));
  TForm1 w(f.dir.path(), {});
  // Counted on the session's read worker: the login does not wait for the count.
  QSemaphore gate;
  const auto open = qScopeGuard([&gate] { gate.release(); });
  f.session.database().reader().run<int>([&gate](const kv::db::Database&) {
    gate.acquire();
    return 0;
  });
  w.beginSession(f.session, nullptr);
  QLabel* count = child<QLabel>(&w, "StatusBarPanel1");
  QCOMPARE(count->text(), QString());
  gate.release();
  QTRY_COMPARE(count->text(), QStringLiteral("Всего договоров : 0"));
  const qint64 c = f.db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Noner_doc"), QStringLiteral("1")}});
  f.db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Noner_doc"), QStringLiteral("1")}, {QStringLiteral("ORIGIN_ID"), c}});
  kv::notifyContractCountChanged();
  QTRY_COMPARE(count->text(), QStringLiteral("Всего договоров : 1"));
  QWidget* periods = child<QWidget>(&w, "periodPanel");
  QVERIFY(periods);
  QVERIFY(w.cardPages()->widget(0)->isAncestorOf(periods));
}

// The user's own choice and the administrator's denial both hide a document tab; with all hidden
// the page control goes. A dragged order is the user's, in the user's row: another window of the
// same user comes up in it, a stored key of no tab is ignored.
void MainWindowTest::documentTabsFollowRightsAndKeepTheUsersOrder() {
  Fixture f;
  registerDockedList(DockSlot::Acts, labelFactory(QStringLiteral("Акты")));
  registerDockedList(DockSlot::Bills, labelFactory(QStringLiteral("Счета")));
  registerDockedList(DockSlot::Upd, labelFactory(QStringLiteral("УПД")));
  f.db.exec(QStringLiteral("UPDATE USERS SET docuser3 = 0, doc3 = 1 WHERE \"Код\" = 7"));
  auto shown = [](QTabWidget* docs) {
    QStringList out;
    for (int i = 0; i < docs->count(); ++i)
      if (docs->isTabVisible(i)) out << docs->tabText(i).trimmed();
    return out;
  };
  {
    TForm1 w(f.dir.path(), {});
    w.beginSession(f.session, nullptr);
    QTabWidget* docs = w.documentSubTabs();
    QCOMPARE(shown(docs), (QStringList{"Счета", "УПД"}));
    f.db.exec(QStringLiteral("UPDATE USERS SET docuser4 = 1, doc9 = 1 WHERE \"Код\" = 7"));
    w.applyDocumentTabRights();
    QVERIFY(docs->isHidden());
    f.db.exec(QStringLiteral("UPDATE USERS SET doc3 = 0, docuser4 = 0, doc9 = 0 WHERE \"Код\" = 7"));
    w.applyDocumentTabRights();
    QVERIFY(!docs->isHidden());
    // "УПД" dragged before "Акты".
    docs->tabBar()->moveTab(docs->indexOf(w.dockHost(DockSlot::Upd)), 0);
    QVERIFY(f.userValue("TABDOCSETTING").toByteArray().contains("tabUPD=0"));
  }
  f.db.exec(QStringLiteral("UPDATE USERS SET TABDOCSETTING = CAST(TABDOCSETTING || 'tabNOSUCH=1' AS BLOB) WHERE \"Код\" = 7"));
  TForm1 again(f.dir.path(), {});
  again.beginSession(f.session, nullptr);
  QCOMPARE(shown(again.documentSubTabs()), (QStringList{"УПД", "Акты", "Счета"}));
}

// F1 released in any window, a modal card's field too, opens the help's contents once.
void MainWindowTest::f1OpensTheHelpFromAnyWindow() {
  Fixture f;
  TForm1 w(f.dir.path(), {});
  QStringList opened;
  kv::ui::setHelpViewer([&](const QString& topic) {
    opened << topic;
    return true;
  });
  QDialog card;
  auto* field = new QLineEdit(&card);
  card.show();
  field->setFocus();
  QApplication::setActiveWindow(&card);
  QTest::keyRelease(field, Qt::Key_F1);
  kv::ui::setHelpViewer({});
  QCOMPARE(opened, QStringList{QString()});
}

void MainWindowTest::loaderFailureLeavesNothingDocked() {
  Fixture f;
  registerDockedList(DockSlot::Counterparties, labelFactory(QStringLiteral("Контрагенты")));
  registerDockedList(DockSlot::Letters, [](kv::Session&, QWidget*) -> QWidget* {
    throw kv::db::DbError(QStringLiteral("Нет таблицы писем"));
  });
  TForm1 w(f.dir.path(), {});
  w.mainTabs()->setCurrentWidget(w.tabPage(QStringLiteral("TabSheet13")));  // the letters in view
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, w.beginSession(f.session, nullptr));
  QVERIFY(!w.dockedList(DockSlot::Counterparties));
  QVERIFY(w.tabPage(QStringLiteral("TabSheet38"))->findChildren<QLabel*>(QStringLiteral("dockedLabel")).isEmpty());
  QVERIFY(!w.session());
  QVERIFY(!w.loginControlTimer()->isActive());

  // Out of view it is made after the login: it says why and leaves its page empty, the rest works.
  TForm1 later(f.dir.path(), {});
  later.beginSession(f.session, nullptr);
  QVERIFY(later.dockedList(DockSlot::Counterparties));
  QVERIFY(f.dialogs.calls().isEmpty());
  later.mainTabs()->setCurrentWidget(later.tabPage(QStringLiteral("TabSheet13")));
  QCOMPARE(f.dialogs.calls().size(), 1);
  QVERIFY(f.dialogs.calls().at(0).text.contains(QStringLiteral("Нет таблицы писем")));
  QVERIFY(!later.dockedList(DockSlot::Letters));
  QCOMPARE(f.dialogs.calls().size(), 1);
}

// The lists built while the password is checked serve the login that gives that session; nothing
// is written and no timer runs before it. Other rights build them again; a failed login drops them.
void MainWindowTest::listsBuiltWhileThePasswordIsChecked() {
  Fixture f;
  registerDockedList(DockSlot::Counterparties, labelFactory(QStringLiteral("Контрагенты")));
  auto passFolders = [&] { return f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM PAPKI_PROPUSK")).toInt(); };
  TForm1 w(f.dir.path(), {});
  g_made = 0;
  w.prepare();
  w.mainTabs()->setCurrentWidget(w.tabPage(QStringLiteral("TabSheet38")));  // the list in view
  w.prepareSession(f.session);
  QCOMPARE(g_made, 1);
  QPointer<QWidget> agents = w.dockedList(DockSlot::Counterparties);
  QVERIFY(agents);
  QCOMPARE(passFolders(), 0);
  QVERIFY(!w.loginControlTimer()->isActive());
  w.beginSession(f.session, nullptr);
  QCOMPARE(g_made, 1);
  QCOMPARE(w.dockedList(DockSlot::Counterparties), agents.data());
  QCOMPARE(passFolders(), 4);
  QVERIFY(w.loginControlTimer()->isActive());

  TForm1 other(f.dir.path(), {});
  other.prepare();
  other.mainTabs()->setCurrentWidget(other.tabPage(QStringLiteral("TabSheet38")));
  other.prepareSession(f.session);
  QPointer<QWidget> early = other.dockedList(DockSlot::Counterparties);
  f.session.rights = kv::UserRights::restricted({QStringLiteral("IS_DOG")});
  other.beginSession(f.session, nullptr);
  QCOMPARE(g_made, 3);
  QVERIFY(!early);
  QVERIFY(other.dockedList(DockSlot::Counterparties));

  TForm1 refused(f.dir.path(), {});
  refused.prepare();
  refused.mainTabs()->setCurrentWidget(refused.tabPage(QStringLiteral("TabSheet38")));
  refused.prepareSession(f.session);
  QVERIFY(refused.tabPage(QStringLiteral("TabSheet38"))->findChild<QLabel*>(QStringLiteral("dockedLabel")));
  refused.dropPreparedSession();
  QVERIFY(!refused.dockedList(DockSlot::Counterparties));
  QVERIFY(!refused.session());
  QVERIFY(refused.tabPage(QStringLiteral("TabSheet38"))->findChildren<QLabel*>(QStringLiteral("dockedLabel")).isEmpty());
}

void MainWindowTest::userSettingsByKeyAndFontSizeKept() {
  Fixture f;
  // Another user's row comes first in the table: its values must not be taken.
  f.db.exec(QStringLiteral("INSERT INTO USERS (\"Код\", NAME_US, PRAVA, nap1, FONT_SIZE, is_nap_false) "
                           "VALUES (3, 'Петров', 'Пользователь', '55', 12, 1)"));
  TForm1 w(f.dir.path(), {});
  w.beginSession(f.session, nullptr);
  SettingsPage* s = w.settingsPage();
  QCOMPARE(s->contractHorizons.at(0)->value(), 10);
  QCOMPARE(s->tenderHorizons.at(0)->value(), 3);
  QVERIFY(!s->remindersOff->isChecked());
  QCOMPARE(s->comboFont->currentText(), QStringLiteral("10"));
  QCOMPARE(f.session.fontSize, 14);
  const bool saved = w.saveSessionSettings();
  QVERIFY2(saved, f.dialogs.calls().isEmpty() ? "" : qPrintable(f.dialogs.calls().last().text));
  QCOMPARE(f.userValue("FONT_SIZE").toInt(), 14);
  QCOMPARE(f.userValue("nap1").toString(), QStringLiteral("10"));
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT nap1 FROM USERS WHERE \"Код\" = 3")).toString(), QStringLiteral("55"));
  // Picking 12 in the box is what changes the stored size.
  w.setFontSize(12);
  QVERIFY(w.saveSessionSettings());
  QCOMPARE(f.userValue("FONT_SIZE").toInt(), 12);
}

void MainWindowTest::missingUserRowStopsTheLoad() {
  Fixture f;
  f.session.userId = 99;
  TForm1 w(f.dir.path(), {});
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, w.beginSession(f.session, nullptr));
  QVERIFY(!w.loginControlTimer()->isActive());
}

void MainWindowTest::ticksRenewMarkAndRespectReminderSwitches() {
  Fixture f;
  int scans = 0;
  bool windowShowing = false;
  shellHooks().reminderTick = [&](kv::Session&) { ++scans; };
  shellHooks().reminderWindowShowing = [&] { return windowShowing; };
  TForm1 w(f.dir.path(), {});
  w.beginSession(f.session, nullptr);
  f.session.fixedNow = QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0));
  w.settingsPage()->remindersOff->setChecked(true);
  w.loginControlTick();
  QVERIFY(f.userValue("SESSION_MARK").toString().startsWith(QStringLiteral("2026-12-16")));
  QCOMPARE(scans, 0);
  w.settingsPage()->remindersOff->setChecked(false);
  w.loginControlTick();
  w.reminderTick();
  QCOMPARE(scans, 2);
  windowShowing = true;
  w.loginControlTick();
  w.reminderTick();
  QCOMPARE(scans, 2);
}

void MainWindowTest::pendingAgreementsNoticeFollowsData() {
  Fixture f;
  TForm1 w(f.dir.path(), {});
  w.beginSession(f.session, nullptr);
  f.session.fixedNow = QDateTime(QDate(2026, 12, 16), QTime(12, 0));
  QLabel* notice = w.pendingAgreementsNotice();
  w.taskTick();
  QVERIFY(notice->isHidden());
  f.db.exec(QStringLiteral("INSERT INTO Dogovor (\"Код\", Noner_doc) VALUES (41, 'С-41')"));
  f.db.exec(QStringLiteral("INSERT INTO Postavshik (AUTO_CALC_SUM_DOG, DOP_START, DOG_ID) VALUES (1, '16.12.2026', 41)"));
  w.taskTick();
  QVERIFY(!notice->isHidden());
  f.db.exec(QStringLiteral("UPDATE Postavshik SET DOP_START = '20.12.2026'"));
  w.taskTick();
  QVERIFY(notice->isHidden());
}

void MainWindowTest::failingTickReportsOnce() {
  Fixture f;
  bool fail = true;
  int count = 0;
  shellHooks().taskCount = [&](kv::Session&) -> std::optional<int> {
    if (fail) throw kv::db::DbError(QStringLiteral("База данных занята"));
    return ++count;
  };
  TForm1 w(f.dir.path(), {});
  w.beginSession(f.session, nullptr);
  for (int i = 0; i < 3; ++i) w.taskTick();
  QCOMPARE(f.dialogs.calls().size(), 1);
  QVERIFY(f.dialogs.calls().first().text.contains(QStringLiteral("База данных занята")));
  fail = false;
  w.taskTick();
  const int tasks = w.mainTabs()->indexOf(w.tabPage(kTasksTab));
  QCOMPARE(w.mainTabs()->tabText(tasks), QStringLiteral("Календарь/Задачи (1)"));
  fail = true;
  w.taskTick();
  w.taskTick();
  QCOMPARE(f.dialogs.calls().size(), 2);
}

// The tab bar scrolled by its arrows stays where the user put it while the task count ticks.
void MainWindowTest::tabBarKeepsItsScrollOverTicks() {
  Fixture f;
  shellHooks().taskCount = [](kv::Session&) -> std::optional<int> { return 2; };
  TForm1 w(f.dir.path(), {});
  w.beginSession(f.session, nullptr);
  w.resize(1024, 700);
  w.show();
  w.taskTick();
  QTabBar* bar = w.mainTabs()->tabBar();
  QToolButton* right = nullptr;
  for (QToolButton* b : bar->findChildren<QToolButton*>())
    if (b->arrowType() == Qt::RightArrow) right = b;
  QVERIFY(right && right->isEnabled());
  for (int i = 0; i < 3; ++i) right->click();
  const int scrolled = bar->tabRect(0).x();
  QVERIFY(scrolled < 0);
  w.taskTick();
  w.taskTick();
  QCOMPARE(bar->tabRect(0).x(), scrolled);
}

void MainWindowTest::closeTabClosesTheRequestingCard() {
  Fixture f;
  TForm1 w(f.dir.path(), {});
  QPointer<QWidget> first = new QWidget;
  QPointer<QWidget> second = new QWidget;
  w.openCardOnTab(first, QStringLiteral("Договор 1"));
  w.openCardOnTab(second, QStringLiteral("Договор 2"));
  QCOMPARE(w.cardPages()->currentWidget(), second.data());
  w.requestCloseCardTab(first);
  QVERIFY(first);  // not at once
  QTRY_VERIFY_WITH_TIMEOUT(!first, 2000);
  QVERIFY(second);
  QCOMPARE(w.cardPages()->count(), 2);  // the register's page and the second card
  QCOMPARE(w.cardPages()->currentWidget(), second.data());
}

void MainWindowTest::closingAsksAndSavesOnlyOnYes() {
  Fixture f;
  TForm1 w(f.dir.path(), {});
  w.beginSession(f.session, nullptr);
  w.show();
  w.settingsPage()->mailServer->setText(QStringLiteral("smtp.example.ru"));
  f.dialogs.answer(kv::ui::kNo);
  QVERIFY(!w.close());
  QVERIFY(!f.read("mail.ini").contains("smtp.example.ru"));
  QCOMPARE(f.dialogs.calls().last().text, QStringLiteral("Завершить работу с программой?"));
  // A card on a page that keeps itself open ("Отмена" to its own question) keeps the program
  // open; once it closes, so does the program.
  struct StubbornCard : QDialog {
    bool stay = true;
    int asked = 0;
    void reject() override {
      ++asked;
      if (!stay) QDialog::reject();
    }
  };
  auto* card = new StubbornCard;
  w.openCardOnTab(card, QStringLiteral("Договор 1"));
  w.cardPages()->setCurrentIndex(0);
  f.dialogs.answer(kv::ui::kYes);
  QVERIFY(!w.close());
  QCOMPARE(card->asked, 1);
  QCOMPARE(w.cardPages()->currentIndex(), 1);
  card->stay = false;
  f.dialogs.answer(kv::ui::kYes);
  QVERIFY(w.close());
  QCOMPARE(card->asked, 2);
  QVERIFY(f.read("mail.ini").contains("SERV=smtp.example.ru"));
  QVERIFY(!w.loginControlTimer()->isActive());
}

void MainWindowTest::roleButtons_data() {
  QTest::addColumn<QString>("role");
  QTest::addColumn<bool>("usersEnabled");
  QTest::addColumn<bool>("backupEnabled");
  QTest::newRow("administrator") << kv::kRoleAdmin << true << true;
  QTest::newRow("user") << kv::kRoleUser << false << false;
  QTest::newRow("approver") << kv::kRoleApprover << false << true;
}

void MainWindowTest::roleButtons() {
  QFETCH(QString, role);
  QFETCH(bool, usersEnabled);
  QFETCH(bool, backupEnabled);
  Fixture f(role);
  registerShellCommand(ShellCommand::Backup, [](kv::Session&, QWidget*) {});
  TForm1 w(f.dir.path(), {});
  w.beginSession(f.session, nullptr);
  w.show();
  SettingsPage* s = w.settingsPage();
  QCOMPARE(s->users->isEnabled(), usersEnabled);
  QCOMPARE(s->savePassword->isEnabled(), usersEnabled);
  QCOMPARE(s->backup->isEnabled(), backupEnabled);
  QVERIFY(!s->synchronise->isEnabled());  // nothing registered
  registerShellCommand(ShellCommand::Backup, {});
  w.hide();
}

void MainWindowTest::departmentTabsStayHiddenAfterLogin() {
  Fixture f;
  TForm1 w(f.dir.path(), {});
  const auto choice = departmentChoiceForButton(2);
  QVERIFY(choice);
  w.applyDepartment(*choice);
  f.session.departmentFilter = choice->filter;
  w.beginSession(f.session, nullptr);
  w.show();
  QTabWidget* tabs = w.mainTabs();
  for (const QString& name : choice->hiddenTabs)
    QVERIFY2(!tabs->isTabVisible(tabs->indexOf(w.tabPage(name))), qPrintable(name));
  QVERIFY(tabs->isTabVisible(tabs->currentIndex()));
  // The property department computes neither notice.
  QVERIFY(w.overdueApprovalsNotice()->isHidden());
  w.hide();
}

void MainWindowTest::passwordSwitchAndSkinSave() {
  Fixture f;
  TForm1 w(f.dir.path(), {});
  w.beginSession(f.session, nullptr);
  QPushButton* b = w.settingsPage()->savePassword;
  w.toggleSavePassword();
  QCOMPARE(b->text(), QStringLiteral("Разрешить сохранение пароля"));
  QVERIFY(f.read("userset.ini").contains("SAVEPASS=1"));
  w.toggleSavePassword();
  QCOMPARE(b->text(), QStringLiteral("Запретить сохранение пароля"));
  QVERIFY(!f.read("userset.ini").contains("SAVEPASS"));

  // A switch recolours at once but is kept only by "Сохранить".
  w.switchSkin(QStringLiteral("Office2007Blue"));
  QVERIFY(w.settingsPage()->styleBlue->isChecked());
  QVERIFY(!f.read("userset.ini").contains("styles"));
  w.saveSkin();
  QVERIFY(f.read("userset.ini").contains("styles=Office2007Blue"));
  QCOMPARE(f.dialogs.calls().first().text, QStringLiteral("Настройки стиля интерфейса сохранены!"));
}

void MainWindowTest::mailIntakeFailureIsReportedInItsStatus() {
  Fixture f;
  // Port 1 on the loopback refuses at once.
  f.db.exec(QStringLiteral("UPDATE Setings SET SERVER_MAIL_DB = '127.0.0.1/1', PATH_MAIL_DB = '/nowhere/mail.fdb'"));
  TForm1 w(f.dir.path(), {});
  QSignalSpy known(&w, &TForm1::mailIntakeStatusChanged);
  w.beginSession(f.session, nullptr);  // does not wait for the server
  QVERIFY(known.wait(30000));
  QVERIFY2(w.mailIntakeStatus().startsWith(QStringLiteral(" Ошибка подключения к базе данных сервиса : ")),
           qPrintable(w.mailIntakeStatus()));
  QVERIFY(f.dialogs.calls().isEmpty());
}

void MainWindowTest::tabBarReachesEveryTab_data() {
  QTest::addColumn<QString>("skin");
  QTest::addColumn<QSize>("size");
  for (const char* skin : {"Caramel", "Office2007Blue"}) {
    QTest::addRow("%s, default size", skin) << QString::fromLatin1(skin) << QSize();
    QTest::addRow("%s, 1024x768", skin) << QString::fromLatin1(skin) << QSize(1024, 768);
  }
}

void MainWindowTest::tabBarReachesEveryTab() {
  QFETCH(QString, skin);
  QFETCH(QSize, size);
  Fixture f;
  QVERIFY(f.useSkin(skin));
  TForm1 w(f.dir.path(), {});
  w.beginSession(f.session, nullptr);
  w.setWindowState(Qt::WindowNoState);
  if (size.isValid()) w.resize(size);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  if (size.isValid()) QCOMPARE(w.width(), size.width());
  QTabWidget* tabs = w.mainTabs();
  QTabBar* bar = tabs->tabBar();
  QVERIFY(!tabs->isTabVisible(tabs->indexOf(w.tabPage(kCalendarTab))));

  // Two scroll buttons at the bar's end, big enough to hit, with an arrow one can see.
  const QList<QToolButton*> buttons = bar->findChildren<QToolButton*>();
  QCOMPARE(buttons.size(), 2);
  QToolButton* left = buttons[0]->arrowType() == Qt::LeftArrow ? buttons[0] : buttons[1];
  QToolButton* right = left == buttons[0] ? buttons[1] : buttons[0];
  QCOMPARE(right->arrowType(), Qt::RightArrow);
  for (QToolButton* b : {left, right}) {
    QVERIFY(b->isVisible());
    QVERIFY2(b->width() >= 16 && b->height() >= 16, qPrintable(QStringLiteral("%1x%2").arg(b->width()).arg(b->height())));
    const QImage img = b->grab().toImage();
    int dark = 0;
    for (int y = 2; y < img.height() - 2; ++y)
      for (int x = 2; x < img.width() - 2; ++x) dark += qGray(img.pixel(x, y)) < 200;
    QVERIFY2(dark >= 12, qPrintable(QString::number(dark)));
  }
  const int end = left->x();  // the tabs show left of the buttons
  auto fullyShown = [&](int i) { return bar->tabRect(i).left() >= 0 && bar->tabRect(i).right() < end; };
  QList<int> shown;
  for (int i = 0; i < bar->count(); ++i)
    if (bar->isTabVisible(i)) shown << i;

  // Selecting a tab in sight scrolls nothing; any tab selected is in sight with the one before it.
  for (int k = 1; k < shown.size(); ++k) {
    tabs->setCurrentIndex(shown.first());
    QCOMPARE(bar->tabRect(shown.first()).left(), 0);
    const int i = shown[k];
    const bool wasShown = fullyShown(i);
    tabs->setCurrentIndex(i);
    QVERIFY2(fullyShown(i), qPrintable(tabs->tabText(i)));
    QVERIFY2(bar->tabRect(shown[k - 1]).right() >= 0, qPrintable(tabs->tabText(i)));
    if (wasShown) QCOMPARE(bar->tabRect(shown.first()).left(), 0);
  }

  // The right button brings every tab into sight, one press at a time; the left one goes back.
  tabs->setCurrentIndex(shown.first());
  QSet<int> seen;
  for (int press = 0; press <= bar->count(); ++press) {
    for (int i : shown)
      if (fullyShown(i)) seen.insert(i);
    if (!right->isEnabled()) break;
    const int before = bar->tabRect(shown.first()).left();
    QTest::mouseClick(right, Qt::LeftButton);
    QVERIFY(bar->tabRect(shown.first()).left() < before);
  }
  QCOMPARE(seen.size(), shown.size());
  QVERIFY(left->isEnabled());
  for (int press = 0; press <= bar->count() && left->isEnabled(); ++press) QTest::mouseClick(left, Qt::LeftButton);
  QVERIFY(fullyShown(shown.first()));
}

void MainWindowTest::fontSizeReachesWindowAndGrids_data() {
  QTest::addColumn<bool>("shownBeforeLogin");
  QTest::addRow("shown before the login") << true;
  QTest::addRow("built behind the login window, shown after it") << false;
}

void MainWindowTest::fontSizeReachesWindowAndGrids() {
  QFETCH(bool, shownBeforeLogin);
  Fixture f;  // the user's row keeps 14
  registerDockedList(DockSlot::Counterparties, [](kv::Session&, QWidget* host) -> QWidget* {
    auto* grid = new QTableView(host);
    grid->setObjectName(QStringLiteral("dockedGrid"));
    return grid;
  });
  TForm1 w(f.dir.path(), {});
  if (shownBeforeLogin) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
  } else {
    w.prepare();
  }
  auto* grid = w.findChild<QTableView*>(QStringLiteral("dockedGrid"));
  QVERIFY(!grid);
  QLabel* note = child<QLabel>(w.settingsPage(), "Label98");
  QVERIFY(note);
  // The stored size comes back with the login, for the docked lists too.
  w.beginSession(f.session, nullptr);
  if (!shownBeforeLogin) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
  }
  grid = qobject_cast<QTableView*>(w.dockedList(DockSlot::Counterparties));
  QVERIFY(grid);
  for (QWidget* x : std::initializer_list<QWidget*>{note, grid, grid->horizontalHeader(), w.mainTabs()->tabBar(),
                                                    w.settingsPage()->mailServer})
    QCOMPARE(x->font().pointSize(), 14);
  // Picking 12 changes them at once, the other windows open too and the ones opened later; a
  // heading keeps its relative size, a text sized in pixels its own.
  QDialog dialog(&w);
  auto* inDialog = new QLabel(QStringLiteral("окно"), &dialog);
  auto* heading = new QLabel(QStringLiteral("Заголовок"), w.settingsPage());
  kv::ui::setRelativeFontSize(heading, 1.5);
  auto* logo = new QLabel(QStringLiteral("Лого"), w.settingsPage());
  QFont pixels = logo->font();
  pixels.setPixelSize(40);
  logo->setFont(pixels);
  w.setFontSize(12);
  for (QWidget* x : std::initializer_list<QWidget*>{note, grid, grid->horizontalHeader(), w.mainTabs()->tabBar(),
                                                    w.settingsPage()->mailServer, inDialog,
                                                    child<QWidget>(&w, "periodPanel"), static_cast<QWidget*>(w.statusBar())})
    QCOMPARE(x->font().pointSize(), 12);
  QCOMPARE(heading->font().pointSize(), 18);
  QCOMPARE(logo->font().pixelSize(), 40);
  QLabel later(QStringLiteral("позже"));
  QCOMPARE(later.font().pointSize(), 12);
}

void MainWindowTest::fitsASmallScreen_data() {
  kvtest::addSkinRows();
}

// On a 1024x768 screen every page of the window is within reach: what is wider wraps or scrolls.
void MainWindowTest::fitsASmallScreen() {
  QFETCH(QString, skin);
  QFETCH(int, fontSize);
  Fixture f;
  f.db.exec(QStringLiteral("UPDATE USERS SET FONT_SIZE = ? WHERE \"Код\" = 7"), {fontSize});
  QVERIFY(f.useSkin(skin));
  TForm1 w(f.dir.path(), {});
  w.beginSession(f.session, nullptr);
  const QStringList tooLarge = kvtest::tooLargeFor(&w, QSize(1024, 768 - 40));
  QVERIFY2(tooLarge.isEmpty(), qPrintable(tooLarge.join(QStringLiteral("; "))));
}

// The strips that wrap (the colour legend) are laid out again at the size the login sets: each
// mark and caption in its place, none over another.
void MainWindowTest::wrappedStripsTakeTheUsersSize() {
  Fixture f;
  kv::ui::keepWindowsOnScreen();  // as the program does at start
  f.db.exec(QStringLiteral("UPDATE USERS SET FONT_SIZE = 12 WHERE \"Код\" = 7"));
  registerDockedList(DockSlot::ContractRegister, labelFactory(QStringLiteral("Реестр")));  // the period shows with it
  QVERIFY(f.useSkin(QStringLiteral("Caramel")));
  TForm1 w(f.dir.path(), {});
  w.setWindowState(Qt::WindowNoState);
  w.resize(1024, 740);
  w.beginSession(f.session, nullptr);
  kv::ui::ApplySkin(QStringLiteral("Caramel"), &w);
  w.showMaximized();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QTest::qWait(500);
  w.mainTabs()->setCurrentWidget(w.tabPage(kRegisterTab));
  QWidget* legend = child<QWidget>(&w, "registerLegend");
  QVERIFY(legend);
  QTRY_VERIFY(legend->isVisible());
  QTest::qWait(50);  // the layout requests the font change posted
  const QStringList wrong = kvtest::misplaced(legend);
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
  QCOMPARE(child<QWidget>(&w, "checkLegendOff")->font().pointSize(), 12);
}

KV_TEST(MainWindowTest)
#include "test_mainwindow.moc"
