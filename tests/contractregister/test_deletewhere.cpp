#include <QTest>

#include "core/db/database.h"
#include "contractregister/deletewhere.h"
#include "commandtests.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;
using kvtest::column;
using kvtest::refusal;
using kvtest::u;

namespace {
QSet<QString> chosen(const kvtest::RegisterDb& f, const DeleteConditions& c) {
  const DeleteSelection s = selectForDeletion(f.session, c);
  return QSet<QString>(s.numbers.begin(), s.numbers.end());
}
}  // namespace

class TestDeleteWhere : public QObject {
  Q_OBJECT
 private slots:
  void refusals() {
    kvtest::RegisterDb f;
    using M = DeleteMode;
    struct Case {
      DeleteConditions c;
      QString message;
    };
    const QList<Case> cases{
        {{M::ToDeleted, false, 0, false, false, {}, {}}, kNoConditionMessage},
        {{M::Delete, false, 0, false, false, {}, {}}, kNoConditionMessage},
        {{M::DeleteFromDeleted, false, 0, false, false, {}, {}}, QString()},
        {{M::ToDeleted, false, 0, false, true, QDate(2024, 1, 1), {}}, kNoPeriodMessage},
        {{M::ToDeleted, true, f.all, false, false, {}, {}}, kSystemFolderMessage},
        {{M::Delete, true, f.deleted, false, false, {}, {}}, kSystemFolderMessage},
        {{M::Delete, true, f.a, false, false, {}, {}}, QString()},
        // The folder is not a condition of the deleted folder's mode.
        {{M::DeleteFromDeleted, true, f.all, false, false, {}, {}}, QString()},
    };
    for (const Case& c : cases) QCOMPARE(deleteConditionsRefusal(f.db, c.c), c.message);
    QVERIFY(asksForAllDeleted({M::DeleteFromDeleted, false, 0, false, false, {}, {}}));
    QVERIFY(!asksForAllDeleted({M::DeleteFromDeleted, false, 0, false, true, QDate(2024, 1, 1), QDate(2024, 2, 1)}));
    QVERIFY(!asksForAllDeleted({M::Delete, false, 0, true, false, {}, {}}));
  }

  void selection() {
    kvtest::RegisterDb f;
    f.contract(u("closedA"), f.a, {{u("Sost"), u("Закрыт")}, {u("Data_z"), u("01.02.2024")}});
    f.contract(u("closedB"), f.b, {{u("Sost"), u("Закрыт")}, {u("Data_z"), u("29.02.2024")}});
    f.contract(u("openA"), f.a, {{u("Data_z"), u("15.02.2024")}});
    f.contract(u("closedAll"), f.all, {{u("Sost"), u("Закрыт")}, {u("Data_z"), u("01.03.2024")}});
    f.contract(u("noDate"), f.a, {{u("Sost"), u("Закрыт")}});
    f.contract(u("bad"), f.a, {{u("Data_z"), u("') OR 1=1 --")}});
    f.contract(u("delClosed"), f.deleted, {{u("Sost"), u("Закрыт")}});
    f.contract(u("delOpen"), f.deleted, {{u("Data_z"), u("10.02.2024")}});
    const qint64 base = f.contract(u("base"), f.a, {{u("Sost"), u("Закрыт")}});
    f.contract(u("snap"), f.a, {{u("Sost"), u("Закрыт")}, {u("ORIGIN_ID"), base}});
    using M = DeleteMode;
    using S = QSet<QString>;
    QCOMPARE(chosen(f, {M::ToDeleted, false, 0, true, false, {}, {}}), S({"closedA", "closedB", "closedAll", "noDate", "base"}));
    QCOMPARE(chosen(f, {M::Delete, true, f.a, false, false, {}, {}}),
             S({"closedA", "closedB", "openA", "noDate", "bad", "base"}));
    QCOMPARE(chosen(f, {M::Delete, true, f.b, false, false, {}, {}}), S({"closedB"}));
    QCOMPARE(chosen(f, {M::ToDeleted, false, 0, false, true, QDate(2024, 2, 1), QDate(2024, 2, 29)}),
             S({"closedA", "closedB", "openA"}));
    QCOMPARE(chosen(f, {M::DeleteFromDeleted, false, 0, false, false, {}, {}}), S({"delClosed", "delOpen"}));
    QCOMPARE(chosen(f, {M::DeleteFromDeleted, false, 0, true, false, {}, {}}), S({"delClosed"}));
    QCOMPARE(chosen(f, {M::DeleteFromDeleted, false, 0, false, true, QDate(2024, 2, 1), QDate(2024, 2, 29)}), S({"delOpen"}));
  }

  // A user who is not an administrator reaches only what the register shows them, the department
  // included, and a folder access list admits by whole ids.
  void selectionFollowsTheUsersRights() {
    kvtest::RegisterDb f;
    f.fillVisibility();
    f.contract(u("listed7"), f.a, {{u("in_user"), u("12,7")}});
    f.contract(u("listed17"), f.a, {{u("in_user"), u("17,71")}});
    f.restrict();
    f.session.departmentFilter = u("Корпоративное управление");
    const QSet<QString> visible = chosen(f, {DeleteMode::Delete, true, f.a, false, false, {}, {}});
    QCOMPARE(visible, QSet<QString>({"inA", "inB", "mine", "ourDept", "listed7"}));
    QVERIFY(!chosen(f, {DeleteMode::ToDeleted, true, f.denied, false, false, {}, {}}).contains(u("inDenied")));
  }

  void runMovesOrDeletesExactlyTheSelection() {
    kvtest::RegisterDb f;
    const qint64 one = f.contract(u("Д-1"), f.a, {{u("Sost"), u("Закрыт")}});
    const qint64 twin = f.contract(u("Д-1"), f.b);  // the same number, open
    const qint64 other = f.contract(u("Д-2"), f.b, {{u("Sost"), u("Закрыт")}});
    DeleteSelection s = selectForDeletion(f.session, {DeleteMode::ToDeleted, false, 0, true, false, {}, {}});
    QVERIFY(s.question(f.db, DeleteMode::ToDeleted).contains(u("договоров: 2 (Д-1, Д-2)")));
    QCOMPARE(runDeletion(f.session, DeleteMode::ToDeleted, s), 2);
    QCOMPARE(f.value(u("SELECT Papka FROM Dogovor WHERE \"Код\" = ?"), {twin}).toString(), u("B"));
    QCOMPARE(f.journal(), QStringList({u("Удаление договора: Договор № 'Д-1' помещен в папку 'Удалённые'"),
                                       u("Удаление договора: Договор № 'Д-2' помещен в папку 'Удалённые'")}));
    s = selectForDeletion(f.session, {DeleteMode::DeleteFromDeleted, false, 0, false, false, {}, {}});
    QVERIFY(s.question(f.db, DeleteMode::DeleteFromDeleted).contains(u("Будет удалено договоров: 2")));
    QCOMPARE(runDeletion(f.session, DeleteMode::DeleteFromDeleted, s), 2);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE \"Код\" IN (?, ?)"), {one, other}), 0);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE \"Код\" = ?"), {twin}), 1);
  }
};

KV_TEST(TestDeleteWhere)
#include "test_deletewhere.moc"
