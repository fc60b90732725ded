// The list form over more rows than one read chunk: the rows kept compactly, the current row
// across reloads, sorts and deletions while rows still come, and the aggregates over the list's
// conditions.
#include <QSqlQuery>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/shapes/compactrows.h"
#include "core/ui/shapes/listform.h"
#include "testdb.h"
#include "testregistry.h"

using Kind = kv::ui::ListColumn::Kind;

namespace {

constexpr int kRows = 1500;  // several read batches

struct RowsFixture {
  QTemporaryDir dir;
  kv::db::Database db;
  kv::Session session;
  kv::ui::ScriptedDialogs dialogs;

  RowsFixture() {
    const QString path = kvtest::makeMainDatabase(dir);
    kvtest::execRaw(path, {
        QStringLiteral("CREATE TABLE TRows (ID INTEGER PRIMARY KEY, NAME TEXT, SUMMA REAL)"),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO TRows SELECT i, CASE WHEN i % 3 = 0 THEN 'Тройка ' ELSE 'Строка ' END || i, "
                       "i * 0.5 FROM n")
            .arg(kRows),
        QStringLiteral("INSERT INTO USERS (\"Код\", NAME_US, PRAVA) VALUES (7, 'Иванов', 'Администратор')"),
    });
    db.open(path);
    session.db = &db;
    session.userId = 7;
    session.userName = QStringLiteral("Иванов");
    session.rights = kv::UserRights::administrator();
    kv::ui::setDialogs(&dialogs);
  }
  ~RowsFixture() { kv::ui::setDialogs(nullptr); }

  kv::ui::ListDeclaration definition() const {
    kv::ui::ListDeclaration s;
    s.objectName = QStringLiteral("gridRows");
    s.selectSql = QStringLiteral("SELECT * FROM TRows");
    s.keyColumn = QStringLiteral("ID");
    s.columns = {{QStringLiteral("NAME"), QStringLiteral("Наименование")},
                 {QStringLiteral("SUMMA"), QStringLiteral("Сумма"), Kind::Money}};
    s.orderBy = QStringLiteral("ID");
    s.searchFields = {QStringLiteral("NAME")};
    return s;
  }
};

}  // namespace

class ListRowsTest : public QObject {
  Q_OBJECT
 private slots:
  void compactRowsKeepValues();
  void currentRowWhileRowsStreamIn();
  void sortedRowsKeepOneOrder_data();
  void sortedRowsKeepOneOrder();
  void aggregatesOverFilteredList();
  void loadAheadReadsWhileHidden();
};

void ListRowsTest::compactRowsKeepValues() {
  const QString longText(300000, QChar(0x0416));  // a row larger than a storage block
  const QList<QVariant> values = {QVariant(qint64(-5)),
                                  QVariant(qint64(1) << 40),
                                  QVariant(2.25),
                                  QVariant(QStringLiteral("Ромашка «Юг»")),
                                  QVariant(QString(QLatin1String(""))),
                                  QVariant(QMetaType(QMetaType::QString)),
                                  QVariant(QMetaType(QMetaType::LongLong)),
                                  QVariant(QByteArray("\0\1\2", 3)),
                                  QVariant(longText)};
  kv::shapes::CompactRows rows;
  for (int r = 0; r < 3; ++r) rows.append(values);
  QCOMPARE(rows.size(), 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < values.size(); ++c) {
      const QVariant v = rows.value(r, c);
      QCOMPARE(v.metaType(), values[c].metaType());
      QCOMPARE(v.isNull(), values[c].isNull());
      QCOMPARE(v, values[c]);
    }
  QVERIFY(!rows.value(3, 0).isValid());
  QVERIFY(!rows.value(0, int(values.size())).isValid());
  rows.clear();
  QCOMPARE(rows.size(), 0);

  // Taken over chunk by chunk, as a long read hands its rows to the grid: every row in order,
  // and the row index moved a few times only, not once a chunk (each hand-over of a long list
  // then copied the whole index again).
  kv::shapes::CompactRows all;
  int moves = 0;
  qsizetype room = all.indexRoom();
  for (int chunk = 0; chunk < 3000; ++chunk) {
    kv::shapes::CompactRows part;
    for (int r = 0; r < 2; ++r) part.append({QVariant(qint64(chunk * 2 + r)), QVariant(QStringLiteral("ч%1").arg(chunk))});
    part.shrink();
    all.take(part);
    QCOMPARE(part.size(), 0);
    if (all.indexRoom() != room) {
      ++moves;
      room = all.indexRoom();
    }
  }
  QCOMPARE(all.size(), 6000);
  for (int r : {0, 1, 2, 4097, 5999}) {
    QCOMPARE(all.value(r, 0).toLongLong(), qint64(r));
    QCOMPARE(all.value(r, 1).toString(), QStringLiteral("ч%1").arg(r / 2));
  }
  QVERIFY2(moves <= 16, qPrintable(QString::number(moves)));
}

