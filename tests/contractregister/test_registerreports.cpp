#include <QTest>

#include "core/db/database.h"
#include <QLabel>
#include <QLineEdit>
#include <QSqlRecord>
#include <QTableView>
#include <QMenu>
#include <QToolBar>

#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/registerreports.h"
#include "contractregister/ui/registerreportswindow.h"
#include "modal.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;

namespace reporttests {

using K = RegisterReportKind;

QString u8(const char* s) { return QString::fromUtf8(s); }

// The numbers of the contracts a report's rows belong to.
QSet<QString> contractsOf(kvtest::RegisterDb& f, K kind, const ReportFilter& filter = {},
                          const std::optional<QList<qint64>>& scope = std::nullopt) {
  const db::SqlPiece q = buildRegisterReport(f.session, registerReport(kind), filter, scope);
  QSet<QString> out;
  QSqlQuery rows = f.db.exec(q.sql, q.binds);
  const int col = rows.record().indexOf(QStringLiteral("DocNumber"));
  while (rows.next()) out.insert(rows.value(col).toString());
  return out;
}

// One child row of every kind for a contract, so each report has something of it to show.
void fillChildren(kvtest::RegisterDb& f, qint64 id) {
  f.db.insert(QStringLiteral("Grafic_Plat"), {{QStringLiteral("DOG_ID"), id}, {QStringLiteral("Summa_graf"), QStringLiteral("100")},
                                              {QStringLiteral("Data_graf"), QStringLiteral("2026-03-10")}});
  f.db.insert(QStringLiteral("Soglas_tab"), {{QStringLiteral("DOG_ID"), id}, {QStringLiteral("name_sog"), QStringLiteral("x")}});
  f.db.insert(QStringLiteral("Spisok_agent"), {{QStringLiteral("DOG_ID"), id}, {QStringLiteral("Name_ag"), QStringLiteral("y")}});
  f.db.insert(QStringLiteral("pretenz"), {{QStringLiteral("DOG_ID"), id}});
  f.db.insert(QStringLiteral("sud_del"), {{QStringLiteral("DOG_ID"), id}});
  f.db.insert(QStringLiteral("Postavshik"), {{QStringLiteral("DOG_ID"), id}});
}

}  // namespace reporttests

using namespace reporttests;

