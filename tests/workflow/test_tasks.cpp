/*
 * Exercises the task logic against a seeded database: numbering, contacts and access, visibility,
 * periods, colours, reminders, saving, rights, deletion and offers. Nearly every test builds its
 * own TasksDb, adds task rows directly with task(), calls the logic and then compares table rows
 * as joined text. Expected results depend on the session held by the fixture, that is on its user,
 * role, ownTasksOnly flag and fixed clock, so tests change these on purpose between calls. Filters
 * are checked by running the query that taskListQuery returns, the same way for counts and for
 * keys.
 */
#include <QSqlQuery>
#include <QTest>

#include "core/rights.h"
#include "core/session.h"
#include "sessionfixture.h"
#include "testregistry.h"
#include "workflow/tasks.h"

using namespace kv;
using namespace kv::workflow;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Three users (11 Иванов with mail, 12 Петров, 13 Сидоров), a contract "Д-1" (5) with its
// initiator, executor and two parties, one of which has a mail contact.
struct TasksDb : kvtest::SessionDb {
  // The session runs as user 11. Counterparty 31 has a phone and two mail contacts, while 32 has
  // none, which lets contactsByKind check both the choice of a mail and its absence.
  TasksDb() : SessionDb(11, u("Иванов")) {
    db.insert(u("USERS"), {{u("Код"), 11}, {u("NAME_US"), u("Иванов")}, {u("LOG"), u("ivanov@example.ru")}});
    db.insert(u("USERS"), {{u("Код"), 12}, {u("NAME_US"), u("Петров")}, {u("LOG"), u("petrov@example.ru")}});
    db.insert(u("USERS"), {{u("Код"), 13}, {u("NAME_US"), u("Сидоров")}});
    db.insert(u("ispoln"), {{u("Код"), 21}, {u("name_ispoln"), u("Инициаторов")}, {u("EMAIL"), u("init@example.ru")}});
    db.insert(u("ispoln"), {{u("Код"), 22}, {u("name_ispoln"), u("Исполнителев")}});
    db.insert(u("Dogovor"), {{u("Код"), 5}, {u("Noner_doc"), u("Д-1")}, {u("Data_z"), u("2026-02-03")},
                             {u("INICIATORID"), 21}, {u("IspolnID"), 22}});
    db.insert(u("ContrAgent"), {{u("Код"), 31}, {u("name_agent"), u("Ромашка")}, {u("INN"), u("7701")}});
    db.insert(u("ContrAgent"), {{u("Код"), 32}, {u("name_agent"), u("Лютик")}});
    db.insert(u("Contact"), {{u("Contr_nom1"), 31}, {u("tip_cont"), u("Телефон")}, {u("name_cont"), u("123")}});
    db.insert(u("Contact"), {{u("Contr_nom1"), 31}, {u("tip_cont"), u("E-MAIL")}, {u("name_cont"), u("romashka@example.ru")}});
    db.insert(u("Contact"), {{u("Contr_nom1"), 31}, {u("tip_cont"), u("E-MAIL")}, {u("name_cont"), u("second@example.ru")}});
    db.insert(u("Spisok_agent"), {{u("DOG_ID"), 5}, {u("AGENT_ID"), 31}, {u("Name_ag"), u("Ромашка")}, {u("rol_contr"), u("Заказчик")}});
    db.insert(u("Spisok_agent"), {{u("DOG_ID"), 5}, {u("AGENT_ID"), 32}, {u("Name_ag"), u("Лютик")}, {u("rol_contr"), u("Подрядчик")}});
    // Pins the clock to noon on 10 March 2026, so time stamps written by the logic can be compared
    // exactly.
    session.fixedNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
  }
  // The caller's values go in last and replace the defaults: passing IS_EXIST 1, for instance,
  // makes a task that is already done.
  qint64 task(const QVariantMap& values) {
    QVariantMap v{{u("papka"), u("Все")}, {u("IS_EXIST"), 0}};
    v.insert(values);
    return db.insert(u("TASKS"), v);
  }
  // Turns each row into one string with cells parted by "|". A NULL becomes an empty cell, so it
  // cannot be told from an empty text here.
  QStringList rows(const QString& sql, const QVariantList& binds = {}) const {
    QSqlQuery q = db.exec(sql, binds);
    QStringList out;
    while (q.next()) {
      QStringList cells;
      for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
      out << cells.join(u("|"));
    }
    return out;
  }
  QStringList contacts(qint64 t) const {
    return rows(u("SELECT AGENT_ID, AGENT_NAME, AGENT_TYPE, AGENT_MAIL, AGENT_CHECK_POST FROM TASKS_CONTACT_LIST WHERE TASK_ID = ? ORDER BY ID"), {t});
  }
  QStringList accessOf(qint64 t) const {
    return rows(u("SELECT USER_ID, USER_NAME, USER_MAIL, CHECK_POST FROM TASKS_ACCESS WHERE TASK_ID = ? ORDER BY ID"), {t});
  }
  // Counts by wrapping the list query as a subquery; its binds must travel with its text.
  int listed(const TaskFilter& f) const {
    const db::SqlPiece q = taskListQuery(session, f);
    return db.scalar(u("SELECT COUNT(*) FROM (") + q.sql + u(")"), q.binds).toInt();
  }
  // Sorted by key, so expected lists can be written in the order the tasks were inserted, whatever
  // order the list query itself uses.
  QList<qint64> keys(const TaskFilter& f) const {
    const db::SqlPiece q = taskListQuery(session, f);
    QSqlQuery r = db.exec(u("SELECT KOD FROM (") + q.sql + u(") ORDER BY KOD"), q.binds);
    QList<qint64> out;
    while (r.next()) out << r.value(0).toLongLong();
    return out;
  }
};

