/*
 * Checks that a table's column order, widths and visibility are stored per user in USERS and put
 * back, and that columns widen to their text when first shown. The round-trip tests change one
 * Grid's header, save it under a layout name through a Session and load it into a new Grid, so
 * nothing passes merely because it stayed in the same view. Both sessions share one database,
 * which init replaces before each test function, and differ by user id. The first-show test stores
 * nothing: it works on real windows and lets the event loop run before it measures.
 */
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "core/db/database.h"
#include "core/session.h"
#include "core/ui/shapes/gridlayout.h"
#include "testdb.h"
#include "testregistry.h"

namespace {

// A grid whose columns are named by their field, as the list forms name them.
struct Grid {
  // Declared before the view, so it is destroyed after it and the view never outlives its model.
  QStandardItemModel model;
  QTableView view;
  explicit Grid(const QStringList& fields) : model(2, int(fields.size())) {
    for (int i = 0; i < fields.size(); ++i) {
      // The field and the caption differ in case ("NAME" and "name"), so code that took the
      // caption for the field would not find its column here.
      model.setHeaderData(i, Qt::Horizontal, fields.at(i), Qt::UserRole);
      model.setHeaderData(i, Qt::Horizontal, fields.at(i).toLower(), Qt::DisplayRole);
    }
    view.setModel(&model);
  }
  QHeaderView* h() { return view.horizontalHeader(); }
  // Fields in shown order, hidden ones left out.
  QStringList shown() {
    QStringList out;
    for (int v = 0; v < h()->count(); ++v) {
      // v is a place on screen, l the model's column: after moveSection(2, 0) place 0 gives column
      // 2. Names and hidden flags belong to the column, so both are looked up by l.
      const int l = h()->logicalIndex(v);
      if (!h()->isSectionHidden(l)) out << model.headerData(l, Qt::Horizontal, Qt::UserRole).toString();
    }
    return out;
  }
  // Finds the column by field, wherever it has been moved. A hidden one gives 0, as Qt reports it,
  // and an unknown field -1, so the two stay apart.
  int width(const QString& field) {
    for (int i = 0; i < model.columnCount(); ++i)
      if (model.headerData(i, Qt::Horizontal, Qt::UserRole).toString() == field) return h()->sectionSize(i);
    return -1;
  }
};

}  // namespace

class GridLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void roundTripPerUser();
  void changedColumnsMatchedByName();
  void unreadableValueLeavesDesign();
  void onlyLayoutColumnsAccepted();
  void columnsFitTheirTextOnFirstShow();

 private:
  // Declared before db_, so the database object is destroyed before the directory that holds its
  // file is removed.
  QTemporaryDir dir_;
  std::unique_ptr<kv::db::Database> db_;
  kv::Session a_, b_;
};

// Qt Test calls this before each test function. Assigning db_ destroys the previous database, so
// both sessions must be pointed at the new one every time.
void GridLayoutTest::init() {
  db_ = std::make_unique<kv::db::Database>();
  // The directory lives as long as the test object, so the time in the name tells one test's file
  // from the next.
  db_->open(kvtest::makeMainDatabase(dir_, QStringLiteral("g%1.BKV").arg(QDateTime::currentMSecsSinceEpoch())));
  db_->exec(QStringLiteral("INSERT INTO USERS (\"Код\", NAME_US) VALUES (1, 'a'), (2, 'b')"));
  a_.db = b_.db = db_.get();
  a_.userId = 1;
  b_.userId = 2;
}

void GridLayoutTest::roundTripPerUser() {
  const QStringList fields{"NAME", "INN", "SUMMA"};
  Grid g(fields);
  // A new user has nothing stored: loading leaves the grid as designed.
  kv::ui::LoadGridLayout(a_, QStringLiteral("cxGrid_AGENTS"), &g.view);
  QCOMPARE(g.shown(), fields);

  // moveSection takes places on screen, the next two calls take model columns. SUMMA goes to the
  // front, INN (column 1) gets 177 and NAME (column 0) is hidden although it now stands second,
  // which leaves SUMMA, INN.
  g.h()->moveSection(2, 0);
  g.h()->resizeSection(1, 177);
  g.h()->setSectionHidden(0, true);
  kv::ui::SaveGridLayout(a_, QStringLiteral("cxGrid_AGENTS"), &g.view);

  Grid forA(fields), forB(fields);
  kv::ui::LoadGridLayout(a_, QStringLiteral("cxGrid_AGENTS"), &forA.view);
  kv::ui::LoadGridLayout(b_, QStringLiteral("cxGrid_AGENTS"), &forB.view);
  QCOMPARE(forA.shown(), (QStringList{"SUMMA", "INN"}));
  QCOMPARE(forA.width("INN"), 177);
  // User 2 has saved nothing, so the same layout name must still give him the design.
  QCOMPARE(forB.shown(), fields);
}

