#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QSqlDatabase>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "core/db/database.h"
#include "core/db/upgrade.h"
#include "core/filestore/firebird.h"
#include "core/installsettings.h"
#include "core/location.h"
#include "core/ui/startup.h"
#include "core/dialogs.h"
#include "core/ui/locationdialog.h"
#include "firebirdtest.h"
#include "testdb.h"

#include <sys/stat.h>

using namespace kv;

namespace {
// Replaces the whole content of an existing file. QVERIFY here returns from this helper only: a
// failed open marks the test as failed, but the calling test runs on.
void writeBytes(const QString& path, const QByteArray& b) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(b);
}
// A missing or unreadable file gives the same empty result as an empty one, so callers compare
// with content that is known not to be empty.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Gives the permission bits without the file type, or -1 when the path cannot be examined, which
// matches no expected mode.
int modeOf(const QString& path) {
  struct stat st{};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
}  // namespace

class LocationTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  // The installed pointer refers to a member of this object, so it is withdrawn after each test.
  void cleanup() { ui::setDialogs(nullptr); }
  void localInstallationRewritesBasePat();
  void networkClientKeepsBasePat();
  void networkClientBadBasePat_data();
  void networkClientBadBasePat();
  void chooseAndCancel();
  void connectOlderAskedAndDeclined();
  void connectOlderUpgradedAfterYes();
  void networkClientIsToldToUpgradeOnServer();
  void currentVersionMissingColumnCompletedQuietly();
  void newerDatabaseIsRefused();
  void startupShowsDialogWhenDatabaseMissing();
  void startupOpensCurrentDatabase();
  void fileStoreFailureAsksAndMayEnd();
  void fileStoreEmbeddedConnects();
  void bdPathForms_data();
  void bdPathForms();
  void installFlagsReadStrictly_data();
  void installFlagsReadStrictly();
  void startupRefusesUnreadableFlag();
  void startupStopsAtDamagedFile();
  void startupStopsAtDamagedUsersTable();
  void workingFolderFilesAreOwnerOnly();
  void basePatLongLineRefused_data();
  void basePatLongLineRefused();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  // Answers queued with answer() are used in order, one for each question; calls() keeps every box
  // shown, so its size also proves that nothing else was asked.
  ui::ScriptedDialogs dialogs_;
  QString olderDb();
};

// clear() drops the answers and calls of the previous test, which would otherwise shift the counts
// and replies of this one.
void LocationTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  dialogs_.clear();
  ui::setDialogs(&dialogs_);
}

// Makes a database whose REG5 names an older version. REG1 holds 3 as a marker that the upgrade
// test looks for afterwards.
QString LocationTest::olderDb() {
  const QString path = dir_->filePath("BaseDocKV.BKV");
  kvtest::execRaw(path, {"CREATE TABLE REG (REG1 INTEGER, REG5 TEXT)", "INSERT INTO REG VALUES (3, '33000000')"});
  return path;
}

// A local installation ignores what BASE.pat says: create() points it at the start folder and
// writes both lines anew, the file first and then the folder with its closing slash.
void LocationTest::localInstallationRewritesBasePat() {
  const QString start = dir_->path();
  writeBytes(start + "/BASE.pat", "/elsewhere/BaseDocKV.BKV\r\n/elsewhere/\r\n");
  DatabaseLocation loc(start, false);
  loc.create();
  QCOMPARE(loc.dbFolder(), start + "/");
  QCOMPARE(loc.dbFilePath(), start + "/BaseDocKV.BKV");
  QCOMPARE(readBytes(start + "/BASE.pat"), (start + "/BaseDocKV.BKV\r\n" + start + "/\r\n").toUtf8());
}

