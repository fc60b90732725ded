#include <QChart>
#include <QChartView>
#include <QSemaphore>
#include <QTest>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>

#include "core/db/database.h"
#include "core/db/readworker.h"
#include "core/pickers.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/skins.h"
#include "contractregister/charts.h"
#include "contractregister/registerreports.h"
#include "contractregister/sumtotals.h"
#include "contractregister/ui/chartwindows.h"
#include "contractregister/ui/reportwindows.h"
#include "registerfixture.h"
#include "screenroom.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;

namespace totalstests {

QString t8(const char* s) { return QString::fromUtf8(s); }

// The row of each contract number, by column name.
QMap<QString, QVariantMap> totalsRows(kvtest::RegisterDb& f, const SumTotalsFilter& filter = {}) {
  const db::SqlPiece q = buildSumTotalsReport(f.session, filter);
  QSqlQuery r = f.db.exec(q.sql, q.binds);
  QMap<QString, QVariantMap> out;
  while (r.next()) {
    QVariantMap row;
    const QSqlRecord rec = r.record();
    for (int i = 0; i < rec.count(); ++i)
      if (!row.contains(rec.fieldName(i))) row.insert(rec.fieldName(i), r.value(i));
    out.insert(row.value(QStringLiteral("DocNumber")).toString(), row);
  }
  return out;
}

QSet<QString> approvals(kvtest::RegisterDb& f, const ApprovalReportFilter& filter) {
  const db::SqlPiece q = buildApprovalReport(f.session, filter);
  QSqlQuery r = f.db.exec(q.sql, q.binds);
  QSet<QString> out;
  while (r.next()) out.insert(r.value(QStringLiteral("DocNumber")).toString() + QLatin1Char('/') +
                              r.value(QStringLiteral("name_sog")).toString());
  return out;
}

}  // namespace totalstests

using namespace totalstests;

