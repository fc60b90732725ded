/*
 * Drives the real modal dialogs through Qt Test and checks the per-user flags they read and write
 * in a temporary SQLite table. A modal call blocks its caller, so a test first arms a timer
 * through whenShown or respond and only then asks its question. The timer fires in the dialog's
 * event loop, finds the active modal window, records what is visible and presses a button, which
 * lets the blocked call return. WidgetDialogs is installed for the whole run; tests that need to
 * know whether a question was asked swap in ScriptedDialogs, and cleanup puts the widgets back.
 */
#include "testregistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/progresswindow.h"
#include "core/ui/splash.h"

using namespace kv::ui;

namespace {

// What the test saw while a dialog was showing.
struct Seen {
  QString dialog;  // objectName of the window
  QString caption;
  // Read while the dialog is up. False means either a hidden widget or one that the dialog does
  // not have.
  bool checkBox = false;
  bool help = false;
  bool hint = false;
  // Recorded even when the label is hidden, so check hint before relying on it.
  QString hintText;
  bool image = false;
};

// Owner of the waiting timers of one test; deleted after each test, so a waiter whose dialog never
// came cannot answer a dialog of the next test.
QPointer<QObject> g_waiters;

// Runs act on the next modal dialog once it is showing. A dialog the act leaves open is closed,
// so a broken test fails instead of hanging.
void whenShown(std::function<void(QDialog*)> act) {
  // The QPointer turns null when cleanup deletes the object, so the first waiter of the next test
  // creates a new owner.
  if (!g_waiters) g_waiters = new QObject(qApp);
  auto* t = new QTimer(g_waiters);
  t->setInterval(5);
  // The slot lambda is not mutable and may be copied, so the counter lives on the heap, where each
  // tick sees the same value.
  auto tries = std::make_shared<int>(0);
  QObject::connect(t, &QTimer::timeout, qApp, [t, act, tries] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) {
      // At one tick every 5 ms this gives up after roughly five seconds without a visible modal
      // dialog.
      if (++*tries > 1000) t->deleteLater();
      return;
    }
    // A waiter serves one dialog only. It is retired before act runs, because act may open a
    // second dialog with a waiter of its own.
    t->stop();
    t->deleteLater();
    act(d);
    // The dialog is read again here, so act may close it but must not delete it.
    if (d->isVisible()) {
      qWarning("the test left a dialog open; closing it");
      d->reject();
    }
  });
  t->start();
}

// Records the dialog's state, then presses the named button, or closes it with the title-bar
// button ("close"), or presses Enter in the edit ("enter").
void respond(Seen* seen, const QString& action, std::function<void(QDialog*)> before = {}) {
  // Everything is captured by value, but seen is copied as a pointer: the Seen object must live
  // until the dialog has been answered.
  whenShown([=](QDialog* d) {
    if (seen) {
      seen->dialog = d->objectName();
      seen->caption = d->windowTitle();
      if (auto* c = d->findChild<QCheckBox*>("check_no_visible")) seen->checkBox = c->isVisible();
      if (auto* h = d->findChild<QToolButton*>("btnHelp")) seen->help = h->isVisible();
      if (auto* i = d->findChild<QToolButton*>("Image1")) seen->image = i->isVisible();
      if (auto* l = d->findChild<QLabel*>("LoadTextLabel")) {
        seen->hint = l->isVisible();
        seen->hintText = l->text();
      }
    }
    // Runs after the recording and before the press, so changes made here reach the dialog's
    // result but not Seen.
    if (before) before(d);
    // An action that matches no button presses nothing; whenShown then rejects the dialog with a
    // warning.
    if (action == "close") {
      d->close();
    } else if (action == "enter") {
      QTest::keyClick(d->findChild<QLineEdit*>("cxTextEdit1"), Qt::Key_Return);
    } else if (auto* b = d->findChild<QPushButton*>(action)) {
      b->click();
    }
  });
}

// Meant as the before step of respond. The dialog must contain the box, because the found pointer
// is used directly.
void tick(QDialog* d) { d->findChild<QCheckBox*>("check_no_visible")->setChecked(true); }

}  // namespace

