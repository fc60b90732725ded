#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "core/refusal.h"
#include "core/rights.h"
#include "core/shell/shellservices.h"
#include "core/ui/shapes/dateedit.h"
#include "modal.h"
#include "contractregister/ui/penaltywindows.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;

namespace {

using kvtest::u;

void clickRow(ui::ListForm* list, int row) {
  QTableView* g = list->grid();
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row, 0)).center());
}

}  // namespace

class TestPenaltyWindows : public QObject {
  Q_OBJECT
 private slots:
  // "Провести платеж" runs the caller's check: a refusal is shown and the dialog stays open
  // unconfirmed; a passing entry closes it confirmed. Closing it otherwise confirms nothing.
  void paymentDialog() {
    kvtest::RegisterDb f;
    const auto check = [](const PaymentDialogValues& v) {
      if (v.sumText.isEmpty()) throw Refusal(u("Введите сумму платежа"));
    };
    PaymentDialog dlg(f.session, check);
    dlg.setValues({QDate(2026, 3, 1), QString(), u("п/п 12")});
    dlg.show();
    dlg.confirm();
    QVERIFY(!dlg.confirmed() && dlg.isVisible());
    QCOMPARE(f.dialogs.calls().last().text, u("Введите сумму платежа"));
    dlg.sumEdit()->setText(u("0"));
    dlg.confirm();
    QVERIFY(dlg.confirmed() && !dlg.isVisible());
    QCOMPARE(dlg.values().paidOn, QDate(2026, 3, 1));
    QCOMPARE(dlg.values().orderNumber, u("п/п 12"));

    kvtest::onModal([](QWidget* w) { w->close(); });
    QVERIFY(!askPayment(f.session, {QDate(2026, 3, 1), u("10"), {}}, check));
    kvtest::onModal([](QWidget* w) { w->findChild<QPushButton*>(u("btnPay"))->click(); });
    const auto v = askPayment(f.session, {QDate(2026, 3, 2), u("1 500,00"), {}}, check);
    QVERIFY(v && v->sumText == u("1 500,00"));
  }

  // Filters 0 list the whole history; a contract and a payment together list only both.
  void penaltyHistoryFilters() {
    kvtest::RegisterDb f;
    f.exec("INSERT INTO NEUST_HISTORY (PLAT_ID, DOC_ID, SUMM, NEUST_SUMM, NEUST_PERCENT, KOF) VALUES "
           "(1, 10, 1000, 2.5, 7.5, '1/300'), (2, 10, 1000, 3, 7.5, '1/300'), (3, 11, 500, 1, 0, '')");
    for (const auto& [contract, payment, rows] : {std::tuple{0, 0, 3}, std::tuple{10, 0, 2}, std::tuple{10, 2, 1},
                                                  std::tuple{11, 2, 0}}) {
      PenaltyHistoryWindow w(f.session, contract, payment);
      w.list()->reload();
      QCOMPARE(w.list()->rowCount(), rows);
    }
    PenaltyHistoryWindow w(f.session, 0, 1);
    w.list()->reload();
    QCOMPARE(w.list()->grid()->model()->headerData(0, Qt::Horizontal).toString(), u("Сумма платежа для расчета неустойки"));
    QCOMPARE(w.list()->grid()->model()->index(0, 3).data().toString(), u("2,50"));
    QCOMPARE(w.list()->grid()->model()->index(0, 4).data().toDouble(), 7.5);
  }