class TestReportTotals : public QObject {
  Q_OBJECT
 private slots:
  // Every column of the totals fixture: unmarked documents count as unsigned, those without a
  // sub-kind as actual; nothing to add or subtract is 0; snapshots add nothing.
  void totalsOfTheFixture() {
    kvtest::RegisterDb f;
    f.fillTotals();
    QMap<QString, QVariantMap> rows = totalsRows(f);
    QCOMPARE(QSet<QString>(rows.keyBegin(), rows.keyEnd()), (QSet<QString>{t8("T"), t8("E"), t8("Tsub")}));
    const QVariantMap t = rows.value(t8("T"));
    const std::pair<const char*, double> expected[] = {
        {"sum_plan_sum", 400},          {"sum_fact_sum", 150},           {"cursum", 1000},
        {"sumdoh", 1000},               {"sumras", 0},                   {"rashodohod", 1000},
        {"SUMM_ALL_ACT_FACT", 1125},    {"SUMM_CHECK_ACT_FACT", 1100},   {"SUMM_UNCHECK_ACT_FACT", 25},
        {"SUMM_ALL_ACT_PLAN", 7},       {"SUMM_CHECK_ACT_PLAN", 7},      {"SUMM_UNCHECK_ACT_PLAN", 0},
        {"SUMM_ALL_SHET_FACT", 300},    {"SUMM_CHECK_SHET_FACT", 120},   {"SUMM_UNCHECK_SHET_FACT", 180},
        {"SUMM_ALL_SHETF_FACT", 230},   {"SUMM_CHECK_SHETF_FACT", 200},  {"SUMM_UNCHECK_SHETF_FACT", 30},
        {"SUMM_CHECK_UPD_FACT", 50},    {"SUMM_UNCHECK_UPD_FACT", 0},    {"SUMM_CHECK_KS3_FACT", 40},
        {"SUMM_ALL_KS2_FACT", 0},       {"SUMM_UNCHECK_TORG12_FACT", 60}, {"SUMM_TRAT_FACT", 75},
        {"SUMM_TRAT_PLAN", 90},         {"SUMM_SALE_NDS_SPECIF", 33},    {"rent_fact", 730},
        {"rent_plan", 710},             {"DOG_PLAT_SUM", 930},           {"DOG_CHECK_ACT", -107},
        {"DOG_CHECK_SHET", 880},        {"DOG_CHECK_UPD", 990},          {"DOG_CHECK_SHETF", 800},
        {"DOG_CHECK_KS2", 1000},        {"DOG_CHECK_KS3", 960},
    };
    for (const auto& [column, value] : expected)
      QVERIFY2(qFuzzyCompare(1 + t.value(QString::fromLatin1(column)).toDouble(), 1 + value),
               qPrintable(QStringLiteral("%1 = %2").arg(QString::fromLatin1(column), t.value(QString::fromLatin1(column)).toString())));
    // A contract with nothing on it: every sum is 0, never empty; the differences are its sum.
    const QVariantMap e = rows.value(t8("E"));
    for (const QString& c : sumTotalsSwitchedColumns()) {
      QVERIFY2(!e.value(c).isNull(), qPrintable(c));
      const double want = c.startsWith(QLatin1String("DOG_CHECK")) || c.startsWith(QLatin1String("rent_")) || c == t8("ostatok")
                              ? (c == t8("ostatok") ? 0 : 500)
                              : 0;
      QVERIFY2(qFuzzyCompare(1 + e.value(c).toDouble(), 1 + want), qPrintable(c));
    }

    // The document side takes every document sum, not payments or costs; captions follow it.
    SumTotalsFilter income;
    income.side = DocumentSide::Income;
    rows = totalsRows(f, income);
    QCOMPARE(rows.value(t8("T")).value(QStringLiteral("SUMM_ALL_ACT_FACT")).toDouble(), 125.0);
    QCOMPARE(rows.value(t8("T")).value(QStringLiteral("DOG_CHECK_ACT")).toDouble(), 893.0);
    QCOMPARE(rows.value(t8("T")).value(QStringLiteral("SUMM_TRAT_FACT")).toDouble(), 75.0);
    SumTotalsFilter other;
    other.side = DocumentSide::Other;
    other.sideValue = t8("Прочее'); DROP TABLE ACT; --");
    rows = totalsRows(f, other);
    QCOMPARE(rows.value(t8("T")).value(QStringLiteral("SUMM_ALL_ACT_FACT")).toDouble(), 0.0);
    bool captioned = false;
    for (const ReportColumn& c : sumTotalsReport(other).columns)
      if (c.field == QLatin1String("SUMM_ALL_ACT_FACT")) captioned = c.caption == t8("Сумма по актам (факт.) (Прочее'); DROP TABLE ACT; --)");
    QVERIFY(captioned);
  }

  // The filters: "Другой" is an empty or missing kind; the role is a part of a party's role;
  // the period needs both dates; a restricted user sees only what the register shows.
  void totalsFilters() {
    kvtest::RegisterDb f;
    const qint64 t = f.fillTotals();
    f.db.exec(QStringLiteral("UPDATE Dogovor SET Data_z = '10.03.2026' WHERE \"Код\" = ?"), {t});
    f.db.insert(QStringLiteral("Spisok_agent"), {{QStringLiteral("DOG_ID"), t}, {QStringLiteral("rol_contr"), t8("Заказчик, Плательщик")}});
    f.contract(t8("hidden"), f.denied);
    auto numbers = [&f](const SumTotalsFilter& filter) {
      const auto rows = totalsRows(f, filter);
      return QSet<QString>(rows.keyBegin(), rows.keyEnd());
    };
    SumTotalsFilter otherKind, role, period, halfPeriod;
    otherKind.kindOn = true;
    otherKind.kind = t8("Другой");
    role.roleOn = true;
    role.role = t8("плательщик");
    period.from = QDate(2026, 3, 10);
    period.to = QDate(2026, 3, 10);
    halfPeriod.from = QDate(2030, 1, 1);
    const std::pair<SumTotalsFilter, QSet<QString>> cases[] = {
        {otherKind, {t8("E"), t8("Tsub"), t8("hidden")}},
        {role, {t8("T")}},
        {period, {t8("T")}},
        {halfPeriod, {t8("T"), t8("E"), t8("Tsub"), t8("hidden")}},
    };
    for (const auto& [filter, want] : cases) QCOMPARE(numbers(filter), want);
    f.restrict();
    QCOMPARE(numbers({}), (QSet<QString>{t8("T"), t8("E"), t8("Tsub")}));
    // The hidden-sums right: no money column and no footer sum is left.
    f.session.hideContractSums = true;
    const RegisterReport r = sumTotalsReport();
    QVERIFY(reportSumColumns(f.session, r).isEmpty());
    const shapes::ListDeclaration d = reportDeclaration(f.session, r, buildSumTotalsReport(f.session, {}));
    for (const shapes::ListColumn& c : d.columns) QVERIFY2(!sumTotalsSwitchedColumns().contains(c.field), qPrintable(c.field));
  }