void LocationTest::workingFolderFilesAreOwnerOnly() {
  // BASE.pat names the database, and the Report folder holds what was exported from it: the
  // owner's alone, like the database. An older readable BASE.pat becomes so when rewritten.
  const QString start = dir_->path();
  writeBytes(start + "/BASE.pat", "/elsewhere/BaseDocKV.BKV\r\n/elsewhere/\r\n");
  // The mode is set explicitly, whatever the umask gave, so that 0600 afterwards proves the
  // rewrite tightened an existing file.
  QVERIFY(::chmod(QFile::encodeName(start + "/BASE.pat").constData(), 0644) == 0);
  DatabaseLocation(start, false).create();
  QCOMPARE(modeOf(start + "/BASE.pat"), 0600);
  // The client gets a folder of its own with no BASE.pat in it, so this covers the mode of a newly
  // created file, written by choose().
  QDir().mkpath(start + "/client");
  QVERIFY(DatabaseLocation(start + "/client", true).choose(start + "/BaseDocKV.BKV"));
  QCOMPARE(modeOf(start + "/client/BASE.pat"), 0600);

  // The working folder is shared by the whole process. It is put back before the comparisons,
  // since a failing one returns at once and would leave it changed for later tests.
  const QString before = workingFolder();
  setWorkingFolder(start);
  const QString report = reportFolder();
  setWorkingFolder(before);
  QCOMPARE(report, start + "/Report");
  QCOMPARE(modeOf(report), 0700);
}

void LocationTest::networkClientKeepsBasePat() {
  // Code page 1251 on disk, as the older installations wrote it.
  QStringEncoder enc("windows-1251");
  const QByteArray content = enc.encode(QString("/srv/Общая/Копия.BKV\r\n/srv/Общая/\r\n"));
  writeBytes(dir_->filePath("BASE.pat"), content);
  DatabaseLocation loc(dir_->path(), true);
  loc.create();
  QCOMPARE(loc.dbFolder(), QString("/srv/Общая/"));
  // The folder comes from the second line, and the file name is the fixed one: Copy.BKV on the
  // first line does not become the name of the database.
  QCOMPARE(loc.dbFilePath(), QString("/srv/Общая/BaseDocKV.BKV"));
  QVERIFY(loc.hasLocation());
  // A network client only reads the file; saving it again, even with the same text, could change
  // its encoding.
  QCOMPARE(readBytes(dir_->filePath("BASE.pat")), content);
}

void LocationTest::networkClientBadBasePat_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("hasLocation");
  // This content is a marker: the test sees it and writes no file at all.
  QTest::newRow("missing") << QByteArray("<missing>") << false;
  QTest::newRow("empty") << QByteArray() << false;
  QTest::newRow("empty first line") << QByteArray("\r\n/srv/\r\n") << false;
  // A filled first line is enough for a location to count as present, even with no folder line
  // after it.
  QTest::newRow("one line") << QByteArray("/srv/BaseDocKV.BKV\r\n") << true;
}

void LocationTest::networkClientBadBasePat() {
  QFETCH(QByteArray, content);
  QFETCH(bool, hasLocation);
  if (content != "<missing>") writeBytes(dir_->filePath("BASE.pat"), content);
  DatabaseLocation loc(dir_->path(), true);
  loc.create();
  QCOMPARE(loc.hasLocation(), hasLocation);
  // Rows that do yield a folder end here; the rest go on to the connection attempt.
  if (!loc.dbFolder().isEmpty()) return;
  // Connecting without a folder is an error with a message, and creates nothing.
  db::Database db;
  QVERIFY_THROWS_EXCEPTION(db::DbError, connectMainDatabase(db, loc.dbFolder(), true));
  QCOMPARE(QDir(dir_->path()).entryList(QDir::Files).contains("BaseDocKV.BKV"), false);
}

void LocationTest::chooseAndCancel() {
  DatabaseLocation loc(dir_->path(), true);
  QDir().mkpath(dir_->filePath("Work"));
  QVERIFY(loc.choose(dir_->filePath("Work/Copy.BKV")));
  QCOMPARE(loc.lines(), QStringList({dir_->filePath("Work/Copy.BKV"), dir_->filePath("Work") + "/"}));
  // Although Copy.BKV was chosen, only its folder is used, and the database name stays fixed.
  QCOMPARE(loc.dbFilePath(), dir_->filePath("Work") + "/BaseDocKV.BKV");
  const QByteArray saved = readBytes(dir_->filePath("BASE.pat"));
  // Cancelling still returns true. It empties the lines but keeps the folder chosen earlier, and
  // BASE.pat is not written.
  QVERIFY(loc.choose(QString()));  // cancelled
  QVERIFY(loc.lines().isEmpty());
  QCOMPARE(loc.dbFolder(), dir_->filePath("Work") + "/");
  QCOMPARE(readBytes(dir_->filePath("BASE.pat")), saved);
}

