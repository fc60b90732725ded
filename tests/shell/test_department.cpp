/*
 * Checks how the choice of a department decides the filter, the shown and hidden tabs, the active
 * tab and the register legend. The choice is reached by button number, by stored filter text and
 * through the dialog, and the tests make sure these routes agree. The logic tests call plain
 * functions with no window; the last two show a real dialog, press a button or reject it, and read
 * the choice from it.
 */
#include <QPushButton>
#include <QTest>

#include "core/shell/department.h"
#include "core/ui/shell/departmentdialog.h"
#include "core/shell/maintabs.h"
#include "testregistry.h"

using namespace kv::shell;

class DepartmentTest : public QObject {
  Q_OBJECT
 private slots:
  void buttonChoices_data();
  void buttonChoices();
  void storedFilterGivesTheSameChoice();
  void activeTabIsAShownOne_data();
  void activeTabIsAShownOne();
  void dialogButtons_data();
  void dialogButtons();
  void dialogClosedWithoutButton();
};

// The place counts from 0 among the tabs left after hiding, so 1 for the property department means
// the second one. The last column is true when the register legend is to be hidden.
void DepartmentTest::buttonChoices_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<int>("place");
  QTest::addColumn<QStringList>("shown");
  QTest::addColumn<QStringList>("hidden");
  QTest::addColumn<bool>("legend");
  QTest::newRow("legal") << 0 << "Юридическое бюро" << 0 << QStringList() << QStringList() << false;
  QTest::newRow("corporate") << 1 << "Корпоративное управление" << 0 << QStringList{"TabSheet20"}
                             << QStringList{"TabSheet19", "TabSheet3", "TabSheet8", "TabSheet9", "TabSheet10"}
                             << false;
  QTest::newRow("property") << 2 << "Управление имущественным комплексом" << 1 << QStringList{"TabSheet19"}
                            << QStringList{"TabSheet20", "TabSheet1", "TabSheet2", "TabSheet17", "TabSheet3",
                                           "TabSheet8", "TabSheet9", "TabSheet10", "TabSheet11", "TabSheet18",
                                           "TabSheet21"}
                            << true;
}

// Names written out here by hand from the captions, so a caption that no longer matches a tab
// (a missing trailing space, a renamed tab) shows as a missing name.
void DepartmentTest::buttonChoices() {
  QFETCH(int, button);
  QFETCH(QString, filter);
  QFETCH(int, place);
  QFETCH(QStringList, shown);
  QFETCH(QStringList, hidden);
  QFETCH(bool, legend);
  const auto c = departmentChoiceForButton(button);
  // Stops the test here if there is no choice, since the lines below dereference it.
  QVERIFY(c);
  QCOMPARE(c->filter, filter);
  QCOMPARE(c->activeTabPlace, place);
  QCOMPARE(c->shownTabs, shown);
  QCOMPARE(c->hiddenTabs, hidden);
  QCOMPARE(c->hideRegisterLegend, legend);
  for (const QString& t : c->shownTabs + c->hiddenTabs) QVERIFY2(isMainTabName(t), qPrintable(t));
  // Valid buttons are 0 to 2; the nearest number on each side must give no choice.
  QVERIFY(!departmentChoiceForButton(-1));
  QVERIFY(!departmentChoiceForButton(3));
}

// The filter text alone must bring back the whole choice, so each button's filter is fed in and
// the fields are compared one by one.
void DepartmentTest::storedFilterGivesTheSameChoice() {
  for (int b = 0; b < 3; ++b) {
    const DepartmentChoice byButton = *departmentChoiceForButton(b);
    const DepartmentChoice byFilter = departmentChoiceForFilter(byButton.filter);
    QCOMPARE(byFilter.filter, byButton.filter);
    QCOMPARE(byFilter.activeTabPlace, byButton.activeTabPlace);
    QCOMPARE(byFilter.shownTabs, byButton.shownTabs);
    QCOMPARE(byFilter.hiddenTabs, byButton.hiddenTabs);
    QCOMPARE(byFilter.hideRegisterLegend, byButton.hideRegisterLegend);
  }
  // An empty or unknown filter must give a neutral choice: no filter, no tab shown or hidden by
  // it, and the legend kept.
  for (const QString& none : {QString(), QStringLiteral("Бухгалтерия")}) {
    const DepartmentChoice c = departmentChoiceForFilter(none);
    QVERIFY(c.filter.isEmpty());
    QVERIFY(c.shownTabs.isEmpty() && c.hiddenTabs.isEmpty());
    QVERIFY(!c.hideRegisterLegend);
  }
}

// Each row lists the visible tabs; the department's hidden ones are dropped first and the place is
// counted in the rest. In the first row TabSheet1 goes, leaving 37, 41 and 19, and place 1 is
// TabSheet41.
void DepartmentTest::activeTabIsAShownOne_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<QStringList>("visible");
  QTest::addColumn<QString>("active");
  // The register (TabSheet1) is hidden by the property department even when the visibility pass
  // still lists it: the second shown tab is then the one after it.
  QTest::newRow("property skips its hidden tabs")
      << 2 << QStringList{"TabSheet37", "TabSheet1", "TabSheet41", "TabSheet19"} << "TabSheet41";
  QTest::newRow("legal takes the first") << 0 << QStringList{"TabSheet1", "TabSheet41"} << "TabSheet1";
  // Only TabSheet19 is left, so place 1 is past the end and the remaining tab is taken instead.
  QTest::newRow("one tab left") << 2 << QStringList{"TabSheet1", "TabSheet19"} << "TabSheet19";
  // Both tabs are hidden for this department, so the answer is an empty name.
  QTest::newRow("nothing shown") << 2 << QStringList{"TabSheet1", "TabSheet20"} << "";
}

void DepartmentTest::activeTabIsAShownOne() {
  QFETCH(int, button);
  QFETCH(QStringList, visible);
  QFETCH(QString, active);
  QCOMPARE(departmentActiveTab(*departmentChoiceForButton(button), visible), active);
}

// Two of the captions differ from the filter they stand for, so the filter cannot simply be the
// button's text.
void DepartmentTest::dialogButtons_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("filter");
  QTest::newRow("legal") << "Юридическое бюро" << "Юридическое бюро";
  QTest::newRow("corporate") << "Бюро по корпоративному управлению" << "Корпоративное управление";
  QTest::newRow("property") << "Бюро по управлению имущественным комплексом"
                            << "Управление имущественным комплексом";
}

void DepartmentTest::dialogButtons() {
  QFETCH(QString, caption);
  QFETCH(QString, filter);
  TFormSelectOtdel dialog;
  QCOMPARE(dialog.windowTitle(), QString("Kalvero"));
  dialog.show();
  // The button is looked up by its caption. If a caption changes, the pointer stays null and the
  // check below stops the test before the click.
  QPushButton* pressed = nullptr;
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == caption) pressed = b;
  QVERIFY(pressed);
  QTest::mouseClick(pressed, Qt::LeftButton);
  // One click must be enough: it accepts the dialog, closes it and leaves the choice ready to
  // read.
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QVERIFY(!dialog.isVisible());
  QVERIFY(dialog.choice());
  QCOMPARE(dialog.choice()->filter, filter);
}

// Rejecting the dialog must leave no choice at all, so a caller can tell it from a picked
// department.
void DepartmentTest::dialogClosedWithoutButton() {
  TFormSelectOtdel dialog;
  dialog.show();
  dialog.reject();
  QVERIFY(!dialog.choice());
}

KV_TEST(DepartmentTest)
#include "test_department.moc"
