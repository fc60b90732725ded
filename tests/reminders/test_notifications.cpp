#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "core/db/database.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "registerfixture.h"
#include "reminders/quickactions.h"
#include "reminders/ui/notifications.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::reminders;

namespace {

const QDate kDay(2026, 3, 15);

struct NoticeDb : kvtest::RegisterDb {
  qint64 dog = 0;
  NoticeDb() {
    session.fixedNow = QDateTime(kDay, QTime(10, 0));
    dog = contract(QStringLiteral("Д-1"), a);
  }
  qint64 approval(const QVariant& due, const QVariant& userId = {}, const QString& state = QStringLiteral("В процессе")) {
    QVariantMap v{{"DOG_ID", dog}, {"sost_soglas", state}, {"name_sog", "Орлов"}, {"Doc_kod_s", "Д-1"}};
    if (!due.isNull()) v.insert("data_soglas", due);
    if (!userId.isNull()) v.insert("USER_ID", userId);
    return db.insert(QStringLiteral("Soglas_tab"), v);
  }
  QString isSog() const { return value(QStringLiteral("SELECT is_sog FROM Dogovor WHERE \"Код\" = ?"), {dog}).toString(); }
};

}  // namespace

class TestNotifications : public QObject {
  Q_OBJECT
 private slots:
  // The approval is the user's to make: an empty date, the ban and another user's approval are
  // refused and change nothing; each approval is journalled and is_sog follows what is left.
  void quickApproval() {
    NoticeDb f;
    const qint64 overdue = f.approval(QStringLiteral("2026-03-10"));
    const qint64 future = f.approval(QStringLiteral("2026-04-10"));
    const qint64 undated = f.approval(QVariant());
    const qint64 others = f.approval(QStringLiteral("2026-03-01"), 8);
    QVERIFY_THROWS_EXCEPTION(Refusal, approveNow(f.session, overdue, QDate(), QString()));
    f.restrict();
    QVERIFY_THROWS_EXCEPTION(RightError, approveNow(f.session, others, kDay, QString()));
    f.restrict({QStringLiteral("IS_DOG_SOG")});
    QVERIFY_THROWS_EXCEPTION(RightError, approveNow(f.session, overdue, kDay, QString()));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Soglas_tab WHERE sost_soglas = 'Согласовано'")), 0);
    f.asAdmin();
    QVERIFY(approveNow(f.session, others, kDay, QString()));
    QVERIFY(approveNow(f.session, overdue, kDay, QStringLiteral("без замечаний")));
    QCOMPARE(f.isSog(), QStringLiteral("1"));  // the undated one is overdue
    QVERIFY(approveNow(f.session, undated, kDay, QString()));
    QCOMPARE(f.isSog(), QStringLiteral("0"));  // one within its date
    QVERIFY(approveNow(f.session, future, kDay, QString()));
    QCOMPARE(f.isSog(), QStringLiteral("2"));
    QCOMPARE(f.value(QStringLiteral("SELECT Coment || '/' || CDATE(Fact_sog) FROM Soglas_tab WHERE \"Код\" = ?"), {overdue}).toString(),
             QStringLiteral("без замечаний/2026-03-15"));
    QCOMPARE(f.journal().size(), 4);
    QVERIFY(f.journal().first().contains(QStringLiteral("Согласовано")));
    QVERIFY(!approveNow(f.session, 9999, kDay, QString()));
  }