// A slot ending in _data supplies the rows for the slot of the same name. Qt Test calls init and
// cleanup around each row, so no row sees flags written by another.
class DialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void questionAnswers_data();
  void questionAnswers();
  void inputText_data();
  void inputText();
  void hintLine_data();
  void hintLine();
  void suppressBoxOnlyWhereOffered();
  void callWhileSameWindowIsOpen_data();
  void callWhileSameWindowIsOpen();
  void askOnceWritesFlag_data();
  void askOnceWritesFlag();
  void askOnceSkipsWhenFlagSet_data();
  void askOnceSkipsWhenFlagSet();
  void flagsByUserName();
  void refusedFlagName_data();
  void refusedFlagName();
  void databaseErrorReachesCaller();
  void helpTopicPlainNamesOnly();
  void splashAndProgress();
  void refusalDetailBehindButton();

 private:
  // Reads one flag straight from the table, without going through the functions under test. SQL
  // NULL comes back as a null QVariant.
  QVariant flag(int userId, const char* column);

  WidgetDialogs widgets_;
  std::unique_ptr<QTemporaryDir> dir_;
  // This handle has to be released before the named connection can be removed; see cleanup.
  QSqlDatabase db_;
};

void DialogsTest::initTestCase() { setDialogs(&widgets_); }

void DialogsTest::cleanupTestCase() {
  // Uninstalled first, so the global pointer no longer leads to widgets_ while its windows are
  // destroyed. Qt widgets must not outlive the QApplication, hence the explicit destruction
  // instead of waiting for the destructor.
  setDialogs(nullptr);
  widgets_.destroyWindows();
}