  // The rates directory: a start is required, an overlap refused, a row clicked fills the group,
  // "Заменить" rewrites it and "Удалить" asks first. The settings tab's button opens it.
  void keyRates() {
    kvtest::RegisterDb f;
    KeyRatesWindow w(f.session);
    w.show();
    w.rateEdit()->setText(u("7,5"));
    w.addRate();
    QCOMPARE(f.dialogs.calls().last().text, u("Не указана дата начала периода!"));
    ui::setDateOf(w.fromEdit(), QDate(2026, 1, 1));
    ui::setDateOf(w.toEdit(), QDate(2026, 3, 14));
    w.addRate();
    QCOMPARE(w.list()->rowCount(), 1);
    QVERIFY(w.rateEdit()->text().isEmpty());
    w.rateEdit()->setText(u("9"));
    ui::setDateOf(w.fromEdit(), QDate(2026, 3, 1));
    w.addRate();
    QVERIFY2(f.dialogs.calls().last().text.startsWith(u("Период пересекается со ставкой 7,500 %")), qPrintable(f.dialogs.calls().last().text));
    QCOMPARE(w.list()->rowCount(), 1);
    ui::setDateOf(w.fromEdit(), QDate(2026, 3, 15));
    w.addRate();
    QCOMPARE(w.list()->rowCount(), 2);
    QCOMPARE(w.list()->grid()->model()->index(0, 0).data().toString(), u("7,500"));
    clickRow(w.list(), 0);
    QCOMPARE(w.rateEdit()->text(), u("7,5"));
    QCOMPARE(ui::dateOf(w.toEdit()), QDate(2026, 3, 14));
    w.rateEdit()->setText(u("8"));
    w.replaceRate();
    QCOMPARE(f.value(u("SELECT DEF_VALUE FROM SPR_STAVKA_CB ORDER BY SDATE")).toDouble(), 8.0);
    clickRow(w.list(), 1);
    f.dialogs.answer(ui::kNo);
    w.deleteRate();
    QCOMPARE(f.dialogs.calls().last().text, u("Удалить ставку?"));
    QCOMPARE(w.list()->rowCount(), 2);
    f.dialogs.answer(ui::kYes);
    w.deleteRate();
    QCOMPARE(w.list()->rowCount(), 1);

    registerPenaltyWindows();
    bool shown = false;
    kvtest::onModal([&](QWidget* top) { shown = qobject_cast<KeyRatesWindow*>(top) != nullptr; });
    QVERIFY(shell::runShellCommand(shell::ShellCommand::CentralBankRates, f.session, nullptr));
    QVERIFY(shown);
  }

  // The run over many contracts goes on the worker connection with the progress window; what it
  // wrote is on the window's connection at the end. A cancel stops it after the contract under
  // way, the contracts done kept.
  void runOffTheWindowsThread() {
    kvtest::RegisterDb f;
    f.session.fixedNow = QDateTime(QDate(2026, 3, 20), QTime(10, 0));
    QList<qint64> contracts;
    for (int i = 0; i < 40; ++i) {
      const qint64 c = f.contract(u("Н-%1").arg(i), f.a, {{u("NEUST_TYPE"), 3}, {u("NEUST_SUMM"), 10}});
      f.db.insert(u("Grafic_Plat"), {{u("DOG_ID"), c}, {u("Data_graf"), u("2026-03-18")}, {u("Summa_graf"), u("1000")}});
      contracts << c;
    }
    const auto result = runPenaltiesWithProgress(f.session, visiblePenaltyScope(f.session));
    QVERIFY(result && !result->cancelled);
    QCOMPARE(result->contracts, 40);
    QCOMPARE(f.dialogs.calls().last().text, u("Расчет неустойки завершен."));
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Grafic_Plat WHERE NEUST_VALUE = 20")), 40);

    auto control = std::make_shared<PenaltyRunControl>();
    control->cancel = true;
    PenaltyScope scope;
    scope.contractIds = contracts;
    const PenaltyRunResult stopped = startPenaltyRun(f.session, scope, control).result();
    QVERIFY(stopped.cancelled);
    QCOMPARE(stopped.contracts, 1);
    QCOMPARE(control->done.load(), 1);
    QCOMPARE(control->total.load(), 40);
    f.restrict({u("IS_DOG_PLAT")});
    QVERIFY(!runPenaltiesWithProgress(f.session, scope));
  }
};

KV_TEST(TestPenaltyWindows)
#include "test_penaltywindows.moc"