// Catches only RightError. A Refusal or other exception passes through, so a call that fails for
// another reason is not mistaken for a missing right.
template <class F>
bool refused(F&& f) {
  try {
    f();
  } catch (const RightError&) {
    return true;
  }
  return false;
}

}  // namespace

class TestTasks : public QObject {
  Q_OBJECT
 private slots:
  // Numbers are compared as numbers; contracts and letters count by number, others by key.
  void nextNumbers() {
    TasksDb f;
    QCOMPARE(nextTaskNumber(f.db, kTaskOfContract, u("Д-1"), 5), 1);
    for (int i = 1; i <= 10; ++i)
      f.task({{u("NOMER_TASK"), QString::number(i)}, {u("USE_TASK"), kTaskOfContract}, {u("NOMERDOC_TASK"), u("Д-1")}, {u("ID_DOC_TASK"), 5}});
    // The letter task sits under key 99 and the claim under key 8, so the cases below can vary
    // number and key separately and show which of the two decides.
    f.task({{u("NOMER_TASK"), u("4")}, {u("USE_TASK"), kTaskOfLetter}, {u("NOMERDOC_TASK"), u("И7")}, {u("ID_DOC_TASK"), 99}});
    f.task({{u("NOMER_TASK"), u("2")}, {u("USE_TASK"), u("Претензия")}, {u("NOMERDOC_TASK"), u("П")}, {u("ID_DOC_TASK"), 8}});
    // Traced: contract "Д-1" holds 1 to 10, so 11 comes next, where a text comparison would put
    // "9" on top and give 10. Letter "И7" gives 5 even under key 1, and "И8" under the used key 99
    // starts at 1. The claim gives 3 under key 8 whatever its number.
    const struct {
      const char* kind;
      const char* number;
      qint64 id;
      int expected;
    } cases[] = {
        {"Договор", "Д-1", 5, 11},       // "10" above "9"
        {"Договор", "Д-1", 777, 11},     // by the number, whatever the key
        {"Договор", "Д-2", 5, 1},
        {"Письмо", "И7", 1, 5},          // by the letter number
        {"Письмо", "И8", 99, 1},
        {"Претензия", "другой", 8, 3},   // by the key
        {"Претензия", "П", 9, 1},
        {"", "", 8, 3},                  // no kind: every kind, by key
    };
    for (const auto& c : cases)
      QVERIFY2(nextTaskNumber(f.db, u(c.kind), u(c.number), c.id) == c.expected, c.kind);
  }

