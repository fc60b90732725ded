#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "core/contracts/cardtabs.h"
#include "core/pickers.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/shell/docking.h"
#include "core/shell/shellservices.h"
#include "core/taskoffer.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "counterparties/ui/agentcard.h"
#include "sessionfixture.h"
#include "testregistry.h"
#include "workflow/ui/letterwindows.h"
#include "workflow/ui/movementwindows.h"
#include "workflow/ui/taskwindows.h"

using namespace kv;
using namespace kv::workflow;

namespace {

QString tw(const char* s) { return QString::fromUtf8(s); }

// Users 11 and 12, a contract "Д-1" (5) and a counterparty 31; the number dialog answers
// `answer` (nothing: cancelled) and the card is handed to `onCard` instead of being shown.
struct WindowsDb : kvtest::SessionDb {
  std::optional<int> answer;
  QList<int> proposals;
  std::function<void(TFormTasks&)> onCard;
  WindowsDb() : SessionDb(11, tw("Иванов")) {
    db.insert(tw("USERS"), {{tw("Код"), 11}, {tw("NAME_US"), tw("Иванов")}, {tw("IS_CREATE_TAST"), 1}});
    db.insert(tw("USERS"), {{tw("Код"), 12}, {tw("NAME_US"), tw("Петров")}});
    db.insert(tw("Dogovor"), {{tw("Код"), 5}, {tw("Noner_doc"), tw("Д-1")}, {tw("Data_z"), tw("2026-02-03")}});
    db.insert(tw("ContrAgent"), {{tw("Код"), 31}, {tw("name_agent"), tw("Ромашка")}, {tw("NAME_SHORT"), tw("Ромашка")}});
    session.fixedNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    setTaskNumberAsker([this](int proposed) {
      proposals << proposed;
      return answer;
    });
    setTaskCardShower([this](TFormTasks& card) {
      if (onCard) onCard(card);
    });
    registerTaskWindows();
  }
  ~WindowsDb() {
    setTaskNumberAsker({});
    setTaskCardShower({});
    setTaskOfferer({});
    setTaskListMaker({});
    shell::shellHooks().taskCount = {};
    registerPicker(tw("counterparty"), {});
  }
  qint64 task(const QVariantMap& values) {
    QVariantMap v{{tw("papka"), tw("Все")}, {tw("IS_EXIST"), 0}};
    v.insert(values);
    return db.insert(tw("TASKS"), v);
  }
};

}  // namespace

class TestTaskWindows : public QObject {
  Q_OBJECT
 private slots:
  // The card: loads the task, saves the edits with their entry, keeps the owner number.
  void cardSaves() {
    WindowsDb f;
    const qint64 t = f.task({{tw("NOMER_TASK"), tw("2")}, {tw("USE_TASK"), kTaskOfCounterparty}, {tw("NOMERDOC_TASK"), tw("Ромашка ООО")},
                             {tw("ID_DOC_TASK"), 31}, {tw("DATE_TASK"), tw("2026-03-20")}, {tw("SEND_TODATE"), 1}});
    f.db.insert(tw("TASKS_ACCESS"), {{tw("TASK_ID"), t}, {tw("USER_ID"), 11}, {tw("USER_NAME"), tw("Иванов")}});
    TFormTasks card(f.session, {});
    QVERIFY(card.open(t));
    QCOMPARE(card.windowTitle(), tw("Задача № 2"));
    QVERIFY(!card.fileList()->readOnly);  // files may be added at the first open, not only after a reopen
    QCOMPARE(card.ownerEdit()->text(), tw("Ромашка"));  // the display text
    QVERIFY(card.sendBox()->isChecked());
    QVERIFY(card.openOwnerButton()->isVisibleTo(&card));
    QCOMPARE(card.access()->rowCount(), 1);
    card.commentEdit()->setPlainText(tw("позвонить"));
    card.doneBox()->setChecked(true);
    QVERIFY(card.saveTask());
    QCOMPARE(f.value(tw("SELECT NOMERDOC_TASK || '/' || COMMENT_TASK || '/' || IS_EXIST FROM TASKS WHERE KOD = ?"), {t}).toString(),
             tw("Ромашка ООО/позвонить/1"));
    const QStringList j = f.journal();
    QCOMPARE(j.size(), 1);
    QVERIFY(!j[0].contains(tw("Номер документа")));
    // Reminder dates from the period, and the last access row kept.
    ui::setDateOf(card.periodFrom(), QDate(2026, 3, 1));
    ui::setDateOf(card.periodTo(), QDate(2026, 3, 3));
    card.addDates();
    QCOMPARE(card.dates()->rowCount(), 3);
    card.access()->setCurrentCell(0, 0);
    card.removeAccess();
    QCOMPARE(f.dialogs.calls().last().text, kTaskAccessLast);
    QCOMPARE(card.access()->rowCount(), 1);
  }

