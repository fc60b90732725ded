/*
 * Checks how the order and visibility of the main window's tabs are saved, restored and edited in
 * the settings dialog. startMain() prepares a QTabWidget as the window would, and a second widget
 * in the same test stands for the next program start, so only the ini file can have carried the
 * layout over. A tab can be hidden by that shared file, by the user's rows in the database or by
 * the department set passed at start; the dialog may write only the first. init() renews the
 * folder, database, session and scripted dialogs before each run.
 */
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/db/database.h"
#include "core/session.h"
#include "core/shell/maintabs.h"
#include "core/ui/shell/tablayout.h"
#include "core/ui/shell/tablayoutdialog.h"
#include "core/dialogs.h"
#include "testdb.h"
#include "testregistry.h"

using namespace kv::shell;

class TabLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void missingFileGivesDesignedOrder();
  void garbledValuesAreIgnoredPerTab_data();
  void garbledValuesAreIgnoredPerTab();
  void savedOrderComesBackWhole_data();
  void savedOrderComesBackWhole();
  void draggingCounterpartiesFirstAndSaving();
  void untickingTendersHidesItForEveryone();
  void tabsHiddenForUserOrDepartmentAreNotWritten();
  void departmentTabsStayHiddenAndCurrentIsVisible_data();
  void departmentTabsStayHiddenAndCurrentIsVisible();
  void defaultWritesAtOnceAndSaveKeepsIt();
  void calendarNeverListedNorShown();
  void dialogBoxesAndCaptions();
  void writeFailureIsReportedAndChangesNothing();

 private:
  QString folder() const { return dir_->path(); }
  void writeIni(const QByteArray& text) const;
  QVariant ini(const QString& key) const { return QSettings(pagePositionPath(folder()), QSettings::IniFormat).value(key); }
  // Tells a key that is absent from one that is there with an empty value, which toString() on
  // ini() cannot.
  bool iniHas(const QString& key) const {
    return QSettings(pagePositionPath(folder()), QSettings::IniFormat).contains(key);
  }
  // Main tabs as the window builds them at creation and first show.
  void startMain(QTabWidget& tabs, const QSet<QString>& user = {}, const QSet<QString>& department = {}) const;
  // The dialog keeps working on the given tabs, so they must outlive it. Tests therefore declare
  // the QTabWidget first.
  std::unique_ptr<TFormSettingsGUI> openDialog(QTabWidget& tabs);
  static QPushButton* button(QWidget* w, const QString& text);
  static QStringList designed();
  // The designed order without the calendar tab, which the dialog does not list.
  static QStringList dialogNames() {
    QStringList n = designed();
    n.removeAll(kCalendarTab);
    return n;
  }

  // Declared before the database, whose file lies inside, so the folder is also destroyed after
  // it.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<kv::db::Database> db_;
  kv::Session session_;
  kv::ui::ScriptedDialogs dialogs_;
};

void TabLayoutTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  db_ = std::make_unique<kv::db::Database>();
  db_->open(kvtest::makeMainDatabase(*dir_));
  // A fresh session undoes what earlier tests changed, such as another userId or a program folder
  // that cannot be written.
  session_ = kv::Session();
  session_.db = db_.get();
  session_.userId = 5;
  session_.programFolder = folder();
  dialogs_.clear();
  kv::ui::setDialogs(&dialogs_);
}

void TabLayoutTest::cleanup() {
  kv::ui::setDialogs(nullptr);
  // The database is closed before its folder goes, because some systems refuse to delete an open
  // file.
  db_.reset();
  dir_.reset();
}

