/*
 * Checks running outside programs through kv::runAndWait and the modal wait window, the start of
 * the import/export module, and the filter that turns typed web addresses into URLs. Real
 * processes are used: short sh scripts and files laid out once in a temporary folder shared by the
 * tests. Messages go to a scripted dialog object that is emptied before each test and data row, so
 * its call counts belong to one row. Outcomes are judged by status, exit code and message text.
 */
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cerrno>

#include "core/dialogs.h"
#include "core/ui/external.h"
#include "core/util/externalprogram.h"
#include "testregistry.h"

using kv::ProgramRun;
using Status = kv::ProgramRun::Status;

// Test table columns are looked up as Qt metatypes, so the enum has to be one before
// addColumn<Status> and QFETCH can use it.
Q_DECLARE_METATYPE(kv::ProgramRun::Status)

namespace {

bool writeFile(const QString& path, const QByteArray& body, bool executable) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size()) return false;
  // Closing flushes QFile's buffer, so the whole body is on disk before the file becomes
  // executable.
  f.close();
  if (executable)
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return true;
}

// An unreadable file gives one marker entry, so a script that wrote no output fails a comparison
// with a clear value. Only one trailing newline is dropped: "a\nb\n" gives two entries, and empty
// lines in between are kept.
QStringList lines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<unreadable>")};
  QString all = QString::fromUtf8(f.readAll());
  if (all.endsWith(u'\n')) all.chop(1);
  return all.split(u'\n');
}

// Signal 0 delivers nothing and only asks whether the process exists. Any error other than ESRCH,
// such as a lack of permission, still counts as alive. Text that is not a number converts to 0 and
// gives false, because kill would take 0 as the caller's own process group.
bool processAlive(const QString& pidFile) {
  const qint64 pid = lines(pidFile).value(0).toLongLong();
  return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

}  // namespace

// Qt Test finds the private slots by name: initTestCase runs once at the start, init before each
// row, and a slot ending in _data fills the table for its namesake.
class ExternalProgramTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void cannotStart_data();
  void cannotStart();
  void exitCodes_data();
  void exitCodes();
  void argumentsArriveUnchanged();
  void timeLimitStopsTheProgram();
  void waitWindowKeepsEventsFlowing();
  void waitWindowTellsFailures_data();
  void waitWindowTellsFailures();
  void importExportModule();
  void webAddresses_data();
  void webAddresses();

 private:
  // Only builds the name and creates nothing, so it also serves for paths that must not exist.
  QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

  QTemporaryDir dir_;
  // Installed by address in initTestCase, so cleanupTestCase has to take it out before this object
  // is destroyed.
  kv::ui::ScriptedDialogs scripted_;
};

void ExternalProgramTest::initTestCase() {
  QVERIFY(dir_.isValid());
  QVERIFY(writeFile(path("plain.txt"), "text", false));
  // Has the execute permission but neither a #! line nor a binary header, so it gets past a
  // permission check and fails only when the system tries to start it.
  QVERIFY(writeFile(path("noformat"), "neither a script nor a program\n", true));
  QVERIFY(QDir(dir_.path()).mkdir("folder"));
  kv::ui::setDialogs(&scripted_);
}

void ExternalProgramTest::cleanupTestCase() { kv::ui::setDialogs(nullptr); }

void ExternalProgramTest::init() { scripted_.clear(); }

void ExternalProgramTest::cannotStart_data() {
  QTest::addColumn<QString>("program");
  QTest::addColumn<Status>("status");
  QTest::addColumn<QString>("message");
  QTest::newRow("missing path") << path("nowhere/prog") << Status::Missing
                                << "Не найдена внешняя программа: " + path("nowhere/prog");
  QTest::newRow("missing on PATH") << "kv-no-such-program" << Status::Missing
                                   << "Не найдена внешняя программа: kv-no-such-program";
  QTest::newRow("empty") << "" << Status::Missing << "Не найдена внешняя программа: ";
  QTest::newRow("not executable") << path("plain.txt") << Status::NotExecutable
                                  << "Файл не является исполняемой программой: " + path("plain.txt");
  // Folders normally carry execute bits as search permission, so looking at the bits alone would
  // let this row through.
  QTest::newRow("folder") << path("folder") << Status::NotExecutable
                          << "Файл не является исполняемой программой: " + path("folder");
  QTest::newRow("no format") << path("noformat") << Status::FailedToStart
                             << "Не удалось запустить внешнюю программу: " + path("noformat");
}