  // The kept proposal taken meanwhile: the next free number goes in; a typed one stays.
  void takenMeanwhileAndOwnerless() {
    TasksDb f;
    const NewTask t{{kTaskOfContract, u("Д-1"), 5}, {}, 0, QDate(2026, 3, 20), u("Звонок"), u("к")};
    // The last two arguments are the number wanted and the number that was proposed. Equal values
    // mean the proposal was kept and may move on; different ones, as 7 and 3 below, mean the user
    // typed it.
    QCOMPARE(insertTask(f.session, t, 1, 1).number, 1);
    QCOMPARE(insertTask(f.session, t, 1, 1).number, 2);  // proposal 1 kept, taken: 2
    QCOMPARE(insertTask(f.session, t, 7, 3).number, 7);  // typed: as typed
    // Without owner: REG3 read fresh, advanced, never lowered.
    f.exec("UPDATE REG SET REG3 = 5");
    // With no owner the numbers come from the counter REG3. From 5 it goes to 6, then 7 when 6 is
    // wanted again; a typed 3 leaves it at 7, and a typed 12 raises it to 12.
    const NewTask none{};
    QCOMPARE(nextOwnerlessTaskNumber(f.db), 6);
    QCOMPARE(insertTask(f.session, none, 6, 6).number, 6);
    QCOMPARE(insertTask(f.session, none, 6, 6).number, 7);  // another took 6 meanwhile
    QCOMPARE(insertTask(f.session, none, 3, 8).number, 3);
    QCOMPARE(f.value(u("SELECT REG3 FROM REG")).toInt(), 7);
    QCOMPARE(insertTask(f.session, none, 12, 8).number, 12);
    QCOMPARE(f.value(u("SELECT REG3 FROM REG")).toInt(), 12);
    // The creator is the session user's name, the folder is filled in as "Все", and the date is
    // the one given in NewTask.
    const qint64 k = insertTask(f.session, t, 9, 9).key;
    QCOMPARE(f.value(u("SELECT CREATOR || '/' || papka || '/' || DATE_TASK FROM TASKS WHERE KOD = ?"), {k}).toString(),
             u("Иванов/Все/2026-03-20"));
  }