class TestRegisterReports : public QObject {
  Q_OBJECT
 private slots:
  // Every report over contracts or their records shows, to an ordinary user, only what the
  // register would: no snapshots, nothing of "Удалённые", the denied folder or others' access lists.
  void everyReportKeepsToTheVisibleContracts() {
    kvtest::RegisterDb f;
    f.fillVisibility();
    QSqlQuery all = f.db.exec(QStringLiteral("SELECT \"Код\" FROM Dogovor"));
    QList<qint64> ids;
    while (all.next()) ids << all.value(0).toLongLong();
    for (qint64 id : ids) {
      fillChildren(f, id);
      f.db.insert(QStringLiteral("Files"), {{QStringLiteral("DOG_ID"), id}});
    }
    f.restrict();
    const QSet<QString> mayNotSee = {u8("inDeleted"), u8("snapshot"), u8("inDenied"), u8("othersOnly")};
    for (const RegisterReport& r : registerReports()) {
      if (r.contractKey.isEmpty()) continue;
      const QSet<QString> got = contractsOf(f, r.kind);
      QVERIFY2(!got.intersects(mayNotSee), qPrintable(r.title));
      if (r.kind == K::Payments || r.kind == K::Approvers || r.kind == K::Claims || r.kind == K::FixedTerm)
        QVERIFY2(got.contains(u8("mine")) && got.contains(u8("inB")), qPrintable(r.title));
    }
    // The contacts list has no contract data and shows to everyone.
    const qint64 agent = f.db.insert(QStringLiteral("ContrAgent"), {{QStringLiteral("name_agent"), u8("Ромашка")}});
    f.db.insert(QStringLiteral("ispoln"), {{QStringLiteral("AGENT_ID"), agent}, {QStringLiteral("name_ispoln"), u8("Иванов")}});
    const db::SqlPiece q = buildRegisterReport(f.session, registerReport(K::CounterpartyContacts), {}, QList<qint64>{});
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(q.sql), q.binds), 1);
  }

  // The scope, the period (both ends included, only with both dates), the folder with its sub-folders.
  void scopePeriodAndFolder() {
    kvtest::RegisterDb f;
    const qint64 inA = f.contract(u8("inA"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("01.03.2026")}});
    const qint64 inB = f.contract(u8("inB"), f.b, {{QStringLiteral("Data_z"), QStringLiteral("31.03.2026")}});
    const qint64 other = f.contract(u8("other"), f.denied, {{QStringLiteral("Data_z"), QStringLiteral("01.04.2026")}});
    for (qint64 id : {inA, inB, other}) fillChildren(f, id);
    f.db.insert(QStringLiteral("CHECK_DOC"), {{QStringLiteral("ID_USER"), 7}, {QStringLiteral("ID_DOC"), other},
                                              {QStringLiteral("CHECK_FIELD"), 1}});
    f.db.insert(QStringLiteral("CHECK_DOC"), {{QStringLiteral("ID_USER"), 99}, {QStringLiteral("ID_DOC"), inA},
                                              {QStringLiteral("CHECK_FIELD"), 1}});
    const RegisterListState list{inB, {inA, inB}};
    QCOMPARE(contractsOf(f, K::OpenContracts, {}, listRegisterContractIds(f.session, ReportScope::All, list)),
             (QSet<QString>{u8("inA"), u8("inB"), u8("other")}));
    QCOMPARE(contractsOf(f, K::Payments, {}, listRegisterContractIds(f.session, ReportScope::Current, list)),
             QSet<QString>{u8("inB")});
    QCOMPARE(contractsOf(f, K::Approvers, {}, listRegisterContractIds(f.session, ReportScope::List, list)),
             (QSet<QString>{u8("inA"), u8("inB")}));
    // Marks are the user's own, in or out of the list.
    QCOMPARE(contractsOf(f, K::Claims, {}, listRegisterContractIds(f.session, ReportScope::AllMarked, list)),
             QSet<QString>{u8("other")});
    QCOMPARE(contractsOf(f, K::OpenContracts, {}, listRegisterContractIds(f.session, ReportScope::MarkedInList, {0, {inA, other}})),
             QSet<QString>{u8("other")});
    // Nothing marked in the list, nothing selected: empty, never every contract.
    QVERIFY(contractsOf(f, K::OpenContracts, {}, listRegisterContractIds(f.session, ReportScope::MarkedInList, list)).isEmpty());
    QVERIFY(contractsOf(f, K::CourtCases, {}, listRegisterContractIds(f.session, ReportScope::Current, {})).isEmpty());

    const QDate from(2026, 3, 1), to(2026, 3, 31);
    QCOMPARE(contractsOf(f, K::OpenContracts, {from, to}), (QSet<QString>{u8("inA"), u8("inB")}));
    QCOMPARE(contractsOf(f, K::OpenContracts, {from, {}}).size(), 3);  // one date: no period
    QCOMPARE(contractsOf(f, K::Payments, {QDate(2026, 3, 10), QDate(2026, 3, 10)}).size(), 3);
    QCOMPARE(contractsOf(f, K::Payments, {QDate(2026, 3, 11), QDate(2026, 3, 12)}).size(), 0);
    ReportFilter folder;
    folder.folderOn = true;
    folder.folderId = f.a;
    QCOMPARE(contractsOf(f, K::Payments, folder), (QSet<QString>{u8("inA"), u8("inB")}));
    QCOMPARE(contractsOf(f, K::ClosedContracts, folder), QSet<QString>{});
  }

  // Sums are 0 when there is nothing to add, sub-contract sums leave snapshots out, and the
  // hidden-sums right takes every money column and footer away.
  void sumsAndHiddenSums() {
    kvtest::RegisterDb f;
    const qint64 main = f.contract(u8("main"), f.a, {{QStringLiteral("Summa"), u8("1 000,50")}});
    const qint64 sub = f.contract(u8("sub"), f.a, {{QStringLiteral("DOG_ID"), main}, {QStringLiteral("Summa"), QStringLiteral("300")}});
    f.contract(u8("subCopy"), f.a, {{QStringLiteral("DOG_ID"), main}, {QStringLiteral("ORIGIN_ID"), sub},
                                    {QStringLiteral("Summa"), QStringLiteral("300")}});
    f.db.insert(QStringLiteral("Grafic_Plat"), {{QStringLiteral("DOG_ID"), main}, {QStringLiteral("Summa_graf"), QStringLiteral("100")}});
    db::SqlPiece q = buildRegisterReport(f.session, registerReport(K::WithSubcontracts), {}, std::nullopt);
    QSqlQuery r = f.db.exec(q.sql, q.binds);
    QVERIFY(r.next());
    QCOMPARE(r.value(QStringLiteral("SUM2")).toDouble(), 300.0);
    QCOMPARE(r.value(QStringLiteral("SUM3")).toDouble(), 700.5);
    QVERIFY(!r.next());
    q = buildRegisterReport(f.session, registerReport(K::Payments), {}, std::nullopt);
    r = f.db.exec(q.sql, q.binds);
    QVERIFY(r.next());
    QCOMPARE(r.value(QStringLiteral("curplat")).toDouble(), 0.0);
    QVERIFY(!r.value(QStringLiteral("curplat")).isNull());

    QVERIFY(!reportSumColumns(f.session, registerReport(K::Payments)).isEmpty());
    f.session.hideContractSums = true;
    for (const RegisterReport& rep : registerReports()) {
      QVERIFY(reportSumColumns(f.session, rep).isEmpty());
      const shapes::ListDeclaration d = registerReportDeclaration(f.session, rep, {}, std::nullopt);
      for (const shapes::ListColumn& c : d.columns)
        for (const ReportColumn& rc : rep.columns)
          if (rc.field == c.field) QVERIFY2(!rc.sum && !rc.money, qPrintable(rep.title + c.caption));
    }
  }

  // The payments report's own filters: parts of texts, the exact number, the kind ("Другой" is an
  // empty kind), the contract date; the difference of sums counts an empty payment as 0.
  void paymentReportFilters() {
    kvtest::RegisterDb f;
    const qint64 inc = f.contract(u8("inc"), f.a, {{QStringLiteral("Dop_d3"), u8("Доходный")},
                                                   {QStringLiteral("Data_z"), QStringLiteral("05.02.2026")}});
    const qint64 none = f.contract(u8("none"), f.a, {{QStringLiteral("Data_z"), QStringLiteral("05.03.2026")}});
    f.db.insert(QStringLiteral("Grafic_Plat"), {{QStringLiteral("DOG_ID"), inc}, {QStringLiteral("Summa_graf"), QStringLiteral("100")},
                                                {QStringLiteral("plat_sum"), QStringLiteral("40")}, {QStringLiteral("kontr"), u8("ООО Ромашка")}});
    f.db.insert(QStringLiteral("Grafic_Plat"), {{QStringLiteral("DOG_ID"), none}, {QStringLiteral("Summa_graf"), QStringLiteral("50")},
                                                {QStringLiteral("kontr_poluch"), u8("Лютик")}});
    auto numbers = [&f](const PaymentReportFilter& pf) {
      const db::SqlPiece q = buildPaymentReport(f.session, pf, std::nullopt);
      QSet<QString> out;
      QSqlQuery r = f.db.exec(q.sql, q.binds);
      while (r.next()) out.insert(r.value(QStringLiteral("DocNumber")).toString());
      return out;
    };
    struct Case {
      const char* name;
      PaymentReportFilter filter;
      QSet<QString> expected;
    };
    PaymentReportFilter payer, receiver, number, other, income, concluded;
    payer.payer = u8("ромаш");
    receiver.receiver = u8("ЛЮТ");
    number.number = u8("inc");
    other.kindOn = true;
    other.kind = u8("Другой");
    income.kindOn = true;
    income.kind = u8("Доходный");
    concluded.concludedFrom = QDate(2026, 3, 1);
    concluded.concludedTo = QDate(2026, 3, 5);
    const Case cases[] = {{"payer", payer, {u8("inc")}},   {"receiver", receiver, {u8("none")}},
                          {"number", number, {u8("inc")}}, {"other kind", other, {u8("none")}},
                          {"income", income, {u8("inc")}}, {"concluded", concluded, {u8("none")}}};
    for (const Case& c : cases) QVERIFY2(numbers(c.filter) == c.expected, c.name);
    const db::SqlPiece q = buildPaymentReport(f.session, {}, std::nullopt);
    QCOMPARE(f.db.scalar(QStringLiteral("SELECT SUM(raz_sum) FROM (%1)").arg(q.sql), q.binds).toDouble(), 110.0);
  }

  // The sub-tab: a button runs its report, the scope menu runs the shown one again, the footer sums it.
  void reportsWindow() {
    kvtest::RegisterDb f;
    const qint64 one = f.contract(u8("one"), f.a);
    const qint64 two = f.contract(u8("two"), f.a);
    for (qint64 id : {one, two}) fillChildren(f, id);
    ReportScopeHub::instance().setScope(ReportScope::All);
    RegisterReportsWindow w(f.session);
    w.registerState = [one] { return RegisterListState{one, {one}}; };
    w.show();  // the sub-tab in front runs again on a change of scope
    w.findChild<QWidget*>(QStringLiteral("ToolBar6"))->findChild<QAction*>(QStringLiteral("ToolButton14"))->trigger();
    QCOMPARE(w.title()->text(), u8("Отчёт платежей по всем договорам"));
    QCOMPARE(w.list()->rowCount(), 2);
    QTRY_COMPARE(w.footer()->text().contains(QStringLiteral("200")), true);
    w.findChild<QMenu*>(QStringLiteral("PopupReport"))->findChild<QAction*>(QStringLiteral("None"))->trigger();
    QCOMPARE(w.scope(), ReportScope::Current);
    QCOMPARE(w.list()->rowCount(), 1);
    QCOMPARE(w.list()->currentValue(QStringLiteral("DocKOD")).toLongLong(), one);
    w.runReport(K::Approvers);
    QCOMPARE(w.list()->rowCount(), 1);
    QCOMPARE(w.list()->grid()->objectName(), QStringLiteral("cxGrid4DBTableView14"));
    // The payments sub-tab shares the scope.
    PaymentReportWindow p(f.session);
    p.registerState = w.registerState;
    p.runReport();
    QCOMPARE(p.list()->rowCount(), 1);
    ReportScopeHub::instance().setScope(ReportScope::All);
    p.runReport();
    QCOMPARE(p.list()->rowCount(), 2);
    // "Печать" hands the rows shown and the report's title to the print.
    QString printed;
    int printedRows = -1;
    kv::ui::setGridPrinter([&](QAbstractItemView* view, const QString& title, QWidget*) {
      printed = title;
      printedRows = int(kv::ui::readGridTable(view).rows.size());
      return true;
    });
    p.findChild<QAction*>(QStringLiteral("ToolButton92"))->trigger();
    kv::ui::setGridPrinter({});
    QCOMPARE(printed, paymentReport().title);
    QCOMPARE(printedRows, 2);
    // "Сброс" keeps the receiver.
    p.receiver->setText(QStringLiteral("nobody"));
    p.number->setText(QStringLiteral("one"));
    p.reset();
    QVERIFY(p.number->text().isEmpty());
    QCOMPARE(p.list()->rowCount(), 0);
  }

  // The payments report recalculates the penalty of the payments it shows, with progress, and
  // shows the history of the current one.
  void paymentReportPenaltyCommands() {
    kvtest::RegisterDb f;
    f.session.fixedNow = QDateTime(QDate(2026, 3, 20), QTime(9, 0));
    ReportScopeHub::instance().setScope(ReportScope::All);
    const QVariantMap daily{{QStringLiteral("NEUST_TYPE"), 3}, {QStringLiteral("NEUST_SUMM"), 100}};
    const qint64 one = f.contract(u8("one"), f.a, daily);
    const qint64 two = f.contract(u8("two"), f.a, daily);
    QList<qint64> keys;
    for (qint64 id : {one, two})
      keys << f.db.insert(QStringLiteral("Grafic_Plat"), {{QStringLiteral("DOG_ID"), id}, {QStringLiteral("Summa_graf"), QStringLiteral("1000")},
                                                          {QStringLiteral("Data_graf"), QStringLiteral("2026-03-10")}});
    PaymentReportWindow p(f.session);
    p.number->setText(QStringLiteral("one"));
    p.runReport();
    QCOMPARE(p.list()->rowCount(), 1);
    p.findChild<QAction*>(QStringLiteral("ToolButton24"))->trigger();
    QCOMPARE(f.dialogs.calls().last().text, u8("Расчет неустойки завершен."));
    const auto penalty = [&](qint64 key) {
      return f.value(QStringLiteral("SELECT NEUST_VALUE FROM Grafic_Plat WHERE \"Код\" = ?"), {key});
    };
    QCOMPARE(penalty(keys[0]).toDouble(), 1000.0);  // 11 to 20 March, 100 a day
    QVERIFY(penalty(keys[1]).isNull());              // not in the report
    QCOMPARE(p.list()->currentValue(QStringLiteral("NEUST_VALUE")).toDouble(), 1000.0);  // the report read again
    int historyRows = -1;
    kvtest::onModal([&](QWidget* top) {
      if (auto* l = top->findChild<ui::ListForm*>()) historyRows = l->rowCount();
      top->close();
    });
    p.findChild<QAction*>(QStringLiteral("ToolButton32"))->trigger();
    QCOMPARE(historyRows, 1);
  }
};

KV_TEST(TestRegisterReports)
#include "test_registerreports.moc"