void DialogsTest::init() {
  // These settings are global and hintLine changes them, so every test starts with both off.
  setFileTextSettings(false, false);
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  // The connection name is fixed, so cleanup must remove it before the next init adds it again.
  db_ = QSqlDatabase::addDatabase("QSQLITE", "dialogs-test");
  db_.setDatabaseName(dir_->filePath("users.db"));
  QVERIFY(db_.open());
  QSqlQuery q(db_);
  QVERIFY(q.exec(R"(CREATE TABLE USERS("Код" INTEGER PRIMARY KEY, NAME_US TEXT,
      NOSHOW_SEND_TODATE INTEGER, TASK_DELO INTEGER, TASK_PRETEN INTEGER, TASK_LIC INTEGER,
      TASK_DOPSOG INTEGER, TASK_ITAP INTEGER))"));
  // Two users let a test show that a write to one leaves the other alone. TASK_DELO starts at 0
  // and the other flags at NULL, a difference that askOnceWritesFlag relies on.
  QVERIFY(q.exec(R"(INSERT INTO USERS("Код", NAME_US, TASK_DELO) VALUES
      (1, 'Иванов', 0), (2, 'Петров', 0))"));
}

void DialogsTest::cleanup() {
  delete g_waiters;
  // The order matters: close, drop the member handle, remove the connection, then delete the
  // folder. Qt warns that a connection is still in use if a handle remains, and Windows cannot
  // delete an open database file.
  db_.close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase("dialogs-test");
  dir_.reset();
  // A test may have installed a local ScriptedDialogs, which ended with the test function.
  // Restoring here also covers tests that returned early on a failed check.
  setDialogs(&widgets_);
}

QVariant DialogsTest::flag(int userId, const char* column) {
  QSqlQuery q(db_);
  // A column name cannot be a bound parameter, so it goes into the SQL text; callers pass fixed
  // names.
  q.prepare(QString("SELECT %1 FROM USERS WHERE \"Код\" = ?").arg(column));
  q.addBindValue(userId);
  // The text is not null, so a missing row or a failed query is not mistaken for a stored NULL.
  if (!q.exec() || !q.next()) return QVariant(QString("no row"));
  return q.value(0);
}

// The two questions number their answers differently. Нет is 0 in the yes/no window but 2 in the
// one with cancel, and closing counts as Нет in the first and as Отмена (3) in the second.
void DialogsTest::questionAnswers_data() {
  QTest::addColumn<bool>("cancelable");
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("expected");
  QTest::newRow("yes/no: Да") << false << "cxButton1" << 1;
  QTest::newRow("yes/no: Нет") << false << "cxButton2" << 0;
  QTest::newRow("yes/no: closed") << false << "close" << 0;
  QTest::newRow("yes/no/cancel: Да") << true << "cxButton1" << 1;
  QTest::newRow("yes/no/cancel: Нет") << true << "cxButton2" << 2;
  QTest::newRow("yes/no/cancel: Отмена") << true << "cxButton3" << 3;
  QTest::newRow("yes/no/cancel: closed") << true << "close" << 3;
}

void DialogsTest::questionAnswers() {
  QFETCH(bool, cancelable);
  QFETCH(QString, action);
  QFETCH(int, expected);
  // An earlier answer must not leak into this one.
  respond(nullptr, "cxButton1");
  // This leaves an answer of 1 behind, so the rows that expect 0, 2 or 3 would fail if it were
  // kept.
  cancelable ? AskYesNoCancel("Предыдущий?") : AskYesNo("Предыдущий?");

  Seen seen;
  respond(&seen, action);
  int got = cancelable ? AskYesNoCancel("Сохранить изменения? ") : AskYesNo("Удалить?");
  QCOMPARE(got, expected);
  QCOMPARE(seen.dialog, cancelable ? QString("TMessageYNC") : QString("TMessageYN"));
  QCOMPARE(seen.caption, QString("Сообщение"));
}

void DialogsTest::inputText_data() {
  QTest::addColumn<QString>("typed");  // null: leave the initial text
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("expected");
  QTest::addColumn<QString>("out");
  QTest::newRow("Да, unchanged") << QString() << "cxButton1" << 1 << "Договоры";
  QTest::newRow("Да, edited") << "Акты" << "cxButton1" << 1 << "Акты";
  QTest::newRow("Enter, edited") << "Акты" << "enter" << 1 << "Акты";
  // An empty text is accepted with Да. The "" here is empty but not null, so the test does clear
  // the edit instead of leaving Договоры in it.
  QTest::newRow("Да, emptied") << "" << "cxButton1" << 1 << "";
  QTest::newRow("Нет") << "Акты" << "cxButton2" << 0 << "";
  QTest::newRow("closed") << "Акты" << "close" << 0 << "";
}

void DialogsTest::inputText() {
  QFETCH(QString, typed);
  QFETCH(QString, action);
  QFETCH(int, expected);
  QFETCH(QString, out);

  Seen seen;
  respond(&seen, action, [typed](QDialog* d) {
    if (!typed.isNull()) d->findChild<QLineEdit*>("cxTextEdit1")->setText(typed);
  });
  // The old value shows that refusing clears the result: the rows for Нет and closing expect an
  // empty string, not this text.
  QString result = "прежнее значение";
  int got = InputText("Задайте название новой папки", "Название новой папки", result, "Договоры",
                      true);
  QCOMPARE(got, expected);
  QCOMPARE(result, out);
  QCOMPARE(seen.caption, QString("Задайте название новой папки"));
  QVERIFY(seen.image);

  // The help image shows only for callers that ask for it.
  respond(&seen, "cxButton2");
  // seen.image is still true from the first dialog, so the check below passes only if this dialog
  // records a hidden image.
  InputText("Имя", "Введите имя", result);
  QVERIFY(!seen.image);
  QCOMPARE(seen.caption, QString("Имя"));
}

void DialogsTest::hintLine_data() {
  QTest::addColumn<bool>("doc");
  QTest::addColumn<bool>("pdf");
  QTest::addColumn<QString>("hint");
  QTest::addColumn<bool>("shown");
  QTest::newRow("both off") << false << false << fileTextHint() << false;
  QTest::newRow("doc on") << true << false << fileTextHint() << true;
  QTest::newRow("pdf on") << false << true << fileTextHint() << true;
  // Visibility follows the settings and not the text: an empty hint still shows its label.
  QTest::newRow("on, empty hint") << true << true << QString() << true;
}

void DialogsTest::hintLine() {
  QFETCH(bool, doc);
  QFETCH(bool, pdf);
  QFETCH(QString, hint);
  QFETCH(bool, shown);
  setFileTextSettings(doc, pdf);
  Seen seen;
  respond(&seen, "cxButton2");
  AskYesNo("Добавить файлы?", {}, hint);
  QCOMPARE(seen.hint, shown);
  if (shown) QCOMPARE(seen.hintText, hint);
}

// Cards that offer a reminder task ask a plain question with the box and read it afterwards.
void DialogsTest::suppressBoxOnlyWhereOffered() {
  Seen seen;
  respond(&seen, "cxButton1", tick);
  QCOMPARE(AskYesNo("Создать задачу?", "zadachi_modul.htm", {}, true), 1);
  QVERIFY(seen.checkBox);
  QVERIFY(seen.help);
  // Has to be read before another question is asked, since even a question without the box resets
  // it.
  QVERIFY(LastSuppressChecked());

  // The next question neither shows the box, nor the help of the previous one, and clears it.
  seen = {};
  respond(&seen, "cxButton1");
  QCOMPARE(AskYesNo("Продолжить?"), 1);
  QVERIFY(!seen.checkBox);
  QVERIFY(!seen.help);
  QVERIFY(!LastSuppressChecked());
}

// A timer tick may ask while the same kind of window is already open: the second call must get
// its own window, and the first question must keep its text and its answer.
void DialogsTest::callWhileSameWindowIsOpen_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("label");
  QTest::newRow("info") << "info" << "cxLabel1";
  QTest::newRow("yes/no") << "yn" << "Label2";
  QTest::newRow("yes/no/cancel") << "ync" << "Label2";
  QTest::newRow("input") << "input" << "Label2";
}