  // The approvals report: the period, a part of the approver, the owner radios (an approval of
  // a deleted agreement is a contract's), and only the contracts the user may see.
  void approvalReportFilters() {
    kvtest::RegisterDb f;
    const qint64 one = f.contract(t8("one"), f.a);
    const qint64 denied = f.contract(t8("den"), f.denied);
    const qint64 agreement = f.db.insert(QStringLiteral("Postavshik"), {{QStringLiteral("DOG_ID"), one}});
    auto step = [&f](qint64 dog, const char* who, const char* when, qint64 agr) {
      f.db.insert(QStringLiteral("Soglas_tab"), {{QStringLiteral("DOG_ID"), dog}, {QStringLiteral("name_sog"), t8(who)},
                                                {QStringLiteral("data_soglas"), QString::fromLatin1(when)},
                                                {QStringLiteral("DOP_SOG_ID"), agr}});
    };
    step(one, "Петров", "2026-03-31 17:30:00", 0);
    step(one, "Сидоров", "2026-04-02 09:00:00", agreement);
    step(one, "Орлов", "2026-04-03 09:00:00", 9999);  // its agreement was deleted
    step(denied, "Петров", "2026-03-05 09:00:00", 0);
    ApprovalReportFilter period, who, agreements, contracts;
    period.from = QDate(2026, 3, 1);
    period.to = QDate(2026, 3, 31);
    who.approver = t8("сидор");
    agreements.owner = ApprovalOwner::AgreementsOnly;
    contracts.owner = ApprovalOwner::ContractsOnly;
    const std::pair<ApprovalReportFilter, QSet<QString>> cases[] = {
        {period, {t8("one/Петров"), t8("den/Петров")}},
        {who, {t8("one/Сидоров")}},
        {agreements, {t8("one/Сидоров")}},
        {contracts, {t8("one/Петров"), t8("one/Орлов"), t8("den/Петров")}},
    };
    for (const auto& [filter, want] : cases) QCOMPARE(approvals(f, filter), want);
    f.restrict();
    QCOMPARE(approvals(f, period), QSet<QString>{t8("one/Петров")});
  }