// The query gained a column and lost one since the layout was saved.
void GridLayoutTest::changedColumnsMatchedByName() {
  Grid old({"A", "B", "C"});
  old.h()->moveSection(2, 0);  // C A B
  old.h()->resizeSection(0, 123);
  kv::ui::SaveGridLayout(a_, QStringLiteral("cxGrid_ACT"), &old.view);

  Grid now({"A", "NEW", "C"});  // B gone, NEW added
  kv::ui::LoadGridLayout(a_, QStringLiteral("cxGrid_ACT"), &now.view);
  // Of the saved order C, A, B only C and A are left. NEW keeps its designed place 1, and C and A
  // fill places 0 and 2 in their saved order.
  QCOMPARE(now.shown(), (QStringList{"C", "NEW", "A"}));
  QCOMPARE(now.width("A"), 123);

  // The tree loader reads the same stored value but does not show a column the layout doesn't
  // know, so NEW drops out.
  Grid tree({"A", "NEW", "C"});
  kv::ui::LoadTreeLayout(a_, QStringLiteral("cxGrid_ACT"), &tree.view);
  QCOMPARE(tree.shown(), (QStringList{"C", "A"}));
}

void GridLayoutTest::unreadableValueLeavesDesign() {
  const QStringList fields{"X", "Y"};
  for (const QByteArray& junk : {QByteArray("garbage"), QByteArray(64, '\xff'), QByteArray()}) {
    db_->exec(QStringLiteral("UPDATE USERS SET cxGrid_SHET = ? WHERE \"Код\" = 1"), {junk});
    Grid g(fields);
    // Set before loading, so a loader that resets the header first and only then finds the value
    // unreadable would lose the 55.
    g.h()->resizeSection(0, 55);
    kv::ui::LoadGridLayout(a_, QStringLiteral("cxGrid_SHET"), &g.view);
    QCOMPARE(g.shown(), fields);
    QCOMPARE(g.width("X"), 55);
  }
}

void GridLayoutTest::onlyLayoutColumnsAccepted() {
  Grid g({"X"});
  QVERIFY(kv::ui::isGridLayoutName(QStringLiteral("cxGrid4DBTableView19")));
  // The third name begins like a valid one and runs on into a second assignment. Each name must
  // fail the check and also make the save throw.
  for (const char* bad : {"NAME_US", "PAROL_US", "cxGrid_AGENTS = NULL, PRAVA", ""}) {
    QVERIFY(!kv::ui::isGridLayoutName(QString::fromUtf8(bad)));
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, kv::ui::SaveGridLayout(a_, QString::fromUtf8(bad), &g.view));
  }
  // init leaves PRAVA unset, so NULL here shows that the save with the two-part name wrote
  // nothing.
  QCOMPARE(db_->scalar(QStringLiteral("SELECT PRAVA IS NULL FROM USERS WHERE \"Код\" = 1")).toInt(), 1);
}