  // The owner's contacts by kind, the creator's access always, the approver's when he exists.
  void contactsByKind() {
    TasksDb f;
    db::Database& db = f.db;
    // Owners for the other kinds. Approval 51 names a user who does not exist, and the court case
    // has 0 for its second party, so both must yield no row for that person.
    db.insert(u("Letters"), {{u("KOD"), 40}, {u("NOMER"), u("И1")}, {u("ISPOLN_ID"), 22}});
    db.insert(u("Soglas_tab"), {{u("Код"), 50}, {u("dop1"), u("Петров")}});
    db.insert(u("Soglas_tab"), {{u("Код"), 51}, {u("dop1"), u("Никто")}});
    db.insert(u("sud_del"), {{u("KOD"), 60}, {u("ISTEC_ID"), 31}, {u("OTVET_ID"), 0}});
    const struct {
      const char* kind;
      qint64 id;
      const char* dopType;
      qint64 dopId;
      QStringList contacts;
      QStringList access;
    } cases[] = {
        {"Договор", 5, "", 0,
         {u("21|Инициаторов|Инициатор|init@example.ru|1"), u("22|Исполнителев|Исполнитель||1"),
          u("31|Ромашка|Заказчик|romashka@example.ru|1"), u("32|Лютик|Подрядчик||1")},
         {u("11|Иванов|ivanov@example.ru|1")}},
        {"Договор", 404, "Согласование", 50, {}, {u("11|Иванов|ivanov@example.ru|1"), u("12|Петров|petrov@example.ru|0")}},
        {"Договор", 404, "Согласование", 51, {}, {u("11|Иванов|ivanov@example.ru|1")}},  // no user: no row
        {"Договор", 404, "", 0, {}, {u("11|Иванов|ivanov@example.ru|1")}},              // missing owner
        {"Письмо", 40, "", 0, {u("22|Исполнителев|Исполнитель||1")}, {u("11|Иванов|ivanov@example.ru|1")}},
        {"Контрагент", 31, "", 0, {u("31|Ромашка|Контрагент|romashka@example.ru|1")}, {u("11|Иванов|ivanov@example.ru|1")}},
        {"Контрагент", 404, "", 0, {u("0||Контрагент||1")}, {u("11|Иванов|ivanov@example.ru|1")}},
        {"Судебное дело", 60, "", 0, {u("31|Ромашка|Истец|romashka@example.ru|1")}, {u("11|Иванов|ivanov@example.ru|1")}},
        {"Тендер", 1, "", 0, {}, {u("11|Иванов|ivanov@example.ru|1")}},
    };
    for (const auto& c : cases) {
      const qint64 t = f.task({{u("USE_TASK"), u(c.kind)}, {u("ID_DOC_TASK"), c.id}});
      rebuildTaskContacts(f.session, u(c.kind), {}, u(c.dopType), c.id, c.dopId, t);
      // Runs the rebuild twice for the full contract case; the comparison after it must still find
      // four contacts and one access row.
      if (QString::fromUtf8(c.kind) == kTaskOfContract && c.id == 5 && c.dopId == 0) {
        rebuildTaskContacts(f.session, u(c.kind), {}, {}, c.id, 0, t);  // again: replaced, not doubled
      }
      QVERIFY2(f.contacts(t) == c.contacts, qPrintable(u(c.kind) + u(": ") + f.contacts(t).join(u(", "))));
      QVERIFY2(f.accessOf(t) == c.access, qPrintable(u(c.kind) + u(": ") + f.accessOf(t).join(u(", "))));
    }
    QCOMPARE(describeObject(db, kTaskOfContract, 5), u("Договор №Д-1 от 03.02.2026"));
    QCOMPARE(describeObject(db, kTaskOfCounterparty, 31), u("Контрагент \"Ромашка\" ИНН 7701"));
    // A kind that has no description gives an empty string, not an error.
    QCOMPARE(describeObject(db, u("Тендер"), 1), QString());
  }

  // One visibility for the list, the marks and the counter.
  void visibility() {
    TasksDb f;
    const qint64 open = f.task({{u("DATE_TASK"), u("2026-03-12")}});  // no access rows: everybody
    const qint64 mine = f.task({{u("DATE_TASK"), u("2026-03-13")}});
    f.db.insert(u("TASKS_ACCESS"), {{u("TASK_ID"), mine}, {u("USER_ID"), 12}});
    const qint64 others = f.task({{u("DATE_TASK"), u("2026-03-14")}});
    f.db.insert(u("TASKS_ACCESS"), {{u("TASK_ID"), others}, {u("USER_ID"), 13}});
    const qint64 responsible = f.task({{u("USER_TASK"), u("Петров")}, {u("DATE_TASK"), u("2026-03-15")}});
    f.db.insert(u("TASKS_ACCESS"), {{u("TASK_ID"), responsible}, {u("USER_ID"), 13}});
    const qint64 done = f.task({{u("USER_TASK"), u("Петров")}, {u("IS_EXIST"), 1}, {u("DATE_TASK"), u("2026-03-16")}});
    // User 12 sees tasks with no access rows, tasks that list him, and tasks that name him in
    // USER_TASK even when access is given only to 13. The admin sees all five. With ownTasksOnly
    // just the two naming him remain, and both the open task and the one shared with him drop out.
    const struct {
      bool admin;
      bool own;
      QList<qint64> seen;
    } cases[] = {
        {true, false, {open, mine, others, responsible, done}},
        {false, false, {open, mine, responsible, done}},
        {false, true, {responsible, done}},
    };
    for (const auto& c : cases) {
      // The fixture's session belongs to user 11, so both key and name are switched: access rows
      // match by key, USER_TASK by name.
      f.session.userId = 12;
      f.session.userName = u("Петров");
      if (c.admin) f.asAdmin();
      else f.restrict();
      f.session.ownTasksOnly = c.own;
      QCOMPARE(f.keys({}), c.seen);
      // Traced for the three cases: 5, 4 and 2 tasks seen give 4, 3 and 1 open, as the done task
      // is visible in each of them.
      QCOMPARE(countOpenTasks(f.session), int(c.seen.size()) - 1);  // the done one is not counted
      QCOMPARE(f.listed({{}, true}), countOpenTasks(f.session));
      // Marks are a set of dates, so this comparison of sizes works only because each task above
      // has its own due date.
      QCOMPARE(calendarMarks(f.session, {}, QDate(2026, 3, 1), QDate(2026, 3, 31)).size(), c.seen.size());
    }
  }

