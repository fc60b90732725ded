#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "commandtests.h"
#include "core/contracts/cardtabs.h"
#include "core/dialogs.h"
#include "core/services.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/contractcommands.h"
#include "contractregister/deletewhere.h"
#include "contractregister/ui/contractcommandsui.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "contractregister/ui/deletewhereui.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;
using kvtest::column;
using kvtest::refusal;
using kvtest::u;

class TestContractCommandsUi : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    setContractNumberAsker({});
    setContractCardOpener({});
    setContractCountListener({});
  }

  // "Открыть согласования" opens the card on its approvals tab and reads only the folder counts
  // again afterwards: a contract added meanwhile is not listed until the list is read again;
  // "Просмотр " reads the list again.
  void openApprovals() {
    kvtest::RegisterDb f;
    const qint64 one = f.contract(u("Т-1"), f.a);
    QStringList tabs;
    setContractCardOpener([&](Session&, qint64, const QString&, QWidget*, const QString& startTab) {
      tabs << startTab;
      f.contract(u("Т-") + QString::number(tabs.size() + 1), f.a);
    });
    ContractRegisterWindow w(f.session);
    w.list()->setFolder(f.a);
    w.list()->reload();
    QVERIFY(w.list()->selectKey(one));
    std::unique_ptr<QMenu> menu(w.commands()->contextMenu());
    QAction* approvals = menu->findChild<QAction*>(u("actOpenApprovals"));
    QVERIFY(approvals);
    QCOMPARE(approvals->text(), u("Открыть согласования"));
    approvals->trigger();
    QCOMPARE(tabs, QStringList{contracts::kApprovalsCardTab});
    QCOMPARE(w.list()->rowCount(), 1);
    w.openCurrent();
    QCOMPARE(tabs.last(), QString());
    QCOMPARE(w.list()->rowCount(), 3);
  }

  // A new user's first step: on an empty register "Добавить" and "Продолжить" open the new
  // contract's card, whenever the list's read brings its row; so with a contract already
  // current, the new one's card opens and not that one's. Copying opens the copy the same way.
  void newContractOpensItsCard() {
    kvtest::RegisterDb f;
    QList<qint64> opened;
    setContractCardOpener([&](Session&, qint64 id, const QString&, QWidget*, const QString&) { opened << id; });
    QString number = u("Д-1");
    setContractNumberAsker([&](Session&, QWidget*) { return std::optional<ContractNumberAnswer>({number, {}}); });
    const int wait = ui::ListForm::firstRowsWait();
    // The rows come when the worker has read them, never while the command waits.
    ui::ListForm::setFirstRowsWait(0);
    {
      ContractRegisterWindow w(f.session);
      w.resize(900, 500);
      w.show();
      QTRY_VERIFY(!w.list()->reading());
      QCOMPARE(w.list()->rowCount(), 0);
      w.commands()->addAction()->trigger();
      const qint64 first = f.value(u("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = 'Д-1'")).toLongLong();
      QVERIFY(first > 0);
      QCOMPARE(opened, QList<qint64>{first});
      QTRY_COMPARE(w.list()->currentKey(), first);

      number = u("Д-2");
      w.commands()->addAction()->trigger();
      const qint64 second = f.value(u("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = 'Д-2'")).toLongLong();
      QCOMPARE(opened, (QList<qint64>{first, second}));
      QTRY_COMPARE(w.list()->currentKey(), second);
    }
    ui::ListForm::setFirstRowsWait(wait);
  }

  // The tool bar's commands act on the keys taken when they start, after one question each.
  void toolBarCommands() {
    kvtest::RegisterDb f;
    const qint64 one = f.contract(u("Т-1"), f.a), two = f.contract(u("Т-2"), f.a);
    QList<qint64> opened;
    setContractCardOpener([&](Session&, qint64 id, const QString&, QWidget*, const QString&) { opened << id; });
    setContractNumberAsker([](Session&, QWidget*) { return std::optional<ContractNumberAnswer>({u("Т-9"), u("Аренда")}); });
    ContractRegisterWindow w(f.session);
    ContractCommands* c = w.commands();
    w.list()->setFolder(f.a);
    w.list()->reload();
    QVERIFY(w.list()->selectKey(one));

    f.dialogs.answer(ui::kYes);
    c->close();
    QCOMPARE(column(f, one, "Sost"), u("Закрыт"));
    QCOMPARE(f.dialogs.calls().last().text, kCloseQuestion);
    QCOMPARE(f.dialogs.calls().last().helpTopic, kStateHelpTopic);
    f.dialogs.answer(ui::kNo);
    c->open();
    QCOMPARE(column(f, one, "Sost"), u("Закрыт"));  // "Нет" changes nothing
    QCOMPARE(f.dialogs.calls().last().text, kOpenQuestion);
    QCOMPARE(f.dialogs.calls().last().helpTopic, kStateHelpTopic);

    // "Добавить" in folder A, then its card; "Копир." after the options. The main window's
    // contract count hears of it.
    int counted = 0;
    setContractCountListener([&counted] { ++counted; });
    c->addAction()->trigger();
    setContractCountListener({});
    QCOMPARE(counted, 1);
    const qint64 added = f.value(u("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = 'Т-9'")).toLongLong();
    QVERIFY(added > 0);
    QCOMPARE(column(f, added, "PAPK_ID").toLongLong(), f.a);
    QCOMPARE(opened, QList<qint64>{added});
    QVERIFY(w.list()->selectKey(two));
    setContractNumberAsker([](Session&, QWidget*) { return std::optional<ContractNumberAnswer>({u("Т-10"), {}}); });
    QTimer::singleShot(0, c->copyDialog(), [d = c->copyDialog()] {
      d->partiesBox()->setChecked(false);
      d->accept();
    });
    c->copy();
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc = 'Т-10'")), 1);
    QVERIFY(!c->copyDialog()->partiesBox()->isChecked());  // kept for the next copy

    // "Удалить" moves the selection to "Удалённые"; "Удалить договор" asks once and deletes.
    // Only the deletion changes the count.
    counted = 0;
    setContractCountListener([&counted] { ++counted; });
    QVERIFY(w.list()->selectKey(two));
    f.dialogs.answer(ui::kYes);
    c->moveToDeleted();
    QCOMPARE(column(f, two, "Papka"), u("Удалённые"));
    w.list()->setFolder(f.deleted);
    w.list()->reload();
    QVERIFY(w.list()->selectKey(two));
    {
      std::unique_ptr<QMenu> menu(c->contextMenu());
      QStringList items;
      for (QAction* a : menu->actions()) items << a->text();
      QVERIFY(items.contains(u("Востановить из удалённых")));
      QVERIFY(!items.contains(u("Поместить в удалённые")));
    }
    f.dialogs.clear();
    f.dialogs.answer(ui::kYes);
    c->remove();
    QCOMPARE(f.dialogs.calls().size(), 1);
    QVERIFY(f.dialogs.calls().first().text.contains(u("Будет удалено договоров: 1")));
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE \"Код\" = ?"), {two}), 0);
    setContractCountListener({});
    QCOMPARE(counted, 1);
  }

  void rightsDisableTheCommands() {
    kvtest::RegisterDb f;
    setContractNumberAsker([](Session&, QWidget*) { return std::optional<ContractNumberAnswer>(); });
    f.restrict();
    {
      ContractRegisterWindow w(f.session);
      QVERIFY(w.commands()->statusAction()->isEnabled());
      QVERIFY(!w.commands()->copyAction()->isEnabled());  // copies are for administrators
    }
    f.restrict({u("IS_DOG")});
    const qint64 one = f.contract(u("З-1"), f.a);
    ContractRegisterWindow w(f.session);
    QVERIFY(!w.commands()->statusAction()->isEnabled());
    QVERIFY(!w.commands()->deleteAction()->isEnabled());
    w.list()->setFolder(f.a);
    w.list()->reload();
    QVERIFY(w.list()->selectKey(one));
    f.dialogs.answer(ui::kYes);
    w.commands()->close();
    QCOMPARE(column(f, one, "Sost"), u("Открыт"));
  }

  void folderAccessWindow() {
    kvtest::RegisterDb f;
    for (const auto& [id, name] : {std::pair{12, "Петров"}, std::pair{31, "Сидорова"}, std::pair{40, "Сидорова"}})
      f.db.exec(u("INSERT OR IGNORE INTO USERS (\"Код\", NAME_US) VALUES (?, ?)"), {id, u(name)});
    const qint64 inA = f.contract(u("Ф-1"), f.a);
    ContractRegisterWindow w(f.session);
    QVERIFY(w.list()->folderPane()->toolBar()->findChild<QAction*>(u("actFolderAccess")));
    {
      // A narrow folder pane wraps its five commands onto more lines instead of hiding any.
      ui::ActionBar* bar = w.list()->folderPane()->toolBar();
      w.resize(1000, 700);
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      auto* split = w.findChild<QSplitter*>(u("folderSplitter"));
      QVERIFY(split);
      split->setSizes({230, 770});
      QCoreApplication::processEvents();
      QVERIFY(w.list()->folderPane()->width() < 300);
      int shown = 0;
      for (QAction* a : bar->actions()) {
        QToolButton* b = bar->buttonFor(a);
        QVERIFY(b);
        QCOMPARE(b->isVisible(), a->isVisible());
        if (!a->isVisible()) continue;
        ++shown;
        QVERIFY2(bar->rect().contains(b->geometry()), qPrintable(a->text()));
      }
      QCOMPARE(shown, 5);
      QVERIFY(bar->height() > bar->buttonFor(bar->actions().first())->height() * 3 / 2);
      w.hide();
    }
    TFormPapka* p = w.commands()->accessDialog();
    p->load(f.a, u("A"));
    QCOMPARE(p->windowTitle(), u("Доступ к папке : A"));
    QCOMPARE(p->users()->findItems(u("Петров"), Qt::MatchExactly).size(), 1);
    QCOMPARE(p->users()->findItems(u("Сидорова (№ 40)"), Qt::MatchExactly).size(), 1);
    for (int i = 0; i < p->users()->count(); ++i) {
      QListWidgetItem* it = p->users()->item(i);
      // Named as the user is; only two of one name are told apart by their number.
      const QVariant id = it->data(Qt::UserRole);
      const QString name = f.db.scalar(u("SELECT NAME_US FROM USERS WHERE \"Код\" = ?"), {id}).toString();
      const bool twin = f.db.scalar(u("SELECT COUNT(*) FROM USERS WHERE NAME_US = ?"), {name}).toInt() > 1;
      QCOMPARE(it->text(), twin ? u("%1 (№ %2)").arg(name, id.toString()) : name);
      it->setCheckState(it->data(Qt::UserRole).toInt() == 31 ? Qt::Checked : Qt::Unchecked);
    }
    p->accept();
    QCOMPARE(column(f, inA, "in_user"), u("31"));
    // A system folder is refused before the window shows.
    w.list()->setFolder(f.deleted);
    w.list()->reload();
    w.commands()->folderAccess();
    QCOMPARE(f.dialogs.calls().last().text, kSystemFolderAccessMessage);
  }

  // The conditions as ticked, the refusals before anything is read, one question, then the work.
  void deleteWhereWindow() {
    kvtest::RegisterDb f;
    const qint64 closed = f.contract(u("У-1"), f.b, {{u("Sost"), u("Закрыт")}, {u("Data_z"), u("10.02.2024")}});
    const qint64 open = f.contract(u("У-2"), f.b, {{u("Data_z"), u("10.02.2024")}});
    TDelWhere d(f.session);
    d.show();
    QVERIFY(!d.execute());
    QCOMPARE(f.dialogs.calls().last().text, kNoConditionMessage);

    d.fromDeletedButton()->setChecked(true);
    QVERIFY(d.folderBox()->isHidden());
    d.toDeletedButton()->setChecked(true);
    d.folderChoice()->setCurrentIndex(d.folderChoice()->findData(f.a));
    emit d.folderChoice()->activated(d.folderChoice()->currentIndex());
    QVERIFY(d.folderBox()->isChecked());  // choosing a folder ticks its box
    ui::setDateOf(d.fromEdit(), QDate(2024, 2, 1));
    QVERIFY(d.periodBox()->isChecked());  // so does a date
    ui::setDateOf(d.toEdit(), QDate(2024, 2, 29));
    d.closedBox()->setChecked(true);
    const DeleteConditions c = d.conditions();
    QCOMPARE(c.folderId, f.a);
    QVERIFY(c.fromFolder && c.closedOnly && c.period);
    QCOMPARE(c.to, QDate(2024, 2, 29));

    f.dialogs.clear();
    f.dialogs.answer(ui::kNo);
    QVERIFY(!d.execute());
    QVERIFY(f.dialogs.calls().last().text.contains(u("договоров: 1 (У-1)")));
    QCOMPARE(column(f, closed, "Papka"), u("B"));
    f.dialogs.answer(ui::kYes);
    QVERIFY(d.execute());
    QCOMPARE(column(f, closed, "Papka"), u("Удалённые"));
    QCOMPARE(column(f, open, "Papka"), u("B"));
    QCOMPARE(f.dialogs.calls().last().text, kDeletionDoneMessage);
  }
};

KV_TEST(TestContractCommandsUi)
#include "test_contractcommandsui.moc"
