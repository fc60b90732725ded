#include <QSqlQuery>
#include <QTest>

#include "core/files/objectfiles.h"
#include "filestorefixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::files;
using kvtest::FilesFixture;
using kvtest::Store;


namespace {

QByteArray pattern(int size, char seed) {
  QByteArray b(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) b[i] = char(seed + i * 7 + (i >> 8));
  return b;
}

int journalRows(const FilesFixture& fx, const QString& type) {
  return fx.main.db.scalar("SELECT COUNT(*) FROM Jurnal WHERE TYPE_ADD = ?", {type}).toInt();
}

void storeData() {
  QTest::addColumn<Store>("store");
  QTest::newRow("blob") << Store::Blob;
  QTest::newRow("firebird embedded") << Store::Embedded;
  QTest::newRow("firebird server") << Store::Server;
}

#define FIXTURE(fx)                                        \
  QFETCH(Store, store);                                    \
  FilesFixture fx(store);                                  \
  if (!fx.ready()) QSKIP(qPrintable(fx.error));

void gatesOn(const FilesFixture& fx) {
  if (fx.main.db.scalar("SELECT COUNT(*) FROM Setings").toInt() == 0) fx.main.db.exec("INSERT INTO Setings DEFAULT VALUES");
  fx.main.db.exec("UPDATE Setings SET LOAD_TEXT_DATE_DOC = 1, LOAD_TEXT_DATE_PDF = 1");
}

const ObjectOwner kAct{"30", "17", " для акта '5'"};

}  // namespace

class FileStoreTest : public QObject {
  Q_OBJECT
 private slots:
  void roundTrip_data() { storeData(); }
  void roundTrip();
  void replaceTakesBodyAndText_data() { storeData(); }
  void replaceTakesBodyAndText();
  void deleteRemovesRowBodyAndJournals_data() { storeData(); }
  void deleteRemovesRowBodyAndJournals();
  void contractFilesCarryTheirLinks_data() { storeData(); }
  void contractFilesCarryTheirLinks();
  void bodyWriteFailureLeavesNoRow_data();
  void bodyWriteFailureLeavesNoRow();
  void rowWriteFailureLeavesNoBody();
  void callersTransactionDecidesTheBodies_data();
  void callersTransactionDecidesTheBodies();
  void failedReplaceKeepsTheOldFile();
  void exportWritesSafeNames();
};

void FileStoreTest::roundTrip() {
  FIXTURE(fx);
  const QByteArray body = pattern(300 * 1024, 3);
  const QString path = fx.writeFile("Акт сверки.pdf", body);
  const qint64 key = addObjectFile(fx.session, kAct, path, "сверка");

  QSqlQuery q = fx.main.db.exec(
      "SELECT NAME_FILES, COMMENT, IS_FILES, KOD_OBJ, DATE_ADD, FILE IS NULL, IS_LINK FROM FILES_OTHE WHERE KOD = ?",
      {key});
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QString("Акт сверки.pdf"));
  QCOMPARE(q.value(1).toString(), QString("сверка"));
  QCOMPARE(q.value(2).toString(), QString("30"));
  QCOMPARE(q.value(3).toString(), QString("17"));
  QCOMPARE(q.value(4).toString(), QString("2026-03-14"));
  // The body lives in exactly one place.
  QCOMPARE(q.value(5).toBool(), store != Store::Blob);
  QCOMPARE(q.value(6).toBool(), false);
  if (store != Store::Blob) QCOMPARE(fx.storeBodies(key), 1);

  QCOMPARE(readFileBody(fx.session, FileTable::Object, key).value_or(QByteArray()), body);
  QCOMPARE(fx.main.db.scalar("SELECT VALUE_ADD FROM Jurnal WHERE TYPE_ADD = 'Добавление файла'").toString(),
           QString("Добавлен файл 'Акт сверки.pdf' для акта '5'"));

  // The same path again is a second file with a body of its own.
  const qint64 second = addObjectFile(fx.session, kAct, path, QString());
  QVERIFY(second != key);
  QCOMPARE(readFileBody(fx.session, FileTable::Object, second).value_or(QByteArray()), body);
  if (store != Store::Blob) QCOMPARE(fx.storeBodies(second), 1);
}

