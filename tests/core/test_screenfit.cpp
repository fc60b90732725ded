#include <QCheckBox>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "core/ui/screenfit.h"
#include "testregistry.h"

// A window larger than the screen is made to fit it; one off the screen is moved onto it.
class ScreenFitTest : public QObject {
  Q_OBJECT
 private slots:
  void fittedGeometry_data();
  void fittedGeometry();
  void oversizedDialogOpensOnTheScreen();
  void widgetsInsideKeepTheirPlace();
  void dialogIsAsWideAsItsTitle();
};

void ScreenFitTest::fittedGeometry_data() {
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QSize>("minimum");
  QTest::addColumn<QRect>("fitted");
  // A 1024x768 screen; the frame's room is 4 pixels of border and 30 of title.
  QTest::newRow("fits: unchanged") << QRect(100, 100, 600, 400) << QSize() << QRect(100, 100, 600, 400);
  QTest::newRow("too tall: as tall as the room, centre kept")
      << QRect(12, -57, 1000, 882) << QSize() << QRect(12, 30, 1000, 734);
  QTest::newRow("too wide and tall") << QRect(0, 0, 1255, 900) << QSize() << QRect(4, 30, 1016, 734);
  QTest::newRow("title bar above the screen") << QRect(200, 5, 400, 300) << QSize() << QRect(200, 30, 400, 300);
  QTest::newRow("beyond the right edge") << QRect(900, 100, 400, 300) << QSize() << QRect(620, 100, 400, 300);
  QTest::newRow("minimum larger than the room") << QRect(0, 0, 1300, 900) << QSize(1100, 700)
                                                << QRect(4, 30, 1100, 734);
}

void ScreenFitTest::fittedGeometry() {
  QFETCH(QRect, geometry);
  QFETCH(QSize, minimum);
  QFETCH(QRect, fitted);
  QCOMPARE(kv::ui::fittedGeometry(geometry, minimum, QRect(0, 0, 1024, 768)), fitted);
}

void ScreenFitTest::oversizedDialogOpensOnTheScreen() {
  kv::ui::keepWindowsOnScreen();
  QDialog d;
  const QRect screen = d.screen()->availableGeometry();
  d.resize(screen.size() + QSize(300, 300));
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  QVERIFY(screen.contains(d.geometry()));
  QVERIFY(d.geometry().top() >= screen.top() + 30);  // room for the title bar
}

void ScreenFitTest::widgetsInsideKeepTheirPlace() {
  // Only windows are fitted to the screen: a widget inside, placed in its corner and shown after
  // its window, stays where it was put.
  kv::ui::keepWindowsOnScreen();
  QDialog d;
  d.resize(400, 300);
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  auto* inside = new QWidget(&d);
  inside->setGeometry(0, 0, 40, 10);
  inside->show();
  QCOMPARE(inside->geometry(), QRect(0, 0, 40, 10));
}

void ScreenFitTest::dialogIsAsWideAsItsTitle() {
  kv::ui::keepWindowsOnScreen();
  QDialog d;
  d.setWindowTitle(QStringLiteral("Параметры копирования договора со всеми его вложениями"));
  auto* lay = new QVBoxLayout(&d);
  lay->addWidget(new QCheckBox(QStringLiteral("Прочее"), &d));
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  QVERIFY(d.width() >= kv::ui::titleRoom(&d));
  // One that cannot grow keeps its width.
  QDialog fixed;
  fixed.setWindowTitle(d.windowTitle());
  fixed.setFixedWidth(150);
  fixed.show();
  QVERIFY(QTest::qWaitForWindowExposed(&fixed));
  QCOMPARE(fixed.width(), 150);
}

KV_TEST(ScreenFitTest)
#include "test_screenfit.moc"