void DialogsTest::callWhileSameWindowIsOpen() {
  QFETCH(QString, kind);
  QFETCH(QString, label);
  // Info answers 0; the questions give what "cxButton1" ("Да") or "cxButton2" ("Нет") means.
  auto call = [kind](const QString& text) -> int {
    if (kind == "info") return ShowInfo(text), 0;
    if (kind == "yn") return AskYesNo(text);
    if (kind == "ync") return AskYesNoCancel(text);
    // The entered text is dropped, because this test compares only answers and labels.
    QString out;
    return InputText("Папка", text, out, "x");
  };
  auto innerText = std::make_shared<QString>();  // outlives the test if the inner call never shows
  QString outerTextAfter;
  int innerAnswer = -1;
  // This act runs inside the first dialog. It arms a second waiter and makes the nested call,
  // which blocks until the inner dialog is answered; only then is the outer label read and the
  // outer Да pressed.
  respond(nullptr, "cxButton1", [&](QDialog* outer) {
    // Nothing may process events between arming this waiter and the nested call. Until the second
    // window opens, the first is still the active modal one and would be answered in its place.
    respond(nullptr, kind == "info" ? "cxButton1" : "cxButton2", [innerText, label](QDialog* d) {
      if (auto* l = d->findChild<QLabel*>(label)) *innerText = l->text();
    });
    innerAnswer = call("Второй вопрос");
    outerTextAfter = outer->findChild<QLabel*>(label)->text();
  });
  const int outerAnswer = call("Первый вопрос");
  QCOMPARE(*innerText, QString("Второй вопрос"));
  QCOMPARE(outerTextAfter, QString("Первый вопрос"));
  if (kind != "info") {
    // Inner and outer get opposite buttons, so swapped answers show up: the inner Нет gives 2 with
    // cancel and 0 otherwise, while the outer Да gives 1.
    QCOMPARE(innerAnswer, kind == "ync" ? 2 : 0);
    QCOMPARE(outerAnswer, 1);
  }
}

// Only Да writes the flag, and it stores the state of the box, 1 or 0. Нет and closing leave the
// column NULL even when the box is ticked.
void DialogsTest::askOnceWritesFlag_data() {
  QTest::addColumn<bool>("ticked");
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("expected");
  QTest::addColumn<QVariant>("stored");  // null: nothing written
  QTest::newRow("ticked, Да") << true << "cxButton1" << 1 << QVariant(1);
  QTest::newRow("not ticked, Да") << false << "cxButton1" << 1 << QVariant(0);
  QTest::newRow("ticked, Нет") << true << "cxButton2" << 0 << QVariant();
  QTest::newRow("not ticked, Нет") << false << "cxButton2" << 0 << QVariant();
  QTest::newRow("ticked, closed") << true << "close" << 0 << QVariant();
}