void LocationTest::connectOlderAskedAndDeclined() {
  const QString path = olderDb();
  const QByteArray before = readBytes(path);
  // One answer is queued for two boxes: the first is the question, the second only announces that
  // the program will close.
  dialogs_.answer(ui::kNo);
  db::Database db;
  QCOMPARE(connectMainDatabase(db, dir_->path(), false), ConnectOutcome::ExitProgram);
  QCOMPARE(dialogs_.calls().size(), 2);
  QCOMPARE(dialogs_.calls().at(0).text,
           QString("Версия базы данных не соответствует версии программы. Обновить базу данных?"));
  QCOMPARE(dialogs_.calls().at(1).text, QString("Программа будет закрыта."));
  QVERIFY(!db.isOpen());
  // The version has to be read before the question can be asked; equal bytes show that reading it
  // and declining wrote nothing to the file.
  QCOMPARE(readBytes(path), before);
}

void LocationTest::connectOlderUpgradedAfterYes() {
  olderDb();
  dialogs_.answer(ui::kYes);
  dialogs_.answer(ui::kYes);  // compact first
  db::Database db;
  QCOMPARE(connectMainDatabase(db, dir_->path(), false), ConnectOutcome::Opened);
  QCOMPARE(db::checkSchemaVersion(db).state, db::VersionState::Current);
  // The marker row from olderDb() came through both the compacting and the upgrade.
  QCOMPARE(db.scalar("SELECT REG1 FROM REG").toInt(), 3);
  // Exactly one .RBC file is left beside the database after the run.
  QCOMPARE(QDir(dir_->path()).entryList({"*.RBC"}).size(), 1);
}

// The last argument marks a network client. It gets no choice, just one message that sends the
// user elsewhere for the upgrade, so no answer is queued and the file stays as it was.
void LocationTest::networkClientIsToldToUpgradeOnServer() {
  const QString path = olderDb();
  const QByteArray before = readBytes(path);
  db::Database db;
  QCOMPARE(connectMainDatabase(db, dir_->path(), true), ConnectOutcome::ExitProgram);
  QCOMPARE(dialogs_.calls().size(), 1);
  QVERIFY(dialogs_.calls().at(0).text.startsWith("Версия базы данных не соответствует версии программы. Обновите"));
  QCOMPARE(readBytes(path), before);
}

// A file of the current version made before a column or an index was declared gets it without a
// question.
void LocationTest::currentVersionMissingColumnCompletedQuietly() {
  const QString path = kvtest::makeMainDatabase(*dir_);
  // REG is left alone, so the version still reads as current and only the comparison of columns
  // and indexes can notice what is gone.
  kvtest::execRaw(path, {"ALTER TABLE USERS DROP COLUMN SESSION_MARK", "DROP INDEX IndexFILES_OTHE_OWNER"});
  db::Database db;
  QCOMPARE(connectMainDatabase(db, dir_->path(), false), ConnectOutcome::Opened);
  QVERIFY(dialogs_.calls().isEmpty());
  QVERIFY(db.columns("USERS").contains("SESSION_MARK"));
  QVERIFY(db.indexes().contains("IndexFILES_OTHE_OWNER"));
}