  // Choosing another owner: "Нет" keeps the lists, the new owner is saved with the task.
  void ownerChoice() {
    WindowsDb f;
    const qint64 t = f.task({{tw("NOMER_TASK"), tw("1")}, {tw("DATE_TASK"), tw("2026-03-20")}});
    f.db.insert(tw("TASKS_ACCESS"), {{tw("TASK_ID"), t}, {tw("USER_ID"), 12}, {tw("USER_NAME"), tw("Петров")}});
    TFormTasks card(f.session, {});
    QVERIFY(card.open(t));
    card.kindBox()->setCurrentText(kTaskOfCounterparty);
    f.dialogs.answer(ui::kNo);
    f.dialogs.answer(ui::kNo);  // "Отправлять уведомления?"
    card.chooseOwner(Picked{31, tw("Ромашка"), {}});
    QCOMPARE(card.access()->rowCount(), 1);
    QCOMPARE(card.commentEdit()->toPlainText(), tw("Контрагент \"Ромашка\" ИНН "));
    QVERIFY(card.saveTask());
    QCOMPARE(f.value(tw("SELECT USE_TASK || '/' || NOMERDOC_TASK || '/' || ID_DOC_TASK FROM TASKS WHERE KOD = ?"), {t}).toString(),
             tw("Контрагент/Ромашка/31"));
    QCOMPARE(f.value(tw("SELECT USER_NAME FROM TASKS_ACCESS WHERE TASK_ID = ?"), {t}).toString(), tw("Петров"));
    // "Да" rebuilds both lists from the owner.
    f.dialogs.answer(ui::kYes);
    card.chooseOwner(Picked{31, tw("Ромашка"), {}});
    QCOMPARE(card.contacts()->rowCount(), 1);
    QCOMPARE(card.access()->item(0, 0)->text(), tw("Иванов"));
  }

  // A ban on the task's kind makes the card read-only wherever it is opened.
  void bannedCard() {
    WindowsDb f;
    const qint64 t = f.task({{tw("USE_TASK"), kTaskOfContract}, {tw("ID_DOC_TASK"), 5}, {tw("DATE_TASK"), tw("2026-03-20")}});
    f.restrict({tw("IS_DOG_TASK")});
    TFormTasks card(f.session, {});  // from the main list
    QVERIFY(card.open(t));
    QVERIFY(!card.saveCloseAction()->isEnabled());
    QVERIFY(!card.saveTask());
    QVERIFY(card.fileList()->readOnly);
    QVERIFY(!card.findChild<QPushButton*>(tw("btnNapAdd"))->isEnabled());
  }

  // The contract's list: its own tasks; "Добавить" cancelled writes nothing, then a task is made
  // with the proposal, its description and its contacts.
  void listAdds() {
    WindowsDb f;
    f.task({{tw("NOMER_TASK"), tw("9")}, {tw("USE_TASK"), kTaskOfContract}, {tw("NOMERDOC_TASK"), tw("Д-1")}, {tw("ID_DOC_TASK"), 5}});
    f.task({{tw("NOMER_TASK"), tw("1")}, {tw("USE_TASK"), kTaskOfContract}, {tw("NOMERDOC_TASK"), tw("Д-2")}, {tw("ID_DOC_TASK"), 6}});
    QWidget* page = makeTaskList(f.session, {kTaskOfContract, tw("Д-1"), 5}, nullptr);
    auto* list = qobject_cast<TLIST_TASK*>(page);
    QVERIFY(list);
    ui::ListForm::setFirstRowsWait(-1);
    list->list()->reload();
    list->list()->readToEnd();
    QCOMPARE(list->list()->rowCount(), 1);
    list->list()->runAdd();
    QCOMPARE(f.count(tw("SELECT COUNT(*) FROM TASKS")), 2);
    bool shown = false;
    f.onCard = [&](TFormTasks& card) {
      shown = true;
      QCOMPARE(card.numberEdit()->text(), tw("10"));
    };
    f.answer = 10;
    list->list()->runAdd();
    QVERIFY(shown);
    QCOMPARE(f.proposals, (QList<int>{10, 10}));
    list->list()->readToEnd();
    QCOMPARE(list->list()->rowCount(), 2);
    QCOMPARE(f.value(tw("SELECT COMMENT_TASK FROM TASKS WHERE NOMER_TASK = '10'")).toString(), tw("Договор №Д-1 от 03.02.2026"));
    delete page;
  }