void DialogsTest::askOnceWritesFlag() {
  QFETCH(bool, ticked);
  QFETCH(QString, action);
  QFETCH(int, expected);
  QFETCH(QVariant, stored);
  Seen seen;
  respond(&seen, action, [ticked](QDialog* d) {
    if (ticked) tick(d);
  });
  int got = AskYesNoOnce(db_, 1, "Отправлять уведомления?", "NOSHOW_SEND_TODATE",
                         "zadachi_modul.htm");
  QCOMPARE(got, expected);
  QVERIFY(seen.checkBox);
  QVERIFY(seen.help);
  const QVariant now = flag(1, "NOSHOW_SEND_TODATE");
  // Null is compared separately because toInt gives 0 for NULL as well, which would hide the
  // difference between "not written" and "written as 0".
  QCOMPARE(now.isNull(), stored.isNull());
  if (!stored.isNull()) QCOMPARE(now.toInt(), stored.toInt());
  QVERIFY(flag(2, "NOSHOW_SEND_TODATE").isNull());
}

// Both 1 and -1 count as set and skip the question; 0 and NULL still ask it.
void DialogsTest::askOnceSkipsWhenFlagSet_data() {
  QTest::addColumn<QVariant>("stored");
  QTest::addColumn<bool>("asked");
  QTest::newRow("true") << QVariant(1) << false;
  QTest::newRow("Jet true") << QVariant(-1) << false;
  QTest::newRow("false") << QVariant(0) << true;
  QTest::newRow("null") << QVariant() << true;
}

void DialogsTest::askOnceSkipsWhenFlagSet() {
  QFETCH(QVariant, stored);
  QFETCH(bool, asked);
  QSqlQuery q(db_);
  q.prepare("UPDATE USERS SET NOSHOW_SEND_TODATE = ? WHERE \"Код\" = 1");
  q.addBindValue(stored);
  QVERIFY(q.exec());

  ScriptedDialogs scripted;
  scripted.answer(kYes);
  setDialogs(&scripted);
  int got = AskYesNoOnce(db_, 1, "Отправлять уведомления?", "NOSHOW_SEND_TODATE");
  // A skipped question returns 0, the same as Нет, so the number of recorded calls is what tells
  // the two apart.
  QCOMPARE(got, asked ? 1 : 0);
  QCOMPARE(scripted.calls().size(), asked ? 1 : 0);
  if (asked) {
    QVERIFY(scripted.calls().first().offerSuppress);
    QCOMPARE(flag(1, "NOSHOW_SEND_TODATE").toInt(), 0);  // Да with the box not ticked
  }
}

void DialogsTest::flagsByUserName() {
  // Dumps each row with all its columns, so a write to the wrong user or column would change the
  // result.
  auto table = [this] {
    QStringList rows;
    QSqlQuery q("SELECT * FROM USERS ORDER BY \"Код\"", db_);
    while (q.next()) {
      QStringList r;
      for (int i = 0; i < q.record().count(); ++i) r << q.value(i).toString();
      rows << r.join('|');
    }
    return rows;
  };
  const QStringList before = table();
  // An unknown user is not an error: reading gives false and setting changes nothing.
  QVERIFY(!ReadUserFlag(db_, "Сидоров", "TASK_DELO"));
  SetUserFlag(db_, "Сидоров", "TASK_DELO");
  QCOMPARE(table(), before);

  QVERIFY(!ReadUserFlag(db_, "Петров", "TASK_DELO"));
  SetUserFlag(db_, "Петров", "TASK_DELO");
  QVERIFY(ReadUserFlag(db_, "Петров", "TASK_DELO"));
  // User 1 has the same column at 0, which shows that the write by name reached only the matching
  // row.
  QCOMPARE(flag(1, "TASK_DELO").toInt(), 0);
  QVERIFY(!ReadUserFlag(db_, "Петров", "TASK_PRETEN"));  // NULL reads as false

  // This one takes the user's id and an explicit value. Reading it back by name shows that both
  // ways of addressing a user reach the same flag.
  WriteUserFlag(db_, 2, "TASK_DELO", false);
  QVERIFY(!ReadUserFlag(db_, "Петров", "TASK_DELO"));
}