void FileStoreTest::replaceTakesBodyAndText() {
  FIXTURE(fx);
  gatesOn(fx);
  const qint64 key = addObjectFile(fx.session, kAct, fx.writeFile("old.txt", "старый текст"), "было");
  QCOMPARE(fx.main.db.scalar("SELECT TEXT_DATA FROM FILES_OTHE WHERE KOD = ?", {key}).toString(),
           QString("старый текст"));

  replaceObjectFile(fx.session, key, fx.writeFile("new.txt", "новый текст"), "стало");
  QSqlQuery q = fx.main.db.exec("SELECT NAME_FILES, COMMENT, TEXT_DATA, DATE_ADD FROM FILES_OTHE WHERE KOD = ?", {key});
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QString("new.txt"));
  QCOMPARE(q.value(1).toString(), QString("стало"));
  QCOMPARE(q.value(2).toString(), QString("новый текст"));
  QCOMPARE(q.value(3).toString(), QString("2026-03-14"));
  QCOMPARE(readFileBody(fx.session, FileTable::Object, key).value_or(QByteArray()), QByteArray("новый текст"));
  if (store != Store::Blob) QCOMPARE(fx.storeBodies(key), 1);  // the old body is gone
  QCOMPARE(fx.main.db.scalar("SELECT VALUE_ADD FROM Jurnal WHERE TYPE_ADD = 'Замена файла'").toString(),
           QString("Файл 'old.txt' заменен на 'new.txt'"));

  // A file that gives no text leaves no text behind: the old one described another file.
  replaceObjectFile(fx.session, key, fx.writeFile("scan.bin", pattern(64, 1)), QString());
  QVERIFY(fx.main.db.scalar("SELECT TEXT_DATA FROM FILES_OTHE WHERE KOD = ?", {key}).isNull());
}

void FileStoreTest::deleteRemovesRowBodyAndJournals() {
  FIXTURE(fx);
  const qint64 a = addObjectFile(fx.session, kAct, fx.writeFile("a.doc", pattern(1000, 5)), QString());
  const qint64 b = addObjectFile(fx.session, kAct, fx.writeFile("b.doc", pattern(1000, 9)), QString());
  const qint64 link = addObjectLink(fx.session, kAct, "https://example.ru/a", "сайт", false);
  QString bodyError;
  QCOMPARE(deleteObjectFiles(fx.session, {a, link}, &bodyError), 2);
  QVERIFY2(bodyError.isEmpty(), qPrintable(bodyError));
  QVERIFY(!readFileRow(fx.session, FileTable::Object, a));
  QVERIFY(!readFileRow(fx.session, FileTable::Object, link));
  QVERIFY(!readFileBody(fx.session, FileTable::Object, a));
  QVERIFY(readFileRow(fx.session, FileTable::Object, b));
  if (store != Store::Blob) {
    QCOMPARE(fx.storeBodies(a), 0);
    QCOMPARE(fx.storeBodies(b), 1);
  }
  QCOMPARE(journalRows(fx, "Удаление файла"), 2);
  QCOMPARE(fx.main.db.scalar("SELECT VALUE_ADD FROM Jurnal WHERE TYPE_ADD = 'Удаление файла' ORDER BY KOD").toString(),
           QString("Удален файл :a.doc"));
}

