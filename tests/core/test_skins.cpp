/*
 * Applies the skins Caramel and Office2007Blue to small windows built by hand and checks what
 * becomes of their colours. ApplySkin puts the skin's style sheet on the widget it is given and
 * walks down to the widgets inside, changing palettes, background filling and label sheets. The
 * tests read the outcome from palettes, from the text of style sheets and, where only painting can
 * tell, from grabbed pixels. The last two tests cover the skin's name: how an unknown one is
 * replaced and how it is read from userset.ini.
 */
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "core/ui/skins.h"
#include "testregistry.h"

using kv::ui::ApplySkin;

class SkinsTest : public QObject {
  Q_OBJECT
 private slots:
  void narrowPanelKeepsItsColour();
  void swatchLabelKeepsItsColour();
  void walkReachesNestedWidgets();
  void blueSkinColoursTabsAndPanels();
  void switchReachesPartsSkinnedBefore();
  void unknownNameIsCaramel_data();
  void unknownNameIsCaramel();
  void readSkinName_data();
  void readSkinName();
};

namespace {
// Makes a frame with a colour of its own, so that a test can tell from the palette afterwards
// whether the skin replaced it. The parent owns the frame.
QFrame* panel(QWidget* parent, const QString& name, int width, const QColor& own) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFixedWidth(width);
  QPalette p = f->palette();
  p.setColor(QPalette::Window, own);
  f->setPalette(p);
  f->setAutoFillBackground(true);
  return f;
}
// Tells the colour set in the palette, which need not be what is painted when a style sheet covers
// it.
QColor windowColour(const QWidget* w) { return w->palette().color(QPalette::Window); }
// Pixels of the selected tab's caption area darker than mid grey (a dark caption on a light tab).
int darkPixelsOfSelectedTab(QTabWidget* tabs) {
  QTabBar* bar = tabs->tabBar();
  const QImage img = bar->grab().toImage();
  const qreal dpr = img.devicePixelRatio();
  // The inset keeps the tab's border and the stripe along its top out of the count, which would
  // otherwise pass for caption pixels.
  const QRect r = bar->tabRect(tabs->currentIndex()).adjusted(4, 5, -4, -3);
  int dark = 0;
  // Tab rectangles are in widget coordinates while the grabbed image is in device pixels: at a
  // ratio of 2 the point (10, 8) is the image's pixel (20, 16). A white caption has a grey value
  // of 255 and adds nothing to the count.
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) dark += qGray(img.pixel(int(x * dpr), int(y * dpr))) < 100;
  return dark;
}
}  // namespace

void SkinsTest::narrowPanelKeepsItsColour() {
  QWidget root;
  auto* lay = new QHBoxLayout(&root);
  // The two widths sit on either side of the limit: 20 keeps its own red, 21 takes the skin's
  // colour.
  QFrame* p20 = panel(&root, QStringLiteral("RzPanel1"), 20, Qt::red);
  QFrame* p21 = panel(&root, QStringLiteral("RzPanel2"), 21, Qt::red);
  // A plain container painting its own background is a panel too, wherever it sits.
  auto* inner = new QWidget(p21);
  inner->setFixedWidth(60);
  inner->setAutoFillBackground(true);
  lay->addWidget(p20);
  lay->addWidget(p21);
  auto* area = new QScrollArea(&root);
  lay->addWidget(area);

  ApplySkin(QStringLiteral("Caramel"), &root);
  const QColor cream(255, 251, 240);
  QCOMPARE(windowColour(&root), cream);
  // The window did not fill its background before; the skin has to turn that on along with setting
  // the colour.
  QVERIFY(root.autoFillBackground());
  QCOMPARE(windowColour(p20), QColor(Qt::red));
  QCOMPARE(windowColour(p21), cream);
  QCOMPARE(windowColour(inner), cream);
  // A scroll area paints its contents on the viewport, so the viewport's palette is the one that
  // counts.
  QCOMPARE(windowColour(area->viewport()), cream);
}

void SkinsTest::swatchLabelKeepsItsColour() {
  QWidget root;
  auto* lay = new QHBoxLayout(&root);
  auto* swatch = new QLabel(&root);
  swatch->setFixedSize(12, 12);
  swatch->setStyleSheet(QStringLiteral("background:#ff5309;border:1px solid gray;"));
  auto* caption = new QLabel(QStringLiteral(" - просроченные договоры"), &root);
  lay->addWidget(swatch);
  lay->addWidget(caption);
  // The second round puts blue over Caramel on the same widgets, so the swatch has to outlast a
  // switch as well as a first colouring.
  for (const QString& skin : {QStringLiteral("Caramel"), QStringLiteral("Office2007Blue")}) {
    ApplySkin(skin, &root);
    root.show();
    // The point (6, 6) lies inside the 12 by 12 label, clear of its one-pixel border.
    QCOMPARE(swatch->grab().toImage().pixelColor(6, 6), QColor(0xff, 0x53, 0x09));
    // A label that sets no background of its own is made transparent, so the window shows through
    // it.
    QVERIFY(caption->styleSheet().contains(QLatin1String("transparent")));
  }
}