void ListRowsTest::currentRowWhileRowsStreamIn() {
  RowsFixture f;
  kv::ui::ListForm list(f.session, f.definition());
  list.onDelete = [&](qint64 key) { f.db.exec(QStringLiteral("DELETE FROM TRows WHERE ID = ?"), {key}); };
  list.resize(600, 300);
  list.show();
  // The first screens come first, the rest after them.
  QVERIFY(list.rowCount() < kRows);
  QVERIFY(list.reading());
  QTRY_VERIFY(!list.reading());
  QCOMPARE(list.rowCount(), kRows);

  // A reload shows the first rows of the new read with the first row current; the current row
  // is found again by its key once it arrives, and so is on screen.
  QVERIFY(list.selectKey(1400));
  list.reload();
  QVERIFY(list.rowCount() < 1400);
  QCOMPARE(list.currentKey(), qint64(1));
  QTRY_COMPARE(list.currentKey(), qint64(1400));
  QCOMPARE(list.grid()->currentIndex().row(), 1399);
  QCOMPARE(list.currentValue(QStringLiteral("NAME")).toString(), QStringLiteral("Строка 1400"));

  // A row the user chooses before the wanted one arrives stays current.
  list.reload();
  list.grid()->setCurrentIndex(list.grid()->model()->index(3, 0));
  QTRY_VERIFY(!list.reading());
  QCOMPARE(list.currentKey(), qint64(4));

  // A row asked for before it is read is made current when it comes.
  list.reload();
  QVERIFY(!list.selectKey(1450));
  QTRY_COMPARE(list.currentKey(), qint64(1450));

  // A deletion while rows still come: the deleted row is gone, the first row current.
  list.reload();
  QVERIFY(list.reading());
  QVERIFY(list.selectKey(5));
  f.dialogs.answer(kv::ui::kYes);
  list.runDelete();
  QTRY_VERIFY(!list.reading());
  QCOMPARE(list.currentKey(), qint64(1));
  QCOMPARE(list.rowCount(), kRows - 1);
  QCOMPARE(list.value(3, QStringLiteral("ID")).toLongLong(), qint64(4));
  QCOMPARE(list.value(4, QStringLiteral("ID")).toLongLong(), qint64(6));
  QCOMPARE(list.value(kRows - 2, QStringLiteral("SUMMA")).toDouble(), kRows * 0.5);

  // A sort: the first rows of the new order come first, then the current row where the new
  // order puts it ("Строка 1" is the last of the descending names).
  QVERIFY(list.selectKey(1));
  qint64 keyAtFirstRows = -1;
  int rowsAtFirstRows = 0;
  QObject::connect(&list, &kv::ui::ListForm::reloaded, &list, [&] {
    keyAtFirstRows = list.currentKey();
    rowsAtFirstRows = list.rowCount();
  });
  list.grid()->sortByColumn(0, Qt::DescendingOrder);
  QTRY_VERIFY(keyAtFirstRows != -1);
  QVERIFY(rowsAtFirstRows < kRows - 1);
  QVERIFY(keyAtFirstRows != 1);
  QVERIFY(list.value(0, QStringLiteral("NAME")).toString().startsWith(QStringLiteral("Тройка")));
  QTRY_COMPARE(list.currentKey(), qint64(1));
  QCOMPARE(list.grid()->currentIndex().row(), kRows - 2);
}

