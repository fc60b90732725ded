/*
 * Drives a real backup window on a throw-away program folder and checks its controls, the lines it
 * writes to roptions.ini and the files left in the backup folder. A typical test puts the
 * databases and the settings file in place, builds the window, which reads its settings while
 * being built, and then attaches hooks that catch messages and questions. Actions come in through
 * slots, buttons, the timer handler or tray actions. A copy goes on after its start returns, so a
 * test sets its spy on runFinished first and then lets the event loop run until the signal
 * arrives.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include "backup/logic/backuprun.h"
#include "core/util/plainini.h"
#include "backup/logic/schedule.h"
#include "backup/ui/backupwindow.h"
#include "testregistry.h"
#include "toolfixtures.h"

using kv::backup::TForm1;

namespace {

// Records what the window says and asks. One message adds one entry to both texts and details, so
// equal indexes belong together; questions are kept apart. The hooks capture this object's
// address, so it must stay where it is for as long as the window may call them.
struct Messages {
  QStringList texts;
  QStringList details;
  QStringList questions;
  // Questions are answered "Нет" unless a test answers them itself.
  void attach(TForm1& w) {
    w.messageHook = [this](const QString& t, const QString& d) {
      texts << t;
      details << d;
    };
    w.questionHook = [this](const QString& q, bool) {
      questions << q;
      return TForm1::Answer::No;
    };
  }
};

// Finds a control by object name and type, at any depth below the window. A missing one ends the
// whole test program through qFatal, which is why callers use the result without a null check.
template <class T>
T* child(TForm1& w, const char* name) {
  T* c = w.findChild<T*>(QLatin1String(name));
  if (!c) qFatal("no control %s", name);
  return c;
}

// Opening with WriteOnly empties a file that already exists, so this also replaces a database or a
// settings file. The bytes are flushed when f goes out of scope, before a window can read them.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  f.write(bytes);
}

// A program folder with a database, a file database and a backup folder; `ini` is the settings file.
struct Setup {
  // Must stay the first member: the paths below are initialised from it in declaration order, and
  // it is destroyed last, taking the files with it.
  QTemporaryDir dir;
  QString db = dir.filePath(QStringLiteral("BaseDocKV.BKV"));
  QString gdb = dir.filePath(QStringLiteral("BASEFILE.GDB"));
  QString out = dir.filePath(QStringLiteral("копии"));
  // The default argument is a null array and writes no settings file. The test is isNull(), not
  // isEmpty(), so an empty but non-null array would still produce a file of zero bytes.
  explicit Setup(const QByteArray& ini = {}) {
    kvtest::makeDatabase(db, 200, 1000);
    writeFile(gdb, kvtest::randomBytes(10000));
    QDir().mkpath(out);
    if (!ini.isNull()) writeFile(dir.filePath(QStringLiteral("roptions.ini")), ini);
  }
  // Settings lines pointing at this folder's files. The temporary path is known only once the
  // Setup exists, so tests that need these lines write roptions.ini afterwards, but before they
  // build the window. The text ends with a newline, so more lines can be appended directly.
  QByteArray paths() const {
    return ("path_bd=" + db + "\npath_bd_fb=" + gdb + "\npath_arch=" + out + "\n").toUtf8();
  }
};

}  // namespace

// Qt Test runs the private slots in declaration order. A slot with the suffix _data fills the
// table for the test of the same name, which then runs once per row with a fresh Setup and window.
class BackupWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void startsWithDesignValues();
  void saveSettingsKeepsOtherLines();
  void startChecksPathsStopDoesNot_data();
  void startChecksPathsStopDoesNot();
  void runRecordsLastCopy();
  void oneRunAtATime();
  void failedRunLeavesSchedulerStopped_data();
  void failedRunLeavesSchedulerStopped();
  void stopCancelsScheduledRun();
  void scheduleTicks();
  void badDateReportedOnce();
  void everyCloseAsks();
  void defaultsFromWorkingFolder();
  void missingBackupFolderMadeOnConfirm_data();
  void missingBackupFolderMadeOnConfirm();
  void closeAsksAboutUnsavedSettings_data();
  void closeAsksAboutUnsavedSettings();
};

// The folder starts empty, so each value seen here is a default and not something read from
// settings.
void BackupWindowTest::startsWithDesignValues() {
  QTemporaryDir dir;
  TForm1 w(dir.path());
  Messages m;
  m.attach(w);
  QCOMPARE(w.windowTitle(), QStringLiteral("Kalvero. Резервное копирование 1.3"));
  QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("roptions.ini"))));
  // Building the window creates the settings file but writes none of the defaults into it.
  QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("roptions.ini"))).size(), 0);
  QCOMPARE(child<QSpinBox>(w, "countDays")->value(), 1);
  QCOMPARE(child<QTimeEdit>(w, "timeCopy")->time(), QTime(0, 0, 0));
  QCOMPARE(child<QTimeEdit>(w, "timeCopy")->text(), QStringLiteral("0:00:00"));
  // The fields may show the platform's own separators, so they are turned back to "/" before being
  // compared with Qt paths.
  QCOMPARE(QDir::fromNativeSeparators(child<QLineEdit>(w, "mainBD")->text()), dir.filePath(QStringLiteral("BaseDocKV.BKV")));
  QCOMPARE(QDir::fromNativeSeparators(child<QLineEdit>(w, "fileBD")->text()), dir.filePath(QStringLiteral("BASEFILE.GDB")));
  QCOMPARE(QDir::fromNativeSeparators(child<QLineEdit>(w, "pathCopy")->text()), dir.filePath(QStringLiteral("Backup")));
  for (const char* box : {"checkAutoCopy", "CheckBox1", "autoStart"}) QVERIFY(!child<QCheckBox>(w, box)->isChecked());
  for (const char* label : {"lastPath", "lastDate", "lastTime"}) QCOMPARE(child<QLabel>(w, label)->text(), QStringLiteral("нет"));
  QCOMPARE(child<QPushButton>(w, "pusk")->text(), QStringLiteral("Запустить"));
  QCOMPARE(child<QPushButton>(w, "startBtn")->text(), QStringLiteral("Создать резервную копию"));
  QCOMPARE(child<QPushButton>(w, "cancelBtn")->text(), QStringLiteral("Отмена резервирования"));
  QVERIFY(!child<QTimer>(w, "Timer1")->isActive());
  QCOMPARE(child<QTimer>(w, "Timer1")->interval(), 1000);
  // The results are dropped on purpose: child() ends the program if the control is missing, so the
  // call itself is the check.
  child<QProgressBar>(w, "ProgressBar1");
  child<QLabel>(w, "Label8");
  child<QToolButton>(w, "helpImage");
  w.show();
  // Checked after show(), because showing a window also shows the children that were not hidden
  // explicitly. A box that is still hidden here was hidden on purpose.
  QVERIFY(child<QCheckBox>(w, "checkAutoCopy")->isHidden());
  // Lets anything queued for the event loop reach the hook; without the wait, the empty list below
  // would prove less.
  QTest::qWait(20);
  QVERIFY(m.texts.isEmpty());
}

// Saving must update its own keys inside the existing file and leave the rest as it was, including
// a key the window does not know and the record of the last copy. That record is "path;date;time",
// and its first part appears in lastPath.
void BackupWindowTest::saveSettingsKeepsOtherLines() {
  Setup s("мой ключ=значение\ndata_last_copy=/x/1.ZIP;01.01.2026;1:00:00\nday=2\n");
  TForm1 w(s.dir.path());
  Messages m;
  m.attach(w);
  QCOMPARE(child<QSpinBox>(w, "countDays")->value(), 2);
  QCOMPARE(child<QLabel>(w, "lastPath")->text(), QStringLiteral("/x/1.ZIP"));
  child<QSpinBox>(w, "countDays")->setValue(5);
  child<QCheckBox>(w, "autoStart")->setChecked(true);
  QTest::mouseClick(child<QPushButton>(w, "saveSettings"), Qt::LeftButton);
  QCOMPARE(m.texts, QStringList{QStringLiteral("Настройки сохранены!")});
  // Reads the file again from disk, so the checks below see what was really written and not what
  // the controls hold.
  kv::PlainIni ini;
  QVERIFY(ini.load(w.settingsPath()));
  // Compared by line position, so moving or rewriting a foreign line fails as surely as losing it.
  QCOMPARE(ini.lines().at(0), QStringLiteral("мой ключ=значение"));
  QCOMPARE(ini.lines().at(1), QStringLiteral("data_last_copy=/x/1.ZIP;01.01.2026;1:00:00"));
  QCOMPARE(ini.value(QStringLiteral("day")), QStringLiteral("5"));
  QCOMPARE(ini.value(QStringLiteral("auto_start")), QStringLiteral("1"));
  // The starting file had no time line; saving adds the value shown in the control.
  QCOMPARE(ini.value(QStringLiteral("time")), QStringLiteral("0:00:00"));
}

void BackupWindowTest::startChecksPathsStopDoesNot_data() {
  QTest::addColumn<QString>("broken");
  QTest::addColumn<QString>("message");
  QTest::newRow("database") << "mainBD" << "Указан не верный путь к базе данных!";
  QTest::newRow("file database") << "fileBD" << "Указан не верный путь к базе данных файлов!";
  QTest::newRow("backup folder") << "pathCopy" << "Указан не верный путь к папке резервных копий!";
}

// Breaks one path at a time and expects exactly one message, the one for that path. It then starts
// with the good path and stops with an empty one, since the same slot both starts and stops the
// scheduler.
void BackupWindowTest::startChecksPathsStopDoesNot() {
  QFETCH(QString, broken);
  QFETCH(QString, message);
  Setup s;
  s.dir.path();
  // The late time keeps the schedule from becoming due while the test runs, so a timer tick does
  // not start a copy.
  writeFile(s.dir.filePath(QStringLiteral("roptions.ini")), s.paths() + "bdfile_copy=1\ntime=23:59:59\n");
  TForm1 w(s.dir.path());
  Messages m;
  m.attach(w);
  // The temporary from toLatin1() lives until the end of this statement, so the pointer is valid
  // for the whole lookup.
  auto* edit = child<QLineEdit>(w, broken.toLatin1().constData());
  const QString good = edit->text();
  // For the backup folder a missing path leads to a question first. Messages answers No, so that
  // row also ends in the refusal message.
  edit->setText(s.dir.filePath(QStringLiteral("нет/такого")));
  w.puskClick();
  QCOMPARE(m.texts, QStringList{message});
  QCOMPARE(child<QPushButton>(w, "pusk")->text(), QStringLiteral("Запустить"));
  QVERIFY(!child<QTimer>(w, "Timer1")->isActive());

  edit->setText(good);
  w.puskClick();
  QCOMPARE(child<QPushButton>(w, "pusk")->text(), QStringLiteral("Остановить"));
  QVERIFY(child<QTimer>(w, "Timer1")->isActive());
  QVERIFY(!child<QPushButton>(w, "startBtn")->isEnabled());
  // The field is locked for the user while the scheduler runs, but setText() still works on a
  // disabled control, which lets the test empty it below.
  QVERIFY(!edit->isEnabled());
  // Stopping never asks for valid paths.
  edit->setText(QString());
  w.puskClick();
  // Still the single message from the refused start.
  QCOMPARE(m.texts.size(), 1);
  QCOMPARE(child<QPushButton>(w, "pusk")->text(), QStringLiteral("Запустить"));
  QVERIFY(!child<QTimer>(w, "Timer1")->isActive());
  QVERIFY(child<QPushButton>(w, "startBtn")->isEnabled());
}

// A complete copy by hand: the archive, the labels and the settings file must tell the same story,
// and the foreign first line must survive the rewrite.
void BackupWindowTest::runRecordsLastCopy() {
  Setup s;
  writeFile(s.dir.filePath(QStringLiteral("roptions.ini")), "keep=me\n" + s.paths() + "bdfile_copy=1\n");
  TForm1 w(s.dir.path());
  Messages m;
  m.attach(w);
  QSignalSpy finished(&w, &TForm1::runFinished);
  w.startBtnClick();
  QVERIFY(w.runInProgress());
  // QSignalSpy::wait() counts only signals that arrive while it waits. The run is still in
  // progress at this point and no event loop has turned since, so the signal cannot have been
  // missed.
  QVERIFY(finished.wait(30000));
  QCOMPARE(finished.first().first().toInt(), int(kv::backup::RunOutcome::Done));
  QVERIFY(m.texts.isEmpty());
  const QString archive = QDir::fromNativeSeparators(child<QLabel>(w, "lastPath")->text());
  QVERIFY(archive.endsWith(QStringLiteral(".ZIP")));
  QVERIFY(QFileInfo(archive).isFile());
  QCOMPARE(QFileInfo(archive).absolutePath(), QFileInfo(s.out).absoluteFilePath());
  // The comparison includes the order: the main database comes before the file database, both
  // stored under bare file names.
  QCOMPARE(kvtest::unzipEntries(archive), (QStringList{QStringLiteral("BaseDocKV.BKV"), QStringLiteral("BASEFILE.GDB")}));
  QVERIFY(QDate::fromString(child<QLabel>(w, "lastDate")->text(), QStringLiteral("dd.MM.yyyy")).isValid());
  kv::PlainIni ini;
  QVERIFY(ini.load(w.settingsPath()));
  QCOMPARE(ini.lines().at(0), QStringLiteral("keep=me"));
  // The stored record is the three label texts joined with ";", in the form
  // "/x/1.ZIP;01.01.2026;1:00:00".
  QCOMPARE(ini.value(QStringLiteral("data_last_copy")),
           child<QLabel>(w, "lastPath")->text() + u';' + child<QLabel>(w, "lastDate")->text() + u';' +
               child<QLabel>(w, "lastTime")->text());
  // A hand-started run leaves a stopped scheduler stopped.
  QCOMPARE(child<QPushButton>(w, "pusk")->text(), QStringLiteral("Запустить"));
  QVERIFY(!child<QTimer>(w, "Timer1")->isActive());
  QVERIFY(child<QPushButton>(w, "startBtn")->isEnabled());
  QVERIFY(child<QLabel>(w, "Label8")->text().isEmpty());
}

// Asks for a copy three times and expects one run, one signal and one archive.
void BackupWindowTest::oneRunAtATime() {
  Setup s;
  writeFile(s.dir.filePath(QStringLiteral("roptions.ini")), s.paths());
  TForm1 w(s.dir.path());
  Messages m;
  m.attach(w);
  QSignalSpy finished(&w, &TForm1::runFinished);
  auto* runItem = w.findChild<QAction*>(QStringLiteral("trayRun"));
  QVERIFY(runItem);
  runItem->trigger();  // the tray menu item starts a run as the button does
  QVERIFY(w.runInProgress());
  QVERIFY(!child<QPushButton>(w, "startBtn")->isEnabled());
  QVERIFY(!runItem->isEnabled());
  // Calling the slot directly goes past the disabled button, so the slot itself has to refuse a
  // second run. The tray action is disabled too, and a disabled QAction ignores trigger().
  w.startBtnClick();
  runItem->trigger();
  QVERIFY(finished.wait(30000));
  // Gives a wrongly queued second run time to finish and be counted before the size is checked.
  QTest::qWait(200);
  QCOMPARE(finished.size(), 1);
  QVERIFY(runItem->isEnabled());
  QCOMPARE(QDir(s.out).entryList(QDir::Files).size(), 1);
}

void BackupWindowTest::failedRunLeavesSchedulerStopped_data() {
  QTest::addColumn<bool>("schedulerOn");
  QTest::addColumn<QString>("fault");
  QTest::addColumn<QString>("message");
  QTest::newRow("by hand, not a database") << false << "main" << "Не удалось скопировать БД!";
  QTest::newRow("scheduled, not a database") << true << "main" << "Не удалось скопировать БД!";
  QTest::newRow("scheduled, file database gone") << true << "file" << "Не удалось скопировать файловую БД!";
  QTest::newRow("scheduled, archive cannot be written") << true << "zip" << "Не удалось создать архив резервной копии!";
}

// Whatever fails, and whether or not the scheduler was on, the window must end up idle: scheduler
// stopped, controls usable, no new last copy recorded and no file left in the backup folder.
void BackupWindowTest::failedRunLeavesSchedulerStopped() {
  QFETCH(bool, schedulerOn);
  QFETCH(QString, fault);
  QFETCH(QString, message);
  Setup s;
  writeFile(s.dir.filePath(QStringLiteral("roptions.ini")), s.paths() + "bdfile_copy=1\ntime=23:59:59\n");
  TForm1 w(s.dir.path());
  Messages m;
  m.attach(w);
  // The scheduler has to start before the fault is planted, because its start checks the paths and
  // would refuse a missing file database with a different message.
  if (schedulerOn) {
    w.puskClick();
    QVERIFY(w.schedulerRunning());
  }
  // The file still exists, so a check of the path passes and the failure comes from the copy
  // itself.
  if (fault == u"main") writeFile(s.db, "не база данных, а текст длиннее шестнадцати байт");
  if (fault == u"file") QFile::remove(s.gdb);
  // A folder where the archive should go: the finished build cannot take its name.
  if (fault == u"zip") {
    w.findChild<QLineEdit*>(QStringLiteral("pathCopy"))->setText(s.out);
    QDateTime now = QDateTime::currentDateTime();
    // The archive is named after the moment of the run, which is not known exactly here. Six
    // folders cover it: with the clock at 12:00:10, i from -1 to 4 blocks the names for 12:00:09
    // to 12:00:14. The inner "x" makes each folder non-empty, so a rename cannot replace it.
    for (int i = -1; i < 5; ++i)
      QDir().mkpath(QDir(s.out).filePath(kv::backup::makeStamp(now.addSecs(i)) + QStringLiteral(".ZIP/x")));
  }
  QSignalSpy finished(&w, &TForm1::runFinished);
  // Called as a slot because the button itself is disabled while the scheduler is on.
  w.startBtnClick();
  QVERIFY(finished.wait(30000));
  QCOMPARE(m.texts, QStringList{message});
  QVERIFY(!m.details.first().isEmpty());
  // The window shows the scheduler's real state: stopped, and the timer off.
  QCOMPARE(child<QPushButton>(w, "pusk")->text(), QStringLiteral("Запустить"));
  QVERIFY(!child<QTimer>(w, "Timer1")->isActive());
  QVERIFY(child<QPushButton>(w, "startBtn")->isEnabled());
  QVERIFY(child<QLineEdit>(w, "mainBD")->isEnabled());
  QCOMPARE(child<QLabel>(w, "lastPath")->text(), QStringLiteral("нет"));
  // QDir::Files leaves out folders, so the ones planted for the "zip" row do not count; an archive
  // or a half-built file would.
  QCOMPARE(QDir(s.out).entryList(QDir::Files), QStringList{});
}

void BackupWindowTest::stopCancelsScheduledRun() {
  Setup s;
  // 4000 rows of 4000 bytes are about 16 MB, so that the copy lasts long enough to be stopped part
  // way.
  kvtest::makeDatabase(s.db + QStringLiteral(".big"), 4000, 4000);
  writeFile(s.dir.filePath(QStringLiteral("roptions.ini")), "path_bd=" + (s.db + ".big").toUtf8() + "\npath_arch=" + s.out.toUtf8() + "\n");
  TForm1 w(s.dir.path());
  Messages m;
  m.attach(w);
  QSignalSpy finished(&w, &TForm1::runFinished);
  w.puskClick();  // no copy known, 0:00:00: the first tick runs a copy
  // The timer ticks every 1000 ms, so this wait leaves room for more than one tick.
  QVERIFY(QTest::qWaitFor([&] { return w.runInProgress(); }, 3000));
  w.puskClick();  // "Остановить" during the copy
  QVERIFY(finished.wait(30000));
  QCOMPARE(finished.first().first().toInt(), int(kv::backup::RunOutcome::Cancelled));
  QCOMPARE(child<QPushButton>(w, "pusk")->text(), QStringLiteral("Запустить"));
  QVERIFY(!child<QTimer>(w, "Timer1")->isActive());
  QCOMPARE(QDir(s.out).entryList(QDir::Files), QStringList{});
  QCOMPARE(child<QLabel>(w, "lastTime")->text(), QStringLiteral("нет"));
  // A cancelled copy is not a failure: it reports its own outcome and shows no message.
  QVERIFY(m.texts.isEmpty());
}

// Calls the timer handler directly instead of waiting for real ticks. With avto_copy=1 the box
// checkAutoCopy is ticked, and a ticked box means that a tick starts nothing; clearing it lets the
// next tick copy.
void BackupWindowTest::scheduleTicks() {
  Setup s;
  writeFile(s.dir.filePath(QStringLiteral("roptions.ini")), s.paths() + "avto_copy=1\n");
  TForm1 w(s.dir.path());
  Messages m;
  m.attach(w);
  w.puskClick();
  w.Timer1Timer();
  QVERIFY(!w.runInProgress());  // automatic copies are off
  child<QCheckBox>(w, "checkAutoCopy")->setChecked(false);
  QSignalSpy finished(&w, &TForm1::runFinished);
  w.Timer1Timer();
  QVERIFY(w.runInProgress());
  QVERIFY(!child<QTimer>(w, "Timer1")->isActive());  // off for the whole run
  QVERIFY(finished.wait(30000));
  QVERIFY(child<QTimer>(w, "Timer1")->isActive());  // the running scheduler goes on
  QCOMPARE(child<QLabel>(w, "lastDate")->text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  // The interval is the default of one day and the copy just recorded carries today's date, so
  // nothing is due.
  w.Timer1Timer();
  QVERIFY(!w.runInProgress());  // copied today, next one in a day
}

// The stored date is not in the dd.MM.yyyy form. The window must say so once over the start and
// three ticks, then keep the scheduler running.
void BackupWindowTest::badDateReportedOnce() {
  Setup s;
  writeFile(s.dir.filePath(QStringLiteral("roptions.ini")),
            s.paths() + "time=23:59:59\ndata_last_copy=/x/1.ZIP;2026-01-01;1:00:00\n");
  TForm1 w(s.dir.path());
  Messages m;
  m.attach(w);
  w.puskClick();
  // At the set time a tick could rightly start a copy, which would break the checks below, so the
  // last two seconds of the day are skipped.
  if (QTime::currentTime() >= QTime(23, 59, 58)) QSKIP("too close to the set time");
  for (int i = 0; i < 3; ++i) w.Timer1Timer();
  QCOMPARE(m.texts.size(), 1);
  QVERIFY(m.texts.first().contains(QStringLiteral("2026-01-01")));
  QVERIFY(!w.runInProgress());
  QVERIFY(w.schedulerRunning());
}

// A refused close is not remembered: each attempt asks again, and the closed signal comes only
// after a yes. The hook reads answer by reference, so changing the variable changes the next
// reply.
void BackupWindowTest::everyCloseAsks() {
  QTemporaryDir dir;
  TForm1 w(dir.path());
  int asked = 0;
  bool answer = false;
  w.closeQuestionHook = [&] {
    ++asked;
    return answer;
  };
  QSignalSpy closed(&w, &TForm1::closed);
  w.show();
  QVERIFY(!w.close());
  QVERIFY(w.isVisible());
  QVERIFY(!w.close());
  QCOMPARE(asked, 2);
  QCOMPARE(closed.size(), 0);
  answer = true;
  w.findChild<QAction*>(QStringLiteral("trayExit"))->trigger();  // "Выход" closes as the close box does
  QCOMPARE(asked, 3);
  QCOMPARE(closed.size(), 1);
  QVERIFY(!w.isVisible());
}

void BackupWindowTest::defaultsFromWorkingFolder() {
  // The program's folder is elsewhere; the working folder's "BASE.pat" names the database folder.
  QTemporaryDir program, working;
  // Windows line ends: the "\r" must not become part of the paths.
  writeFile(working.filePath(QStringLiteral("BASE.pat")), "/srv/общая/BaseDocKV.BKV\r\n/srv/общая/\r\n");
  TForm1 w(program.path(), working.path());
  Messages m;
  m.attach(w);
  QCOMPARE(QDir::fromNativeSeparators(child<QLineEdit>(w, "mainBD")->text()), QStringLiteral("/srv/общая/BaseDocKV.BKV"));
  QCOMPARE(QDir::fromNativeSeparators(child<QLineEdit>(w, "fileBD")->text()), QStringLiteral("/srv/общая/BASEFILE.GDB"));
  QCOMPARE(QDir::fromNativeSeparators(child<QLineEdit>(w, "pathCopy")->text()), QStringLiteral("/srv/общая/Backup"));
  QVERIFY(QFileInfo::exists(program.filePath(QStringLiteral("roptions.ini"))));

  // Without "BASE.pat" the working folder is the database folder; a line too long to be a path
  // is said and not used.
  QTemporaryDir bare;
  writeFile(bare.filePath(QStringLiteral("BASE.pat")), QByteArray(10000, 'x') + "\r\n/srv/\r\n");
  // Uses the same program folder as the window above, whose settings file now exists but supplies
  // no paths, so the defaults still come from the working folder.
  TForm1 w2(program.path(), bare.path());
  Messages m2;
  m2.attach(w2);
  QCOMPARE(QDir::fromNativeSeparators(child<QLineEdit>(w2, "mainBD")->text()), bare.filePath(QStringLiteral("BaseDocKV.BKV")));
  // The hook was attached after the window was built, so the warning can be caught only because it
  // is shown later, from the event loop.
  QTest::qWait(20);
  QCOMPARE(m2.texts.size(), 1);
  QVERIFY(m2.texts.first().contains(QStringLiteral("длиннее 4096 байт")));
}

void BackupWindowTest::missingBackupFolderMadeOnConfirm_data() {
  QTest::addColumn<bool>("schedule");
  QTest::addColumn<bool>("confirm");
  QTest::newRow("schedule, yes") << true << true;
  QTest::newRow("schedule, no") << true << false;
  QTest::newRow("by hand, yes") << false << true;
}

void BackupWindowTest::missingBackupFolderMadeOnConfirm() {
  QFETCH(bool, schedule);
  QFETCH(bool, confirm);
  Setup s;
  // Two levels are missing, so both have to be created.
  const QString folder = s.dir.filePath(QStringLiteral("ещё нет/копии"));
  writeFile(s.dir.filePath(QStringLiteral("roptions.ini")),
            "path_bd=" + s.db.toUtf8() + "\npath_arch=" + folder.toUtf8() + "\ntime=23:59:59\n");
  TForm1 w(s.dir.path());
  Messages m;
  m.attach(w);
  QStringList questions;
  // Replaces the hook set by attach(), so questions land in the local list and follow the row's
  // answer.
  w.questionHook = [&](const QString& q, bool) {
    questions << q;
    return confirm ? TForm1::Answer::Yes : TForm1::Answer::No;
  };
  QSignalSpy finished(&w, &TForm1::runFinished);
  if (schedule) w.puskClick(); else w.startBtnClick();
  QCOMPARE(questions.size(), 1);
  QVERIFY(questions.first().contains(folder));
  // Checked straight after the click: the folder is made before the slot returns, not later during
  // the copy.
  QCOMPARE(QFileInfo(folder).isDir(), confirm);
  if (confirm) {
    // Made for the owner alone, like the database, with the folder above it that was missing.
    QCOMPARE(int(QFile::permissions(folder) & 0x0777), 0x0700);
    // Qt reports owner, user, group and other bits in separate hex digits. The mask drops the
    // owner digit: 0x7700 & 0x0777 is 0x0700, full access for the user and none for group or
    // others.
    QCOMPARE(int(QFile::permissions(s.dir.filePath(QStringLiteral("ещё нет"))) & 0x0777), 0x0700);
  }
  if (!confirm) {
    QCOMPARE(m.texts, QStringList{QStringLiteral("Указан не верный путь к папке резервных копий!")});
    QVERIFY(!w.schedulerRunning());
    return;
  }
  if (schedule) {
    QVERIFY(w.schedulerRunning());
    QVERIFY(m.texts.isEmpty());
  } else {
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toInt(), int(kv::backup::RunOutcome::Done));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
  }
}

void BackupWindowTest::closeAsksAboutUnsavedSettings_data() {
  QTest::addColumn<bool>("edit");
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("closes");
  QTest::addColumn<bool>("saved");
  // Cancel would keep the window open if the question were asked, so a close here shows that it
  // was not.
  QTest::newRow("untouched") << false << int(TForm1::Answer::Cancel) << true << false;
  QTest::newRow("changed, save") << true << int(TForm1::Answer::Yes) << true << true;
  QTest::newRow("changed, discard") << true << int(TForm1::Answer::No) << true << false;
  QTest::newRow("changed, stay") << true << int(TForm1::Answer::Cancel) << false << false;
}

void BackupWindowTest::closeAsksAboutUnsavedSettings() {
  QFETCH(bool, edit);
  QFETCH(int, answer);
  QFETCH(bool, closes);
  QFETCH(bool, saved);
  Setup s;
  writeFile(s.dir.filePath(QStringLiteral("roptions.ini")), s.paths());
  TForm1 w(s.dir.path());
  Messages m;
  m.attach(w);
  // Agrees to the exit question, so the outcome depends on the one about unsaved settings alone.
  w.closeQuestionHook = [] { return true; };
  int asked = 0;
  w.questionHook = [&](const QString& q, bool withCancel) {
    ++asked;
    // QVERIFY returns without a value on failure, which a lambda returning an Answer cannot do,
    // hence the inner void lambda.
    [&] { QVERIFY(withCancel && q.contains(QStringLiteral("не сохранены"))); }();
    return TForm1::Answer(answer);
  };
  const QString typed = s.dir.filePath(QStringLiteral("другая"));
  if (edit) child<QLineEdit>(w, "pathCopy")->setText(typed);
  w.show();
  QCOMPARE(w.close(), closes);
  QCOMPARE(asked, edit ? 1 : 0);
  kv::PlainIni ini;
  QVERIFY(ini.load(w.settingsPath()));
  // Reads the result from disk: the typed folder after a save, the old one after a discard or a
  // cancelled close.
  QCOMPARE(ini.value(QStringLiteral("path_arch")), saved ? typed : s.out);
}

// The class is defined in this .cpp, so the code moc makes for it has to be included after the
// definition.
KV_TEST(BackupWindowTest)
#include "test_backup_window.moc"
