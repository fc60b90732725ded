/*
 * Checks the counts of records by group over a period, the colours given to them and the window
 * that shows them. The result is a flat list: group rows have negative ids and parent 0, and value
 * rows have positive ids and name their group as parent. The counting test inserts records inside
 * and outside the period and the user's access, then restricts the session before computing.
 */
#include <QTest>

#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "core/rights.h"
#include "core/session.h"
#include "core/ui/shapes/dateedit.h"
#include "screenroom.h"
#include "sessionfixture.h"
#include "testregistry.h"
#include "workflow/analytics.h"
#include "workflow/ui/analyticswindow.h"

using namespace kv;
using namespace kv::workflow;

namespace {
QString an(const char* s) { return QString::fromUtf8(s); }

// The group row of `id` and its values as "value=count".
QStringList groupOf(const AnalyticsResult& r, qint64 id) {
  // The group's total is prepended, so it comes first wherever its row stands; an id without rows
  // gives an empty list.
  QStringList out;
  for (const AnalyticsRow& row : r.rows)
    if (row.id == id) out.prepend(QString::number(row.count));
    else if (row.parent == id) out << row.param + QLatin1Char('=') + QString::number(row.count);
  return out;
}
}  // namespace

class TestAnalytics : public QObject {
  Q_OBJECT
 private slots:
  // The groups over the period (its last day counts whatever the time), claims and court cases
  // of contracts the user may not see left out, and distinct keys for the values.
  void countsByGroup() {
    kvtest::SessionDb f(7, an("Петров"));
    const qint64 denied = f.db.insert(an("Papki"), {{an("name_papka"), an("D")}});
    // This row for user 7 is what closes folder D, and with it the contract `hidden`, once the
    // session is restricted.
    f.db.insert(an("SETPAPK"), {{an("IDPAPK"), denied}, {an("USER_ID"), 7}});
    const qint64 hidden = f.db.insert(an("Dogovor"), {{an("Noner_doc"), an("h")}, {an("PAPK_ID"), denied}, {an("Papka"), an("D")}});
    const qint64 shown = f.db.insert(an("Dogovor"), {{an("Noner_doc"), an("s")}, {an("Papka"), an("Все")}});
    auto claim = [&f](qint64 dog, const char* status, const char* when) {
      f.db.insert(an("pretenz"), {{an("DOG_ID"), dog}, {an("STATUS"), an(status)}, {an("DATESTART"), QString::fromLatin1(when)}});
    };
    // Of the four claims two count in March: this one, late on the last day, and the one with
    // contract 0, which has no contract to hide it.
    claim(shown, "Открыта", "2026-03-31 18:00:00");
    claim(hidden, "Открыта", "2026-03-10 00:00:00");
    claim(0, "Закрыта", "2026-03-10 00:00:00");
    claim(shown, "Открыта", "2026-04-01 00:00:00");  // after the period
    // The same two tasks feed two groups: -2 splits them by IS_EXIST, where an unset value counts
    // as not done, and -3 by type.
    f.db.insert(an("TASKS"), {{an("TYPE_TASK"), an("Звонок")}, {an("IS_EXIST"), 1}, {an("DATE_TASK"), an("2026-03-02")}});
    f.db.insert(an("TASKS"), {{an("TYPE_TASK"), an("Звонок")}, {an("DATE_TASK"), an("2026-03-03")}});
    // The only court case belongs to the hidden contract, so group -4 must still be present, with
    // total 0 and no value rows.
    f.db.insert(an("sud_del"), {{an("DOG_ID"), hidden}, {an("CHARAKTER"), an("Долг")}, {an("DATE_SUD"), an("2026-03-03")}});
    f.db.insert(an("REQUESTS"), {{an("STATUS"), an("Новая")}, {an("DATEREQUEST"), an("2026-03-03")}});
    f.restrict();
    const AnalyticsResult r = computeAnalytics(f.session, QDate(2026, 3, 1), QDate(2026, 3, 31), QDate(2026, 6, 1));
    QCOMPARE(groupOf(r, -1), (QStringList{an("2"), an("Закрыта=1"), an("Открыта=1")}));
    QCOMPARE(groupOf(r, -2), (QStringList{an("2"), an("Выполнено=1"), an("Не выполнено=1")}));
    QCOMPARE(groupOf(r, -3), (QStringList{an("2"), an("Звонок=2")}));
    QCOMPARE(groupOf(r, -4), QStringList{an("0")});
    QCOMPARE(groupOf(r, -5), (QStringList{an("1"), an("Новая=1")}));
    // A repeated id would collapse in the set and make it smaller than the row list.
    QSet<qint64> keys;
    for (const AnalyticsRow& row : r.rows) {
      QVERIFY(row.parent == 0 ? row.id < 0 && row.image == 0 : row.id > 0 && row.image == 1);
      keys.insert(row.id);
    }
    QCOMPARE(keys.size(), r.rows.size());
    // No dates: today's year.
    const AnalyticsResult year = computeAnalytics(f.session, {}, {}, QDate(2026, 6, 1));
    // The year takes in the April claim as well: 2 + 1 = 3, with the hidden contract's claim still
    // left out.
    QCOMPARE(groupOf(year, -1).first(), an("3"));
  }

  void colourCycle() {
    // The cycle has 17 colours: 17 is the last, and 18 gives the colour of 1 again.
    const std::pair<int, quint32> cases[] = {{1, 0xFF0000}, {2, 0x008000}, {16, 0x808000}, {17, 0xFFFF00}, {18, 0xFF0000}};
    for (const auto& [n, rgb] : cases) QCOMPARE(analyticsColour(n), rgb);
  }

  // The window: the tree of groups, emptied dates back to the year, a picture saved as PNG.
  void window() {
    kvtest::SessionDb f;
    // Dated today because the window takes its period from the real clock, unlike the fixed dates
    // above.
    f.db.insert(an("REQUESTS"), {{an("STATUS"), an("Новая")}, {an("DATEREQUEST"), QDate::currentDate().toString(Qt::ISODate)}});
    TFormAnalitic w(f.session);
    w.show();
    QCOMPARE(w.tree()->topLevelItemCount(), 5);
    // The fifth top-level item is the requests group, and column 1 holds its count.
    QCOMPARE(w.tree()->topLevelItem(4)->text(1), an("1"));
    // Emptying the field alone is not enough: build() is what puts 1 January of the current year
    // back into it.
    ui::setDateOf(w.from, {});
    w.build();
    QCOMPARE(ui::dateOf(w.from), QDate(QDate::currentDate().year(), 1, 1));
    QTemporaryDir dir;
    QVERIFY(w.savePicture(dir.filePath(an("a.png"))));
    QVERIFY(QFileInfo(dir.filePath(an("a.png"))).size() > 0);
    // An empty list means that the window fits into 1000x560; otherwise its entries become the
    // failure message.
    const QStringList tooLarge = kvtest::tooLargeFor(&w, QSize(1000, 560));
    QVERIFY2(tooLarge.isEmpty(), qPrintable(tooLarge.join(QStringLiteral("; "))));
  }
};

KV_TEST(TestAnalytics)
#include "test_analytics.moc"
