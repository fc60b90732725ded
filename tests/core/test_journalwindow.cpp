/*
 * Drives the journal window as a user would: rows are written straight into a temporary database,
 * the window is shown, and its grid, toolbar and period fields are read or clicked. The session
 * carries a fixed clock, so the default period is known in advance. Contract cards are never
 * really opened; a callback put in by init() records the requested ids in opened_, and the
 * double-click test compares that list. Each test gets a new database, and the window must be
 * shown before its rows are examined.
 */
#include <QAction>
#include <QSignalSpy>
#include <QDateEdit>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "core/ui/shapes/actionbar.h"
#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/ui/journal/journalwindow.h"
#include "core/services.h"
#include "core/session.h"
#include "core/ui/celltips.h"
#include "core/ui/shapes/listform.h"
#include "testdb.h"
#include "testregistry.h"

class JournalWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void showsLastSevenDaysNewestFirst();
  void doubleClickOpensOnlyContracts_data();
  void doubleClickOpensOnlyContracts();
  void refreshPressReloadsOnce();
  void longValueFillsTheRowAndShowsWhole();

 private:
  // The month is fixed at December 2026, so the tests name a moment by its day and time alone.
  QDateTime at(int day, int h, int m, int s) const { return QDateTime(QDate(2026, 12, day), QTime(h, m, s)); }
  QStringList shownDates(kv::TFormJurnal& w) const;

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<kv::db::Database> db_;
  kv::Session session_;
  QList<qint64> opened_;
};

// The session holds a bare pointer to the database, so the database is created and opened first
// and must outlive any window built on the session.
void JournalWindowTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  db_ = std::make_unique<kv::db::Database>();
  db_->open(kvtest::makeMainDatabase(*dir_));
  session_ = kv::Session();
  session_.db = db_.get();
  session_.userName = QStringLiteral("Иванов");
  session_.fixedNow = at(16, 10, 0, 0);
  opened_.clear();
  // The opener stays set outside this object and captures it, which is why cleanup() has to take
  // it away. A failed comparison in here returns from the lambda alone, so the id would then not
  // be recorded.
  kv::setContractCardOpener([this](kv::Session& s, qint64 id, const QString&, QWidget*, const QString&) {
    QCOMPARE(&s, &session_);
    opened_ << id;
  });
}

// The database is closed before its folder is deleted; releasing dir_ first would remove the file
// under an open connection.
void JournalWindowTest::cleanup() {
  kv::setContractCardOpener({});
  db_.reset();
  dir_.reset();
}

QStringList JournalWindowTest::shownDates(kv::TFormJurnal& w) const {
  QStringList out;
  for (int r = 0; r < w.list()->rowCount(); ++r)
    out << w.list()->value(r, QStringLiteral("DATE_ADD")).toString();
  return out;
}

// Today is the 16th: the period runs from the 9th, 00:00, to the end of the 16th.
void JournalWindowTest::showsLastSevenDaysNewestFirst() {
  const QString u = QStringLiteral("Петров"), t = QStringLiteral("Изменение договора");
  // The rows sit on both sides of each edge: one second before the 9th begins and exactly at its
  // start, the last second of the 16th and the first moment of the 17th. Only the middle three
  // belong to the default period.
  kv::writeJournalRow(*db_, at(8, 23, 59, 59), u, t, QStringLiteral("eight days ago"));
  kv::writeJournalRow(*db_, at(9, 0, 0, 0), u, t, QStringLiteral("start of the period"));
  kv::writeJournalRow(*db_, at(12, 12, 0, 0), u, t, QStringLiteral("middle"));
  kv::writeJournalRow(*db_, at(16, 23, 59, 59), u, t, QStringLiteral("end of the last day"));
  kv::writeJournalRow(*db_, at(17, 0, 0, 0), u, t, QStringLiteral("day after"));

  kv::TFormJurnal w(session_);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  const QStringList week{"2026-12-16 23:59:59", "2026-12-12 12:00:00", "2026-12-09 00:00:00"};
  QCOMPARE(shownDates(w), week);

  QStringList commands;
  for (QAction* a : w.list()->toolBar()->actions())
    if (a->isVisible()) commands << a->text();
  QCOMPARE(commands, (QStringList{"Обновить", "Печать", "Excel"}));

  // "Обновить" takes the period as edited.
  w.list()->periodFrom()->setDate(QDate(2026, 12, 1));
  w.list()->periodTo()->setDate(QDate(2026, 12, 17));
  w.refresh();
  // The edited period of the 1st to the 17th takes in all five rows, including the two that the
  // default one leaves out.
  QCOMPARE(shownDates(w).size(), 5);

  // Every show starts again with the last seven days.
  w.hide();
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QCOMPARE(w.list()->periodFrom()->date(), QDate(2026, 12, 9));
  QCOMPARE(w.list()->periodTo()->date(), QDate(2026, 12, 16));
  QCOMPARE(shownDates(w), week);
}

