#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/contracts/registercolours.h"
#include "core/db/database.h"
#include "core/shapes/listprofiles.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/profilepanel.h"
#include "contractregister/contractfilters.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "contractregister/ui/contractsearchpanel.h"
#include "contractregister/ui/firstrunhints.h"
#include "registerfixture.h"
#include "screenroom.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;
using contracts::RowMark;

namespace filtertests {

QSet<QString> csvSet(const QString& csv) {
  QSet<QString> s;
  for (const QString& p : csv.split(QLatin1Char(','), Qt::SkipEmptyParts)) s.insert(p.trimmed());
  return s;
}

QSet<QString> listed(const ui::ListForm* list) {
  QSet<QString> out;
  for (int r = 0; r < list->rowCount(); ++r) out.insert(list->value(r, QStringLiteral("Noner_doc")).toString());
  return out;
}

const QDateTime kNow(QDate(2026, 3, 15), QTime(12, 0));

// Contracts that each stand at the edge of one colour rule (the same rows as the colour table).
struct LegendRow {
  const char* number;
  QVariantList facts;  // is_sog, Data_o, Sost, Bessroch, days, Dop3, DATE_END_WORK, DATE_WORK
};
const QString kOpen = QStringLiteral("Открыт");
QList<LegendRow> legendRows() {
  return {
      {"plain", {QVariant(), QVariant(), kOpen, 0, 0, QVariant(), QVariant(), QVariant()}},
      {"sogOpen", {0, QVariant(), kOpen, 0, 0, QVariant(), QVariant(), QVariant()}},
      {"sogOpenClosed", {0, QVariant(), QStringLiteral("Закрыт"), 0, 0, QVariant(), QVariant(), QVariant()}},
      {"sogLate", {1, QVariant(), kOpen, 0, 0, QVariant(), QVariant(), QVariant()}},
      {"sogDone", {2, QVariant(), kOpen, 0, 0, QVariant(), QVariant(), QVariant()}},
      {"ending", {1, "16.03.2026", kOpen, 0, 5, QVariant(), QVariant(), QVariant()}},
      {"endingNoDays", {QVariant(), "16.03.2026", kOpen, 0, 0, QVariant(), QVariant(), QVariant()}},
      {"endingClosed", {QVariant(), "16.03.2026", QStringLiteral("Закрыт"), 0, 5, QVariant(), QVariant(), QVariant()}},
      {"endingPerpetual", {QVariant(), "16.03.2026", kOpen, 1, 5, QVariant(), QVariant(), QVariant()}},
      {"expired", {QVariant(), "14.03.2026", kOpen, 0, 5, QVariant(), QVariant(), QVariant()}},
      {"expiredToday", {QVariant(), "15.03.2026", kOpen, 0, 0, QVariant(), QVariant(), QVariant()}},
      {"extended", {QVariant(), "14.03.2026", kOpen, 0, 5, "01.04.2026", QVariant(), QVariant()}},
      {"extensionPassed", {QVariant(), "14.03.2026", kOpen, 0, 5, "01.03.2026", QVariant(), QVariant()}},
      {"expiredPerpetual", {QVariant(), "14.03.2026", kOpen, 1, 0, QVariant(), QVariant(), QVariant()}},
      {"badDate", {QVariant(), "31.02.2026", kOpen, 0, 0, QVariant(), QVariant(), QVariant()}},
      {"work", {QVariant(), "14.03.2026", kOpen, 0, 0, QVariant(), "2026-03-10", "2026-01-10"}},
      {"workNoStart", {0, QVariant(), kOpen, 0, 0, QVariant(), "2026-03-10", QVariant()}},
      {"workLater", {QVariant(), QVariant(), kOpen, 0, 0, QVariant(), "2026-03-20", "2026-01-10"}},
  };
}

void fillLegend(kvtest::RegisterDb& f) {
  const char* cols[] = {"is_sog", "Data_o", "Sost", "Bessroch", "Dney_do_okonchan", "Dop3", "DATE_END_WORK", "DATE_WORK"};
  for (const LegendRow& r : legendRows()) {
    QVariantMap v;
    for (int i = 0; i < 8; ++i)
      if (!r.facts[i].isNull()) v.insert(QString::fromLatin1(cols[i]), r.facts[i]);
    f.contract(QString::fromLatin1(r.number), f.a, v);
  }
  f.contract(QStringLiteral("expiredDeleted"), f.deleted, {{QStringLiteral("Data_o"), QStringLiteral("14.03.2026")}, {QStringLiteral("is_sog"), 0}});
}

}  // namespace filtertests

