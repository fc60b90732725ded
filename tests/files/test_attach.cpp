#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <QTabWidget>

#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/shell/shellservices.h"
#include "core/files/objectfiles.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/util/timestampstem.h"
#include "badfiles.h"
#include "filestorefixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::files;
using kvtest::FilesFixture;
using kvtest::Store;

namespace {
const ObjectOwner kCounterparty{"9", "___12", " для контрагента 'Ромашка'"};
}

class AttachTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    dialogs_.clear();
    ui::setDialogs(&dialogs_);
  }
  void cleanup() { ui::setDialogs(nullptr); }
  void dropWithOneUnreadableFileAddsTheOthers();
  void dropAskedNoAddsNothing();
  void textNotKeptIsToldOnce_data();
  void textNotKeptIsToldOnce();
  void addObjectFileNeedsAnExistingFile();
  void rightsRefuseInTheLogic_data();
  void rightsRefuseInTheLogic();
  void contractFileReplaceAndDeleteAreJournalledOnTheContract();
  void timestampStemIsUniqueAndFixed();
  void mainWindowDropGoesToTheShowingTab();

 private:
  ui::ScriptedDialogs dialogs_;
};

void AttachTest::dropWithOneUnreadableFileAddsTheOthers() {
  FilesFixture fx(Store::Blob);
  const QString a = fx.writeFile("a.txt", "A");
  const QString folder = QDir(fx.files.path()).filePath("папка");
  QDir().mkpath(folder);
  const QString b = fx.writeFile("b.txt", "B");
  dialogs_.answer(ui::kYes);
  QCOMPARE(askAndAttachFiles(fx.session, kCounterparty, {a, folder, b}, nullptr), 2);

  QCOMPARE(fx.main.db.scalar("SELECT group_concat(NAME_FILES, ',') FROM (SELECT NAME_FILES FROM FILES_OTHE "
                             "WHERE IS_FILES = '9' AND KOD_OBJ = '___12' ORDER BY KOD)")
               .toString(),
           QString("a.txt,b.txt"));
  QCOMPARE(fx.main.db.scalar("SELECT COMMENT FROM FILES_OTHE ORDER BY KOD").toString(), QString("a.txt"));
  // One question with the slow-down hint, then one message naming the folder.
  QCOMPARE(dialogs_.calls().size(), 2);
  QCOMPARE(dialogs_.calls()[0].text, dropQuestion());
  QCOMPARE(dialogs_.calls()[0].hintText, ui::fileTextHint());
  QCOMPARE(dialogs_.calls()[1].kind, ui::ScriptedDialogs::Kind::Info);
  QVERIFY(dialogs_.calls()[1].text.contains("«папка»"));
  QVERIFY(!dialogs_.calls()[1].text.contains("a.txt"));

  // The list form of the service empties the list and names what failed.
  QStringList list{folder, a};
  const AttachResult r = AttachFilesToObject(fx.session, kCounterparty, list);
  QVERIFY(list.isEmpty());
  QCOMPARE(r.added.size(), 1);
  QCOMPARE(r.failed.size(), 1);
  QCOMPARE(r.failed[0].first, folder);
}

void AttachTest::dropAskedNoAddsNothing() {
  FilesFixture fx(Store::Blob);
  dialogs_.answer(ui::kNo);
  QCOMPARE(askAndAttachFiles(fx.session, kCounterparty, {fx.writeFile("a.txt", "A")}, nullptr), 0);
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM FILES_OTHE").toInt(), 0);
}

void AttachTest::textNotKeptIsToldOnce_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("reason");  // empty: nothing is said
  QTest::newRow("a damaged workbook") << "книга.xls" << kvtest::bareDeclaredHugeXls(2) << "повреждена";
  QTest::newRow("sheets beyond the memory limit") << "книга.xls" << kvtest::declaredHugeXls(29)
                                                  << "не хватило отведённой памяти";
  QTest::newRow("a document that reads") << "a.txt" << QByteArray("текст") << "";
  QTest::newRow("a kind not read") << "a.zip" << QByteArray("PK") << "";
}