void SkinsTest::walkReachesNestedWidgets() {
  QWidget root;
  auto* box = new QGroupBox(QStringLiteral("Группа"), &root);
  auto* boxLay = new QVBoxLayout(box);
  auto* label = new QLabel(QStringLiteral("Метка"), box);
  // Filling is switched on here, and for the check box below, so that the walk has something to
  // switch off two levels under the window.
  label->setAutoFillBackground(true);
  label->setStyleSheet(QStringLiteral("color: red;"));
  auto* check = new QCheckBox(QStringLiteral("Флажок"), box);
  check->setAutoFillBackground(true);
  boxLay->addWidget(label);
  boxLay->addWidget(check);

  ApplySkin(QStringLiteral("Caramel"), &root);
  QVERIFY(!label->autoFillBackground());
  QVERIFY(!check->autoFillBackground());
  QVERIFY(label->styleSheet().contains(QStringLiteral("background: transparent")));
  QVERIFY(label->styleSheet().contains(QStringLiteral("color: red")));  // its own rule stays
  // The skin's style sheet is on the window; a second call changes nothing.
  QVERIFY(!kv::ui::skinStyleSheet(QStringLiteral("Caramel")).isEmpty());
  QVERIFY(root.styleSheet().contains(kv::ui::skinStyleSheet(QStringLiteral("Caramel"))));
  // Both sheets are kept as they are after the first call: a second call that appended its rules
  // again would make them longer.
  const QString labelSheet = label->styleSheet(), rootSheet = root.styleSheet();
  ApplySkin(QStringLiteral("Caramel"), &root);
  QCOMPARE(label->styleSheet(), labelSheet);
  QCOMPARE(root.styleSheet(), rootSheet);
}

void SkinsTest::blueSkinColoursTabsAndPanels() {
  QWidget root;
  root.resize(400, 300);
  auto* lay = new QVBoxLayout(&root);
  auto* tabs = new QTabWidget(&root);
  tabs->addTab(new QWidget, QStringLiteral("Первая"));
  tabs->addTab(new QWidget, QStringLiteral("Вторая"));
  QFrame* p = panel(&root, QStringLiteral("Panel1"), 100, Qt::red);
  lay->addWidget(tabs);
  lay->addWidget(p);

  // Caramel goes on first, so the blue skin has to replace a sheet and not merely add one.
  ApplySkin(QStringLiteral("Caramel"), &root);
  ApplySkin(QStringLiteral("Office2007Blue"), &root);
  root.show();
  // The tab bar needs its layout and style in place before its rectangles and pixels mean
  // anything.
  QVERIFY(QTest::qWaitForWindowExposed(&root));

  QCOMPARE(windowColour(&root), QColor(Qt::white));
  QCOMPARE(windowColour(p), QColor(Qt::white));
  QVERIFY(root.styleSheet().contains(kv::ui::skinStyleSheet(QStringLiteral("Office2007Blue"))));
  QVERIFY(!root.styleSheet().contains(kv::ui::skinStyleSheet(QStringLiteral("Caramel"))));
  // The selected tab is painted in the blue tab colour.
  QTabBar* bar = tabs->tabBar();
  const QImage img = bar->grab().toImage();
  const QRect r = bar->tabRect(tabs->currentIndex());
  const qreal dpr = img.devicePixelRatio();
  // Four pixels in from the tab's corner is past its border and top stripe. The expected #e3efff
  // is the 227, 239, 255 given as the blue tab colour in the table further down.
  const QColor px = img.pixelColor(int((r.left() + 4) * dpr), int((r.top() + 4) * dpr));
  QCOMPARE(px.name(), QStringLiteral("#e3efff"));
}