using namespace filtertests;

class TestRegisterFilters : public QObject {
  Q_OBJECT
 private slots:
  // Each legend filter lists exactly the contracts its colour rule holds for, from the same
  // fixture, the open approvals and overdue ones among open contracts only; never "Удалённые".
  void legendFiltersAgreeWithColours_data() {
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("expected");
    QTest::newRow("просроченные") << int(RowMark::Expired) << "expired,expiredToday,extensionPassed,work";
    QTest::newRow("истекающие") << int(RowMark::Ending) << "ending";
    QTest::newRow("открытые согласования") << int(RowMark::ApprovalsOpen) << "sogOpen,workNoStart";
    QTest::newRow("просроченные согласования") << int(RowMark::ApprovalsOverdue) << "sogLate,ending";
    QTest::newRow("просроч. дата выполнения") << int(RowMark::WorkOverdue) << "work";
  }
  void legendFiltersAgreeWithColours() {
    QFETCH(int, mark);
    QFETCH(QString, expected);
    kvtest::RegisterDb f;
    f.session.fixedNow = kNow;
    fillLegend(f);
    // The colour rule on its own, row by row.
    QSet<QString> byRule;
    for (const LegendRow& r : legendRows()) {
      const QVariantList& x = r.facts;
      const contracts::RowFacts facts{x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]};
      const bool approvals = mark == int(RowMark::ApprovalsOpen) || mark == int(RowMark::ApprovalsOverdue);
      if (contracts::markRuleHolds(RowMark(mark), facts, kNow) && (!approvals || x[2] == kOpen))
        byRule.insert(QString::fromLatin1(r.number));
    }
    QCOMPARE(byRule, csvSet(expected));