void AttachTest::textNotKeptIsToldOnce() {
  // The file is added all the same; why its text was not kept is said once, after the question.
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, reason);
  FilesFixture fx(Store::Blob);
  fx.main.db.exec("UPDATE Setings SET LOAD_TEXT_DATE_DOC = 1");
  const QString path = fx.writeFile(name, bytes);
  dialogs_.answer(ui::kYes);
  QCOMPARE(askAndAttachFiles(fx.session, kCounterparty, {path}, nullptr), 1);
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM FILES_OTHE").toInt(), 1);
  QCOMPARE(dialogs_.calls().size(), reason.isEmpty() ? 1 : 2);
  QCOMPARE(dialogs_.calls()[0].text, dropQuestion());
  if (reason.isEmpty()) return;
  const auto& told = dialogs_.calls()[1];
  QCOMPARE(told.kind, ui::ScriptedDialogs::Kind::Info);
  QVERIFY2(told.text.contains(QStringLiteral("Текст файла %1 не сохранён").arg(name)), qPrintable(told.text));
  QVERIFY2(told.text.contains(reason), qPrintable(told.text));
}

void AttachTest::addObjectFileNeedsAnExistingFile() {
  FilesFixture fx(Store::Blob);
  QVERIFY(!AddObjectFile(fx.session, kCounterparty, fx.files.filePath("нет.txt")));
  QVERIFY(!AddContractFile(fx.session, 5, fx.files.filePath("нет.txt")));
  const auto key = AddObjectFile(fx.session, kCounterparty, fx.writeFile("есть.txt", "x"));
  QVERIFY(key);
  QCOMPARE(readFileRow(fx.session, FileTable::Object, *key)->comment, QString("есть.txt"));
}

void AttachTest::rightsRefuseInTheLogic_data() {
  QTest::addColumn<QString>("ban");
  QTest::addColumn<QString>("operation");
  QTest::newRow("add") << "IS_SPR_KONTR_FILE" << "add";
  QTest::newRow("attach list") << "IS_SPR_KONTR_FILE" << "attach";
  QTest::newRow("link") << "IS_SPR_KONTR_FILE" << "link";
  QTest::newRow("replace") << "IS_SPR_KONTR_FILE" << "replace";
  QTest::newRow("comment") << "IS_SPR_KONTR_FILE" << "comment";
  QTest::newRow("delete") << "IS_SPR_KONTR_FILE" << "delete";
  QTest::newRow("contract file") << "IS_DOG_FILE" << "contract";
}

void AttachTest::rightsRefuseInTheLogic() {
  QFETCH(QString, ban);
  QFETCH(QString, operation);
  FilesFixture fx(Store::Blob);
  const QString path = fx.writeFile("a.txt", "A");
  const qint64 existing = addObjectFile(fx.session, kCounterparty, path, QString());
  const int rowsBefore = fx.main.db.scalar("SELECT COUNT(*) FROM FILES_OTHE").toInt();
  const int journalBefore = fx.main.db.scalar("SELECT COUNT(*) FROM Jurnal").toInt();
  fx.session.rights = UserRights::restricted({ban});
  QStringList list{path};
  try {
    if (operation == "add") addObjectFile(fx.session, kCounterparty, path, QString());
    if (operation == "attach") AttachFilesToObject(fx.session, kCounterparty, list);
    if (operation == "link") addObjectLink(fx.session, kCounterparty, "https://x.ru", QString(), false);
    if (operation == "replace") replaceObjectFile(fx.session, existing, path, QString());
    if (operation == "comment") setFileComment(fx.session, FileTable::Object, existing, "новое");
    if (operation == "delete") deleteObjectFiles(fx.session, {existing});
    if (operation == "contract") AddFilesToContract(fx.session, 3, list);
    QFAIL("the operation was not refused");
  } catch (const RightError& e) {
    QCOMPARE(e.message(), kNoRightMessage);
  }
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM FILES_OTHE").toInt(), rowsBefore);
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM Files").toInt(), 0);
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM Jurnal").toInt(), journalBefore);
  QCOMPARE(readFileRow(fx.session, FileTable::Object, existing)->comment, QString());
  // Another kind's ban does not stand in the way.
  fx.session.rights = UserRights::restricted({"IS_LET_FILE"});
  addObjectFile(fx.session, kCounterparty, path, QString());
}