  // "Текущие " and periods: due in the period, no due date, or a reminder date in it.
  void currentAndPeriods() {
    TasksDb f;
    const QDate today(2026, 3, 10);
    // Stored with a time part, unlike the others, to check that the date is still taken as the
    // 10th.
    const qint64 dueToday = f.task({{u("DATE_TASK"), u("2026-03-10 00:00:00")}});
    const qint64 noDue = f.task({});
    // Due only on 1 April; its reminder on 10 March is what brings it into today's list.
    const qint64 reminded = f.task({{u("DATE_TASK"), u("2026-04-01")}});
    f.db.insert(u("TASKS_NAP"), {{u("TASK_ID"), reminded}, {u("NAP_DATE"), u("2026-03-10")}});
    const qint64 tomorrow = f.task({{u("DATE_TASK"), u("2026-03-11")}});
    const qint64 doneToday = f.task({{u("DATE_TASK"), u("2026-03-10")}, {u("IS_EXIST"), 1}});
    // Of the five tasks, the one due tomorrow and the one already done are left out.
    QCOMPARE(f.keys(currentTasks({}, today)), (QList<qint64>{dueToday, noDue, reminded}));
    // Both ends of the period count, so the task due on the 11th is in. The second filter field is
    // false here, which lets the done task in as well.
    QCOMPARE(f.keys({{}, false, today, today.addDays(1)}), (QList<qint64>{dueToday, noDue, reminded, tomorrow, doneToday}));
    // The reminded task drops out, since its reminder on the 10th and its due date of 1 April both
    // lie outside. The task without a due date stays in every period.
    QCOMPARE(f.keys({{}, false, QDate(2026, 3, 11), QDate(2026, 3, 31)}), (QList<qint64>{noDue, tomorrow}));
    QCOMPARE(f.keys({{}, false, QDate(2026, 3, 11), QDate()}).size(), 5);  // one end only: no period
    const QSet<QDate> marks = calendarMarks(f.session, {}, QDate(2026, 3, 1), QDate(2026, 3, 31));
    // The 10th is marked once although several tasks share it. 1 April lies outside the page, and
    // the task without a due date leaves no mark.
    QCOMPARE(marks, (QSet<QDate>{QDate(2026, 3, 10), QDate(2026, 3, 11)}));
    QCOMPARE(calendarMarks(f.session, {}, QDate(2026, 3, 25), QDate(2026, 4, 5)), (QSet<QDate>{QDate(2026, 4, 1)}));
    // The page's last day counts whole, a time of day included; the day after it does not.
    f.task({{u("DATE_TASK"), u("2026-03-31 18:00:00")}});
    QVERIFY(calendarMarks(f.session, {}, QDate(2026, 3, 11), QDate(2026, 3, 31)).contains(QDate(2026, 3, 31)));
    // With the page ending on the 30th, the task at 18:00 on the 31st must not leak in, and
    // nothing else falls between the 12th and the 30th.
    QCOMPARE(calendarMarks(f.session, {}, QDate(2026, 3, 12), QDate(2026, 3, 30)), QSet<QDate>());
  }