void LocationTest::newerDatabaseIsRefused() {
  const QString path = dir_->filePath("BaseDocKV.BKV");
  // 99000000 stands above the program's own version, whereas 33000000 in olderDb() stands below
  // it.
  kvtest::execRaw(path, {"CREATE TABLE REG (REG5 TEXT)", "INSERT INTO REG VALUES ('99000000')"});
  const QByteArray before = readBytes(path);
  db::Database db;
  // Caught by hand so that the message can be examined; QFAIL returns from the test if nothing is
  // thrown.
  try {
    connectMainDatabase(db, dir_->path(), false);
    QFAIL("a newer database was accepted");
  } catch (const db::DbError& e) {
    QVERIFY(e.message().contains("более новой версией"));
  }
  QVERIFY(dialogs_.calls().isEmpty());
  QVERIFY(!db.isOpen());
  QCOMPARE(readBytes(path), before);
}

void LocationTest::startupShowsDialogWhenDatabaseMissing() {
  // startUp() changes the current directory of the process. The old one is saved here and restored
  // before the first check, because a failing check returns early and would leave later tests
  // inside a deleted folder.
  const QString oldCwd = QDir::currentPath();
  QDir::setCurrent(dir_->path());
  StartupHooks hooks;
  bool dialogShown = false;
  // Takes the place of running the dialog, so the test does not wait for input; reject() has the
  // effect of the user closing it.
  hooks.runLocationDialog = [&](ui::TForm7& d) {
    dialogShown = true;
    QVERIFY(d.findChild<QObject*>("lb"));
    d.reject();  // closed without a connection
  };
  StartupResult r = startUp(dir_->path(), hooks);
  QDir::setCurrent(oldCwd);
  QVERIFY(dialogShown);
  QVERIFY(!r.proceed);
  QVERIFY(!QFile::exists(dir_->filePath("BaseDocKV.BKV")));  // never created silently
  QCOMPARE(dialogs_.calls().size(), 1);                      // the reason was shown
  QVERIFY(dialogs_.calls().at(0).text.contains("Не найден файл базы данных"));
}

void LocationTest::startupOpensCurrentDatabase() {
  kvtest::makeMainDatabase(*dir_);
  const QString oldCwd = QDir::currentPath();
  QDir::setCurrent(dir_->path());
  StartupResult r = startUp(dir_->path());
  // Read before the old directory is restored, as it is the one startUp() left that is checked
  // below.
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(oldCwd);
  QVERIFY(r.proceed);
  QVERIFY(r.database && r.database->isOpen());
  QCOMPARE(r.mainWindow->windowTitle(), QString("Kalvero 2026 v20.0"));
  QCOMPARE(r.startFolder, dir_->path());
  QCOMPARE(QDir(cwd).dirName(), QString("DOCSH"));
  QVERIFY(QFile::exists(dir_->filePath("userset.ini")));
  QVERIFY(dialogs_.calls().isEmpty());
}

void LocationTest::fileStoreFailureAsksAndMayEnd() {
  kvtest::makeMainDatabase(*dir_);
  // Only the file store is switched on. The main database beside it is sound, so a refusal can
  // come from the file store alone.
  writeBytes(dir_->filePath("install.ini"), "[install]\nfileStoreEnabled=true\n");
  // No FireBirdOptions.ini: the step fails, says so, then offers the connection dialog.
  const QString oldCwd = QDir::currentPath();
  QDir::setCurrent(dir_->path());
  StartupHooks hooks;
  int dialogs = 0;
  hooks.fileStoreDialog = [&] {
    ++dialogs;
    return false;  // "Выход"
  };
  // The location dialog belongs to the database step, which comes after the file store. Reaching
  // it would mean that startup went on despite the refusal.
  hooks.runLocationDialog = [](ui::TForm7&) { QFAIL("the database step must not be reached"); };
  StartupResult r = startUp(dir_->path(), hooks);
  QDir::setCurrent(oldCwd);
  QVERIFY(!r.proceed);
  QCOMPARE(dialogs, 1);
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls().at(0).text, QString("Не удалось подключится к базе данных"));
  // The main database was never opened, though its file is present and current.
  QVERIFY(!r.database);
}