void ListRowsTest::sortedRowsKeepOneOrder_data() {
  QTest::addColumn<bool>("descending");
  QTest::addRow("ascending") << false;
  QTest::addRow("descending") << true;
}

// Rows equal in the order the user picked: the first screens and the rest after them join up
// without a row lost or twice, equal rows by their keys.
void ListRowsTest::sortedRowsKeepOneOrder() {
  QFETCH(bool, descending);
  RowsFixture f;
  kv::ui::ListDeclaration def = f.definition();
  def.selectSql = QStringLiteral("SELECT ID, NAME, SUMMA, ID % 4 AS GRP FROM TRows");
  def.columns.append({QStringLiteral("GRP"), QStringLiteral("Группа")});
  def.orderBy.clear();
  kv::ui::ListForm list(f.session, def);
  list.reload();
  QTRY_VERIFY(!list.reading());
  list.grid()->sortByColumn(2, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  QTRY_VERIFY(list.lastSql().contains(QStringLiteral("ORDER BY")));
  QTRY_VERIFY(!list.reading());
  QList<qint64> expected, got;
  for (int g = 0; g < 4; ++g)
    for (int id = 1; id <= kRows; ++id)
      if (id % 4 == (descending ? 3 - g : g)) expected << id;
  for (int r = 0; r < list.rowCount(); ++r) got << list.value(r, QStringLiteral("ID")).toLongLong();
  QCOMPARE(got, expected);
}

// A list read ahead while hidden has its rows by the time it shows, from that one read.
void ListRowsTest::loadAheadReadsWhileHidden() {
  RowsFixture f;
  QWidget window;
  auto* list = new kv::ui::ListForm(f.session, f.definition(), &window);
  QSignalSpy reads(list, &kv::ui::ListForm::reloaded);
  list->loadAhead();
  QTRY_VERIFY(list->rowCount() > 0);
  QVERIFY(!window.isVisible());
  list->loadAhead();
  window.show();
  QTRY_VERIFY(!list->reading());
  QCOMPARE(list->rowCount(), kRows);
  QCOMPARE(reads.count(), 1);
}

void ListRowsTest::aggregatesOverFilteredList() {
  RowsFixture f;
  kv::ui::ListForm list(f.session, f.definition());
  list.setSearchText(QStringLiteral("тройка"));
  list.reload();
  QVariantList got;
  bool called = false;
  list.readAggregates({QStringLiteral("SUM(q.\"SUMMA\")"), QStringLiteral("COUNT(*)")}, [&](const QVariantList& v) {
    got = v;
    called = true;
  });
  QTRY_VERIFY(called);
  // Every third row: 0.5 * 3 * (1 + ... + 500).
  QCOMPARE(got.value(1).toInt(), kRows / 3);
  QCOMPARE(got.value(0).toDouble(), 1.5 * (kRows / 3) * (kRows / 3 + 1) / 2);
  // A reload before the answer arrives makes it stale: it is dropped.
  called = false;
  list.readAggregates({QStringLiteral("COUNT(*)")}, [&](const QVariantList&) { called = true; });
  list.setSearchText(QString());
  QTest::qWait(300);
  QVERIFY(!called);
  // A statement that fails gives an empty row.
  list.readAggregates({QStringLiteral("SUM(q.\"NO_SUCH\")")}, [&](const QVariantList& v) {
    got = v;
    called = true;
  });
  QTRY_VERIFY(called);
  QVERIFY(got.isEmpty());
}

KV_TEST(ListRowsTest)
#include "test_listrows.moc"
