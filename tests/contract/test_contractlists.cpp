#include <QTest>

#include "contract/contractlists.h"
#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/db/upgrade.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/shapes/rowwriter.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

using kvtest::u;

struct ListsDb : kvtest::RegisterDb {
  qint64 c = 0;
  qint64 sidorov = 0;
  ListsDb() {
    asAdmin();
    db.insert(u("USERS"), {{u("Код"), 7}, {u("NAME_US"), u("Петров")}, {u("PRAVA"), u("Пользователь")}});
    sidorov = db.insert(u("USERS"), {{u("NAME_US"), u("Сидоров")}, {u("PRAVA"), u("Пользователь")}});
    c = contract(u("Д-5"), a);
  }
  bool sees(qint64 contractId) { return contracts::mayViewContract(session, contractId); }
};

}  // namespace

class TestContractLists : public QObject {
  Q_OBJECT
 private slots:
  void declarationsMatchTheSchema() {
    declareContractListRecords();
    registerPicker(u("directory"), [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
    for (const rec::Record* r : {&accessListRecord(), &otherValueRecord(), &costRecord()})
      QCOMPARE(rec::checkRecord(*r), QStringList());
    registerPicker(u("directory"), {});
  }

  // The access list keeps users by key: the one listed user sees the contract, the others do
  // not, and a renamed user keeps access while the list shows the new name.
  void accessListByKey() {
    ListsDb f;
    const shapes::RowWriter w(accessListRows());
    f.restrict();
    QVERIFY(f.sees(f.c));  // an empty list hides nothing
    f.asAdmin();
    const qint64 row = w.add(f.session, f.c, {{u("USER_ID"), f.sidorov}}, u("Д-5"));
    QCOMPARE(f.value(u("SELECT Name_potr || '/' || Dop1 FROM Potrebitel WHERE \"Код\" = ?"), {row}).toString(), u("Сидоров/Д-5"));
    QCOMPARE(f.journal().last(), u("Добавление в права доступа: В права доступа добавлен пользователь ' Сидоров ' . "
                                   "Для договора № : Д-5."));
    f.restrict();
    QVERIFY(!f.sees(f.c));
    f.session.userId = int(f.sidorov);
    f.session.userName = u("Сидоров");
    QVERIFY(f.sees(f.c));
    f.exec("UPDATE USERS SET NAME_US = 'Сидоров-Щедрин' WHERE NAME_US = 'Сидоров'");
    f.session.userName = u("Сидоров-Щедрин");
    QVERIFY(f.sees(f.c));
    QCOMPARE(w.read(f.db, f.c).first().text(u("Name_potr")), u("Сидоров-Щедрин"));
    // A namesake of the old name gets nothing.
    const qint64 namesake = f.db.insert(u("USERS"), {{u("NAME_US"), u("Сидоров")}});
    f.session.userId = int(namesake);
    f.session.userName = u("Сидоров");
    QVERIFY(!f.sees(f.c));

    f.asAdmin();
    w.update(f.session, f.c, row, {{u("USER_ID"), qint64(7)}}, u("Д-5"));
    // The entry names the users as the rows were written.
    QCOMPARE(f.journal().last(), u("Изменения в правах доступа: В правах доступа пользователь ' Сидоров ' Заменен на "
                                   "'Петров'. Для договора № : Д-5."));
    QVERIFY_THROWS_EXCEPTION(Refusal, w.add(f.session, f.c, {{u("USER_ID"), qint64(0)}}, u("Д-5")));
    f.restrict({u("IS_DOG_PRAV")});
    QVERIFY_THROWS_EXCEPTION(RightError, w.remove(f.session, f.c, row, u("Д-5")));
  }

  // Older rows that only name a user get the key of the one user of that name at the upgrade.
  void upgradeLinksNamedRows() {
    ListsDb f;
    f.accessList(f.c, u("сидоров"));
    f.accessList(f.c, u("Никто"));
    f.db.insert(u("Soglas_tab"), {{u("DOG_ID"), f.c}, {u("dop1"), u("Петров")}, {u("CREATE_USER"), u("Сидоров")}});
    db::upgradeSchema(f.db);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Potrebitel WHERE USER_ID = ?"), {f.sidorov}), 1);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Potrebitel WHERE USER_ID IS NULL")), 1);
    QCOMPARE(f.value(u("SELECT USER_ID || '/' || CREATE_USER_ID FROM Soglas_tab")).toString(),
             u("7/") + QString::number(f.sidorov));
  }

  // Costs keep their kopecks, however typed; every change is journalled, the sums too.
  void costsKeepDecimalsAndJournal() {
    ListsDb f;
    const shapes::RowWriter w(costRows());
    const qint64 row = w.add(f.session, f.c, {{u("VID_TRAT"), u("Доставка")}, {u("SUMMA_PLAN"), u("1\u00A0234,56")},
                                              {u("SUMMA_FACT"), QString()}},
                             u("Д-5"));
    QList<shapes::ChildRow> rows = w.read(f.db, f.c);
    QCOMPARE(rows.first().text(u("SUMMA_PLAN")), u("1 234,56"));
    QCOMPARE(rows.first().text(u("SUMMA_FACT")), u("0,00"));
    QCOMPARE(rows.first().text(u("DIF_SUM")), u("-1 234,56"));
    QCOMPARE(f.value(u("SELECT SUMMA_PLAN FROM TRAT")).toDouble(), 1234.56);
    QCOMPARE(f.journal().last(), u("Добавление затрат: Добавлены затраты  \" Доставка\" Для договора № : Д-5."));
    w.update(f.session, f.c, row, {{u("VID_TRAT"), u("Доставка")}, {u("SUMMA_PLAN"), u("1234.56")}, {u("SUMMA_FACT"), u("100,5")}},
             u("Д-5"));
    QCOMPARE(f.journal().size(), 2);
    QCOMPARE(f.journal().last(), u("Изменение затрат: Изменена сумма (фактическая) затрат \"Доставка\" c ' 0,00 ' на ' 100,50 '"
                                   " Для договора № : Д-5."));
    QVERIFY_THROWS_EXCEPTION(Refusal, w.update(f.session, f.c, row, {{u("SUMMA_PLAN"), u("сто")}}, u("Д-5")));
    QVERIFY_THROWS_EXCEPTION(Refusal, w.add(f.session, f.c, {{u("VID_TRAT"), u("Х")}, {u("SUMMA_PLAN"), QString()}}, u("Д-5")));
    QCOMPARE(f.value(u("SELECT SUMMA_FACT FROM TRAT")).toDouble(), 100.5);
    // A cost of a supplementary agreement keeps its link.
    f.exec("UPDATE TRAT SET IDDOPSOG = 3");
    w.update(f.session, f.c, row, {{u("VID_TRAT"), u("Монтаж")}, {u("SUMMA_PLAN"), u("1")}}, u("Д-5"));
    QCOMPARE(f.value(u("SELECT IDDOPSOG FROM TRAT")).toInt(), 3);
  }

  // Other values: the value as typed; a new description alone is journalled too.
  void otherValuesJournalEveryChange() {
    ListsDb f;
    const shapes::RowWriter w(otherValueRows());
    const qint64 row = w.add(f.session, f.c, {{u("Dop_name"), u("12,50")}, {u("Dop_com"), u("ставка")}}, u("Д-5"));
    QCOMPARE(w.read(f.db, f.c).first().text(u("Dop_name")), u("12,50"));
    w.update(f.session, f.c, row, {{u("Dop_name"), u("12,50")}, {u("Dop_com"), u("ставка НДС")}}, u("Д-5"));
    w.remove(f.session, f.c, row, u("Д-5"));
    QCOMPARE(f.journal(), (QStringList{u("Добавление значения: Добавлено значение  ' 12,50' Для договора № : Д-5."),
                                       u("Изменение значения: Изменено описание значения ' 12,50' c ' ставка' на 'ставка НДС'"
                                         "  Для договора № : Д-5."),
                                       u("Удаление значения: Удалено значение  ' 12,50' Для договора № : Д-5.")}));
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Jurnal WHERE DOG_ID = ? AND DOG_TYPE = 'Dogovor'"), {f.c}), 3);
  }
};

KV_TEST(TestContractLists)
#include "test_contractlists.moc"