// A real Firebird file through the embedded engine, as a plain "bdpath" opens it.
void LocationTest::fileStoreEmbeddedConnects() {
  if (!kvtest::firebirdAvailable()) QSKIP("Firebird is not installed");
  const QString gdb = dir_->filePath("BASEFILE.GDB");
  QString error;
  QVERIFY2(kvtest::makeFirebirdFile(gdb, &error), qPrintable(error));

  kvtest::makeMainDatabase(*dir_);
  writeBytes(dir_->filePath("install.ini"), "[install]\nfileStoreEnabled=true\n");
  writeBytes(dir_->filePath("FireBirdOptions.ini"), ("bdpath=" + gdb + "\r\n").toUtf8());
  const QString oldCwd = QDir::currentPath();
  QDir::setCurrent(dir_->path());
  StartupHooks hooks;
  // Should the connection fail, this ends startup instead of waiting for a user, and the check
  // below then prints the first recorded message.
  hooks.fileStoreDialog = [] {
    return false;
  };
  StartupResult r = startUp(dir_->path(), hooks);
  QDir::setCurrent(oldCwd);
  QVERIFY2(r.fileStoreConnected, dialogs_.calls().isEmpty() ? "" : qPrintable(dialogs_.calls().at(0).text));
  QVERIFY(r.proceed);
  // The false argument keeps Qt from opening the connection during the lookup, so isOpen() reports
  // the state that startup left.
  QVERIFY(QSqlDatabase::database(filestore::fileStoreConnectionName, false).isOpen());
  // The connection is registered for the whole process and is removed by name, so that later tests
  // do not find it. The temporary handle here is gone by the end of the statement, as
  // removeDatabase() requires no copies still in use.
  QSqlDatabase::database(filestore::fileStoreConnectionName, false).close();
  QSqlDatabase::removeDatabase(filestore::fileStoreConnectionName);
}

void LocationTest::bdPathForms_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("host");
  QTest::addColumn<int>("port");
  QTest::addColumn<QString>("path");
  // A port of -1 means that none was written, and an empty host means the embedded engine opens
  // the path itself.
  QTest::newRow("server") << "127.0.0.1:/srv/kalvero/BASEFILE.GDB" << true << "127.0.0.1" << -1
                          << "/srv/kalvero/BASEFILE.GDB";
  // The first colon ends the host; the second belongs to the drive and stays in the path.
  QTest::newRow("server drive path") << "srv:C:\\KALVERO\\BASEFILE.GDB" << true << "srv" << -1
                                     << "C:\\KALVERO\\BASEFILE.GDB";
  QTest::newRow("port") << "db.local/3051:/x.gdb" << true << "db.local" << 3051 << "/x.gdb";
  QTest::newRow("embedded") << "/srv/x.gdb" << true << "" << -1 << "/srv/x.gdb";
  // Here the part before the colon is a drive letter and not a host, so the whole value is the
  // path.
  QTest::newRow("drive only") << "C:\\KALVERO\\BASEFILE.GDB" << true << "" << -1 << "C:\\KALVERO\\BASEFILE.GDB";
  QTest::newRow("empty") << "  " << false << "" << -1 << "";
  QTest::newRow("host without path") << "srv:" << false << "" << -1 << "";
  // 99999 is above 65535, the highest port number, and makes the whole value invalid instead of
  // falling back to no port.
  QTest::newRow("bad port") << "srv/99999:/x.gdb" << false << "" << -1 << "";
}

void LocationTest::bdPathForms() {
  QFETCH(QString, value);
  QFETCH(bool, ok);
  QFETCH(QString, host);
  QFETCH(int, port);
  QFETCH(QString, path);
  const auto t = filestore::parseBdPath(value);
  QCOMPARE(t.has_value(), ok);
  // For a refused value there is nothing to look into, so the other columns of that row are only
  // fillers.
  if (!ok) return;
  QCOMPARE(t->host, host);
  QCOMPARE(t->port, port);
  QCOMPARE(t->path, path);
}