void FileStoreTest::contractFilesCarryTheirLinks() {
  FIXTURE(fx);
  QStringList list{fx.writeFile("договор.docx", pattern(2000, 2)), fx.writeFile("скан.pdf", pattern(3000, 4))};
  const AttachResult r = AddFilesToContract(fx.session, 42, list, {"7", "", "3"});
  QCOMPARE(r.added.size(), 2);
  QVERIFY(list.isEmpty());
  QSqlQuery q = fx.main.db.exec(
      "SELECT file, name_file, Doc_n_f, DOG_ID, is_sog, is_dop_sog, is_pretenz, Dopf2 IS NULL FROM Files "
      "WHERE \"Код\" = ?",
      {r.added[0]});
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QString("договор.docx"));
  QCOMPARE(q.value(1).toString(), QString("договор.docx"));
  QCOMPARE(q.value(2).toString(), QString("42"));
  QCOMPARE(q.value(3).toLongLong(), 42);
  QCOMPARE(q.value(4).toString(), QString("7"));
  QVERIFY(q.value(5).isNull());
  QCOMPARE(q.value(6).toString(), QString("3"));
  QCOMPARE(q.value(7).toBool(), store != Store::Blob);
  QCOMPARE(readFileBody(fx.session, FileTable::Contract, r.added[1]).value_or(QByteArray()), pattern(3000, 4));
  if (store != Store::Blob) {
    QCOMPARE(fx.storeBodies(r.added[1], true), 1);
    QCOMPARE(fx.storeBodies(r.added[1], false), 0);  // the other table is not touched
  }
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM Jurnal WHERE DOG_ID = 42 AND DOG_TYPE = 'Dogovor'").toInt(), 2);
}

void FileStoreTest::bodyWriteFailureLeavesNoRow_data() {
  QTest::addColumn<Store>("store");
  QTest::newRow("blob refused") << Store::Blob;
  QTest::newRow("file store gone") << Store::Embedded;
}

