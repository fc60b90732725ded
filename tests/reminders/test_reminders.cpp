#include <QDateTimeEdit>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "core/db/database.h"
#include "core/util/money.h"
#include "core/ui/shapes/listform.h"
#include "registerfixture.h"
#include "reminders/reminders.h"
#include "reminders/ui/reminderwindow.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::reminders;

namespace {

const QDate kToday(2026, 3, 15);
const QList<int> kHorizons{3, 3, 3, 3, 3, 3, 3};

struct ReminderDb : kvtest::RegisterDb {
  ReminderDb() { session.fixedNow = QDateTime(kToday, QTime(10, 0)); }
  qint64 row(const char* table, const QVariantMap& v) { return db.insert(QString::fromLatin1(table), v); }
  int count(ReminderKind kind, const QList<int>& horizons = kHorizons) {
    return countReminders(db, reminderScope(session, horizons)).counts[int(kind)];
  }
};

QString iso(int days) { return kToday.addDays(days).toString(Qt::ISODate); }
QString shown(int days) { return kToday.addDays(days).toString(QStringLiteral("dd.MM.yyyy")); }

}  // namespace

class TestReminders : public QObject {
  Q_OBJECT
 private slots:
  // Each kind counts from today to today plus its horizon, both days included, and nothing else.
  void boundsOfEachKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariantMap>("more");
    const QVariantMap none;
    QTest::newRow("payments") << int(ReminderKind::Payments) << "Grafic_Plat" << "Data_graf" << QVariantMap{{"sosot", "Открыт"}};
    QTest::newRow("approvals") << int(ReminderKind::Approvals) << "Soglas_tab" << "data_soglas" << QVariantMap{{"sost_soglas", "Не согласовано"}};
    QTest::newRow("stages") << int(ReminderKind::Stages) << "Plateg" << "data_plat_e" << none;
    QTest::newRow("claims") << int(ReminderKind::Claims) << "pretenz" << "DATE_SMOTR" << none;
    QTest::newRow("court hearings") << int(ReminderKind::CourtHearings) << "sud_del" << "DATE_SUD" << none;
    QTest::newRow("licences") << int(ReminderKind::Licences) << "lic" << "DATE_END" << none;
    QTest::newRow("agreements") << int(ReminderKind::Agreements) << "Postavshik" << "DOP_END" << none;
  }
  void boundsOfEachKind() {
    QFETCH(int, kind);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariantMap, more);
    ReminderDb f;
    const qint64 c = f.contract(QStringLiteral("1"), f.a);
    auto add = [&](const QVariant& date) {
      QVariantMap v = more;
      v.insert(column, date);
      if (table != QLatin1String("lic")) v.insert(QStringLiteral("DOG_ID"), c);
      f.db.insert(table, v);
    };
    add(iso(0));                                 // today
    add(iso(3) + QStringLiteral(" 18:30:00"));   // the last day, with a time
    add(shown(2));                               // a date kept as the card shows it
    add(iso(-1));                                // yesterday
    add(iso(4));                                 // a day too far
    add(QStringLiteral("31.02.2026"));            // no date: left out, the rest still counted
    add(QVariant());
    QCOMPARE(f.count(ReminderKind(kind)), 3);
    QCOMPARE(f.count(ReminderKind(kind), {0, 0, 0, 0, 0, 0, 0}), 1);  // 0 days: today only
  }

  // Payments and approvals of another user, closed or approved ones never count; an empty user
  // counts for everyone; a ban or a contract the user may not see hides them.
  void whoseRowsCount() {
    ReminderDb f;
    const qint64 c = f.contract(QStringLiteral("1"), f.a);
    const qint64 hidden = f.contract(QStringLiteral("2"), f.denied);
    auto pay = [&](qint64 dog, const QString& user, const QString& state) {
      f.row("Grafic_Plat", {{"DOG_ID", dog}, {"Data_graf", iso(1)}, {"sosot", state}, {"user_name", user}});
    };
    pay(c, QString(), QStringLiteral("Открыт"));
    pay(c, QStringLiteral("Петров"), QStringLiteral("Открыт"));
    pay(c, QStringLiteral("Сидоров"), QStringLiteral("Открыт"));
    pay(c, QString(), QStringLiteral("Закрыт"));
    pay(hidden, QString(), QStringLiteral("Открыт"));
    auto sog = [&](const QVariant& userId, const QString& name, const QString& state) {
      QVariantMap v{{"DOG_ID", c}, {"data_soglas", iso(1)}, {"sost_soglas", state}, {"Dop1", name}};
      if (!userId.isNull()) v.insert("USER_ID", userId);
      f.row("Soglas_tab", v);
    };
    sog(QVariant(), QString(), QStringLiteral("Не согласовано"));
    sog(7, QStringLiteral("Петров"), QStringLiteral("Не согласовано"));
    sog(8, QStringLiteral("Петров"), QStringLiteral("Не согласовано"));  // a namesake's, by key
    sog(QVariant(), QStringLiteral("Сидоров"), QStringLiteral("Не согласовано"));
    sog(QVariant(), QString(), QStringLiteral("Согласовано"));
    QCOMPARE(f.count(ReminderKind::Payments), 3);  // an administrator sees the denied folder's too
    QCOMPARE(f.count(ReminderKind::Approvals), 2);
    f.restrict();
    QCOMPARE(f.count(ReminderKind::Payments), 2);
    f.restrict({QStringLiteral("IS_DOG_PLAT"), QStringLiteral("IS_DOG_SOG")});
    QCOMPARE(f.count(ReminderKind::Payments), 0);
    QCOMPARE(f.count(ReminderKind::Approvals), 0);
  }

  // Ending contracts: their own days before the end, no lower bound; never deleted, closed, a
  // snapshot copy, or without days.
  void endingContracts() {
    ReminderDb f;
    const qint64 open = f.contract(QStringLiteral("soon"), f.a, {{"Data_o", shown(5)}, {"Dney_do_okonchan", 5}});
    f.contract(QStringLiteral("past"), f.a, {{"Data_o", shown(-40)}, {"Dney_do_okonchan", 0}});
    f.contract(QStringLiteral("farther"), f.a, {{"Data_o", shown(6)}, {"Dney_do_okonchan", 5}});
    f.contract(QStringLiteral("noDays"), f.a, {{"Data_o", shown(-1)}});
    f.contract(QStringLiteral("closed"), f.a, {{"Data_o", shown(-1)}, {"Dney_do_okonchan", 5}, {"Sost", "Закрыт"}});
    f.contract(QStringLiteral("deleted"), f.deleted, {{"Data_o", shown(-1)}, {"Dney_do_okonchan", 5}});
    f.contract(QStringLiteral("copy"), f.a, {{"Data_o", shown(-1)}, {"Dney_do_okonchan", 5}, {"ORIGIN_ID", open}});
    QCOMPARE(f.count(ReminderKind::EndingContracts), 2);
  }

  // A kind whose statement fails is named; the others still count.
  void failingKindLeavesTheOthers() {
    ReminderDb f;
    f.row("Grafic_Plat", {{"Data_graf", iso(1)}, {"sosot", "Открыт"}});
    f.row("Postavshik", {{"DOP_END", iso(1)}});
    f.exec("DROP TABLE lic");
    const ReminderCounts c = countReminders(f.db, reminderScope(f.session, kHorizons));
    QCOMPARE(c.counts[int(ReminderKind::Payments)], 1);
    QCOMPARE(c.counts[int(ReminderKind::Agreements)], 1);
    QCOMPARE(c.failures.size(), 1);
    QVERIFY(c.failures.first().startsWith(QStringLiteral("Лицензии")));
  }

  // A postponement is a moment: one past midnight holds until then, and a passed one is cleared.
  void postponementOverMidnight() {
    ReminderSchedule s;
    const QDateTime evening(kToday, QTime(23, 30));
    s.postpone(evening.addSecs(3600));  // 00:30 tomorrow
    QVERIFY(!s.scanDue(evening.addSecs(15 * 60)));
    QVERIFY(!s.scanDue(QDateTime(kToday.addDays(1), QTime(0, 15))));
    QVERIFY(s.scanDue(QDateTime(kToday.addDays(1), QTime(0, 31))));
    QVERIFY(!s.nextCheck());
    s.postpone(evening.addSecs(-3600));  // already passed
    QVERIFY(s.scanDue(evening));
  }

  // The window opens by itself for what is due, not again on the same items once the user closed
  // it that day; something new, or a new day, opens it again.
  void windowOpensOnceForTheSameItems() {
    ReminderDb f;
    f.contract(QStringLiteral("past"), f.a, {{"Data_o", shown(-40)}, {"Dney_do_okonchan", 0}});
    ReminderScanner scanner;
    QVERIFY(!scanner.windowShowing());
    QCOMPARE(scanner.scanNow(f.session, kHorizons).total(), 1);
    QVERIFY(scanner.windowShowing());
    QCOMPARE(scanner.window()->tabs()->tabText(int(ReminderKind::EndingContracts)),
             QStringLiteral("Заканчивающиеся договоры (1)"));
    QCOMPARE(scanner.window()->contractOf(ReminderKind::EndingContracts, 0).second, QStringLiteral("past"));
    scanner.window()->close();
    scanner.scanNow(f.session, kHorizons);
    QVERIFY(!scanner.windowShowing());
    f.row("Grafic_Plat", {{"Data_graf", iso(1)}, {"sosot", "Открыт"}});
    scanner.scanNow(f.session, kHorizons);
    QVERIFY(scanner.windowShowing());
    QCOMPARE(scanner.window()->tabs()->tabText(0), QStringLiteral("Платежи (1)"));
    scanner.window()->close();
    f.session.fixedNow = f.session.fixedNow.addDays(1);
    scanner.scanNow(f.session, kHorizons);
    QVERIFY(scanner.windowShowing());

    // "Отложить напоминания до" an hour from now, which may be tomorrow.
    f.session.fixedNow = QDateTime(kToday, QTime(23, 40));
    scanner.window()->hide();
    scanner.window()->show();
    QCOMPARE(scanner.window()->postponeEdit()->dateTime(), QDateTime(kToday.addDays(1), QTime(0, 40)));
    // A moment already passed postpones nothing: said, and the window stays.
    scanner.window()->postponeEdit()->setDateTime(QDateTime(kToday, QTime(23, 0)));
    scanner.window()->postpone();
    QVERIFY(scanner.windowShowing());
    QVERIFY(f.dialogs.calls().last().text.contains(QStringLiteral("позже текущего")));
    scanner.window()->postponeEdit()->setDateTime(QDateTime(kToday.addDays(1), QTime(0, 40)));
    scanner.window()->postpone();
    QVERIFY(!scanner.windowShowing());
    f.row("Grafic_Plat", {{"Data_graf", iso(1)}, {"sosot", "Открыт"}});
    f.session.fixedNow = QDateTime(kToday.addDays(1), QTime(0, 10));
    QCOMPARE(scanner.scanNow(f.session, kHorizons).total(), 0);
    QVERIFY(!scanner.windowShowing());
    f.session.fixedNow = QDateTime(kToday.addDays(1), QTime(0, 41));
    QVERIFY(scanner.scanNow(f.session, kHorizons).total() > 0);
    QVERIFY(scanner.windowShowing());
    scanner.window()->close();
  }

  // The window reads its lists on the session's read worker: the grids take the first rows and
  // the rest follow, each row holding only what the window shows and what its notices need; the
  // footer sums every ending contract. A list that cannot be read says so and the others come.
  // Closed before the rows are all in, the same items do not open it again that day.
  void windowReadsOffItsThread() {
    ReminderDb f;
    constexpr int kEnding = 3000;
    f.db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO Dogovor (Noner_doc, PAPK_ID, Papka, Sost, Summa, Data_o, Dney_do_okonchan, Predmet) "
                             "SELECT 'Д-' || i, ?, 'A', 'Открыт', '1 000,25', ?, 5, 'Поставка ' || i FROM n")
                  .arg(kEnding),
              {f.a, shown(-2)});
    f.row("Grafic_Plat", {{"DOG_ID", f.contract(QStringLiteral("П-1"), f.a)}, {"Data_graf", iso(1)}, {"sosot", "Открыт"},
                          {"Doc_p_nom", "П-1"}});
    f.exec("DROP TABLE lic");
    const int wait = ui::ListForm::firstRowsWait();
    ui::ListForm::setFirstRowsWait(0);
    ReminderScanner scanner;
    scanner.scanNow(f.session, kHorizons);
    QVERIFY(scanner.windowShowing());
    TFormNap* w = scanner.window();
    const auto ending = ReminderKind::EndingContracts;
    QVERIFY(w->reading());
    QVERIFY(w->rowCount(ending) < kEnding);
    QTRY_VERIFY(!w->reading());
    ui::ListForm::setFirstRowsWait(wait);
    QCOMPARE(w->rowCount(ending), kEnding);
    QCOMPARE(w->counts().counts[int(ending)], kEnding);
    QCOMPARE(w->tabs()->tabText(int(ending)), QStringLiteral("Заканчивающиеся договоры (%1)").arg(kEnding));
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("endingFooter"))->text(),
             QStringLiteral("Всего - 3000    Сумма - ") + Money::fromUnits(qint64(10002500) * kEnding).toText());
    QCOMPARE(w->tabs()->tabText(int(ReminderKind::Licences)), QStringLiteral("Лицензии (ошибка)"));
    QVERIFY(w->failureLine()->text().contains(QStringLiteral("Лицензии")));
    QCOMPARE(w->tabs()->tabText(int(ReminderKind::Payments)), QStringLiteral("Платежи (1)"));
    QCOMPARE(w->contractOf(ReminderKind::Payments, 0).second, QStringLiteral("П-1"));
    const QAbstractItemModel* grid = w->grid(ending)->model();
    QCOMPARE(grid->index(kEnding - 1, 2).data().toString(), shown(-2));  // "Дата окончания"
    const QVariantMap last = w->row(ending, kEnding - 1);
    QCOMPARE(last.value(QStringLiteral("Noner_doc")).toString(), QStringLiteral("Д-%1").arg(kEnding));
    QVERIFY(last.contains(QStringLiteral("Код")) && last.contains(QStringLiteral("date_send")));
    QVERIFY(!last.contains(QStringLiteral("Dney_do_okonchan")) && !last.contains(QStringLiteral("PAPK_ID")));
    QCOMPARE(w->contractOf(ending, kEnding - 1).first, last.value(QStringLiteral("Код")).toLongLong());

    w->close();
    ui::ListForm::setFirstRowsWait(0);
    w->refresh();
    w->show();
    QVERIFY(w->reading());
    w->close();
    QVERIFY(!w->reading());
    ui::ListForm::setFirstRowsWait(wait);
    scanner.scanNow(f.session, kHorizons);
    QVERIFY(!scanner.windowShowing());
  }

  // The timer's scan counts off the window's thread and shows the window when the counts come.
  void tickCountsOffTheWindowThread() {
    ReminderDb f;
    f.row("Grafic_Plat", {{"Data_graf", iso(1)}, {"sosot", "Открыт"}});
    ReminderScanner scanner;
    QSignalSpy spy(&scanner, &ReminderScanner::scanned);
    scanner.tick(f.session, kHorizons);
    QVERIFY(!scanner.windowShowing());  // nothing counted on this thread
    QVERIFY(spy.wait(5000));
    QVERIFY(scanner.windowShowing());
    QCOMPARE(scanner.window()->counts().total(), 1);
    scanner.window()->close();
  }
};

KV_TEST(TestReminders)
#include "test_reminders.moc"