void DialogsTest::refusedFlagName_data() {
  QTest::addColumn<QByteArray>("column");
  // NAME_US is a real column of the table, so existing there is not enough for a name to be
  // accepted as a flag.
  QTest::newRow("other column") << QByteArray("NAME_US");
  QTest::newRow("injection") << QByteArray("TASK_DELO=1; DROP TABLE USERS; --");
  QTest::newRow("empty") << QByteArray("");
}

void DialogsTest::refusedFlagName() {
  QFETCH(QByteArray, column);
  // Points into the buffer of column, so column must stay alive and unchanged while c is used.
  const char* c = column.constData();
  ScriptedDialogs scripted;
  setDialogs(&scripted);
  QVERIFY_THROWS_EXCEPTION(UserFlagError, ReadUserFlag(db_, "Иванов", c));
  QVERIFY_THROWS_EXCEPTION(UserFlagError, SetUserFlag(db_, "Иванов", c));
  QVERIFY_THROWS_EXCEPTION(UserFlagError, WriteUserFlag(db_, 1, c, true));
  QVERIFY_THROWS_EXCEPTION(UserFlagError, AskYesNoOnce(db_, 1, "Вопрос?", c));
  // The name is refused before anything is shown, so nobody answers a question whose flag could
  // not be stored.
  QVERIFY(scripted.calls().isEmpty());
  QVERIFY_THROWS_EXCEPTION(UserFlagError, ReadUserFlag(db_, "Иванов", nullptr));
  // The first user still being there under the same name shows that none of the refused names
  // altered the table.
  QSqlQuery q("SELECT NAME_US FROM USERS WHERE \"Код\" = 1", db_);
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QString("Иванов"));
}

void DialogsTest::databaseErrorReachesCaller() {
  QSqlQuery q(db_);
  // With the column gone, reading and setting this flag must end in an exception; a quiet false
  // would look like a flag that is not set.
  QVERIFY(q.exec("ALTER TABLE USERS DROP COLUMN TASK_ITAP"));
  QVERIFY_THROWS_EXCEPTION(UserFlagError, ReadUserFlag(db_, "Иванов", "TASK_ITAP"));
  QVERIFY_THROWS_EXCEPTION(UserFlagError, SetUserFlag(db_, "Иванов", "TASK_ITAP"));
  db_.close();
  ScriptedDialogs scripted;
  setDialogs(&scripted);
  QVERIFY_THROWS_EXCEPTION(UserFlagError,
                           AskYesNoOnce(db_, 1, "Вопрос?", "NOSHOW_SEND_TODATE"));
  // The exception comes before the question, so a database failure does not first cost the user an
  // answer.
  QVERIFY(scripted.calls().isEmpty());
  QVERIFY_THROWS_EXCEPTION(UserFlagError, WriteUserFlag(db_, 1, "TASK_DELO", true));
}

void DialogsTest::helpTopicPlainNamesOnly() {
  // A real help folder beside the program, with a page in it and a file just outside it.
  const QString appDir = QCoreApplication::applicationDirPath();
  const QString helpDir = appDir + "/resources/help";
  // Remembers whether the folder was there already, so the clean-up below deletes only a folder
  // this test created.
  const bool madeDir = !QDir(helpDir).exists();
  QVERIFY(QDir().mkpath(helpDir));
  const QString page = helpDir + "/kv_test_topic.htm";
  const QString outside = appDir + "/resources/kv_test_outside.htm";
  for (const QString& f : {page, outside}) {
    QFile file(f);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
  }

  // All results are collected before the first check. A failed QVERIFY returns at once and would
  // otherwise leave the test files beside the program.
  const auto found = helpTopicPath("kv_test_topic.htm");
  const bool missing = !helpTopicPath("no_such_topic.htm").has_value();
  // The file outside the help folder does exist, so the refusal comes from the form of the name
  // and not from a missing file.
  const bool traversal = !helpTopicPath("../kv_test_outside.htm").has_value();
  const bool nested = !helpTopicPath("sub/kv_test_topic.htm").has_value();
  const bool backslash = !helpTopicPath("..\\kv_test_outside.htm").has_value();
  const bool empty = !helpTopicPath({}).has_value();
  QFile::remove(page);
  QFile::remove(outside);
  if (madeDir) {
    QDir(helpDir).removeRecursively();
    // rmdir removes only an empty folder, so a resources folder with other content stays.
    QDir(appDir).rmdir("resources");
  }
  QVERIFY(found.has_value());
  QCOMPARE(QFileInfo(*found).fileName(), QString("kv_test_topic.htm"));
  QVERIFY(missing);
  QVERIFY(traversal);
  QVERIFY(nested);
  QVERIFY(backslash);
  QVERIFY(empty);
  QVERIFY(!openHelpTopic("../kv_test_outside.htm"));
}