  // The pies: the period's last day counts whatever the time, "Другой" is an empty or missing
  // kind, "Все" as the folder narrows nothing, "Удалённые" and denied folders count nowhere, and
  // the hidden-sums right leaves the sum pies without values.
  void diagramFiguresKeepToRights() {
    kvtest::RegisterDb f;
    const qint64 inc = f.contract(t8("inc"), f.a, {{QStringLiteral("Dop_d3"), t8("Доходный")}, {QStringLiteral("Data_z"), QStringLiteral("31.03.2026")}});
    const qint64 none = f.contract(t8("none"), f.b, {{QStringLiteral("Data_z"), QStringLiteral("01.03.2026")}});
    f.contract(t8("gone"), f.deleted, {{QStringLiteral("Dop_d3"), t8("Доходный")}, {QStringLiteral("Data_z"), QStringLiteral("05.03.2026")}});
    const qint64 denied = f.contract(t8("den"), f.denied, {{QStringLiteral("Data_z"), QStringLiteral("05.03.2026")}});
    auto bill = [&f](qint64 dog, double sum, const char* paid, const char* when) {
      f.db.insert(QStringLiteral("ACT"), {{QStringLiteral("DOC_ID"), dog}, {QStringLiteral("TYPE_ACT"), 2}, {QStringLiteral("SUMM_ACT"), sum},
                                          {QStringLiteral("PLAT_YES"), paid ? QVariant(t8(paid)) : QVariant()},
                                          {QStringLiteral("DATE_ACT"), QString::fromLatin1(when)}});
    };
    bill(inc, 100, "Да", "2026-03-31 18:00:00");
    bill(none, 30, nullptr, "2026-03-02 00:00:00");
    bill(denied, 7, nullptr, "2026-03-02 00:00:00");
    DiagramFilter march;
    march.from = QDate(2026, 3, 1);
    march.to = QDate(2026, 3, 31);
    auto slices = [&f](const DiagramFilter& d, int pie) {
      const QList<PieFigure> p = diagramFigures(f.session, d);
      return std::pair{p[pie].slices.value(0).value, p[pie].slices.value(1).value};
    };
    QCOMPARE(slices(march, 0), (std::pair{37.0, 100.0}));
    f.restrict();
    QCOMPARE(slices(march, 0), (std::pair{30.0, 100.0}));
    QCOMPARE(slices(march, 5), (std::pair{1.0, 0.0}));  // by count: "gone" and "den" are not counted
    DiagramFilter other = march, all = march, inA = march, one = march;
    other.kindOn = true;
    other.kind = t8("Другой");
    all.folderOn = true;
    all.folderId = f.all;
    inA.folderOn = true;
    inA.folderId = f.a;
    one.contractId = none;
    QCOMPARE(slices(other, 0), (std::pair{30.0, 0.0}));
    QCOMPARE(slices(all, 0), (std::pair{30.0, 100.0}));
    QCOMPARE(slices(inA, 0), (std::pair{30.0, 100.0}));  // B is below A
    QCOMPARE(slices(one, 0), (std::pair{30.0, 0.0}));
    DiagramFilter empty = march;
    empty.from = empty.to = QDate(2020, 1, 1);
    QCOMPARE(diagramFigures(f.session, empty)[0].slices.size(), 2);  // two zero slices
    f.session.hideContractSums = true;
    const QList<PieFigure> hidden = diagramFigures(f.session, march);
    for (const PieFigure& p : hidden) QCOMPARE(p.hidden, p.sums);
    QVERIFY(!hidden[5].hidden && hidden[5].slices.size() == 2);
  }