void JournalWindowTest::doubleClickOpensOnlyContracts_data() {
  QTest::addColumn<QVariant>("key");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QList<qint64>>("opened");
  QTest::newRow("contract") << QVariant(5) << "Dogovor" << QList<qint64>{5};
  QTest::newRow("request") << QVariant(5) << "Request" << QList<qint64>{};
  // Key 0 counts as no contract even though the kind is right, so nothing is opened.
  QTest::newRow("contract key 0") << QVariant(0) << "Dogovor" << QList<qint64>{};
  QTest::newRow("plain entry") << QVariant() << "" << QList<qint64>{};
}

void JournalWindowTest::doubleClickOpensOnlyContracts() {
  QFETCH(QVariant, key);
  QFETCH(QString, kind);
  QFETCH(QList<qint64>, opened);
  kv::writeJournalRow(*db_, at(15, 9, 0, 0), QStringLiteral("Петров"), QStringLiteral("Изменение"),
                      QStringLiteral("x"), key, kind);

  kv::TFormJurnal w(session_);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QCOMPARE(w.list()->rowCount(), 1);
  QTableView* g = w.list()->grid();
  // visualRect() answers in viewport coordinates, so the clicks below are sent to the viewport and
  // not to the table itself.
  const QPoint p = g->visualRect(g->model()->index(0, 2)).center();
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, p);
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, p);
  QCOMPARE(opened_, opened);

  // Nothing wired: the same click does nothing.
  kv::setContractCardOpener({});
  QVERIFY(!kv::openContractCard(session_, 5, QString()));
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, p);
  // opened_ was not emptied, so for the contract row it must still hold a single 5; a second one
  // would mean the removed opener had been called.
  QCOMPARE(opened_, opened);
}

void JournalWindowTest::refreshPressReloadsOnce() {
  kv::writeJournalRow(*db_, at(15, 9, 0, 0), QStringLiteral("Петров"), QStringLiteral("Изменение"), QStringLiteral("x"));
  kv::TFormJurnal w(session_);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QSignalSpy reloads(w.list(), &kv::ui::ListForm::reloaded);
  QAction* refresh = w.list()->refreshAction();
  QVERIFY(refresh->isVisible());
  refresh->trigger();
  QCOMPARE(reloads.size(), 1);
  // The press takes the period as edited.
  w.list()->periodFrom()->setDate(QDate(2026, 12, 15));
  w.list()->periodTo()->setDate(QDate(2026, 12, 15));
  // Emptied after the dates are set, so that a reload caused by the edits themselves is not
  // counted against the press.
  reloads.clear();
  refresh->trigger();
  QCOMPARE(reloads.size(), 1);
  QCOMPARE(w.list()->rowCount(), 1);
  // The period is the single day of the 15th, so the query is bound to the day after it as its
  // exclusive end.
  QVERIFY(w.list()->lastBinds().contains(QStringLiteral("2026-12-16")));
}

void JournalWindowTest::longValueFillsTheRowAndShowsWhole() {
  const QString value = QStringLiteral("Для договора № 'Д-1' изменены следующие параметры : \nСумма с '1' на '2';\n") +
                        QString(40, u'ж');
  kv::writeJournalRow(*db_, at(15, 9, 0, 0), QStringLiteral("Петров"), QStringLiteral("Изменение договора"), value);
  // An hour earlier than the long entry, so with the newest first it is row 1 and the long one is
  // row 0.
  kv::writeJournalRow(*db_, at(15, 8, 0, 0), QStringLiteral("Петров"), QStringLiteral("Авторизация"), QStringLiteral("вход"));
  kv::TFormJurnal w(session_);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QTableView* grid = w.list()->grid();
  QTRY_COMPARE(grid->model()->rowCount(), 2);
  QHeaderView* h = grid->horizontalHeader();
  // Finds the column at the right end of the header by position, so a different column order in
  // the model does not matter.
  const int last = h->logicalIndexAt(h->length() - 1);
  QCOMPARE(grid->model()->headerData(last, Qt::Horizontal).toString(), QStringLiteral("Значение"));
  // The right edge of the last column must meet the viewport's edge exactly: no gap, and nothing
  // to scroll to. The check is retried because the layout may settle only after the window is
  // exposed.
  QTRY_COMPARE(h->sectionViewportPosition(last) + h->sectionSize(last), grid->viewport()->width());
  QCOMPARE(kv::ui::hoverTextAt(grid, grid->visualRect(grid->model()->index(0, last)).center()), value);
  // The short value fits its cell, so there is no hover text for it.
  QVERIFY(kv::ui::hoverTextAt(grid, grid->visualRect(grid->model()->index(1, last)).center()).isEmpty());
  // A layout stored before, with the column narrower or wider, still lets it fill the row.
  for (int width : {120, 2000}) {
    // With stretching off the column keeps the width given next, 120 or 2000, so the edges can
    // meet again only if showing the window restores the fill.
    h->setStretchLastSection(false);
    h->resizeSection(last, width);
    w.hide();
    w.show();
    QTRY_COMPARE(h->sectionViewportPosition(last) + h->sectionSize(last), grid->viewport()->width());
  }
}

KV_TEST(JournalWindowTest)
#include "test_journalwindow.moc"
