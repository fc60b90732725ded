#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "core/dialogs.h"
#include "core/ui/shapes/dateedit.h"
#include "testregistry.h"

using kv::ui::DateEdit;

namespace {

// An empty date editor and a line edit to leave it for, in an active window.
struct DateWindow {
  QWidget window;
  DateEdit* date;
  QLineEdit* next;
  kv::ui::ScriptedDialogs dialogs;

  DateWindow() {
    auto* l = new QVBoxLayout(&window);
    date = kv::ui::makeDateEdit(QStringLiteral("edDate"), &window);
    next = new QLineEdit(&window);
    l->addWidget(date);
    l->addWidget(next);
    kv::ui::setDialogs(&dialogs);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    date->setFocus(Qt::TabFocusReason);
  }
  ~DateWindow() { kv::ui::setDialogs(nullptr); }
  QString text() const { return date->findChild<QLineEdit*>()->text(); }
};

}  // namespace

class DateEditTest : public QObject {
  Q_OBJECT
 private slots:
  void typedDates_data();
  void typedDates();
  void impossibleDateIsRefusedAndKept_data();
  void impossibleDateIsRefusedAndKept();
  void retypingAndClearingAFilledDate();
  void calendarOpensAtTodayInRussian();
  void timeTypedIntoAnEmptyEditor_data();
  void timeTypedIntoAnEmptyEditor();
};

void DateEditTest::typedDates_data() {
  QTest::addColumn<QString>("keys");
  QTest::addColumn<QDate>("expected");
  QTest::addColumn<QString>("shown");
  QTest::newRow("dotted") << "15.03.2026" << QDate(2026, 3, 15) << "15.03.2026";
  QTest::newRow("one-digit day and month") << "5.3.2026" << QDate(2026, 3, 5) << "05.03.2026";
  QTest::newRow("digits alone") << "29022024" << QDate(2024, 2, 29) << "29.02.2024";
  QTest::newRow("letters are not taken") << "ab" << QDate() << " ";
}

// Typed into an empty editor, kept when the editor is left.
void DateEditTest::typedDates() {
  QFETCH(QString, keys);
  QFETCH(QDate, expected);
  QFETCH(QString, shown);
  DateWindow w;
  QTest::keyClicks(w.date, keys);
  QTest::keyClick(w.date, Qt::Key_Tab);
  QVERIFY(w.next->hasFocus());
  QCOMPARE(kv::ui::dateOf(w.date), expected);
  QCOMPARE(w.text(), shown);
  QCOMPARE(w.dialogs.calls().size(), 0);
}

void DateEditTest::impossibleDateIsRefusedAndKept_data() {
  QTest::addColumn<QString>("keys");
  QTest::addColumn<int>("leaveBy");
  QTest::addColumn<QString>("message");
  QTest::newRow("31.02 by Tab") << "31.02.2026" << int(Qt::Key_Tab) << "Даты «31.02.2026» нет в календаре.";
  QTest::newRow("31.02 by Enter") << "31.02.2026" << int(Qt::Key_Return) << "Даты «31.02.2026» нет в календаре.";
  QTest::newRow("day and month only") << "15.03" << int(Qt::Key_Tab) << "Дата «15.03» введена не полностью.";
}

void DateEditTest::impossibleDateIsRefusedAndKept() {
  QFETCH(QString, keys);
  QFETCH(int, leaveBy);
  QFETCH(QString, message);
  DateWindow w;
  QTest::keyClicks(w.date, keys);
  QTest::keyClick(w.date, Qt::Key(leaveBy));
  QTRY_COMPARE(w.dialogs.calls().size(), 1);
  QVERIFY2(w.dialogs.calls().at(0).text.startsWith(message), qPrintable(w.dialogs.calls().at(0).text));
  QVERIFY(w.dialogs.calls().at(0).text.contains(QStringLiteral("ДД.ММ.ГГГГ")));
  QCOMPARE(w.text(), keys);
  QVERIFY(!kv::ui::dateOf(w.date).isValid());
  QTRY_VERIFY(w.date->hasFocus());
  // Mended, it is taken.
  QTest::keyClick(w.date, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w.date, QStringLiteral("28.02.2026"));
  QTest::keyClick(w.date, Qt::Key_Tab);
  QCOMPARE(kv::ui::dateOf(w.date), QDate(2026, 2, 28));
  QCOMPARE(w.dialogs.calls().size(), 1);
}