void LocationTest::installFlagsReadStrictly_data() {
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<int>("expected");  // 0 or 1; -1 an error naming the key
  // Letter case and surrounding spaces do not matter, in Russian words too, but the whole value
  // must match: "yes, please" is an error although it begins with an accepted word, and so is an
  // empty value.
  const QList<QPair<const char*, int>> cases = {
      {"true", 1}, {"TRUE", 1}, {"1", 1}, {"yes", 1}, {"Да", 1}, {" да ", 1},
      {"false", 0}, {"0", 0}, {"no", 0}, {"No", 0}, {"нет", 0}, {"НЕТ", 0},
      {"2", -1}, {"off", -1}, {"y", -1}, {"ложь", -1}, {"", -1}, {"yes, please", -1}};
  for (const auto& c : cases) QTest::newRow(c.first) << QByteArray(c.first) << c.second;
}

void LocationTest::installFlagsReadStrictly() {
  QFETCH(QByteArray, value);
  QFETCH(int, expected);
  writeBytes(dir_->filePath("install.ini"), "[install]\nfileStoreEnabled=1\nnetworkClientMode=" + value + "\n");
  const InstallSettings s = InstallSettings::load(dir_->path());
  QVERIFY(s.fileStoreEnabled);  // the keys beside it are read as they are
  if (expected < 0) {
    // An unreadable value leaves the flag off, so the caller has to look at the error to tell this
    // from a plain "no".
    QVERIFY(!s.networkClientMode);
    QVERIFY2(s.error.contains("networkClientMode"), qPrintable(s.error));
  } else {
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QCOMPARE(s.networkClientMode, expected == 1);
  }
}

void LocationTest::startupRefusesUnreadableFlag() {
  // The database is current, so nothing but the flag can stop this startup.
  kvtest::makeMainDatabase(*dir_);
  writeBytes(dir_->filePath("install.ini"), "[install]\nnetworkClientMode=nope\n");
  // Had the flag been taken as "no", the start would have been a local one and these lines would
  // have been rewritten to the start folder.
  const QByteArray basePat = "/srv/BaseDocKV.BKV\r\n/srv/\r\n";
  writeBytes(dir_->filePath("BASE.pat"), basePat);
  const QString oldCwd = QDir::currentPath();
  QDir::setCurrent(dir_->path());
  StartupResult r = startUp(dir_->path());
  QDir::setCurrent(oldCwd);
  QVERIFY(!r.proceed);
  QVERIFY(!r.database);
  QCOMPARE(dialogs_.calls().size(), 1);
  QVERIFY(dialogs_.calls().at(0).text.contains("networkClientMode"));
  QCOMPARE(readBytes(dir_->filePath("BASE.pat")), basePat);  // nothing settled on a guess
}

void LocationTest::basePatLongLineRefused_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("refused");
  // The slash and 4095 letters make exactly 4096 bytes, the longest line accepted; the line end is
  // not counted.
  const QByteArray path4096 = "/" + QByteArray(4095, 'a');
  QTest::newRow("4096 bytes") << path4096 + "\r\n/srv/\r\n" << false;
  QTest::newRow("4097 bytes") << path4096 + "a\r\n/srv/\r\n" << true;
  // The limit holds for each line: the first is short, while this one has 5002 bytes.
  QTest::newRow("second line") << "/srv/BaseDocKV.BKV\r\n/" + QByteArray(5000, 'b') + "/\r\n" << true;
  // With no line end the whole content, 8388609 bytes, is a single line.
  QTest::newRow("8 MB, no line end") << "/" + QByteArray(8 << 20, 'c') << true;
}

void LocationTest::basePatLongLineRefused() {
  QFETCH(QByteArray, content);
  QFETCH(bool, refused);
  writeBytes(dir_->filePath("BASE.pat"), content);
  DatabaseLocation loc(dir_->path(), true);
  loc.create();
  if (!refused) {
    QVERIFY(loc.basePatProblem().isEmpty());
    QCOMPARE(loc.dbFolder(), QString("/srv/"));
    return;
  }
  // One overlong line discards the whole file, so a good first line is not kept either.
  QVERIFY(!loc.hasLocation());
  QVERIFY(loc.lines().isEmpty());
  // The message names the file and shows the line cut short.
  QVERIFY(loc.basePatProblem().contains("длиннее 4096 байт"));
  QVERIFY(loc.basePatProblem().contains("BASE.pat"));
  QVERIFY(loc.basePatProblem().contains(QString::fromUtf8("…")));
  // The bound proves that a line of 4097 bytes or of 8 MB is not quoted whole.
  QVERIFY(loc.basePatProblem().size() < 400);
  QCOMPARE(readBytes(dir_->filePath("BASE.pat")), content);
}