void FileStoreTest::bodyWriteFailureLeavesNoRow() {
  FIXTURE(fx);
  if (store == Store::Blob)
    fx.main.db.exec("CREATE TRIGGER refuse_body BEFORE UPDATE OF FILE ON FILES_OTHE "
                    "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  else
    fx.dropStore();
  const QString path = fx.writeFile("a.pdf", pattern(500, 1));
  bool failed = false;
  try {
    addObjectFile(fx.session, kAct, path, QString());
  } catch (const FileStoreError& e) {
    failed = true;
    QCOMPARE(e.message(), QString("Нет подключения к базе файлов."));
  } catch (const db::DbError&) {
    failed = true;
  }
  QVERIFY(failed);
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM FILES_OTHE").toInt(), 0);
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM Jurnal").toInt(), 0);
}

void FileStoreTest::callersTransactionDecidesTheBodies_data() {
  QTest::addColumn<Store>("store");
  QTest::addColumn<bool>("commit");
  QTest::newRow("embedded, committed") << Store::Embedded << true;
  QTest::newRow("embedded, rolled back") << Store::Embedded << false;
  QTest::newRow("server, rolled back") << Store::Server << false;
}

// Files added and replaced inside a larger transaction (a contract made with its files): the
// store's bodies follow that transaction, not the files' own savepoints.
void FileStoreTest::callersTransactionDecidesTheBodies() {
  FIXTURE(fx);
  QFETCH(bool, commit);
  QStringList first{fx.writeFile("old.pdf", pattern(700, 5))};
  const qint64 kept = AddFilesToContract(fx.session, 42, first).added.value(0);
  QVERIFY(kept > 0);
  QList<qint64> added;
  {
    db::Transaction outer(fx.main.db);
    QStringList list{fx.writeFile("1.pdf", pattern(1000, 1)), fx.writeFile("2.pdf", pattern(2000, 2))};
    added = AddFilesToContract(fx.session, 43, list).added;
    replaceContractFile(fx.session, kept, fx.writeFile("new.pdf", pattern(900, 9)), "новый");
    QCOMPARE(added.size(), 2);
    // Nothing is settled before the outer transaction ends.
    QCOMPARE(fx.storeBodies(kept, true), 2);
    if (commit) outer.commit();
  }
  for (qint64 key : added) QCOMPARE(fx.storeBodies(key, true), commit ? 1 : 0);
  QCOMPARE(fx.storeBodies(kept, true), 1);
  QCOMPARE(readFileBody(fx.session, FileTable::Contract, kept).value_or(QByteArray()),
           commit ? pattern(900, 9) : pattern(700, 5));
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM Files WHERE DOG_ID = 43").toInt(), commit ? 2 : 0);
}

void FileStoreTest::rowWriteFailureLeavesNoBody() {
  FilesFixture fx(Store::Embedded);
  if (!fx.ready()) QSKIP(qPrintable(fx.error));
  // The journal entry is the last write of the transaction: its failure must take the stored
  // body with it.
  fx.main.db.exec("CREATE TRIGGER refuse_journal BEFORE INSERT ON Jurnal BEGIN SELECT RAISE(ABORT, 'locked'); END");
  QVERIFY_THROWS_EXCEPTION(db::DbError, addObjectFile(fx.session, kAct, fx.writeFile("a.pdf", "x"), QString()));
  QCOMPARE(fx.main.db.scalar("SELECT COUNT(*) FROM FILES_OTHE").toInt(), 0);
  // The key the row would have had holds no body either.
  QCOMPARE(fx.storeBodies(1), 0);
}

void FileStoreTest::failedReplaceKeepsTheOldFile() {
  FilesFixture fx(Store::Embedded);
  if (!fx.ready()) QSKIP(qPrintable(fx.error));
  const qint64 key = addObjectFile(fx.session, kAct, fx.writeFile("old.pdf", "старое"), QString());
  fx.main.db.exec("CREATE TRIGGER refuse_journal BEFORE INSERT ON Jurnal BEGIN SELECT RAISE(ABORT, 'locked'); END");
  QVERIFY_THROWS_EXCEPTION(db::DbError,
                           replaceObjectFile(fx.session, key, fx.writeFile("new.pdf", "новое"), QString()));
  QCOMPARE(readFileRow(fx.session, FileTable::Object, key)->name, QString("old.pdf"));
  QCOMPARE(readFileBody(fx.session, FileTable::Object, key).value_or(QByteArray()), QByteArray("старое"));
  QCOMPARE(fx.storeBodies(key), 1);
}

void FileStoreTest::exportWritesSafeNames() {
  FilesFixture fx(Store::Blob);
  const qint64 a = addObjectFile(fx.session, kAct, fx.writeFile("a.txt", "A"), QString());
  // A name stored by another program cannot leave the chosen folder.
  fx.main.db.exec("UPDATE FILES_OTHE SET NAME_FILES = '..\\..\\evil.txt' WHERE KOD = ?", {a});
  const qint64 link = addObjectLink(fx.session, kAct, "/srv/x", QString(), false);
  QTemporaryDir out;
  const QString folder = out.filePath("inner");
  QDir().mkpath(folder);
  const ExportResult r = exportObjectFiles(fx.session, {a, link}, folder);
  QCOMPARE(r.written, 1);
  QVERIFY(r.errors.isEmpty());
  QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"evil.txt"});
  QVERIFY(!QFile::exists(out.filePath("evil.txt")));
  // Names that reduce to nothing, and a name already taken, never overwrite a file: each gets a
  // number in front.
  QList<qint64> keys{a};
  const char* empties[] = {"..", ".", "../", "/"};
  for (const char* name : empties) {
    const qint64 k = addObjectFile(fx.session, kAct, fx.writeFile("b.txt", name), QString());
    fx.main.db.exec("UPDATE FILES_OTHE SET NAME_FILES = ? WHERE KOD = ?", {QString::fromUtf8(name), k});
    keys << k;
  }
  const ExportResult again = exportObjectFiles(fx.session, keys, folder);
  QCOMPARE(again.written, 5);
  QStringList bodies;
  for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files)) {
    QFile file(fi.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    bodies << QString::fromUtf8(file.readAll());
  }
  bodies.sort();
  QCOMPARE(bodies, (QStringList{".", "..", "../", "/", "A", "A"}));
}

KV_TEST(FileStoreTest)
#include "test_filestore.moc"