void ExternalProgramTest::cannotStart() {
  QFETCH(QString, program);
  QFETCH(Status, status);
  QFETCH(QString, message);
  const ProgramRun r = kv::runAndWait(program, {}, 5000);
  QCOMPARE(r.status, status);
  QCOMPARE(r.message, message);
  // A program that did not start has no exit code; -1 cannot be confused with a real one, which
  // lies in 0 to 255.
  QCOMPARE(r.exitCode, -1);
}

void ExternalProgramTest::exitCodes_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<Status>("status");
  QTest::addColumn<int>("exitCode");
  QTest::newRow("zero") << "exit 0" << Status::Finished << 0;
  QTest::newRow("three") << "exit 3" << Status::Finished << 3;
  QTest::newRow("high") << "exit 255" << Status::Finished << 255;
  // $$ is the shell's own process id, so the shell dies by a signal and leaves no exit code to
  // report.
  QTest::newRow("crash") << "kill -SEGV $$" << Status::Crashed << -1;
}

void ExternalProgramTest::exitCodes() {
  QFETCH(QString, script);
  QFETCH(Status, status);
  QFETCH(int, exitCode);
  // Each script must give the same outcome with a wait of -1 and with a ten-second limit that it
  // does not come near.
  for (int waitMs : {-1, 10000}) {
    const ProgramRun r = kv::runAndWait("sh", {"-c", script}, waitMs);
    QCOMPARE(r.status, status);
    QCOMPARE(r.exitCode, exitCode);
    // A non-zero exit code is still a finished run without a message; only the crash row must
    // carry one.
    QCOMPARE(r.message.isEmpty(), status == Status::Finished);
  }
}

void ExternalProgramTest::argumentsArriveUnchanged() {
  // Each value would change if a shell or a joined command line came in between: spaces split,
  // quotes vanish, $HOME and * expand, and the empty argument gets lost.
  const QStringList args = {"два слова", "\"в кавычках\"", "it's", "$HOME", "*", "a;b|c&d",
                            "", "--flag", "C:\\Program Files\\x"};
  const QString out = path("argv.txt");
  // After -c and the script, sh takes the next argument as $0 and the rest as "$@". So $0 carries
  // the output path and printf repeats its format for each tested argument, one per line. This
  // works because none of them contains a newline.
  const ProgramRun r = kv::runAndWait(
      "sh", QStringList{"-c", "printf '%s\\n' \"$@\" > \"$0\"", out} + args, 10000);
  QVERIFY(r.finished());
  QCOMPARE(r.exitCode, 0);
  QCOMPARE(lines(out), args);
}

void ExternalProgramTest::timeLimitStopsTheProgram() {
  const QString pid = path("sleeper.pid");
  QElapsedTimer t;
  t.start();
  // The shell writes its own id and exec then turns that same process into sleep, so the recorded
  // id is the one of the program that has to be stopped.
  const ProgramRun r =
      kv::runAndWait("sh", {"-c", "echo $$ > \"$0\"; exec sleep 30", pid}, 500);
  QCOMPARE(r.status, Status::TimedOut);
  QVERIFY(r.message.contains("не завершилась за отведённое время"));
  QVERIFY(r.message.contains("sh"));
  // Well under the 30 seconds of the sleep, so passing means the program was stopped and not
  // waited out.
  QVERIFY(t.elapsed() < 20000);
  // A killed process that nobody has collected still answers signal 0, so the run must also have
  // reaped it before returning.
  QVERIFY(!processAlive(pid));
}

void ExternalProgramTest::waitWindowKeepsEventsFlowing() {
  QWidget caller;
  caller.show();
  QString windowName, shownName;
  bool stayedOpen = false;
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &caller, [&] { ++ticks; });
  tick.start(20);
  // Fires inside the modal call, about 50 ms into a 600 ms program. A failed QVERIFY would leave
  // only this lambda, so the findings are stored and compared afterwards; with no modal window
  // they keep their initial values and the comparisons fail.
  QTimer::singleShot(50, &caller, [&] {
    auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!w) return;
    windowName = w->objectName();
    shownName = w->findChild<QLabel*>("Label2")->text();
    w->reject();  // Esc: the window stays while the program runs
    w->close();
    stayedOpen = w->isVisible();
  });
  const int code = kv::ui::runExternalProgramModal("sh", {"-c", "sleep 0.6; exit 4"}, &caller);
  QCOMPARE(code, 4);
  QCOMPARE(windowName, QString("TFormExternalProgram"));
  QCOMPARE(shownName, QString("sh"));
  QVERIFY(stayedOpen);
  // At 20 ms a tick, 600 ms has room for about 30; asking for 5 leaves slack for a slow machine.
  QVERIFY(ticks >= 5);  // the event loop ran while the program did
  QVERIFY(!QApplication::activeModalWidget());
  QVERIFY(scripted_.calls().isEmpty());
}