void LocationTest::startupStopsAtDamagedFile() {
  const QString path = kvtest::makeMainDatabase(*dir_);
  {
    // The schema's page after the file header: the engine finds the schema malformed.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The SQLite header fills the first 100 bytes. Leaving it whole keeps the file recognisable as
    // a database, so the failure comes from the schema behind it, of which bytes 100 to 2099 are
    // overwritten.
    QVERIFY(f.seek(100));
    f.write(QByteArray(2000, '\xA5'));
  }
  // Read only after the block above has closed the file, when the overwritten bytes are sure to be
  // on disk.
  const QByteArray damaged = readBytes(path);
  const QString oldCwd = QDir::currentPath();
  QDir::setCurrent(dir_->path());
  StartupHooks hooks;
  bool dialogShown = false;
  // Should the dialog appear after all, it is closed at once and the flag fails the test, instead
  // of the test hanging.
  hooks.runLocationDialog = [&](ui::TForm7& d) {
    dialogShown = true;
    d.reject();
  };
  StartupResult r = startUp(dir_->path(), hooks);
  QDir::setCurrent(oldCwd);
  QVERIFY(!r.proceed);
  QVERIFY(!dialogShown);  // nothing more is tried with it
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls().at(0).text, db::DatabaseDamaged::text());
  QVERIFY(!dialogs_.calls().at(0).detail.isEmpty());
  QCOMPARE(readBytes(path), damaged);
}

// The user table's first page overwritten, the schema and REG sound: refused before the login,
// with the file left exactly as it was (no WAL made of it).
void LocationTest::startupStopsAtDamagedUsersTable() {
  const QString path = kvtest::makeMainDatabase(*dir_);
  int page = 0, pageSize = 0;
  {
    // The connection lives in its own block, so it is closed before the file is overwritten from
    // outside.
    db::Database db;
    db.open(path);
    page = db.scalar("SELECT rootpage FROM sqlite_master WHERE name = 'USERS'").toInt();
    pageSize = db.scalar("PRAGMA page_size").toInt();
  }
  // A missing table would give 0, and page 1 holds the schema, which has to stay sound here.
  QVERIFY(page > 1);
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Pages are numbered from 1, so with 4096-byte pages, page 5 begins at byte 16384.
    QVERIFY(f.seek(qint64(page - 1) * pageSize));
    f.write(QByteArray(pageSize, '\xA5'));
  }
  const QByteArray damaged = readBytes(path);
  const QString oldCwd = QDir::currentPath();
  QDir::setCurrent(dir_->path());
  StartupHooks hooks;
  bool loginShown = false;
  // The assignment is also the return value: a login that was reached would succeed, and only the
  // flag would tell of it.
  hooks.login = [&](db::Database&, QMainWindow*) { return loginShown = true; };
  StartupResult r = startUp(dir_->path(), hooks);
  QDir::setCurrent(oldCwd);
  QVERIFY(!r.proceed);
  QVERIFY(!loginShown);
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls().at(0).text, db::DatabaseDamaged::text());
  QVERIFY(dialogs_.calls().at(0).text.contains("revenor"));
  QCOMPARE(readBytes(path), damaged);
  // The pattern would also match the -wal and -shm files, so a list of one name shows that neither
  // was left.
  QCOMPARE(QDir(dir_->path()).entryList({"BaseDocKV.BKV*"}, QDir::Files), QStringList{"BaseDocKV.BKV"});
}

KV_TEST(LocationTest)
#include "test_location.moc"