  void pictureNames() {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"a", "Картинка (*.bmp)", "a.bmp"},         {"a.bmp", "Картинка (*.bmp)", "a.bmp"},
        {"a", "Картинка PNG (*.png)", "a.png"},     {"a.PNG", "", "a.PNG"},
        {"a.jpg", "", "a.jpg.bmp"},
    };
    for (const auto& [chosen, filter, want] : cases) QCOMPARE(pictureFileName(t8(chosen), t8(filter)), t8(want));
  }

  // The windows: the sum-totals column switch restores every column, its footer counts rows
  // and marks; the approvals page runs; the diagrams save a picture under its own extension.
  void windows() {
    kvtest::RegisterDb f;
    const qint64 t = f.fillTotals();
    f.db.insert(QStringLiteral("CHECK_DOC"), {{QStringLiteral("ID_USER"), 7}, {QStringLiteral("ID_DOC"), t}, {QStringLiteral("CHECK_FIELD"), 1}});
    SumTotalsWindow w(f.session);
    w.show();
    w.runReport();
    QCOMPARE(w.list()->rowCount(), 3);
    QTRY_VERIFY(w.footer()->text().contains(t8("Всего-3")));
    QVERIFY(w.footer()->text().contains(t8("Отмеченные-1")));
    QTableView* grid = w.list()->grid();
    const int torg = w.columnOf(QStringLiteral("SUMM_ALL_TORG12_FACT"));
    const int act = w.columnOf(QStringLiteral("SUMM_ALL_ACT_FACT"));
    const int plan = w.columnOf(QStringLiteral("sum_plan_sum"));
    QVERIFY(torg >= 0 && act >= 0 && plan >= 0);
    w.groupPick->setCurrentText(t8("ТОРГ-12"));
    QVERIFY(!grid->isColumnHidden(torg) && grid->isColumnHidden(act) && grid->isColumnHidden(plan));
    QVERIFY(!grid->isColumnHidden(w.columnOf(QStringLiteral("Noner_doc"))));
    w.groupPick->setCurrentText(t8("Все"));
    for (const QString& c : sumTotalsSwitchedColumns()) QVERIFY2(!grid->isColumnHidden(w.columnOf(c)), qPrintable(c));
    // The side's caption comes with the next run, not before.
    w.sideIncome->setChecked(true);
    QCOMPARE(grid->model()->headerData(act, Qt::Horizontal).toString(), t8("Сумма по актам (факт.)"));
    w.runReport();
    QCOMPARE(w.list()->grid()->model()->headerData(act, Qt::Horizontal).toString(), t8("Сумма по актам (факт.) (доход)"));

    f.db.insert(QStringLiteral("Soglas_tab"), {{QStringLiteral("DOG_ID"), t}, {QStringLiteral("name_sog"), t8("Петров")}});
    registerPicker(QStringLiteral("person"), [](Session&, const PickContext&, QWidget*) -> std::optional<Picked> {
      return Picked{5, t8("Петров"), {}};
    });
    ApprovalReportWindow a(f.session);
    a.findChild<QAbstractButton*>(QStringLiteral("cxButtonEdit3Pick"))->click();
    QCOMPARE(a.approver->text(), t8("Петров"));
    QCOMPARE(a.approver->property("pickedId").toLongLong(), 5);
    // Closed without a choice: the editor keeps what it held.
    registerPicker(QStringLiteral("person"), [](Session&, const PickContext&, QWidget*) -> std::optional<Picked> { return std::nullopt; });
    a.findChild<QAbstractButton*>(QStringLiteral("cxButtonEdit3Pick"))->click();
    QCOMPARE(a.approver->text(), t8("Петров"));
    a.runReport();
    QCOMPARE(a.list()->rowCount(), 1);
    QCOMPARE(a.list()->currentValue(QStringLiteral("DocKOD")).toLongLong(), t);
    registerPicker(QStringLiteral("person"), {});

    // The diagrams' sums are read on the session's read worker: the page shows at once, the pies
    // when the sums come.
    QSemaphore gate;
    const auto open = qScopeGuard([&gate] { gate.release(); });
    f.session.database().reader().run<int>([&gate](const db::Database&) {
      gate.acquire();
      return 0;
    });
    TFormDiargamm d(f.session);
    d.show();
    QVERIFY(ui::dateOf(d.from).isValid() && ui::dateOf(d.to) == QDate::currentDate());
    QVERIFY(d.reading());
    QCOMPARE(d.figures().size(), 0);
    gate.release();
    QTRY_COMPARE(d.figures().size(), 7);
    QVERIFY(!d.reading());
    QCOMPARE(d.chart(0)->chart()->series().size(), 1);
    QTemporaryDir dir;
    QVERIFY(d.savePicture(dir.filePath(QStringLiteral("pies.png"))));
    QVERIFY(d.savePicture(dir.filePath(QStringLiteral("pies"))));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("pies.bmp"), QStringLiteral("pies.png")}));

    // Each page fits the reports tab of a 1024x768 screen, also at the larger font.
    for (int fontSize : {0, 12})
      for (QWidget* page : std::initializer_list<QWidget*>{&w, &a, &d}) {
        ui::applyFontSize(page, fontSize);
        const QStringList tooLarge = kvtest::tooLargeFor(page, QSize(1000, 560));
        QVERIFY2(tooLarge.isEmpty(), qPrintable(QString::number(fontSize) + QStringLiteral(": ") + tooLarge.join(QStringLiteral("; "))));
      }
  }
};

KV_TEST(TestReportTotals)
#include "test_reporttotals.moc"
