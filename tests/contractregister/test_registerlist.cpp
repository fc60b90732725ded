#include <QAbstractItemModel>
#include <QHeaderView>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <algorithm>

#include "core/contracts/registercolours.h"
#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/shapes/foldertree.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/contractlist.h"
#include "contractregister/registertools.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;

namespace {

QSet<QString> setOf(const QString& csv) {
  QSet<QString> s;
  for (const QString& p : csv.split(QLatin1Char(','), Qt::SkipEmptyParts)) s.insert(p.trimmed());
  return s;
}

QSet<QString> rowsOf(const ui::ListForm* list) {
  QSet<QString> out;
  for (int r = 0; r < list->rowCount(); ++r) out.insert(list->value(r, QStringLiteral("Noner_doc")).toString());
  return out;
}

}  // namespace

class TestRegisterList : public QObject {
  Q_OBJECT
 private slots:
  // One fixture through the register's list and its folder counts: the same contracts each time.
  void visibilityThroughEveryCaller_data() {
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("department");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    const QString everyCurrent = QStringLiteral("inA,inB,inDenied,deniedButAll,othersOnly,mine,otherDept,ourDept");
    QTest::newRow("administrator, Все") << true << QString() << "all" << everyCurrent;
    QTest::newRow("administrator, A and below") << true << QString() << "a" << "inA,inB,othersOnly,mine,otherDept,ourDept";
    QTest::newRow("administrator, Удалённые") << true << QString() << "deleted" << "inDeleted";
    QTest::newRow("user, Все") << false << QString() << "all" << "inA,inB,deniedButAll,mine,otherDept,ourDept";
    QTest::newRow("user, denied folder") << false << QString() << "denied" << "deniedButAll";
    QTest::newRow("user with department, Все")
        << false << QStringLiteral("Корпоративное управление") << "all" << "inA,inB,deniedButAll,mine,ourDept";
    QTest::newRow("administrator with department, B") << true << QStringLiteral("Корпоративное управление") << "b" << "inB";
  }
  void visibilityThroughEveryCaller() {
    QFETCH(bool, admin);
    QFETCH(QString, department);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    kvtest::RegisterDb f;
    f.fillVisibility();
    if (!admin) f.restrict();
    f.session.departmentFilter = department;
    const QHash<QString, qint64> folders{{"all", f.all}, {"deleted", f.deleted}, {"a", f.a}, {"b", f.b}, {"denied", f.denied}};
    const qint64 id = folders.value(folder);

    // The list as the register shows it and the folder counts of the same session; a folder
    // denied to the user is not in their tree at all.
    const shapes::FolderTree tree = shapes::readFolderTree(f.session, contractFolders());
    QCOMPARE(bool(tree.find(id)), admin || folder != QLatin1String("denied"));
    if (tree.find(id)) {
      ContractRegisterWindow w(f.session);
      w.list()->setFolder(id);
      w.list()->reload();
      QCOMPARE(rowsOf(w.list()), setOf(expected));
      QCOMPARE(tree.find(id)->count, int(setOf(expected).size()));
    }

    // The visibility function on its own, for a caller with a folder and its subtree.
    if (folder != QLatin1String("all")) {
      const contracts::SqlCondition c = contracts::contractVisibility(
          f.session, {}, f.session.now().date(), contracts::ContractScope::folders(shapes::readFolderTree(f.db, contractFolders()).subtreeIds(id)));
      QCOMPARE(f.numbers(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE ") + c.sql, c.binds), setOf(expected));
    }
  }

  // A user does not see a folder denied to them; the counts are the session's and nothing is
  // written into the shared folder rows.
  void deniedFolderHiddenAndCountsNotStored() {
    kvtest::RegisterDb f;
    f.fillVisibility();
    f.restrict();
    const shapes::FolderTree tree = shapes::readFolderTree(f.session, contractFolders());
    QVERIFY(!tree.find(f.denied));
    QVERIFY(tree.find(f.a));
    QCOMPARE(f.value(QStringLiteral("SELECT NAME_STR FROM Papki WHERE \"Код\" = ?"), {f.a}).toString(), QStringLiteral("A"));
    f.asAdmin();
    QVERIFY(shapes::readFolderTree(f.session, contractFolders()).find(f.denied));
  }

  // "За последний год" is the calendar year of today; a range needs both dates.
  void period_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all") << int(shell::PeriodChoice::All) << QDate() << QDate() << "jan,dec,lastYear,bad";
    QTest::newRow("current year on 15 March") << int(shell::PeriodChoice::CurrentYear) << QDate() << QDate() << "jan,dec";
    QTest::newRow("range") << int(shell::PeriodChoice::Range) << QDate(2025, 12, 1) << QDate(2026, 1, 31) << "jan,lastYear";
    QTest::newRow("range with one date") << int(shell::PeriodChoice::Range) << QDate(2026, 2, 1) << QDate() << "jan,dec,lastYear,bad";
  }
  void period() {
    QFETCH(int, choice);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, expected);
    kvtest::RegisterDb f;
    f.session.fixedNow = QDateTime(QDate(2026, 3, 15), QTime(10, 0));
    f.contract(QStringLiteral("jan"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("01.01.2026")}});
    f.contract(QStringLiteral("dec"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("31.12.2026")}});
    f.contract(QStringLiteral("lastYear"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("15.12.2025")}});
    f.contract(QStringLiteral("bad"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("') OR 1=1 --")}});
    ContractRegisterWindow w(f.session);
    w.setPeriod({shell::PeriodChoice(choice), from, to});
    QCOMPARE(rowsOf(w.list()), setOf(expected));
    // The dates go in as values, never as SQL text.
    QVERIFY(!w.list()->lastSql().contains(QStringLiteral("2026")));
  }

  // The user parameters and the sums come from grouped sub-queries: a missing FLOAT is 0, a
  // DATE that is no date is empty, and each sum adds the right rows.
  void userParamsAndSums() {
    kvtest::RegisterDb f;
    const qint64 pf = f.db.insert(QStringLiteral("DopParam"), {{QStringLiteral("Name"), QStringLiteral("Объём")}, {QStringLiteral("TypeParam"), QStringLiteral("FLOAT")}});
    const qint64 pd = f.db.insert(QStringLiteral("DopParam"), {{QStringLiteral("Name"), QStringLiteral("Срок")}, {QStringLiteral("TypeParam"), QStringLiteral("DATE")}});
    const qint64 pt = f.db.insert(QStringLiteral("DopParam"), {{QStringLiteral("Name"), QStringLiteral("Код")}, {QStringLiteral("TypeParam"), QStringLiteral("TEXT")}});
    const qint64 c1 = f.contract(QStringLiteral("c1"), f.a);
    const qint64 c2 = f.contract(QStringLiteral("c2"), f.a);
    auto val = [&](qint64 c, qint64 p, const QString& v) {
      f.db.insert(QStringLiteral("DopParamVal"), {{QStringLiteral("DOG_ID"), c}, {QStringLiteral("dopparam_id"), p}, {QStringLiteral("dopparam_val"), v}});
    };
    val(c1, pf, QStringLiteral("12,5"));
    val(c1, pd, QStringLiteral("01.02.2026"));
    val(c2, pd, QStringLiteral("abc"));
    val(c2, pt, QStringLiteral("X-1"));
    auto act = [&](qint64 c, int type, double sum, const QString& state, double paid = 0) {
      f.db.insert(QStringLiteral("ACT"), {{QStringLiteral("DOC_ID"), c}, {QStringLiteral("TYPE_ACT"), type}, {QStringLiteral("SUMM_ACT"), sum},
                                          {QStringLiteral("CHECK_ACT"), state}, {QStringLiteral("SUM_OPLAT"), paid}});
    };
    act(c1, 0, 100, QStringLiteral("подписан"));
    act(c1, 0, 50, QStringLiteral("не подписан"));
    act(c1, 1, 70, QStringLiteral("подписан"));
    act(c1, 2, 40, QString(), 30);
    f.db.insert(QStringLiteral("Grafic_Plat"), {{QStringLiteral("DOG_ID"), c1}, {QStringLiteral("Summa_graf"), QStringLiteral("200")}, {QStringLiteral("plat_Sum"), QStringLiteral("150")}});
    f.db.insert(QStringLiteral("Grafic_Plat"), {{QStringLiteral("DOG_ID"), c1}, {QStringLiteral("Summa_graf"), QStringLiteral("")}, {QStringLiteral("plat_Sum"), QStringLiteral("25")}});
    f.db.insert(QStringLiteral("TRAT"), {{QStringLiteral("DOG_ID"), c1}, {QStringLiteral("SUMMA_FACT"), 10}, {QStringLiteral("SUMMA_PLAN"), 20}});
    f.db.insert(QStringLiteral("TRAT"), {{QStringLiteral("DOG_ID"), c1}, {QStringLiteral("SUMMA_FACT"), 5}, {QStringLiteral("IDDOPSOG"), 3}});

    const QList<ContractParam> params = contractParams(f.db);
    QCOMPARE(params.size(), 3);
    const db::SqlPiece q = registerListSql(f.session, params, false);
    QSqlQuery r = f.db.exec(q.sql + QStringLiteral(" ORDER BY Dogovor.\"Код\""), q.binds);
    QVERIFY(r.next());
    auto d = [&](const char* field) { return r.value(QString::fromLatin1(field)); };
    QCOMPARE(d(qPrintable(QStringLiteral("val_%1").arg(pf))).toDouble(), 12.5);
    QCOMPARE(d(qPrintable(QStringLiteral("val_%1").arg(pd))).toString().left(10), QStringLiteral("2026-02-01"));
    QCOMPARE(d("SUMM_ALL_ACT").toDouble(), 150.0);
    QCOMPARE(d("SUMM_CHECK_ACT").toDouble(), 100.0);
    QCOMPARE(d("SUMM_UNCHECK_ACT").toDouble(), 50.0);
    QCOMPARE(d("SUMM_CHECK_KS2").toDouble(), 70.0);
    QCOMPARE(d("SUMM_CHECK_SHET").toDouble(), 30.0);
    QCOMPARE(d("sum_plan_sum").toDouble(), 200.0);
    QCOMPARE(d("sum_fact_sum").toDouble(), 175.0);
    QCOMPARE(d("SUMM_TRAT_FACT").toDouble(), 15.0);
    QCOMPARE(d("rent_fact").toDouble(), 990.0);
    QCOMPARE(d("DOG_PLAT_SUM").toDouble(), 990.0);
    QCOMPARE(d("DOG_CHECK_ACT").toDouble(), 900.0);
    QVERIFY(r.next());
    QCOMPARE(d(qPrintable(QStringLiteral("val_%1").arg(pf))).toDouble(), 0.0);
    QVERIFY(d(qPrintable(QStringLiteral("val_%1").arg(pd))).isNull());
    QCOMPARE(d(qPrintable(QStringLiteral("val_%1").arg(pt))).toString(), QStringLiteral("X-1"));
    QVERIFY(d("DOG_PLAT_SUM").isNull());
    QVERIFY(!r.next());

    // The fast list reads the parameters and no sums.
    const db::SqlPiece fast = registerListSql(f.session, params, true);
    QVERIFY(!fast.sql.contains(QStringLiteral("SUMM_ALL_ACT")));
    QSqlQuery rf = f.db.exec(fast.sql, fast.binds);
    QVERIFY(rf.next());
    QVERIFY(rf.record().indexOf(QStringLiteral("val_%1").arg(pf)) >= 0);
  }

  // A list longer than one key page reads every contract once, each with its own sums, also
  // in a small folder among many contracts and when it is sorted (then as one statement).
  void readInKeyPages_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<bool>("fast");
    QTest::newRow("Все") << "all" << false << false << false;
    QTest::newRow("Все, ordinary user") << "all" << false << true << false;
    QTest::newRow("small folder B") << "b" << false << false << false;
    QTest::newRow("Все, sorted by number") << "all" << true << false << false;
    QTest::newRow("Все, fast list") << "all" << false << false << true;
  }
  void readInKeyPages() {
    QFETCH(QString, folder);
    QFETCH(bool, sorted);
    QFETCH(bool, restricted);
    QFETCH(bool, fast);
    kvtest::RegisterDb f;
    f.db.exec(QStringLiteral("UPDATE Setings SET OPTIN_DOG_LIST = ?"), {fast ? 1 : 0});
    const int n = 3000;
    QSet<QString> inAll, inB;
    {
      db::Transaction t(f.db);
      QSqlQuery q(f.db.connection());
      q.prepare(QStringLiteral("INSERT INTO Dogovor (Noner_doc, PAPK_ID, Papka, Summa) VALUES (?, ?, ?, '1000')"));
      QSqlQuery act(f.db.connection());
      act.prepare(QStringLiteral("INSERT INTO ACT (DOC_ID, TYPE_ACT, SUMM_ACT) VALUES (?, 0, ?)"));
      for (int i = 0; i < n; ++i) {
        // Every 7th in B, every 11th deleted, every 13th in the folder denied to the user.
        const qint64 folderId = i % 11 == 0 ? f.deleted : i % 13 == 0 ? f.denied : i % 7 == 0 ? f.b : f.a;
        const QString number = QStringLiteral("N%1").arg(i, 5, 10, QLatin1Char('0'));
        q.addBindValue(number);
        q.addBindValue(folderId);
        q.addBindValue(f.folderName(folderId));
        QVERIFY(q.exec());
        // Its acts sum to its own index, so a sum taken from another page shows.
        const qint64 id = q.lastInsertId().toLongLong();
        for (int k = 0; k < 2; ++k) {
          act.addBindValue(id);
          act.addBindValue(i / 2.0);
          QVERIFY(act.exec());
        }
        if (folderId == f.deleted || (restricted && folderId == f.denied)) continue;
        inAll.insert(number);
        if (folderId == f.b) inB.insert(number);
      }
      t.commit();
    }
    if (restricted) f.restrict();
    ContractRegisterWindow w(f.session);
    w.list()->setFolder(folder == QLatin1String("b") ? f.b : f.all);
    if (sorted) {
      w.show();
      const QList<shapes::ListColumn>& cols = w.list()->definition().columns;
      int numberColumn = 0;
      while (cols[numberColumn].field != QLatin1String("Noner_doc")) ++numberColumn;
      w.list()->grid()->sortByColumn(numberColumn, Qt::DescendingOrder);
      QTRY_VERIFY(w.list()->lastSql().contains(QStringLiteral("ORDER BY")));
    } else {
      w.list()->reload();
    }
    QCOMPARE(w.list()->lastSql().contains(QStringLiteral("SUMM_ALL_ACT")), !fast);
    QTRY_VERIFY_WITH_TIMEOUT(!w.list()->reading(), 30000);
    QStringList numbers;
    for (int r = 0; r < w.list()->rowCount(); ++r) {
      const QString number = w.list()->value(r, QStringLiteral("Noner_doc")).toString();
      numbers << number;
      if (!fast) QCOMPARE(w.list()->value(r, QStringLiteral("SUMM_ALL_ACT")).toDouble(), number.mid(1).toInt() / 1.0);
    }
    const QSet<QString> expected = folder == QLatin1String("b") ? inB : inAll;
    QCOMPARE(numbers.size(), expected.size());
    QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()), expected);
    if (sorted) {
      QStringList desc = numbers;
      std::sort(desc.begin(), desc.end(), std::greater<QString>());
      QCOMPARE(numbers, desc);
    }
  }

  // The user's arrangement of the register's columns is theirs at the next start, kept in
  // their USERS row; the first show's fitting to the texts is not saved as theirs.
  void layoutKeptPerUser() {
    kvtest::RegisterDb f;
    f.db.exec(QStringLiteral("INSERT INTO USERS (\"Код\", NAME_US, PRAVA) VALUES (7, 'Петров', 'Администратор')"));
    f.contract(QStringLiteral("c1"), f.a);
    const QString stored = QStringLiteral("SELECT cxGridDBTableView1 FROM USERS WHERE \"Код\" = 7");
    int number = 0;
    {
      ContractRegisterWindow w(f.session);
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      QTest::qWait(700);
      QVERIFY(f.value(stored).isNull());
      const QList<shapes::ListColumn>& cols = w.list()->definition().columns;
      while (cols[number].field != QLatin1String("Noner_doc")) ++number;
      QHeaderView* h = w.list()->grid()->horizontalHeader();
      h->resizeSection(number, 333);
      h->moveSection(h->visualIndex(number), h->visualIndex(number) + 3);
      QTRY_VERIFY(!f.value(stored).isNull());
      const QVariant unsorted = f.value(stored);
      w.list()->grid()->sortByColumn(number, Qt::DescendingOrder);
      QTRY_VERIFY(f.value(stored) != unsorted);
    }
    // The kept order is the first read's: the register reads once when it shows.
    ContractRegisterWindow again(f.session);
    QStringList reads;
    connect(again.list(), &ui::ListForm::reloaded, this, [&] { reads << again.list()->lastSql(); });
    again.show();
    QCoreApplication::processEvents();
    QCOMPARE(reads.size(), 1);
    QVERIFY(reads.first().contains(QStringLiteral("ORDER BY")));
    QHeaderView* h = again.list()->grid()->horizontalHeader();
    QCOMPARE(h->sortIndicatorSection(), number);
    QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(h->sectionSize(number), 333);
    QCOMPARE(h->visualIndex(number), number + 3);
    // The service columns stay hidden whatever was saved.
    for (int i = 0; i < serviceColumns().size(); ++i) QVERIFY(h->isSectionHidden(i));
    QCOMPARE(f.dialogs.calls().size(), 0);
  }

  void rowColours_data() {
    QTest::addColumn<QVariantList>("row");  // is_sog, Data_o, Sost, Bessroch, days, Dop3, DATE_END_WORK, DATE_WORK
    QTest::addColumn<int>("mark");
    const QString open = QStringLiteral("Открыт");
    QTest::newRow("nothing") << QVariantList{QVariant(), QVariant(), open, 0, 0, QVariant(), QVariant(), QVariant()} << int(contracts::RowMark::None);
    QTest::newRow("approvals open") << QVariantList{0, QVariant(), open, 0, 0, QVariant(), QVariant(), QVariant()} << int(contracts::RowMark::ApprovalsOpen);
    QTest::newRow("approvals overdue") << QVariantList{1, QVariant(), open, 0, 0, QVariant(), QVariant(), QVariant()} << int(contracts::RowMark::ApprovalsOverdue);
    QTest::newRow("ending tomorrow, 5 days") << QVariantList{1, "16.03.2026", open, 0, 5, QVariant(), QVariant(), QVariant()} << int(contracts::RowMark::Ending);
    QTest::newRow("ending but closed") << QVariantList{QVariant(), "16.03.2026", "Закрыт", 0, 5, QVariant(), QVariant(), QVariant()} << int(contracts::RowMark::None);
    QTest::newRow("ending but perpetual") << QVariantList{QVariant(), "16.03.2026", open, 1, 5, QVariant(), QVariant(), QVariant()} << int(contracts::RowMark::None);
    QTest::newRow("expired") << QVariantList{QVariant(), "14.03.2026", open, 0, 5, QVariant(), QVariant(), QVariant()} << int(contracts::RowMark::Expired);
    QTest::newRow("expired, extended into the future") << QVariantList{QVariant(), "14.03.2026", open, 0, 5, "01.04.2026", QVariant(), QVariant()} << int(contracts::RowMark::None);
    QTest::newRow("expired, extension passed") << QVariantList{QVariant(), "14.03.2026", open, 0, 5, "01.03.2026", QVariant(), QVariant()} << int(contracts::RowMark::Expired);
    QTest::newRow("work date passed") << QVariantList{QVariant(), "14.03.2026", open, 0, 0, QVariant(), "2026-03-10", "2026-01-10"} << int(contracts::RowMark::WorkOverdue);
    QTest::newRow("work end without start") << QVariantList{0, QVariant(), open, 0, 0, QVariant(), "2026-03-10", QVariant()} << int(contracts::RowMark::ApprovalsOpen);
  }
  void rowColours() {
    QFETCH(QVariantList, row);
    QFETCH(int, mark);
    const contracts::RowFacts facts{row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]};
    QCOMPARE(int(contracts::rowMark(facts, QDateTime(QDate(2026, 3, 15), QTime(12, 0)))), mark);
  }

  // The colours are the window system's BGR values turned round once; the legend in its order.
  void coloursAndLegend() {
    QCOMPARE(contracts::rowColour(contracts::RowMark::Expired), QColor(0xFF, 0x53, 0x09));
    QCOMPARE(contracts::rowColour(contracts::RowMark::ApprovalsOpen), QColor(0x6B, 0xCD, 0xF8));
    QCOMPARE(contracts::rowColour(contracts::RowMark::ApprovalsOverdue), QColor(0xED, 0xF8, 0x89));
    QCOMPARE(contracts::rowColour(contracts::RowMark::Ending), QColor(0x89, 0xE7, 0xBA));
    QCOMPARE(contracts::rowColour(contracts::RowMark::WorkOverdue), QColor(0xE0, 0x77, 0xE6));
    QVERIFY(!contracts::rowColour(contracts::RowMark::None).isValid());
    QStringList captions;
    for (const contracts::LegendEntry& e : contracts::registerLegend()) captions << e.caption.trimmed();
    QCOMPARE(captions, (QStringList{"- просроченные договоры", "- просроченные согласования", "- истекающие договоры",
                                    "- открытые согласования", "- просроч. дата выполнения"}));
    QCOMPARE(contracts::registerLegend()[3].colour, QColor(0x86, 0xD7, 0xF9));
  }

  void tableExistsAndCopyRows() {
    kvtest::RegisterDb f;
    QVERIFY(tableExists(f.db, QStringLiteral("users")));
    QVERIFY(!tableExists(f.db, QStringLiteral("nosuch")));
    QCOMPARE(copyRows(f.db, QStringLiteral("Код"), {}, {QStringLiteral("SELECT * FROM Dogovor WHERE \"Код\" = 0"), {}},
                      QStringLiteral("Dogovor"), {}, 5),
             0);
    const qint64 c = f.contract(QStringLiteral("orig"), f.a);
    const qint64 copy = copyRows(f.db, QStringLiteral("Код"), {}, {QStringLiteral("SELECT * FROM Dogovor WHERE \"Код\" = ?"), {c}},
                                 QStringLiteral("Dogovor"), {}, c);
    QVERIFY(copy > c);
    QCOMPARE(f.value(QStringLiteral("SELECT Noner_doc || '/' || ORIGIN_ID FROM Dogovor WHERE \"Код\" = ?"), {copy}).toString(),
             QStringLiteral("orig/%1").arg(c));
  }
};

KV_TEST(TestRegisterList)
#include "test_registerlist.moc"