void AttachTest::contractFileReplaceAndDeleteAreJournalledOnTheContract() {
  FilesFixture fx(Store::Blob);
  const QString suffix = " для согласователя 'Иванов'";
  QStringList list{fx.writeFile("a.txt", "A")};
  const AttachResult added = AddFilesToContract(fx.session, 7, list, {.sogId = "4", .journalSuffix = suffix});
  QCOMPARE(added.added.size(), 1);
  const qint64 key = added.added[0];
  replaceContractFile(fx.session, key, fx.writeFile("b.txt", "BB"), "описание", suffix);
  const FileRow row = *readFileRow(fx.session, FileTable::Contract, key);
  QCOMPARE(row.name, QString("b.txt"));
  QCOMPARE(row.comment, QString("описание"));
  QCOMPARE(fx.main.db.scalar("SELECT is_sog FROM Files WHERE \"Код\" = ?", {key}).toString(), QString("4"));
  QCOMPARE(deleteContractFiles(fx.session, {key, key + 100}, suffix), 1);
  QVERIFY(!readFileRow(fx.session, FileTable::Contract, key));
  QCOMPARE(fx.main.db.scalar("SELECT group_concat(TYPE_ADD || ': ' || VALUE_ADD || ' @' || DOG_ID, ' | ') FROM "
                             "(SELECT * FROM Jurnal ORDER BY rowid)")
               .toString(),
           QString("Добавление файла: Добавлен файл 'a.txt' для согласователя 'Иванов' @7 | "
                   "Замена файла: Файл ' a.txt' заменен на 'b.txt' для согласователя 'Иванов' @7 | "
                   "Удаление файла: Удален файл ' b.txt' для согласователя 'Иванов' @7"));
}

void AttachTest::timestampStemIsUniqueAndFixed() {
  // Later than any stem given before in this run.
  const QDateTime t(QDate(2099, 1, 2), QTime(3, 4, 5, 6));
  QCOMPARE(timestampStemAt(t), QString("20990102030405006"));
  // The same moment again still gives a new stem.
  QCOMPARE(timestampStemAt(t), QString("20990102030405007"));
  QSet<QString> seen;
  const QRegularExpression digits("^\\d{17}$");
  for (int i = 0; i < 2000; ++i) {
    const QString s = TimestampStem();
    QVERIFY(digits.match(s).hasMatch());
    QVERIFY(!seen.contains(s));
    seen.insert(s);
  }
}

void AttachTest::mainWindowDropGoesToTheShowingTab() {
  FilesFixture fx(Store::Blob);
  installFileServices();
  QWidget main;
  auto* tabs = new QTabWidget(&main);
  for (const char* name : {"TabSheet1", "TabSheet38", "TabSheet5"}) {
    auto* page = new QWidget;
    page->setObjectName(name);
    tabs->addTab(page, name);
  }
  // The counterparty tab with a card's page showing: its id is what the tab's owner knows.
  QStringList seen;
  registerMainDropHandler("TabSheet38", [&](Session& s, const QStringList& paths, QWidget* page, QWidget*) {
    seen << page->objectName();
    dropOnCounterparty(s, 12, "Ромашка", paths, page);
  });
  const QString a = fx.writeFile("устав.pdf", "PDF");
  tabs->setCurrentIndex(2);  // a tab that takes no files
  shell::shellHooks().filesDropped(fx.session, {a}, &main);
  QVERIFY(seen.isEmpty());
  QVERIFY(dialogs_.calls().isEmpty());

  tabs->setCurrentIndex(1);
  dialogs_.answer(ui::kYes);
  shell::shellHooks().filesDropped(fx.session, {a}, &main);
  QCOMPARE(seen, QStringList{"TabSheet38"});
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls()[0].text, kDropCounterpartyQuestion);
  QCOMPARE(dialogs_.calls()[0].hintText, ui::fileTextHint());
  QCOMPARE(fx.main.db.scalar("SELECT KOD_OBJ || '/' || IS_FILES FROM FILES_OTHE").toString(), QString("___12/9"));
  QCOMPARE(fx.main.db.scalar("SELECT VALUE_ADD FROM Jurnal").toString(),
           QString("Добавлен файл 'устав.pdf' для контрагента 'Ромашка'"));
  registerMainDropHandler("TabSheet38", {});
  shell::shellHooks().filesDropped = {};
}

KV_TEST(AttachTest)
#include "test_attach.moc"
