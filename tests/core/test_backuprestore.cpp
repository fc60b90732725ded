#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "core/db/database.h"
#include "core/maintenance/backuprestore.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/ui/backupwindow.h"
#include "screenroom.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::maintenance;

namespace {

QString refusalOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const Refusal& e) {
    return e.message();
  }
  return {};
}

int contracts(const db::Database& db) { return db.scalar("SELECT COUNT(*) FROM Dogovor").toInt(); }

}  // namespace

class TestBackupRestore : public QObject {
  Q_OBJECT
 private slots:
  void setNames() {
    const struct {
      const char* chosen;
      const char* main;
      const char* files;
    } cases[] = {{"/x/копия", "/x/копия.BKV", "/x/копия.GDB"},
                 {"/x/копия.bkv", "/x/копия.BKV", "/x/копия.GDB"},
                 {"/x/копия.RBC", "/x/копия.BKV", "/x/копия.GDB"},
                 {"/x/копия 01.02", "/x/копия 01.02.BKV", "/x/копия 01.02.GDB"}};
    for (const auto& c : cases) {
      const BackupSet s = backupSetFor(QString::fromUtf8(c.chosen));
      QCOMPARE(s.mainCopy, QString::fromUtf8(c.main));
      QCOMPARE(s.fileCopy, QString::fromUtf8(c.files));
    }
  }

  // The copy is the database as it was when the copy began, while another user writes.
  void backupIsConsistentWhileAnotherWrites() {
    kvtest::SessionDb f;
    f.db.insert("Dogovor", {{"Noner_doc", "1"}});
    db::Database other;
    other.open(f.path);
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO Dogovor (Noner_doc) VALUES ('2')");
    QTemporaryDir out;
    const BackupSet set = makeBackup(f.session, out.filePath("копия"));
    other.exec("COMMIT");
    QVERIFY(!QFile::exists(set.fileCopy));  // no file store: the main copy alone
    db::Database copy;
    copy.open(set.mainCopy);
    QCOMPARE(contracts(copy), 1);
    QCOMPARE(contracts(f.db), 2);
    QCOMPARE(QFile::permissions(set.mainCopy) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // A name that is taken is refused, the file kept.
    QVERIFY(refusalOf([&] { makeBackup(f.session, out.filePath("копия.BKV")); }).contains("уже существует"));
    f.restrict();
    QVERIFY_THROWS_EXCEPTION(RightError, makeBackup(f.session, out.filePath("ещё")));
  }

  void restoreTakesOnlyOurDatabase() {
    kvtest::SessionDb f;
    QTemporaryDir out;
    const QString text = out.filePath("текст.BKV"), foreign = out.filePath("чужая.BKV"), newer = out.filePath("новее.BKV");
    {
      QFile t(text);
      QVERIFY(t.open(QIODevice::WriteOnly));
      t.write(QByteArray(4096, 'x'));
    }
    db::Database::createFile(foreign);
    kvtest::execRaw(foreign, {"CREATE TABLE t (a)"});
    const QString newerCopy = makeBackup(f.session, newer).mainCopy;
    kvtest::execRaw(newerCopy, {"UPDATE REG SET REG5 = '99999999'"});
    const struct {
      QString path;
      const char* refusal;
    } cases[] = {{QString(), "Выберите файл резервной копии"},
                 {out.filePath("нет.BKV"), "не найден"},
                 {text, "не является базой данных программы"},
                 {foreign, "не является базой данных программы"},
                 {newerCopy, "более новой версией"}};
    f.db.insert("Dogovor", {{"Noner_doc", "остаётся"}});
    for (const auto& c : cases) {
      const QString why = refusalOf([&] { restoreBackup(f.session, c.path); });
      QVERIFY2(why.contains(QString::fromUtf8(c.refusal)), qPrintable(c.path + ": " + why));
      QCOMPARE(contracts(f.db), 1);
    }
    QCOMPARE(QDir(f.dir.path()).entryList({"*.RBC"}).size(), 0);  // nothing done before the checks
  }

  void restoreKeepsASafetyCopy() {
    kvtest::SessionDb f;
    f.db.insert("Dogovor", {{"Noner_doc", "в копии"}});
    QTemporaryDir out;
    const BackupSet set = makeBackup(f.session, out.filePath("копия"));
    f.db.insert("Dogovor", {{"Noner_doc", "после копии"}});
    const RestoreResult r = restoreBackup(f.session, set.mainCopy);
    QCOMPARE(contracts(f.db), 1);
    QCOMPARE(f.db.scalar("SELECT Noner_doc FROM Dogovor").toString(), QString("в копии"));
    db::Database safety;
    safety.open(r.safetyCopy);
    QCOMPARE(contracts(safety), 2);
    QVERIFY(r.safetyCopy.startsWith(f.dir.path()));
  }

  void windowAsksAndEnds() {
    kvtest::SessionDb f;
    int ended = 0;
    ui::setProgramEnder([&] { ++ended; });
    QTemporaryDir out;
    ui::TREZ w(f.session);
    QCOMPARE(kvtest::tooLargeFor(&w, {1024, 768}), QStringList());
    w.restore();  // nothing chosen
    QCOMPARE(f.dialogs.calls().last().text, QString("Выберите файл резервной копии"));
    w.backupTo(out.filePath("копия"));
    QCOMPARE(ended, 1);
    f.db.insert("Dogovor", {{"Noner_doc", "новый"}});
    w.fileEditor()->setText(out.filePath("копия.BKV"));
    f.dialogs.answer(ui::kNo);
    w.restore();
    QCOMPARE(contracts(f.db), 1);  // "Нет": nothing replaced
    QCOMPARE(ended, 1);
    f.dialogs.answer(ui::kYes);
    w.restore();
    QCOMPARE(contracts(f.db), 0);
    QCOMPARE(ended, 2);
    QCOMPARE(f.dialogs.calls().last().text,
             QString("Для того, чтобы изменения вступили в силу необходимо закрыть программу! Программа будет закрыта!!!"));
    ui::setProgramEnder({});
  }
};

KV_TEST(TestBackupRestore)
#include "test_backuprestore.moc"