  // "Просроченные согласования": undated and past ones, never approved ones; the warning line
  // goes with the last.
  void overdueWindow() {
    NoticeDb f;
    f.approval(QStringLiteral("2026-03-10"));
    f.approval(QVariant(), {}, QStringLiteral("Не согласовано"));
    f.approval(QStringLiteral("2026-04-10"));
    f.approval(QStringLiteral("2026-03-01"), {}, QStringLiteral("Согласовано"));
    TFormSog w(f.session);
    w.reload();
    QCOMPARE(w.rowCount(), 2);
    QSignalSpy left(&w, &TFormSog::overdueLeft);
    // A date typed wrong is refused, not taken for the one shown before it.
    w.show();
    ui::setDateOf(w.dateEdit(), kDay);
    w.dateEdit()->findChild<QLineEdit*>()->setText(QStringLiteral("31.02.2026"));
    w.grid()->selectRow(0);
    w.approveCurrent();
    QVERIFY(f.dialogs.calls().last().text.contains(QStringLiteral("31.02.2026")));
    QCOMPARE(w.rowCount(), 2);
    ui::setDateOf(w.dateEdit(), kDay);
    w.grid()->selectRow(0);
    w.approveCurrent();
    w.grid()->selectRow(0);
    w.approveCurrent();
    QCOMPARE(w.rowCount(), 0);
    QCOMPARE(left.size(), 2);
    QCOMPARE(left.last().first().toBool(), false);
    QCOMPARE(f.isSog(), QStringLiteral("0"));
  }

  // The lower lists follow the contract chosen above; "Согласовать" shows only with a row, and
  // TED_OSN keeps itself open without a date.
  void pageFollowsTheChosenContract() {
    NoticeDb f;
    const qint64 other = f.contract(QStringLiteral("Д-2"), f.a);
    f.approval(QStringLiteral("2026-03-20"));
    f.db.insert(QStringLiteral("Grafic_Plat"), {{"DOG_ID", f.dog}, {"Data_graf", "2026-03-20"}, {"sosot", "Открыт"},
                                                {"Summa_graf", "1 000,00"}, {"nom_plat", "1"}});
    f.db.insert(QStringLiteral("Grafic_Plat"), {{"DOG_ID", f.dog}, {"sosot", "Закрыт"}, {"nom_plat", "2"}});
    NotificationsPage page(f.session);
    page.show();
    for (ui::ListForm* l : {page.approvalContracts(), page.paymentContracts()}) l->reload();
    QVERIFY2(f.dialogs.calls().isEmpty(), qPrintable(f.dialogs.calls().value(0).text));
    QVERIFY(page.paymentContracts()->selectKey(f.dog));
    page.follow(1);
    QCOMPARE(page.paymentsCaption()->text(), QStringLiteral("Платежи по договору номер Д-1"));
    QCOMPARE(page.paymentsGrid()->model()->rowCount(), 1);
    QVERIFY(page.approvalContracts()->selectKey(other));
    page.follow(0);
    QVERIFY(page.approveButton()->isHidden());
    QVERIFY(page.approvalContracts()->selectKey(f.dog));
    page.follow(0);
    QVERIFY(!page.approveButton()->isHidden());
    TED_OSN* osn = page.approvalDialog();
    const qint64 key = f.value(QStringLiteral("SELECT \"Код\" FROM Soglas_tab")).toLongLong();
    osn->prepare(key);
    QCOMPARE(ui::dateOf(osn->dateEdit()), kDay);
    ui::setDateOf(osn->dateEdit(), {});
    osn->approve();
    QCOMPARE(f.dialogs.calls().size(), 1);
    QCOMPARE(f.dialogs.calls().first().text, kNoApprovalDate);
    osn->show();
    osn->dateEdit()->findChild<QLineEdit*>()->setText(QStringLiteral("31.02.2026"));
    osn->approve();
    QVERIFY(f.dialogs.calls().last().text.contains(QStringLiteral("31.02.2026")));
    QCOMPARE(f.value(QStringLiteral("SELECT sost_soglas FROM Soglas_tab")).toString(), QStringLiteral("В процессе"));
    ui::setDateOf(osn->dateEdit(), kDay);
    osn->approve();
    QCOMPARE(f.isSog(), QStringLiteral("2"));
    page.follow(0);
    QVERIFY(page.approveButton()->isHidden());
  }
};

KV_TEST(TestNotifications)
#include "test_notifications.moc"