void GridLayoutTest::columnsFitTheirTextOnFirstShow() {
  const QString caption = QStringLiteral("Наименование контрагента");
  const QString longest = QStringLiteral("Петров Пётр Петрович, индивидуальный предприниматель");
  auto make = [&](QStandardItemModel& m, QTableView& v) {
    m.setColumnCount(3);
    m.setHorizontalHeaderLabels({caption, QStringLiteral("Номер отношения"), QStringLiteral("Описание")});
    v.setModel(&m);
    // 40 is narrower than the captions, so a column that fits later was widened. The last column
    // stretches with the window, so its width proves nothing and is not checked.
    v.horizontalHeader()->setDefaultSectionSize(40);
    v.horizontalHeader()->setStretchLastSection(true);
    v.resize(900, 300);
    kv::ui::fitColumnsOnFirstShow(&v);
  };
  auto fits = [](QTableView& v, int column) {
    QHeaderView* h = v.horizontalHeader();
    // QTableView makes sizeHintForColumn protected while the base class has it public, hence the
    // cast.
    return h->sectionSize(column) >= h->sectionSizeHint(column) && h->sectionSize(column) >= static_cast<QAbstractItemView&>(v).sizeHintForColumn(column);
  };
  // Rows there at the first show, and rows that come after it.
  for (const bool rowsFirst : {true, false}) {
    QStandardItemModel m;
    QTableView v;
    make(m, v);
    auto fill = [&] { m.appendRow({new QStandardItem(longest), new QStandardItem(QStringLiteral("12")), new QStandardItem}); };
    if (rowsFirst) fill();
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    // The fit may come after the show, so this retries while events run. When the rows come later,
    // the caption alone has to set the width here.
    QTRY_VERIFY(v.horizontalHeader()->sectionSize(0) >= v.horizontalHeader()->sectionSizeHint(0));
    if (!rowsFirst) fill();
    QTRY_VERIFY2(fits(v, 0) && fits(v, 1), rowsFirst ? "rows first" : "rows later");
    // A longer text that comes later widens its column too.
    m.appendRow({new QStandardItem, new QStandardItem(QStringLiteral("Номер отношения 2026/0001-Б")), new QStandardItem});
    QTRY_VERIFY(fits(v, 1));
    // Once the user sizes a column, the widths are his.
    v.horizontalHeader()->resizeSection(0, 70);
    m.appendRow({new QStandardItem(longest + longest), new QStandardItem, new QStandardItem});
    // 70 is already true at once, so retrying would prove nothing; the pause gives a late fit time
    // to run and spoil it.
    QTest::qWait(20);
    QCOMPARE(v.horizontalHeader()->sectionSize(0), 70);
  }
  // A row listed before its texts are written (a record made before its card opens): the column
  // follows the texts when the rows are read again.
  {
    QStandardItemModel m;
    QTableView v;
    make(m, v);
    m.appendRow({new QStandardItem, new QStandardItem, new QStandardItem});
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    QTRY_VERIFY(v.horizontalHeader()->sectionSize(0) >= v.horizontalHeader()->sectionSizeHint(0));
    m.removeRows(0, 1);
    m.appendRow({new QStandardItem(longest), new QStandardItem(QStringLiteral("12")), new QStandardItem});
    QTRY_VERIFY(fits(v, 0));
  }
  // A saved layout keeps its widths.
  QStandardItemModel m;
  QTableView v;
  make(m, v);
  m.appendRow({new QStandardItem(longest), new QStandardItem, new QStandardItem});
  v.horizontalHeader()->resizeSection(0, 55);
  // make has already asked for the fit, so the layout is applied between that request and the
  // first show, and its 55 must win over the much longer text.
  const QByteArray saved = kv::ui::captureHeaderLayout(v.horizontalHeader());
  QVERIFY(kv::ui::applyHeaderLayout(v.horizontalHeader(), saved));
  v.show();
  QVERIFY(QTest::qWaitForWindowExposed(&v));
  QTest::qWait(20);
  QCOMPARE(v.horizontalHeader()->sectionSize(0), 55);
  // A list of one column in a narrow pane: the name may take more than half of it.
  QStandardItemModel one;
  one.setHorizontalHeaderLabels({QStringLiteral("Наименование группы")});
  one.appendRow(new QStandardItem(QStringLiteral("Договорной отдел и бухгалтерия")));
  QTableView narrow;
  narrow.setModel(&one);
  narrow.resize(340, 200);
  kv::ui::fitColumnsOnFirstShow(&narrow);
  narrow.show();
  QVERIFY(QTest::qWaitForWindowExposed(&narrow));
  QTRY_VERIFY(fits(narrow, 0));
  // The upper bound: the column may grow to its text but not past the visible width.
  QVERIFY(narrow.horizontalHeader()->sectionSize(0) <= narrow.viewport()->width());
}

KV_TEST(GridLayoutTest)
#include "test_gridlayout.moc"
