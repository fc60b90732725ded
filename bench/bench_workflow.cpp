// Figures of the task and letter lists over N tasks (default 100000) with three reminder dates
// each, shared among 50 users (a third with access rows), and N letters in 500 folders:
//  1. the docked task list (calendar mode, marks included) of a user who is not an administrator,
//     from making it until its first rows are in the grid (target < 100 ms, the ratio is of the
//     target); then a reload to its first rows against the sqlite3 program running the list's own
//     statement on the same file to its first rows (ratio target <= 1.5);
//  2. the calendar's marks of a six-week page, in one query (target < 50 ms, the ratio is of the
//     target);
//  3. the letter list of a folder with its subtree, from choosing the folder until its first rows
//     are in the grid (target < 100 ms), against the sqlite3 program (ratio target <= 1.5).
// Usage: bench_workflow [number of tasks and of letters, at least 1000] [work folder]
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <cstdio>
#include <cstdlib>

#include "benchcommon.h"
#include "core/db/database.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "core/util/dates.h"
#include "workflow/tasks.h"
#include "workflow/ui/letterwindows.h"
#include "workflow/ui/taskwindows.h"

using namespace kv;
using kvbench::median;
using kvbench::plainForm;
using kvbench::spin;

namespace {

void run(QSqlQuery& s, const QVariantList& v) {
  for (const QVariant& x : v) s.addBindValue(x);
  if (!s.exec()) std::abort();
}

QString userName(int i) { return QStringLiteral("Пользователь %1").arg(i); }

void fillTasks(db::Database& db, int tasks) {
  QRandomGenerator rng(11);
  db::Transaction t(db);
  QSqlQuery u(db.connection()), k(db.connection()), n(db.connection()), a(db.connection());
  u.prepare("INSERT INTO USERS (\"Код\", NAME_US) VALUES (?, ?)");
  for (int i = 2; i <= 51; ++i) run(u, {i, userName(i)});
  k.prepare("INSERT INTO TASKS (NOMER_TASK, TYPE_TASK, DATE_START_TASK, DATE_TASK, DAY_TASK, USER_TASK, CREATOR, COMMENT_TASK, "
            "USE_TASK, NOMERDOC_TASK, ID_DOC_TASK, IS_EXIST) VALUES (?, 'Звонок', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  n.prepare("INSERT INTO TASKS_NAP (TASK_ID, NAP_DATE) VALUES (?, ?)");
  a.prepare("INSERT INTO TASKS_ACCESS (TASK_ID, USER_ID, USER_NAME) VALUES (?, ?, ?)");
  const QDate today = QDate::currentDate();
  auto day = [&] { return today.addDays(int(rng.bounded(1500)) - 750); };
  for (int i = 0; i < tasks; ++i) {
    const QDate due = day();
    const int user = 2 + int(rng.bounded(50));
    const bool contract = rng.bounded(2) == 0;
    run(k, {QString::number(i + 1), toDbDate(due.addDays(-10)), toDbDate(due), int(rng.bounded(5)), userName(user), userName(2),
            QStringLiteral("Задача %1").arg(i), contract ? QStringLiteral("Договор") : QVariant(),
            contract ? QStringLiteral("Д-%1").arg(i % 5000) : QVariant(), contract ? i % 5000 : 0, int(rng.bounded(3) == 0)});
    const qint64 id = k.lastInsertId().toLongLong();
    for (int r = 0; r < 3; ++r) run(n, {id, toDbDate(due.addDays(-int(rng.bounded(10))))});
    if (i % 3 == 0)
      for (int r = 0; r < 2; ++r) {
        const int who = 2 + int(rng.bounded(50));
        run(a, {id, who, userName(who)});
      }
  }
  t.commit();
}

// 500 folders: 20 at the top, each of the rest under an earlier one.
QList<qint64> fillLetters(db::Database& db, int letters) {
  QRandomGenerator rng(13);
  db::Transaction t(db);
  QSqlQuery f(db.connection()), l(db.connection());
  f.prepare("INSERT INTO PAPKI_LETER (NAME_PAPKA, IS_PARENT) VALUES (?, ?)");
  QList<qint64> folders;
  for (int i = 0; i < 500; ++i) {
    run(f, {QStringLiteral("Папка %1").arg(i), i < 20 ? 0 : folders.at(int(rng.bounded(folders.size())))});
    folders << f.lastInsertId().toLongLong();
  }
  l.prepare("INSERT INTO Letters (NOMER, TYPE_LETTER, N_PP, DATE_START, OTP, POL, COMMENT, DOG_ID, PAPKA) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  const QDate today = QDate::currentDate();
  for (int i = 0; i < letters; ++i) {
    const bool out = i % 2 == 0;
    run(l, {(out ? QStringLiteral("И%1") : QStringLiteral("В%1")).arg(i), out ? QStringLiteral("Исходящие") : QStringLiteral("Входящие"),
            i + 1, toDbDate(today.addDays(-int(rng.bounded(1500)))), QStringLiteral("Отправитель %1").arg(i % 700),
            QStringLiteral("Получатель %1").arg(i % 900), QStringLiteral("Письмо %1").arg(i), 0,
            folders.at(int(rng.bounded(folders.size())))});
  }
  t.commit();
  return folders;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int count = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
  kvbench::OpenBench b(argc, argv);
  db::Database& db = b.db;
  QElapsedTimer t;
  t.start();
  fillTasks(db, count);
  const QList<qint64> folders = fillLetters(db, count);
  std::printf("%d tasks with %d reminder dates for 50 users and %d letters in 500 folders made in %.1f s\n", count, 3 * count,
              count, t.nsecsElapsed() / 1e9);

  // A user who is not an administrator.
  Session user;
  user.db = &db;
  user.userId = 7;
  user.userName = userName(7);

  // 1. The docked task list to its first rows: made and shown, then "Обновить" on it.
  std::vector<double> made, ours, shell;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer e;
    e.start();
    workflow::TLIST_TASK w(user, {}, true);
    w.resize(1400, 800);
    w.show();
    if (!spin([&] { return w.list()->rowCount() > 0; }, 60000)) std::abort();
    made.push_back(e.nsecsElapsed() / 1e6);
    spin([&] { return !w.list()->reading(); });
    bool shown = false;
    const QMetaObject::Connection c = QObject::connect(w.list(), &ui::ListForm::reloaded, [&] { shown = true; });
    e.restart();
    w.list()->reload();
    if (!spin([&] { return shown && w.list()->rowCount() > 0; }, 60000)) std::abort();
    ours.push_back(e.nsecsElapsed() / 1e6);
    QObject::disconnect(c);
    spin([&] { return !w.list()->reading(); });
    shell.push_back(kvbench::shellMs(b.path, plainForm(w.list()->lastSql(), w.list()->lastBinds()) + " LIMIT 256"));
  }
  std::printf("docked task list of a user (not an administrator): made and shown to its first rows in the grid %.1f ms "
              "(target < 100 ms): ratio %.2f of the target; a reload to its first rows %.1f ms, the sqlite3 program %.1f ms: "
              "ratio %.2f\n",
              median(made), median(made) / 100, median(ours), median(shell), median(shell) > 0 ? median(ours) / median(shell) : 0.0);

  // 2. The calendar's marks of a six-week page.
  const QDate first = QDate::currentDate().addDays(-QDate::currentDate().day());
  int marked = 0;
  const double marks = kvbench::medianOf(7, [&] { marked = int(workflow::calendarMarks(user, {}, first, first.addDays(41)).size()); });
  std::printf("calendar marks of six weeks (%d days marked): %.1f ms (target < 50 ms): ratio %.2f of the target\n", marked, marks,
              marks / 50);

  // 3. The letter list of a folder with its subtree.
  qint64 top = folders.first();
  workflow::TLIST_LETERS letters(b.session, 0, {}, false);
  letters.resize(1400, 800);
  letters.show();
  ui::ListForm* list = letters.list();
  if (!spin([&] { return !list->reading(); })) std::abort();
  ours.clear();
  shell.clear();
  for (int i = 0; i < 5; ++i) {
    top = folders.at(i % 20);
    list->setFolder(0);
    if (!spin([&] { return !list->reading(); })) std::abort();
    bool shown = false;
    const QMetaObject::Connection c = QObject::connect(list, &ui::ListForm::reloaded, [&] { shown = true; });
    QElapsedTimer e;
    e.start();
    list->setFolder(top);
    if (!spin([&] { return shown && list->rowCount() > 0; }, 60000)) std::abort();
    ours.push_back(e.nsecsElapsed() / 1e6);
    QObject::disconnect(c);
    if (!spin([&] { return !list->reading(); })) std::abort();
    shell.push_back(kvbench::shellMs(b.path, plainForm(list->lastSql(), list->lastBinds()) + " LIMIT 256"));
  }
  std::printf("letter list of a folder subtree (%d rows): first rows in the grid %.1f ms (target < 100 ms), the sqlite3 "
              "program %.1f ms: ratio %.2f\n",
              list->rowCount(), median(ours), median(shell), median(shell) > 0 ? median(ours) / median(shell) : 0.0);
  return 0;
}