void ExternalProgramTest::waitWindowTellsFailures_data() {
  QTest::addColumn<QString>("program");
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("waitMs");
  QTest::addColumn<QString>("message");
  QTest::newRow("missing") << path("nowhere/prog") << QStringList{} << -1
                           << "Не найдена внешняя программа: " + path("nowhere/prog");
  QTest::newRow("failed start") << path("noformat") << QStringList{} << -1
                                << "Не удалось запустить внешнюю программу: " + path("noformat");
  QTest::newRow("time limit") << "sh" << QStringList{"-c", "exec sleep 30"} << 200
                              << "Внешняя программа sh не завершилась за отведённое время и остановлена.";
}

void ExternalProgramTest::waitWindowTellsFailures() {
  QFETCH(QString, program);
  QFETCH(QStringList, args);
  QFETCH(int, waitMs);
  QFETCH(QString, message);
  // A failure gives -1 and exactly one message, also without a parent window.
  QCOMPARE(kv::ui::runExternalProgramModal(program, args, nullptr, waitMs), -1);
  QCOMPARE(scripted_.calls().size(), 1);
  QCOMPARE(scripted_.calls().at(0).text, message);
  QVERIFY(!QApplication::activeModalWidget());
}

void ExternalProgramTest::importExportModule() {
  QTemporaryDir folder;
  QCOMPARE(kv::ui::importExportModulePath(folder.path()),
           folder.path() + "/KVImportExcel/KVImportExport");
  // The folder is still empty, so the module cannot be found.
  kv::ui::runImportExportModule(folder.path(), nullptr);
  QCOMPARE(scripted_.calls().size(), 1);
  QVERIFY(scripted_.calls().at(0).text.startsWith("Не найдена внешняя программа: "));
  QVERIFY(scripted_.calls().at(0).text.endsWith("KVImportExcel/KVImportExport"));

  scripted_.clear();
  QVERIFY(QDir(folder.path()).mkdir("KVImportExcel"));
  const QString marker = folder.filePath("ran.txt");
  // The script records its argument count. The marker is read straight after the call, so the call
  // must not return before the script has written it.
  QVERIFY(writeFile(kv::ui::importExportModulePath(folder.path()),
                    "#!/bin/sh\nprintf '%s' \"$#\" > '" + marker.toUtf8() + "'\nexit 7\n", true));
  kv::ui::runImportExportModule(folder.path(), nullptr);
  QCOMPARE(lines(marker), QStringList{"0"});  // started with no arguments
  QVERIFY(scripted_.calls().isEmpty());       // its exit code is not read
}

void ExternalProgramTest::webAddresses_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<QString>("url");  // empty: refused
  QTest::newRow("https") << "https://example.org/a?b=1" << "https://example.org/a?b=1";
  // Surrounding blanks are dropped before the address is judged.
  QTest::newRow("http") << " http://example.org " << "http://example.org";
  QTest::newRow("upper case scheme") << "HTTPS://example.org" << "https://example.org";
  QTest::newRow("mailto") << "mailto:help@example.org" << "mailto:help@example.org";
  QTest::newRow("bare host") << "www.example.org/lessons" << "http://www.example.org/lessons";
  QTest::newRow("empty") << "" << "";
  QTest::newRow("file") << "file:///etc/passwd" << "";
  QTest::newRow("path") << "/etc/passwd" << "";
  QTest::newRow("relative path") << "./run.sh" << "";
  QTest::newRow("javascript") << "javascript:alert(1)" << "";
  QTest::newRow("ftp") << "ftp://example.org" << "";
  QTest::newRow("no host") << "http://" << "";
  QTest::newRow("empty mailto") << "mailto:" << "";
}

void ExternalProgramTest::webAddresses() {
  QFETCH(QString, address);
  QFETCH(QString, url);
  const std::optional<QUrl> got = kv::webAddressUrl(address);
  if (url.isEmpty()) {
    QVERIFY2(!got, qPrintable(got ? got->toString() : QString()));
    // Only refused addresses are passed to openWebAddress, so the test starts no browser.
    QVERIFY(!kv::ui::openWebAddress(address));
  } else {
    QVERIFY(got.has_value());
    QCOMPARE(*got, QUrl(url));
  }
}

KV_TEST(ExternalProgramTest)
#include "test_external.moc"