void DateEditTest::retypingAndClearingAFilledDate() {
  DateWindow w;
  kv::ui::setDateOf(w.date, QDate(2025, 5, 5));
  w.next->setFocus(Qt::TabFocusReason);
  w.date->setFocus(Qt::TabFocusReason);  // as Tab reaches it: the whole text selected
  QTest::keyClicks(w.date, QStringLiteral("01.12.2026"));
  QTest::keyClick(w.date, Qt::Key_Tab);
  QCOMPARE(kv::ui::dateOf(w.date), QDate(2026, 12, 1));
  w.date->setFocus(Qt::TabFocusReason);
  QTest::keyClick(w.date, Qt::Key_Down);
  QCOMPARE(kv::ui::dateOf(w.date), QDate(2026, 11, 30));
  QTest::keyClick(w.date, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(w.date, Qt::Key_Delete);
  QTest::keyClick(w.date, Qt::Key_Tab);
  QVERIFY(!kv::ui::dateOf(w.date).isValid());
  QCOMPARE(w.dialogs.calls().size(), 0);
}

void DateEditTest::calendarOpensAtTodayInRussian() {
  DateWindow w;
  QTest::mouseClick(w.date, Qt::LeftButton, {}, QPoint(w.date->width() - 4, w.date->height() / 2));  // the arrow
  auto* calendar = w.date->findChild<QCalendarWidget*>();
  QVERIFY(calendar);
  QTRY_VERIFY(calendar->isVisible());
  const QDate today = QDate::currentDate();
  QCOMPARE(calendar->yearShown(), today.year());
  QCOMPARE(calendar->monthShown(), today.month());
  QCOMPARE(calendar->locale().language(), QLocale::Russian);
  QCOMPARE(calendar->firstDayOfWeek(), Qt::Monday);
  // Only looked at: the editor stays empty.
  QTest::keyClick(calendar, Qt::Key_Escape);
  QVERIFY(!kv::ui::dateOf(w.date).isValid());
}

void DateEditTest::timeTypedIntoAnEmptyEditor_data() {
  QTest::addColumn<QString>("keys");
  QTest::addColumn<QString>("shown");
  QTest::newRow("with a colon") << "14:30" << "14:30";
  QTest::newRow("digits alone") << "0905" << "09:05";
  QTest::newRow("nothing typed stays empty") << "" << " ";
}

// An empty time editor (its 00:00 shown blank) takes a typed time and keeps it when left.
void DateEditTest::timeTypedIntoAnEmptyEditor() {
  QFETCH(QString, keys);
  QFETCH(QString, shown);
  QWidget window;
  auto* l = new QVBoxLayout(&window);
  auto* time = new kv::ui::TimeEdit(&window);
  auto* next = new QLineEdit(&window);
  l->addWidget(time);
  l->addWidget(next);
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  next->setFocus(Qt::OtherFocusReason);
  QCOMPARE(time->findChild<QLineEdit*>()->text(), QStringLiteral(" "));
  // As the user reaches it: a click on its text, past the 00:00.
  auto* text = time->findChild<QLineEdit*>();
  QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() * 2 / 3, text->height() / 2));
  QVERIFY(time->hasFocus());
  QTest::keyClicks(time, keys);
  QTest::keyClick(time, Qt::Key_Tab);
  QVERIFY(next->hasFocus());
  QCOMPARE(time->findChild<QLineEdit*>()->text(), shown);
}

KV_TEST(DateEditTest)
#include "test_dateedit.moc"