    ContractRegisterWindow w(f.session);
    w.list()->setFolder(f.b);
    w.showLegendFilter(RowMark(mark));
    QCOMPARE(listed(w.list()), csvSet(expected));
    QCOMPARE(w.list()->currentFolder(), w.list()->folderPane()->tree().rootId());
    QVERIFY(w.list()->folderLabel()->text().endsWith(legendFilterCaption(RowMark(mark))));
    // A later rule paints some of them otherwise; the filter still lists them (the mark it would
    // show is its own when no later rule holds).
    for (int r = 0; r < w.list()->rowCount(); ++r) {
      const RowMark shown = w.markOf(r);
      QVERIFY(shown >= RowMark(mark) || mark <= int(RowMark::ApprovalsOverdue));
    }
    // A folder click goes back to the folder's list.
    emit w.list()->folderPane()->folderChosen(f.b);
    QVERIFY(!w.filtered());
  }

  // The search panel: every field bound as a value, one-sided dates, any party, any letter case,
  // the access list for a user; a parameter's missing FLOAT counts as 0.
  void search_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("expected");
    QTest::newRow("number with apostrophe") << "number" << "O'Neil" << true << "O'Neil";
    QTest::newRow("number with percent") << "number" << "50%" << true << "50%";
    QTest::newRow("number, part") << "number" << "ne" << true << "O'Neil";
    QTest::newRow("counterparty, any party, any case") << "counterparty" << "РОМАШКА" << true << "O'Neil,50%";
    QTest::newRow("executor") << "executor" << "сидоров" << true << "50%";
    QTest::newRow("concluded from") << "concludedFrom" << "2026-02-01" << true << "50%,late";
    QTest::newRow("concluded to, the day included") << "concludedTo" << "2026-02-01" << true << "O'Neil,50%";
    QTest::newRow("param <= 0 takes missing values") << "paramLe" << "0" << true << "O'Neil,late";
    QTest::newRow("user 1 and the access list 11,12") << "number" << "" << false << "O'Neil,late";
    QTest::newRow("deleted never") << "number" << "gone" << true << "";
  }
  void search() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, admin);
    QFETCH(QString, expected);
    kvtest::RegisterDb f;
    const qint64 param = f.db.insert(QStringLiteral("DopParam"), {{QStringLiteral("Name"), QStringLiteral("Вес")},
                                                                 {QStringLiteral("TypeParam"), QStringLiteral("FLOAT")}});
    const qint64 a = f.contract(QStringLiteral("O'Neil"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("10.01.2026")},
                                                               {QStringLiteral("in_user"), QStringLiteral("1, 3")}});
    const qint64 b = f.contract(QStringLiteral("50%"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("01.02.2026")},
                                                            {QStringLiteral("Ispoln"), QStringLiteral("Сидоров/отдел")},
                                                            {QStringLiteral("in_user"), QStringLiteral("11,12")}});
    f.contract(QStringLiteral("late"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("2026-03-01")}});
    f.contract(QStringLiteral("gone"), f.deleted);
    f.db.insert(QStringLiteral("Spisok_agent"), {{QStringLiteral("DOG_ID"), a}, {QStringLiteral("Name_ag"), QStringLiteral("ООО Ромашка")}});
    f.db.insert(QStringLiteral("Spisok_agent"), {{QStringLiteral("DOG_ID"), b}, {QStringLiteral("Name_ag"), QStringLiteral("Лютик")}});
    f.db.insert(QStringLiteral("Spisok_agent"), {{QStringLiteral("DOG_ID"), b}, {QStringLiteral("Name_ag"), QStringLiteral("ромашка плюс")}});
    f.db.insert(QStringLiteral("DopParamVal"), {{QStringLiteral("DOG_ID"), b}, {QStringLiteral("dopparam_id"), param},
                                               {QStringLiteral("dopparam_val"), QStringLiteral("5,5")}});
    if (!admin) {
      f.session.userId = 1;
      f.restrict();
    }
    ContractSearch s;
    if (field == QLatin1String("number")) s.number = text;
    if (field == QLatin1String("counterparty")) s.counterparty = text;
    if (field == QLatin1String("executor")) s.executor = text;
    if (field == QLatin1String("concludedFrom")) s.concluded.from = QDate::fromString(text, Qt::ISODate);
    if (field == QLatin1String("concludedTo")) s.concluded.to = QDate::fromString(text, Qt::ISODate);
    if (field == QLatin1String("paramLe")) {
      s.paramOn = true;
      s.paramId = param;
      s.comparison = QStringLiteral("<=");
    }
    ContractRegisterWindow w(f.session);
    w.setPeriod({shell::PeriodChoice::Range, QDate(2026, 3, 1), QDate(2026, 3, 31)});  // the search ignores it
    const db::SqlPiece c = contractSearchCondition(f.session, s, w.params());
    QVERIFY(!c.sql.contains(QStringLiteral("Neil")) && !c.sql.contains(QStringLiteral("50")));
    w.searchPanel()->numberEdit()->setText(s.number);
    if (field == QLatin1String("number")) {
      w.runSearch();
    } else {
      // The other fields straight through the condition, as "Найти" applies it.
      w.list()->setCondition(c.sql, c.binds);
      w.list()->reload();
    }
    QCOMPARE(listed(w.list()), csvSet(expected));
  }

  // A parameter ticked without one chosen is said, not shown as an empty list.
  void searchFailureIsReported() {
    kvtest::RegisterDb f;
    f.contract(QStringLiteral("one"), f.a);
    ContractSearch s;
    s.paramOn = true;
    QVERIFY_THROWS_EXCEPTION(db::DbError, contractSearchCondition(f.session, s, {}));
    ContractRegisterWindow w(f.session);
    w.list()->reload();
    w.findChild<QCheckBox*>(QStringLiteral("cxCheckBox7"))->setChecked(true);
    w.runSearch();
    QCOMPARE(f.dialogs.calls().size(), 1);
    QCOMPARE(listed(w.list()), csvSet(QStringLiteral("one")));
  }

  // "Мои согл." by the user's key (a name only for rows without a key), in the period; the
  // notification filters by the notice date and the end with its days.
  void myApprovalsAndNoticeFilters() {
    kvtest::RegisterDb f;
    f.session.fixedNow = kNow;
    const qint64 mine = f.contract(QStringLiteral("mine"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("01.03.2026")},
                                                                {QStringLiteral("Data_uv"), QStringLiteral("15.03.2026")}});
    const qint64 byName = f.contract(QStringLiteral("byName"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("01.03.2026")}});
    const qint64 done = f.contract(QStringLiteral("done"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("01.03.2026")},
                                                                {QStringLiteral("Data_uv"), QStringLiteral("16.03.2026")}});
    const qint64 old = f.contract(QStringLiteral("lastYear"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("01.03.2025")},
                                                                   {QStringLiteral("Data_o"), QStringLiteral("20.03.2026")},
                                                                   {QStringLiteral("Dney_do_okonchan"), 5},
                                                                   {QStringLiteral("Napominan"), 1}});
    f.contract(QStringLiteral("endsLater"), f.a, {{QStringLiteral("Data_o"), QStringLiteral("21.03.2026")},
                                                  {QStringLiteral("Dney_do_okonchan"), 5}, {QStringLiteral("Napominan"), 1}});
    auto sog = [&](qint64 dog, const QVariant& userId, const QString& name, const QString& state) {
      QVariantMap v{{QStringLiteral("DOG_ID"), dog}, {QStringLiteral("dop1"), name}, {QStringLiteral("sost_soglas"), state}};
      if (!userId.isNull()) v.insert(QStringLiteral("USER_ID"), userId);
      f.db.insert(QStringLiteral("Soglas_tab"), v);
    };
    sog(mine, 7, QStringLiteral("Петров"), QStringLiteral("В процессе"));
    sog(byName, QVariant(), QStringLiteral("Петров"), QStringLiteral("Не согласовано"));
    sog(done, 7, QStringLiteral("Петров"), QStringLiteral("Согласовано"));
    sog(done, 8, QStringLiteral("Петров"), QStringLiteral("В процессе"));  // a namesake's
    sog(old, 7, QStringLiteral("Петров"), QStringLiteral("В процессе"));
    ContractRegisterWindow w(f.session);
    w.setPeriod({shell::PeriodChoice::CurrentYear, {}, {}});
    w.showMyApprovals();
    QCOMPARE(listed(w.list()), csvSet(QStringLiteral("mine,byName")));
    w.showNoticeFilter(NoticeFilter::DueNow);
    QCOMPARE(listed(w.list()), csvSet(QStringLiteral("mine")));
    w.showNoticeFilter(NoticeFilter::Ending);
    QCOMPARE(listed(w.list()), csvSet(QStringLiteral("lastYear")));
    w.showNoticeFilter(NoticeFilter::All);
    QCOMPARE(listed(w.list()).size(), 5);
    // The period controls go back to the folder's list in the period.
    w.setPeriod({shell::PeriodChoice::CurrentYear, {}, {}});
    QVERIFY(!w.filtered());
    QCOMPARE(listed(w.list()), csvSet(QStringLiteral("mine,byName,done")));
  }

  // Marks are each user's own and read into the list's CHECK_FIELD.
  void marksPerUser() {
    kvtest::RegisterDb f;
    const qint64 c = f.contract(QStringLiteral("one"), f.a);
    f.db.insert(QStringLiteral("CHECK_DOC"), {{QStringLiteral("ID_USER"), 99}, {QStringLiteral("ID_DOC"), c}, {QStringLiteral("CHECK_FIELD"), 1}});
    ContractRegisterWindow w(f.session);
    w.list()->reload();
    QVERIFY(w.list()->selectKey(c));
    QVERIFY(!w.currentMarked());
    w.setMark(true);
    w.setMark(true);  // never a second row
    QVERIFY(w.currentMarked());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM CHECK_DOC WHERE ID_USER = 7")), 1);
    QCOMPARE(w.markedLabel()->text(), QStringLiteral("Отмеченные : 1"));
    w.setMark(false);
    QVERIFY(!w.currentMarked());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM CHECK_DOC WHERE ID_USER = 7")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM CHECK_DOC WHERE ID_USER = 99")), 1);
  }

  // The register's profiles are the shared panel's, of the register's own kind.
  void profilesOfTheRegister() {
    kvtest::RegisterDb f;
    f.contract(QStringLiteral("one"), f.a);
    ContractRegisterWindow w(f.session);
    w.list()->reload();
    QHeaderView* h = w.list()->grid()->horizontalHeader();
    const int number = 1 + serviceColumns().size();  // "Номер" after the hidden ID_DOC
    h->setSectionHidden(number, true);
    f.dialogs.answerInput(true, QStringLiteral("Без номера"));
    w.profiles()->addProfile();
    const QList<shapes::ListProfile> p = shapes::listProfiles(f.db, shapes::ProfileKind::ContractRegister);
    QCOMPARE(p.size(), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SH_HTML WHERE IS_PARENT = 2")), 1);
    h->setSectionHidden(number, false);
    QVERIFY(w.profiles()->selectProfile(p[0].key));
    w.profiles()->chooseCurrent();
    QVERIFY(h->isSectionHidden(number));

    // The search and the profiles open together leave the register within the room the main
    // window gives it on a 1024x768 screen (the search fields scroll).
    w.setSearchShown(true);
    w.profiles()->setOpen(true);
    w.show();
    const QStringList tooLarge = kvtest::tooLargeFor(&w, QSize(1024, 400));
    QVERIFY2(tooLarge.isEmpty(), qPrintable(tooLarge.join(QStringLiteral("; "))));
  }

  // First-run hints show beside their controls while the register is in front; a closed one
  // stays closed at the next start, its mark added to "userset.ini" beside its other lines.
  void firstRunHints() {
    kvtest::RegisterDb f;
    QTemporaryDir dir;
    f.session.programFolder = dir.path();
    const QString ini = dir.filePath(QStringLiteral("userset.ini"));
    {
      QFile file(ini);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("name_user=Петров\r\n");
    }
    {
      ContractRegisterWindow w(f.session);
      w.resize(1100, 700);
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      // Hint 1 is beside "Добавить", which this program's build of the register may lack.
      QCOMPARE(bool(w.firstRunHints()->panel(1)), bool(w.commands()->addAction()));
      for (int n : {2, 3, 5, 6}) QTRY_VERIFY2(w.firstRunHints()->panel(n)->isVisible(), qPrintable(QString::number(n)));
      QVERIFY(w.rect().contains(w.firstRunHints()->panel(2)->geometry()));
      auto* cross = w.firstRunHints()->panel(2)->findChild<QToolButton*>(QStringLiteral("hintClose2"));
      QVERIFY(cross);
      cross->click();
      QVERIFY(!w.firstRunHints()->panel(2)->isVisible());
      QVERIFY(w.firstRunHints()->panel(3)->isVisible());
      w.hide();
      QVERIFY(!w.firstRunHints()->panel(3)->isVisible());
    }
    QVERIFY(hintSeen(dir.path(), 2));
    QVERIFY(!hintSeen(dir.path(), 3));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(QStringLiteral("name_user=Петров")));
    ContractRegisterWindow again(f.session);
    again.resize(1100, 700);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QTRY_VERIFY(again.firstRunHints()->panel(3)->isVisible());
    QVERIFY(!again.firstRunHints()->panel(2)->isVisible());
  }
};

KV_TEST(TestRegisterFilters)
#include "test_registerfilters.moc"