  // The docked list with its calendar: marks of the page, "Текущие ", a day clicked, the
  // counter and the offer.
  void dockedCalendar() {
    WindowsDb f;
    f.task({{tw("DATE_TASK"), tw("2026-03-10")}});
    const qint64 later = f.task({{tw("DATE_TASK"), tw("2026-03-25")}});
    f.db.insert(tw("TASKS_NAP"), {{tw("TASK_ID"), later}, {tw("NAP_DATE"), tw("2026-03-12")}});
    f.task({{tw("DATE_TASK"), tw("2026-03-11")}, {tw("IS_EXIST"), 1}});
    QWidget host;
    std::unique_ptr<QWidget> w(shell::dockFactory(shell::DockSlot::Tasks)(f.session, &host));
    auto* list = qobject_cast<TLIST_TASK*>(w.get());
    QVERIFY(list);
    list->calendar()->setCurrentPage(2026, 3);
    list->refreshMarks();
    QCOMPARE(list->marks(), (QSet<QDate>{QDate(2026, 3, 10), QDate(2026, 3, 11), QDate(2026, 3, 12), QDate(2026, 3, 25)}));
    ui::ListForm::setFirstRowsWait(-1);
    list->showCurrent();
    list->list()->readToEnd();
    QCOMPARE(list->list()->rowCount(), 1);
    QCOMPARE(list->colourOf(0), TaskColour::None);
    list->showDay(QDate(2026, 3, 12));
    list->list()->readToEnd();
    QCOMPARE(list->list()->rowCount(), 1);
    QCOMPARE(shell::shellHooks().taskCount(f.session), std::optional<int>(2));
    // The offer of a payment creates its task once.
    TaskOffer o;
    o.ownerKind = kTaskOfContract;
    o.ownerNumber = tw("Д-1");
    o.ownerId = 5;
    o.objectKind = o.taskType = tw("Платеж");
    o.objectId = 70;
    o.date = QDate(2026, 4, 1);
    f.answer = 1;
    QVERIFY(offerTask(f.session, o));
    QVERIFY(offerTask(f.session, o));
    QCOMPARE(f.count(tw("SELECT COUNT(*) FROM TASKS WHERE DOP_TYPE = 'Платеж' AND DOP_ID = 70 AND DATE_TASK = '2026-04-01'")), 1);
  }

  // The contract card's "Задачи", "Письма" and "Движения": each reload of the list, as after an
  // add or a delete, has the card count its captions again.
  void contractTabsRecountTheCaptions() {
    WindowsDb f;
    registerLetterWindows();
    registerMovementWindows();
    ui::ListForm::setFirstRowsWait(-1);
    for (const char* name : {"TabSheet22", "TabSheet34", "TabSheet37"}) {
      const contracts::CardTabPlugin* tab = contracts::cardTab(QString::fromLatin1(name));
      QVERIFY2(tab, name);
      int recounts = 0;
      QWidget host;
      QWidget* made = tab->create(f.session, {5, tw("Д-1"), [&] { ++recounts; }}, &host);
      ui::ListForm* list = nullptr;
      if (auto* t = qobject_cast<TLIST_TASK*>(made)) list = t->list();
      if (auto* l = qobject_cast<TLIST_LETERS*>(made)) list = l->list();
      if (auto* m = qobject_cast<TLIST_MOVE*>(made)) list = m->list();
      QVERIFY2(list, name);
      const int before = recounts;
      list->reload();
      QVERIFY2(recounts > before, name);
    }
  }

  // The counterparty card's "Задачи (n)" follows a task added from its page.
  void counterpartyTasksRecountTheCaption() {
    WindowsDb f;
    ui::ListForm::setFirstRowsWait(-1);
    counterparties::AgentCard card(f.session);
    QVERIFY(card.open(31, false));
    QWidget* page = card.pages()->findChild<QWidget*>(tw("TabSheet5"));
    QVERIFY(page);
    const int at = card.pages()->indexOf(page);
    QCOMPARE(card.pages()->tabText(at), tw("Задачи (0)"));
    card.pages()->setCurrentIndex(at);
    auto* list = card.findChild<TLIST_TASK*>();
    QVERIFY(list);
    f.db.insert(tw("TASKS"), {{tw("KOD"), 1}, {tw("NOMER_TASK"), tw("1")}, {tw("USE_TASK"), kTaskOfCounterparty},
                              {tw("ID_DOC_TASK"), 31}});
    list->list()->reload();
    QCOMPARE(card.pages()->tabText(at), tw("Задачи (1)"));
  }
};

KV_TEST(TestTaskWindows)
#include "test_taskwindows.moc"