void SkinsTest::switchReachesPartsSkinnedBefore() {
  // A window with a list docked in it that coloured itself when it was shown.
  QWidget root;
  root.resize(500, 300);
  auto* lay = new QVBoxLayout(&root);
  auto* docked = new QWidget(&root);
  auto* dl = new QVBoxLayout(docked);
  auto* tabs = new QTabWidget(docked);
  tabs->addTab(new QWidget, QStringLiteral("Первая"));
  tabs->addTab(new QWidget, QStringLiteral("Вторая"));
  dl->addWidget(tabs);
  lay->addWidget(docked);
  ApplySkin(QStringLiteral("Caramel"), &root);
  // Now the docked widget has a sheet of its own. Qt lets the sheet nearer to a widget win, so a
  // switch that changed the window's sheet alone would leave these tabs in Caramel.
  ApplySkin(QStringLiteral("Caramel"), docked);
  root.show();
  QVERIFY(QTest::qWaitForWindowExposed(&root));

  ApplySkin(QStringLiteral("Office2007Blue"), &root);
  QVERIFY(docked->styleSheet().contains(kv::ui::skinStyleSheet(QStringLiteral("Office2007Blue"))));
  QVERIFY(!docked->styleSheet().contains(kv::ui::skinStyleSheet(QStringLiteral("Caramel"))));
  QCOMPARE(windowColour(docked), QColor(Qt::white));
  // The caption of the selected tab is dark on the light blue, not white.
  QVERIFY(darkPixelsOfSelectedTab(tabs) > 10);
  // And the selected tab is told from the others by its stripe.
  const QImage img = tabs->tabBar()->grab().toImage();
  const qreal dpr = img.devicePixelRatio();
  // The first tab added to an empty tab widget becomes the current one, so tab 0 is the selected
  // one.
  const QRect sel = tabs->tabBar()->tabRect(0), other = tabs->tabBar()->tabRect(1);
  QCOMPARE(img.pixelColor(int((sel.center().x()) * dpr), int((sel.top() + 1) * dpr)).name(), QStringLiteral("#3d7cc9"));
  // The same height on the other tab must have another colour, or the stripe would mark nothing.
  QVERIFY(img.pixelColor(int(other.center().x() * dpr), int((other.top() + 1) * dpr)).name() != QStringLiteral("#3d7cc9"));
}

void SkinsTest::unknownNameIsCaramel_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("normalized");
  QTest::addColumn<QColor>("form");
  QTest::addColumn<QColor>("tab");
  const QColor cream(255, 251, 240), orange(240, 155, 20);
  QTest::newRow("caramel") << "Caramel" << "Caramel" << cream << orange;
  QTest::newRow("blue") << "Office2007Blue" << "Office2007Blue" << QColor(Qt::white) << QColor(227, 239, 255);
  QTest::newRow("unknown") << "Office2010Black" << "Caramel" << cream << orange;
  QTest::newRow("empty") << "" << "Caramel" << cream << orange;
}

void SkinsTest::unknownNameIsCaramel() {
  QFETCH(QString, name);
  QFETCH(QString, normalized);
  QFETCH(QColor, form);
  QFETCH(QColor, tab);
  QCOMPARE(kv::ui::normalizedSkinName(name), normalized);
  // skinColors() gets the raw name, not the normalized one, so it has to fall back to Caramel by
  // itself.
  QCOMPARE(kv::ui::skinColors(name).form, form);
  QCOMPARE(kv::ui::skinColors(name).tab, tab);
  QWidget root;
  ApplySkin(name, &root);
  QCOMPARE(windowColour(&root), form);
}

void SkinsTest::readSkinName_data() {
  QTest::addColumn<QByteArray>("content");  // empty = no file
  QTest::addColumn<QString>("expected");
  QTest::newRow("missing file") << QByteArray() << "Caramel";
  // The key is not on the first line and the lines end in a carriage return, which must not stick
  // to the value.
  QTest::newRow("blue") << QByteArray("SAVEPASS=1\r\nstyles=Office2007Blue\r\n") << "Office2007Blue";
  QTest::newRow("caramel") << QByteArray("styles=Caramel\n") << "Caramel";
  QTest::newRow("no key") << QByteArray("name_user=Иванов\n") << "Caramel";
  // A part of a skin's name is not enough to choose it.
  QTest::newRow("unknown value") << QByteArray("styles=Blue\n") << "Caramel";
  // The length is given because the bytes hold zeros: an array made from the bare literal would
  // end at the first of them.
  QTest::newRow("garbage") << QByteArray("\xff\xfe\x00\x01styles\x00=\x02\xff", 11) << "Caramel";
}

void SkinsTest::readSkinName() {
  QFETCH(QByteArray, content);
  QFETCH(QString, expected);
  QTemporaryDir dir;
  if (!content.isEmpty()) {
    // The file lives in this block so that it is closed, and its buffered bytes are written out,
    // before readSkinName() opens it.
    QFile f(dir.filePath(QStringLiteral("userset.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  QCOMPARE(kv::ui::readSkinName(dir.path()), expected);
}

KV_TEST(SkinsTest)
#include "test_skins.moc"