  // A task turns overdue at midnight after its due day, not during it. With 3 days of notice and
  // the due date 10 March, the window opens at 7 March 00:00; that very instant is still None and
  // one minute later is Expiring. A done task gets no colour, and 0 days switches the early
  // warning off.
  void colours() {
    const QDate due(2026, 3, 10);
    const struct {
      QDateTime now;
      int days;
      bool done;
      TaskColour colour;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 10), QTime(23, 59)), 0, false, TaskColour::None},  // due today: not yet overdue
        {QDateTime(QDate(2026, 3, 11), QTime(0, 0)), 0, false, TaskColour::Overdue},
        {QDateTime(QDate(2026, 3, 11), QTime(0, 0)), 0, true, TaskColour::None},
        {QDateTime(QDate(2026, 3, 7), QTime(0, 0)), 3, false, TaskColour::None},     // at the start of the window
        {QDateTime(QDate(2026, 3, 7), QTime(0, 1)), 3, false, TaskColour::Expiring},
        {QDateTime(QDate(2026, 3, 10), QTime(9, 0)), 3, false, TaskColour::Expiring},
        {QDateTime(QDate(2026, 3, 9), QTime(9, 0)), 0, false, TaskColour::None},     // "Уведомить за" 0
    };
    for (const auto& c : cases) QCOMPARE(taskColour(due, c.days, c.done, c.now), c.colour);
    // Uses the moment that made the dated task overdue, so None here is due to the missing date
    // alone.
    QCOMPARE(taskColour(QDate(), 3, false, cases[1].now), TaskColour::None);
  }

  // The call returns how many dates it added. Both ends count, so 1 to 3 March gives 3; a reversed
  // range gives 0; an empty start with a set end gives that one day; two empty dates give 0.
  void reminderRanges() {
    TasksDb f;
    const qint64 t = f.task({});
    QCOMPARE(addReminderDates(f.session, t, QDate(2026, 3, 1), QDate(2026, 3, 3)), 3);
    QCOMPARE(addReminderDates(f.session, t, QDate(2026, 3, 1), QDate(2026, 2, 28)), 0);
    QCOMPARE(addReminderDates(f.session, t, QDate(), QDate(2026, 3, 9)), 1);
    QCOMPARE(addReminderDates(f.session, t, QDate(), QDate()), 0);
    QCOMPARE(f.rows(u("SELECT NAP_DATE, SEND_CHECK FROM TASKS_NAP WHERE TASK_ID = ? ORDER BY NAP_DATE"), {t}),
             (QStringList{u("2026-03-01|0"), u("2026-03-02|0"), u("2026-03-03|0"), u("2026-03-09|0")}));
    clearReminderDates(f.session, t);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM TASKS_NAP")), 0);
  }

  // The side lists: duplicates, the last access row, toggles.
  void sideLists() {
    TasksDb f;
    const qint64 t = f.task({});
    // Both entries name counterparty 31 and differ only in mail, so the second counts as a
    // duplicate, is dropped without an error and the result is 1.
    QCOMPARE(addTaskContacts(f.session, t, {{31, u("Ромашка"), u("Контрагент"), u("r@x")}, {31, u("Ромашка"), u("Контрагент"), {}}}), 1);
    addTaskAccess(f.session, t, 12);
    bool dup = false;
    try {
      addTaskAccess(f.session, t, 12);
    } catch (const Refusal& e) {
      // Unlike a repeated contact, a repeated user is refused with a message, and the tests
      // compare it with the constant so that the wording can change in one place.
      dup = e.message() == kTaskAccessDuplicate;
    }
    QVERIFY(dup);
    const qint64 row = f.value(u("SELECT ID FROM TASKS_ACCESS WHERE TASK_ID = ?"), {t}).toLongLong();
    toggleAccessMail(f.session, t, row);
    // One toggle takes the post flag from 1 to 0. Name and mail were looked up by addTaskAccess,
    // as the test gave only the user's key.
    QCOMPARE(f.accessOf(t), QStringList{u("12|Петров|petrov@example.ru|0")});
    bool last = false;
    try {
      removeTaskAccess(f.session, t, row);
    } catch (const Refusal& e) {
      // The last access row cannot go: a task without access rows is open to everybody, as the
      // visibility test shows, so removing it would widen access.
      last = e.message() == kTaskAccessLast;
    }
    QVERIFY(last);
    QCOMPARE(f.accessOf(t).size(), 1);
  }

  // Saving: the change lines, no entry without a change, the owner number as stored, the date
  // it was done kept.
  void saveLines() {
    TasksDb f;
    const qint64 t = f.task({{u("NOMER_TASK"), u("3")}, {u("USE_TASK"), kTaskOfCounterparty}, {u("NOMERDOC_TASK"), u("Ромашка ООО")},
                             {u("ID_DOC_TASK"), 31}, {u("DATE_TASK"), u("2026-03-20")}, {u("TYPE_TASK"), u("Звонок")}});
    // Loads the stored values as the starting point of an edit, so later saves differ only in the
    // fields the test changes.
    TaskEdit e = storedTask(f.db, t);
    QVERIFY(e.notSend);
    saveTask(f.session, t, e);
    QVERIFY(f.journal().isEmpty());
    // The stored owner text differs from the counterparty's name "Ромашка", so a save that rewrote
    // it from the owner would be noticed.
    QCOMPARE(f.value(u("SELECT NOMERDOC_TASK FROM TASKS WHERE KOD = ?"), {t}).toString(), u("Ромашка ООО"));
    e.type = u("Встреча");
    e.due = QDate(2026, 3, 21);
    e.done = true;
    saveTask(f.session, t, e);
    // The lines come in a fixed order inside a single entry, and the completion line carries the
    // session's fixed time.
    QCOMPARE(f.journal(), QStringList{u("Изменение задачи: Для задачи № '3' изменены следующие параметры : \n"
                                        "Тип задачи с 'Звонок' на 'Встреча';\n"
                                        "Дата выполнения с '20.03.2026' на '21.03.2026';\n"
                                        "Задача выполнена 10.03.2026 12:00:00;\n")});
    QCOMPARE(f.value(u("SELECT DATE_EXIST FROM TASKS WHERE KOD = ?"), {t}).toString(), u("2026-03-10 12:00:00"));
    // Moves the clock two days on while the task stays done: a save that only changes the comment
    // must keep the first completion time.
    f.session.fixedNow = f.session.fixedNow.addDays(2);
    e.comment = u("позже");
    saveTask(f.session, t, e);
    QCOMPARE(f.value(u("SELECT DATE_EXIST FROM TASKS WHERE KOD = ?"), {t}).toString(), u("2026-03-10 12:00:00"));
    // Clearing the done mark resets DATE_EXIST to NULL, so a later completion gets a new time.
    e.done = false;
    saveTask(f.session, t, e);
    QVERIFY(f.value(u("SELECT DATE_EXIST FROM TASKS WHERE KOD = ?"), {t}).isNull());
    e.due = QDate();
    bool noDue = false;
    try {
      saveTask(f.session, t, e);
    } catch (const Refusal& r) {
      noDue = r.message() == kTaskNoDueDate;
    }
    QVERIFY(noDue);
  }

  // Rights by the task's own kind, in the logic.
  void rights() {
    TasksDb f;
    const qint64 contract = f.task({{u("USE_TASK"), kTaskOfContract}, {u("ID_DOC_TASK"), 5}, {u("DATE_TASK"), u("2026-03-20")}});
    const qint64 other = f.task({{u("USE_TASK"), u("Претензия")}, {u("DATE_TASK"), u("2026-03-20")}});
    f.db.insert(u("TASKS_ACCESS"), {{u("TASK_ID"), contract}, {u("USER_ID"), 11}});
    f.db.insert(u("TASKS_ACCESS"), {{u("TASK_ID"), contract}, {u("USER_ID"), 12}});
    f.db.insert(u("TASKS_ACCESS"), {{u("TASK_ID"), other}, {u("USER_ID"), 11}});
    // Tries six writes in turn and notes which are refused. Deletion stands last because the
    // others need the task; when all six are refused the task survives, so the same key can be
    // tried again under another ban.
    auto all = [&](qint64 t) {
      const qint64 row = f.value(u("SELECT ID FROM TASKS_ACCESS WHERE TASK_ID = ?"), {t}).toLongLong();
      QList<bool> r;
      r << refused([&] { saveTask(f.session, t, storedTask(f.db, t)); })
        << refused([&] { addTaskContacts(f.session, t, {{1, u("x"), u("y"), {}}}); })
        << refused([&] { addTaskAccess(f.session, t, 13); }) << refused([&] { toggleAccessMail(f.session, t, row); })
        << refused([&] { addReminderDates(f.session, t, QDate(2026, 3, 1), QDate()); })
        << refused([&] { deleteTask(f.session, t); });
      return r;
    };
    const QList<bool> none(6, false), every(6, true);
    // IS_TASK blocks both kinds, while IS_DOG_TASK below blocks the contract's task only.
    f.restrict({u("IS_TASK")});
    QCOMPARE(all(contract), every);
    QCOMPARE(all(other), every);
    f.restrict({u("IS_DOG_TASK")});
    QCOMPARE(all(contract), every);
    // The approver role blocks even a task whose kind is not banned. Calling restrict again
    // afterwards has to undo the role, or the final check with no refusals could not hold.
    f.session.role = kRoleApprover;
    QCOMPARE(all(other), every);
    f.restrict({u("IS_DOG_TASK")});
    QCOMPARE(all(other), none);
    // A new task has no stored kind yet, so the ban must be judged by the owner passed in.
    QVERIFY(refused([&] { insertTask(f.session, {{kTaskOfContract, u("Д-1"), 5}}, 1, 1); }));
  }

  // Deleting a task takes its rows and files with it and journals after.
  void deleteCascade() {
    TasksDb f;
    const qint64 t = f.task({{u("NOMER_TASK"), u("4")}});
    // A second task with the same set of rows shows that the deletion is limited to one key:
    // exactly one row per table must remain.
    const qint64 keep = f.task({{u("NOMER_TASK"), u("5")}});
    for (qint64 k : {t, keep}) {
      for (const char* table : {"TASKS_NAP", "TASKS_ACCESS", "TASKS_CONTACT_LIST"}) f.db.insert(u(table), {{u("TASK_ID"), k}});
      // Files point to their task by KOD_OBJ, written as text, together with the file kind, so the
      // key is converted here.
      f.db.insert(u("FILES_OTHE"), {{u("IS_FILES"), kTaskFileKind}, {u("KOD_OBJ"), QString::number(k)}, {u("NAME_FILES"), u("a.pdf")},
                                    {u("FILE"), QByteArray("body")}});
    }
    deleteTask(f.session, t);
    for (const char* table : {"TASKS_NAP", "TASKS_ACCESS", "TASKS_CONTACT_LIST"})
      QCOMPARE(f.count(u("SELECT COUNT(*) FROM %1").arg(u(table))), 1);
    QCOMPARE(f.rows(u("SELECT KOD_OBJ FROM FILES_OTHE")), QStringList{QString::number(keep)});
    QCOMPARE(f.rows(u("SELECT KOD FROM TASKS")), QStringList{QString::number(keep)});
    QCOMPARE(f.journal(), QStringList{u("Удаление задачи: Удалена задача № '4'")});
  }

  // An offer: only with the user's setting on and no task bound to the object yet.
  void offerWanted() {
    TasksDb f;
    // The owner is the contract, the object is the payment made under it; the test separates the
    // two, since only a task bound to the object should stop the offer.
    TaskOffer o;
    o.ownerKind = kTaskOfContract;
    o.ownerId = 5;
    o.objectKind = u("Платеж");
    o.objectId = 70;
    QVERIFY(!taskOfferWanted(f.session, o));
    // The setting is read from the row of the session's user, here 11.
    f.exec("UPDATE USERS SET IS_CREATE_TAST = 1 WHERE \"Код\" = 11");
    QVERIFY(taskOfferWanted(f.session, o));
    f.task({{u("USE_TASK"), kTaskOfContract}, {u("ID_DOC_TASK"), 5}});
    QVERIFY(taskOfferWanted(f.session, o));  // a task of the contract, not of the payment
    // Bound by DOP_TYPE and DOP_ID alone, with no contract named, and that is enough to make the
    // offer unwanted.
    f.task({{u("DOP_TYPE"), u("Платеж")}, {u("DOP_ID"), 70}});
    QVERIFY(!taskOfferWanted(f.session, o));
    // With no object kind there is nothing to bind a task to, so the offer is not wanted even
    // though the setting is on.
    o.objectKind.clear();
    QVERIFY(!taskOfferWanted(f.session, o));
  }
};

KV_TEST(TestTasks)
#include "test_tasks.moc"