void TabLayoutTest::writeIni(const QByteArray& text) const {
  QFile f(pagePositionPath(folder()));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// The order of steps matters. Moving tabs comes first, because positions change with it;
// visibility comes last, because it may have to move the current tab off one that gets hidden.
void TabLayoutTest::startMain(QTabWidget& tabs, const QSet<QString>& user, const QSet<QString>& department) const {
  buildMainTabPages(&tabs);
  restoreTabOrder(&tabs, folder());
  tabs.setCurrentIndex(0);
  applyTabVisibility(&tabs, folder(), user, department);
}

std::unique_ptr<TFormSettingsGUI> TabLayoutTest::openDialog(QTabWidget& tabs) {
  auto dlg = std::make_unique<TFormSettingsGUI>(session_, &tabs, folder());
  // A dialog that could not load gives null, which the callers check before using it.
  if (!dlg->refresh()) return nullptr;
  dlg->show();
  return dlg;
}

// Finds a button by its exact caption. The first match wins, and null means there is none.
QPushButton* TabLayoutTest::button(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

QStringList TabLayoutTest::designed() {
  QStringList names;
  for (const MainTabDef& t : mainTabs()) names << t.name;
  return names;
}

void TabLayoutTest::missingFileGivesDesignedOrder() {
  QTabWidget tabs;
  startMain(tabs);
  QCOMPARE(tabOrder(&tabs), designed());
  for (int i = 0; i < tabs.count(); ++i)
    QCOMPARE(tabs.isTabVisible(i), tabs.widget(i)->objectName() != kCalendarTab);
  QCOMPARE(tabs.tabText(tabIndexOf(&tabs, QStringLiteral("TabSheet38"))), QStringLiteral("Контрагенты"));
  // Starting up only reads: a missing layout file must not be created by it.
  QVERIFY(!QFile::exists(pagePositionPath(folder())));
}

void TabLayoutTest::garbledValuesAreIgnoredPerTab_data() {
  QTest::addColumn<QByteArray>("value");
  QTest::newRow("text") << QByteArray("abc");
  QTest::newRow("negative") << QByteArray("-1");
  // There are 27 tabs, so valid positions run from 0 to 26 and 27 is the first one too high.
  QTest::newRow("beyond the last tab") << QByteArray("27");
  QTest::newRow("fraction") << QByteArray("2.5");
  QTest::newRow("empty") << QByteArray("");
}

// One bad value spoils only its own tab: the good ones in the same file still apply.
void TabLayoutTest::garbledValuesAreIgnoredPerTab() {
  QFETCH(QByteArray, value);
  // Each section pairs a good entry with a bad one: TabSheet28 and TabSheet40 hold usable values,
  // TabSheet38 and TabSheet41 the garbled one.
  writeIni("[index]\nTabSheet28=0\nTabSheet38=" + value + "\n[visible]\nTabSheet40=0\nTabSheet41=" + value + "\n");
  QTabWidget tabs;
  startMain(tabs);

  // Only TabSheet28 moves, to the front. TabSheet38 keeps its place among the rest, and TabSheet41
  // below stays visible, since a garbled value does not count as hidden.
  QStringList expected = designed();
  expected.removeAll(QStringLiteral("TabSheet28"));
  expected.prepend(QStringLiteral("TabSheet28"));
  QCOMPARE(tabOrder(&tabs), expected);
  QVERIFY(!tabs.isTabVisible(tabIndexOf(&tabs, QStringLiteral("TabSheet40"))));
  QVERIFY(tabs.isTabVisible(tabIndexOf(&tabs, QStringLiteral("TabSheet41"))));
}

void TabLayoutTest::savedOrderComesBackWhole_data() {
  QTest::addColumn<QStringList>("order");
  QStringList names = dialogNames();
  QStringList reversed(names.crbegin(), names.crend());
  QTest::newRow("reversed") << reversed;
  // Moving each tab in turn to its saved place would give 4th, 1st, 3rd, 2nd.
  QStringList firstFour = QStringList{names[3], names[2], names[0], names[1]} + names.mid(4);
  QTest::newRow("first four shuffled") << firstFour;
}

void TabLayoutTest::savedOrderComesBackWhole() {
  QFETCH(QStringList, order);
  QTabWidget tabs;
  startMain(tabs);
  QList<TabLayoutEntry> entries;
  // The second field is the shown flag, so each tab in this list is saved as visible.
  for (const QString& n : order) entries.push_back({n, true, false});
  QString error;
  QVERIFY2(saveTabLayout(&tabs, folder(), entries, &error), qPrintable(error));
  // The calendar is not among the entries, so it ends up behind all the tabs that were listed.
  QCOMPARE(tabOrder(&tabs), order + QStringList{kCalendarTab});

  QTabWidget next;
  startMain(next);
  // The new widget begins in designed order, so a match can only come from the file.
  QCOMPARE(tabOrder(&next), tabOrder(&tabs));
}

void TabLayoutTest::draggingCounterpartiesFirstAndSaving() {
  QTabWidget tabs;
  startMain(tabs);
  auto dlg = openDialog(tabs);
  QVERIFY(dlg);
  QTabBar* bar = dlg->pages()->tabBar();
  QVERIFY(bar->isMovable());
  // Does what a drag by the user would; the check before it makes sure that such a drag is
  // possible.
  bar->moveTab(tabIndexOf(dlg->pages(), QStringLiteral("TabSheet38")), 0);
  QTest::mouseClick(button(dlg.get(), QStringLiteral("Сохранить")), Qt::LeftButton);

  QCOMPARE(dlg->result(), int(QDialog::Accepted));
  QVERIFY(!dlg->isVisible());
  // Positions count from 0. TabSheet38 takes the first place and pushes back the tabs that stood
  // ahead of it, so TabSheet37 goes from 0 to 1.
  QCOMPARE(ini(QStringLiteral("index/TabSheet38")).toString(), QStringLiteral("0"));
  QCOMPARE(ini(QStringLiteral("index/TabSheet37")).toString(), QStringLiteral("1"));
  QCOMPARE(ini(QStringLiteral("index/TabSheet28")).toString(), QStringLiteral("4"));
  QCOMPARE(ini(QStringLiteral("index/TabSheet40")).toString(), QStringLiteral("5"));
  // Saving also reorders the main window at once, without waiting for the next start.
  QCOMPARE(tabOrder(&tabs).first(), QStringLiteral("TabSheet38"));

  QTabWidget next;
  startMain(next);
  QCOMPARE(tabOrder(&next), tabOrder(&tabs));
}

void TabLayoutTest::untickingTendersHidesItForEveryone() {
  QTabWidget tabs;
  startMain(tabs);
  auto dlg = openDialog(tabs);
  QVERIFY(dlg);
  QCheckBox* box = dlg->checkBox(QStringLiteral("TabSheet28"));
  QVERIFY(box && box->isChecked() && box->isEnabled());
  box->setChecked(false);
  QTest::mouseClick(button(dlg.get(), QStringLiteral("Сохранить")), Qt::LeftButton);

  QCOMPARE(ini(QStringLiteral("visible/TabSheet28")).toString(), QStringLiteral("0"));
  // Tabs left ticked are written too, as 1, not just the hidden ones as 0.
  QCOMPARE(ini(QStringLiteral("visible/TabSheet38")).toString(), QStringLiteral("1"));
  QVERIFY(!tabs.isTabVisible(tabIndexOf(&tabs, QStringLiteral("TabSheet28"))));

  session_.userId = 6;  // another user of the installation
  QTabWidget next;
  // User 6 did not untick anything; the tab is gone for this user because the file is shared.
  startMain(next, kv::shell::hiddenTabsForUser(*db_, session_.userId));
  QVERIFY(!next.isTabVisible(tabIndexOf(&next, QStringLiteral("TabSheet28"))));
  QVERIFY(next.isTabVisible(tabIndexOf(&next, QStringLiteral("TabSheet38"))));
}

// A tab hidden from one user, or by the department chosen at start, shows a locked box; saving
// must not carry that into the file every user shares.
void TabLayoutTest::tabsHiddenForUserOrDepartmentAreNotWritten() {
  // User 5 loses TabSheet38 and user 6 loses TabSheet41. User 7 has no rows and must get an empty
  // set.
  kvtest::execRaw(db_->path(),
                  {QStringLiteral("INSERT INTO SETTINGSTAB (TABNAME, TABCAPTION, USER_ID) VALUES "
                                  "('TabSheet38', 'Контрагенты', 5), ('TabSheet41', 'Заявки', 6)")});
  QCOMPARE(hiddenTabsForUser(*db_, 5), QSet<QString>{QStringLiteral("TabSheet38")});
  QCOMPARE(hiddenTabsForUser(*db_, 6), QSet<QString>{QStringLiteral("TabSheet41")});
  QVERIFY(hiddenTabsForUser(*db_, 7).isEmpty());
  // The file says shown while the database hides the same tab from user 5. The 1 must still be
  // there after saving, and TabSheet20, which has no entry, must not gain one.
  writeIni("[visible]\nTabSheet38=1\n");

  const QSet<QString> department{QStringLiteral("TabSheet20")};
  QTabWidget tabs;
  startMain(tabs, hiddenTabsForUser(*db_, 5), department);
  QVERIFY(!tabs.isTabVisible(tabIndexOf(&tabs, QStringLiteral("TabSheet38"))));
  auto dlg = openDialog(tabs);
  QVERIFY(dlg);
  for (const QString& locked : {QStringLiteral("TabSheet38"), QStringLiteral("TabSheet20")}) {
    QCheckBox* box = dlg->checkBox(locked);
    // Locked means unticked and disabled together. The unticked state is therefore not a choice
    // made in the dialog and must not be saved as one.
    QVERIFY2(box && !box->isChecked() && !box->isEnabled(), qPrintable(locked));
  }
  QCheckBox* other = dlg->checkBox(QStringLiteral("TabSheet41"));
  QVERIFY(other->isChecked() && other->isEnabled());
  QTest::mouseClick(button(dlg.get(), QStringLiteral("Сохранить")), Qt::LeftButton);

  QCOMPARE(ini(QStringLiteral("visible/TabSheet38")).toString(), QStringLiteral("1"));
  QVERIFY(!iniHas(QStringLiteral("visible/TabSheet20")));
  QCOMPARE(ini(QStringLiteral("visible/TabSheet41")).toString(), QStringLiteral("1"));
  // Only the visibility of a locked tab is left out; its position is saved like the others.
  QVERIFY(iniHas(QStringLiteral("index/TabSheet38")));
  // Applying the saved layout to the running window must not bring the locked tabs back.
  QVERIFY(!tabs.isTabVisible(tabIndexOf(&tabs, QStringLiteral("TabSheet38"))));
  QVERIFY(!tabs.isTabVisible(tabIndexOf(&tabs, QStringLiteral("TabSheet20"))));

  QTabWidget other6;
  startMain(other6, hiddenTabsForUser(*db_, 6));
  // User 6 sees both tabs that were locked for user 5. TabSheet41 stays hidden although the file
  // now says 1, because one source is enough to hide a tab.
  QVERIFY(other6.isTabVisible(tabIndexOf(&other6, QStringLiteral("TabSheet38"))));
  QVERIFY(other6.isTabVisible(tabIndexOf(&other6, QStringLiteral("TabSheet20"))));
  QVERIFY(!other6.isTabVisible(tabIndexOf(&other6, QStringLiteral("TabSheet41"))));
}

void TabLayoutTest::departmentTabsStayHiddenAndCurrentIsVisible_data() {
  QTest::addColumn<QString>("current");
  QTest::addColumn<QStringList>("department");
  QTest::addColumn<QString>("expected");
  // When the current tab gets hidden, the first visible one takes over: TabSheet37 here. In the
  // next row that is hidden as well, as is TabSheet1, and TabSheet41 follows.
  QTest::newRow("current tab hidden") << QStringLiteral("TabSheet1")
                                      << QStringList{"TabSheet1", "TabSheet3", "TabSheet20"}
                                      << QStringLiteral("TabSheet37");
  QTest::newRow("first tab hidden too") << QStringLiteral("TabSheet1") << QStringList{"TabSheet37", "TabSheet1"}
                                        << QStringLiteral("TabSheet41");
  QTest::newRow("current tab shown") << QStringLiteral("TabSheet38") << QStringList{"TabSheet1"}
                                     << QStringLiteral("TabSheet38");
  // Both sources act together: the file hides the current TabSheet2 and the department hides
  // TabSheet37, which leaves TabSheet1 as the first visible tab.
  QTest::newRow("hidden by the file") << QStringLiteral("TabSheet2") << QStringList{"TabSheet37"}
                                      << QStringLiteral("TabSheet1");
}

void TabLayoutTest::departmentTabsStayHiddenAndCurrentIsVisible() {
  QFETCH(QString, current);
  QFETCH(QStringList, department);
  QFETCH(QString, expected);
  // The file shows TabSheet1 and TabSheet37 explicitly, so the department has to win over a stored
  // 1.
  writeIni("[visible]\nTabSheet1=1\nTabSheet37=1\nTabSheet2=0\n");
  QTabWidget tabs;
  // startMain() would select the first tab, so its steps are repeated here with the row's own
  // choice made before visibility is applied.
  buildMainTabPages(&tabs);
  restoreTabOrder(&tabs, folder());
  tabs.setCurrentIndex(tabIndexOf(&tabs, current));
  const QSet<QString> hidden(department.cbegin(), department.cend());
  applyTabVisibility(&tabs, folder(), {}, hidden);

  for (const QString& name : department) QVERIFY2(!tabs.isTabVisible(tabIndexOf(&tabs, name)), qPrintable(name));
  QCOMPARE(tabs.currentWidget()->objectName(), expected);
  QVERIFY(tabs.isTabVisible(tabs.currentIndex()));
  // The department set can be read back from the widget. The dialog is given no such set of its
  // own, only the session, the tabs and the folder.
  QCOMPARE(departmentHiddenTabs(&tabs), hidden);
}

void TabLayoutTest::defaultWritesAtOnceAndSaveKeepsIt() {
  QTabWidget tabs;
  startMain(tabs);
  QStringList names = dialogNames();
  QList<TabLayoutEntry> reversed;
  // Starts far from the default: every listed tab in reverse order, with TabSheet28 hidden.
  for (auto it = names.crbegin(); it != names.crend(); ++it)
    reversed.push_back({*it, *it != QLatin1String("TabSheet28"), false});
  QVERIFY(saveTabLayout(&tabs, folder(), reversed));

  auto dlg = openDialog(tabs);
  QVERIFY(dlg);
  QTest::mouseClick(button(dlg.get(), QStringLiteral("По умолчанию")), Qt::LeftButton);
  QVERIFY(dlg->isVisible());
  // The list follows the order now in force.
  QCOMPARE(dlg->pages()->widget(0)->objectName(), QStringLiteral("TabSheet37"));
  // The default order was already written and applied, so cancelling afterwards does not take it
  // back.
  QTest::mouseClick(button(dlg.get(), QStringLiteral("Отмена")), Qt::LeftButton);
  QCOMPARE(dlg->result(), int(QDialog::Rejected));

  // The unnamed tabs fill places 22, 23 and 26 in the order they had (reversed: 47, 50, 11).
  const QStringList expected = QStringLiteral(
      "TabSheet37 TabSheet1 TabSheet38 TabSheet41 TabSheet40 TabSheet3 TabSheet28 TabSheet8 TabSheet4 "
      "TabSheet18 TabSheet2 TabSheet17 TabSheet21 TabSheet9 TabSheet10 TabSheet26 TabSheet13 TabSheet52 "
      "TabSheet25 TabSheet20 TabSheet19 TabSheet27 TabSheet47 TabSheet50 TabSheet29 TabSheet30 TabSheet11")
                                   .split(QLatin1Char(' '));
  QCOMPARE(tabOrder(&tabs), expected);
  QVERIFY(!tabs.isTabVisible(tabIndexOf(&tabs, kCalendarTab)));
  // The default button resets the order alone; a tab hidden before stays hidden, in the window and
  // in the file.
  QVERIFY(!tabs.isTabVisible(tabIndexOf(&tabs, QStringLiteral("TabSheet28"))));
  QCOMPARE(ini(QStringLiteral("visible/TabSheet28")).toString(), QStringLiteral("0"));

  QTabWidget next;
  startMain(next);
  QCOMPARE(tabOrder(&next), expected);
  QVERIFY(!next.isTabVisible(tabIndexOf(&next, QStringLiteral("TabSheet28"))));

  // "Сохранить" after "По умолчанию" keeps the default order rather than writing the old one back.
  QVERIFY(saveTabLayout(&next, folder(), reversed));
  auto again = openDialog(next);
  QVERIFY(again);
  QTest::mouseClick(button(again.get(), QStringLiteral("По умолчанию")), Qt::LeftButton);
  QTest::mouseClick(button(again.get(), QStringLiteral("Сохранить")), Qt::LeftButton);
  QCOMPARE(again->result(), int(QDialog::Accepted));
  QCOMPARE(tabOrder(&next), expected);
  QTabWidget third;
  startMain(third);
  QCOMPARE(tabOrder(&third), expected);
}

void TabLayoutTest::calendarNeverListedNorShown() {
  // The file asks for the calendar to be first and shown. The position is followed, the visibility
  // is not.
  writeIni("[index]\nTabSheet11=0\n[visible]\nTabSheet11=1\n");
  QTabWidget tabs;
  startMain(tabs);
  QCOMPARE(tabOrder(&tabs).first(), kCalendarTab);
  QVERIFY(!tabs.isTabVisible(0));
  // startMain() selected index 0, which is the calendar here, so the selection must have moved on
  // to a visible tab.
  QVERIFY(tabs.isTabVisible(tabs.currentIndex()));

  auto dlg = openDialog(tabs);
  QVERIFY(dlg);
  QCOMPARE(dlg->pages()->count(), int(mainTabs().size()) - 1);
  // tabIndexOf() answers -1 for a page that is not there.
  QCOMPARE(tabIndexOf(dlg->pages(), kCalendarTab), -1);
  QVERIFY(!dlg->checkBox(kCalendarTab));
  QCOMPARE(tabOrder(dlg->pages()), dialogNames());

  QTest::mouseClick(button(dlg.get(), QStringLiteral("Сохранить")), Qt::LeftButton);
  // Saving applies visibility again, and the tab without a box must not come back through that.
  QVERIFY(!tabs.isTabVisible(tabIndexOf(&tabs, kCalendarTab)));
  QVERIFY(tabs.isTabVisible(tabs.currentIndex()));
  QTabWidget next;
  startMain(next);
  QVERIFY(!next.isTabVisible(tabIndexOf(&next, kCalendarTab)));
}

void TabLayoutTest::dialogBoxesAndCaptions() {
  QTabWidget tabs;
  startMain(tabs);
  // A live counter in the main tab's text is not part of the module's name.
  tabs.setTabText(tabIndexOf(&tabs, kTasksTab), QStringLiteral("Календарь/Задачи (3)"));
  auto dlg = openDialog(tabs);
  QVERIFY(dlg);
  QCOMPARE(dlg->windowTitle(), QStringLiteral("Настройка порядка вкладок и их отображения"));
  QCOMPARE(dlg->pages()->objectName(), QStringLiteral("PageControl1"));
  for (int i = 0; i < dlg->pages()->count(); ++i) {
    const QString name = dlg->pages()->widget(i)->objectName();
    // Captions come from the tab's definition, so the counter set above must not reach the dialog.
    QCOMPARE(dlg->pages()->tabText(i), mainTabCaption(name));
    QCheckBox* box = dlg->checkBox(name);
    QVERIFY2(box, qPrintable(name));
    // Tabs that cannot be hidden have a box that is ticked but disabled, unlike tabs locked by
    // user or department, which are unticked.
    QCOMPARE(box->isEnabled(), !isUnhideableTab(name));
    QCOMPARE(box->text(), isUnhideableTab(name) ? QStringLiteral("Эта вкладка основная ее нельзя скрыть")
                                                : QStringLiteral("Показывать ") + mainTabCaption(name));
    QVERIFY(box->isChecked());
  }
  // Makes sure the loop above met at least one tab that cannot be hidden.
  QVERIFY(!dlg->checkBox(kRegisterTab)->isEnabled());
}

void TabLayoutTest::writeFailureIsReportedAndChangesNothing() {
  // The program folder is a plain file, so nothing can be written under it.
  const QString blocked = dir_->filePath(QStringLiteral("not-a-folder"));
  {
    QFile f(blocked);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  session_.programFolder = blocked;
  QTabWidget tabs;
  // startMain() is tied to the temporary folder, so the window is built here step by step against
  // the blocked path.
  buildMainTabPages(&tabs);
  applyTabVisibility(&tabs, blocked, {});
  TFormSettingsGUI dlg(session_, &tabs, blocked);
  QVERIFY(dlg.refresh());
  dlg.show();
  dlg.checkBox(QStringLiteral("TabSheet28"))->setChecked(false);
  dlg.pages()->tabBar()->moveTab(tabIndexOf(dlg.pages(), QStringLiteral("TabSheet38")), 0);
  QTest::mouseClick(button(&dlg, QStringLiteral("Сохранить")), Qt::LeftButton);

  // The dialog stays open after a failed save, so the user's choices are not lost.
  QVERIFY(dlg.isVisible());
  QCOMPARE(dialogs_.calls().size(), 1);
  QVERIFY(dialogs_.calls().first().text.contains(QStringLiteral("PagePosition.ini")));
  // The main window keeps its old order and TabSheet28 stays visible, so the layout may be applied
  // only once the file has been written.
  QCOMPARE(tabOrder(&tabs), designed());
  QVERIFY(tabs.isTabVisible(tabIndexOf(&tabs, QStringLiteral("TabSheet28"))));

  QTest::mouseClick(button(&dlg, QStringLiteral("По умолчанию")), Qt::LeftButton);
  // The default button writes at once and so fails the same way: a second message, and again no
  // change to the tabs.
  QCOMPARE(dialogs_.calls().size(), 2);
  QCOMPARE(tabOrder(&tabs), designed());
}

KV_TEST(TabLayoutTest)
#include "test_tablayout.moc"
