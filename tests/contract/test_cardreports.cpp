#include <QTest>

#include "contract/cardreports.h"
#include "contract/contractsave.h"
#include "core/html/htmlreport.h"
#include "core/rights.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

struct ReportFixture : kvtest::SessionDb {
  qint64 id = 0;
  ReportFixture() {
    id = db.insert("Dogovor", {{"Noner_doc", "Р-1"}, {"Summa", "1000"}});
    db.insert("ContrAgent", {{"name_agent", "ООО <Ромашка>"}, {"Tip", "Юр. лицо"}});
    db.insert("Spisok_agent", {{"DOG_ID", id}, {"Name_ag", "ООО <Ромашка>"}, {"rol_contr", "Заказчик"}});
    db.insert("Grafic_Plat", {{"DOG_ID", id}, {"nom_plat", "1"}, {"sosot", "Закрыт"}, {"Summa_graf", "300"}, {"plat_Sum", "300"}});
    db.insert("Grafic_Plat", {{"DOG_ID", id}, {"nom_plat", "2"}, {"sosot", "Открыт"}, {"Summa_graf", "700"}});
    // Paid in part on an open row: the card's remainder counts it, so the report does too.
    db.insert("Grafic_Plat", {{"DOG_ID", id}, {"nom_plat", "3"}, {"sosot", "Открыт"}, {"plat_Sum", "100"}});
    const qint64 sub = db.insert("Dogovor", {{"Noner_doc", "С-1"}, {"summa", "200"}, {"DOG_ID", id}});
    db.insert("Grafic_Plat", {{"DOG_ID", sub}, {"Summa_graf", "200"}, {"plat_Sum", "50"}});
    db.insert("Dogovor", {{"Noner_doc", "С-2"}, {"summa", "150"}, {"DOG_ID", id}});  // no payments
    db.insert("TRAT", {{"DOG_ID", id}, {"VID_TRAT", "Материалы"}, {"SUMMA_PLAN", 100}, {"SUMMA_FACT", 80}});
    for (const auto& [type, sum] : {std::pair<QVariant, double>{2, 10}, {0, 20}, {QVariant(), 5}, {10, 7}, {1, 1000}, {11, 3}})
      db.insert("ACT", {{"DOC_ID", id}, {"TYPE_ACT", type}, {"SUMM_ACT", sum}});
    db.insert("SHET", {{"DOC_ID", id}, {"SUMM_SHET", 4}});
  }
  ContractForm form(const QString& number = "Р-1", const QString& sum = "1000") const {
    ContractForm f;
    f.values = {{"Noner_doc", number}, {"Summa", sum}, {"Predmet", "Поставка & монтаж"},
                {"Data_z", QDate(2026, 2, 1)}, {"Prolong", true}, {"NDS_SUMM", "166,67"}, {"NDS_ALL", "833,33"}};
    f.vat = true;
    f.vatRate = 20;
    return f;
  }
  QString card(const ContractForm& f) const {
    html::HtmlReport r;
    contractCardReport(session, id, f, r);
    return r.page();
  }
  QString profit(qint64 contract, const ContractForm& f) const {
    html::HtmlReport r;
    profitabilityReport(session, contract, f, r);
    return r.page();
  }
};

}  // namespace

class TestCardReports : public QObject {
  Q_OBJECT
 private slots:
  void cardShowsTheEditorsAndEscapes() {
    ReportFixture f;
    const QString page = f.card(f.form("Р-1 (правка)"));
    for (const char* part : {"<h2>Карточка договора № Р-1 (правка)</h2>", "<h4>Дата заключения : 01.02.2026</h4>",
                             "<h4>Пролонгация : Да</h4>", "<h4>Бессрочный : Нет</h4>", "Поставка &amp; монтаж",
                             "<h4>НДС : Да</h4>", "<h4>Сумма НДС : 166,67</h4>", "<h4>Сумма : 1000</h4>",
                             "<td>ООО &lt;Ромашка&gt;<br></td><td>Заказчик<br></td><td>Юр. лицо<br></td>",
                             "<th>Факт. сумма<br></th>"})
      QVERIFY2(page.contains(QString::fromUtf8(part)), part);
    QVERIFY(!page.contains("<Ромашка>"));

    f.session.hideContractSums = true;
    const QString hidden = f.card(f.form());
    for (const char* part : {"<h4>Сумма :", "Сумма НДС", "Факт. сумма", "300,00"})
      QVERIFY2(!hidden.contains(QString::fromUtf8(part)), part);
    QVERIFY(hidden.contains("<h4>НДС : Да</h4>"));
    QVERIFY_THROWS_EXCEPTION(RightError, f.profit(f.id, f.form()));
  }

  void profitabilityTotals() {
    ReportFixture f;
    const QString page = f.profit(f.id, f.form());
    for (const char* part : {
             "Оплачено : 400,00<br>", "Осталось оплатить : 600,00<br>",
             // the sub-contract with payments, then the one without
             "Платежи по субподряду С-1", "Оплачено : <br>\n50,00<br>", "Осталось оплатить : <br>\n150,00<br>",
             "Платежи по субподряду С-2",
             " Сумма по субподрядам : 350,00;", " Разница сумм (договор и субподряды) : 650,00;",
             " Разница сумм (договор - (субподряды + фактические затраты)) : 570,00;",
             " Разница сумм (договор и фактические затраты) : 920,00;", "Сумма затрат (фактические) :  80,00;",
             " Оплачено по субподрядам : 50,00;", " Осталось оплатить по основному договору : 600,00;",
             // the one without payments adds nothing to what is left on sub-contracts
             " Осталось оплатить по субподрядам : 150,00;",
             " Сумма по счетам: 10,00", " Сумма по актам: 25,00", " Сумма по счет фактурам: 4,00",
             " Сумма по КС3: 7,00", " Сумма по УПД: 3,00"})
      QVERIFY2(page.contains(QString::fromUtf8(part)), part);

    // A contract with nothing: 0,00 everywhere, the remainder its sum.
    const qint64 bare = f.db.insert("Dogovor", {{"Noner_doc", "Р-2"}, {"Summa", "500"}});
    const QString empty = f.profit(bare, f.form("Р-2", "500"));
    for (const char* part : {"Оплачено : 0,00<br>", "Осталось оплатить : 500,00<br>", " Сумма по субподрядам : 0,00;",
                             " Разница сумм (договор и субподряды) : 500,00;", " Сумма по КС3: 0,00"})
      QVERIFY2(empty.contains(QString::fromUtf8(part)), part);
  }
};

KV_TEST(TestCardReports)
#include "test_cardreports.moc"