void DialogsTest::splashAndProgress() {
  TSplashScreen splash;
  splash.showCentred();
  QCOMPARE(splash.size(), QSize(513, 256));
  QVERIFY(splash.findChild<QLabel*>("Image1"));
  QCOMPARE(splash.findChild<QLabel*>("Label1")->text(),
           QString("Пожалуйста подождите, идет загрузка программы..."));
  // advance adds to the current value and stops at the maximum: 40 + 70 would be 110, but progress
  // ends at 100.
  splash.advance(40);
  splash.advance(70);
  QCOMPARE(splash.progress(), 100);

  TFrUpdate update;
  QCOMPARE(update.windowTitle(), QString("Обновление записей"));
  update.start(3);
  QVERIFY(update.findChild<QProgressBar*>("cxProgressBar1"));
  update.advance();
  // The same limit applies here: 1 + 5 would be 6, but start(3) set the end at 3.
  update.advance(5);
  QCOMPARE(update.position(), 3);
  update.finish();
  QVERIFY(!update.isVisible());
  // finish hides the window without counting as a cancel, unlike a close while the work is
  // running.
  QVERIFY(!update.cancelRequested());

  // Closing the window while the work runs asks the work to stop; a new start clears that.
  update.start(10);
  update.close();
  QVERIFY(update.cancelRequested());
  update.start(10);
  QVERIFY(!update.cancelRequested());
  // A new start also sets the position back to zero, not just the cancel request.
  QCOMPARE(update.position(), 0);
  update.finish();
}

void DialogsTest::refusalDetailBehindButton() {
  struct Shown {
    QString text, detailAfterClick;
    bool buttonVisible = false, detailHiddenFirst = false;
  };
  // Arms a waiter that fills shown through a pointer, so the structure must outlive the dialog. It
  // always ends by pressing cxButton1, unless a check inside fails.
  auto watch = [](Shown* shown) {
    whenShown([shown](QDialog* d) {
      shown->text = d->findChild<QLabel*>("cxLabel1")->text();
      auto* more = d->findChild<QPushButton*>("detailsButton");
      auto* detail = d->findChild<QPlainTextEdit*>("detailsText");
      shown->buttonVisible = more->isVisible();
      shown->detailHiddenFirst = !detail->isVisible();
      if (more->isVisible()) {
        // A failed QCOMPARE returns only from this lambda. The dialog then stays open and
        // whenShown closes it.
        QCOMPARE(more->text(), QString("Подробнее"));
        more->click();
        // Read only if the click really revealed the field, so an empty detailAfterClick means
        // that the button did nothing.
        if (detail->isVisible()) shown->detailAfterClick = detail->toPlainText();
      }
      d->findChild<QPushButton*>("cxButton1")->click();
    });
  };
  Shown withDetail;
  watch(&withDetail);
  // runAndReport turns the exception into a message and returns false. The first argument of
  // DbError is the text shown at once, the second the detail behind the button.
  QVERIFY(!runAndReport([] {
    throw kv::db::DbError("Ошибка базы данных.", "no such column: NAME_X [SELECT NAME_X FROM USERS WHERE ID = ?]");
  }));
  QCOMPARE(withDetail.text, QString("Ошибка базы данных."));
  QVERIFY(withDetail.buttonVisible && withDetail.detailHiddenFirst);
  QVERIFY(withDetail.detailAfterClick.contains("SELECT NAME_X"));

  Shown plain;
  watch(&plain);
  // Asked after a message with detail, so a button left over from that one would be noticed. The
  // text comparison also proves that the waiter ran, since buttonVisible is false by default.
  ShowInfo("Готово.");
  QCOMPARE(plain.text, QString("Готово."));
  QVERIFY(!plain.buttonVisible);
}

KV_TEST(DialogsTest)
#include "test_dialogs.moc"
