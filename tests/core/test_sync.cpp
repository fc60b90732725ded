/*
 * Copies a master database into a subordinate one and checks that rows are matched by their names
 * and numbers, not by their keys, and that links between copied rows are rewritten to the
 * subordinate's keys. SyncFixture fills two files whose keys clash on purpose. The first three
 * tests call maintenance::synchronise() directly; the last two drive the window TSINFORM, with the
 * answers to its questions laid in beforehand. The plain kind and LoadLocal differ in that the
 * loading also copies the main documents.
 */
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "core/db/database.h"
#include "core/maintenance/sync.h"
#include "core/refusal.h"
#include "core/ui/syncwindow.h"
#include "screenroom.h"
#include "sessionfixture.h"
#include "testdb.h"
#include "testregistry.h"

using namespace kv;

namespace {

// Adds a master and a subordinate file to the session's own database from SessionDb. The rows are
// planted so that a link copied without translating its key would point at a wrong row or at none.
struct SyncFixture : kvtest::SessionDb {
  // Declared before the databases and so destroyed after them: the files are closed by the time
  // their folder is removed.
  QTemporaryDir files;
  db::Database master, sub;
  qint64 masterUser = 0, subUser = 0;
  SyncFixture() {
    master.open(kvtest::makeMainDatabase(files, "Главная.BKV"));
    sub.open(kvtest::makeMainDatabase(files, "Подчинённая.BKV"));
    // The subordinate's own rows come first: no key of the master is free there.
    for (int i = 0; i < 5; ++i)
      for (const char* t : {"ContrAgent", "Papki", "Plateg", "Soglas_tab", "Letters", "FILES_OTHE", "Files", "sud_del",
                            "pretenz", "USERS", "ACT"})
        sub.insert(QString::fromLatin1(t));
    sub.insert("ContrAgent", {{"name_agent", "ООО Своя"}});
    sub.insert("Papki", {{"name_papka", "Папка"}, {"in_user", "Сидоров"}});  // there already: never changed
    // Keys that collide with the master's but numbers that differ (Д-1 is key 1 in both files),
    // and a number the master has under another key (Д-2 is key 3 there).
    sub.insert("Dogovor", {{"Noner_doc", "Свой-1"}, {"Summa", "7"}});
    // The same number stands in both files with different sums, so the copy must change this row
    // to 200 and not add another.
    sub.insert("Dogovor", {{"Noner_doc", "Д-2"}, {"Summa", "старая"}});
    // The same user name exists in both files, but the blank rows above push its key up here, so a
    // USER_ID has to be translated too.
    subUser = sub.insert("USERS", {{"NAME_US", "Иванов"}});

    masterUser = master.insert("USERS", {{"NAME_US", "Иванов"}});
    const qint64 agent = master.insert("ContrAgent", {{"name_agent", "ООО Ромашка"}});
    // A folder listed before its parent.
    const qint64 child = master.insert("Papki", {{"name_papka", "Подпапка"}});
    const qint64 parent = master.insert("Papki", {{"name_papka", "Папка"}});
    // The link is set afterwards because the parent gets its key after the child. The copy meets
    // the same order and must not need the parent to come first.
    master.exec("UPDATE Papki SET IS_PARENT = ? WHERE \"Код\" = ?", {parent, child});
    const qint64 c = master.insert("Dogovor", {{"Noner_doc", "Д-1"}, {"PAPK_ID", child}, {"Summa", "100"}});
    // ORIGIN_ID marks the snapshot. It bears the number Д-1 as well, so a copy that took it for a
    // contract would clash with the real one.
    master.insert("Dogovor", {{"Noner_doc", "Д-1"}, {"ORIGIN_ID", c}});  // a snapshot: not a contract of its own
    master.insert("Spisok_agent", {{"DOG_ID", c}, {"Name_ag", "ООО Ромашка"}, {"AGENT_ID", agent}});
    const qint64 act = master.insert("ACT", {{"DOC_ID", c}});
    const qint64 stage = master.insert("Plateg", {{"DOG_ID", c}, {"Dop2", "Этап 1"}, {"ACT_ID", act}});
    // Dop_p5 holds the key of a stage as text, as do Dop6 and is_sog in the rows below with their
    // own targets. Such links need translating just like the integer ones.
    master.insert("Grafic_Plat", {{"DOG_ID", c}, {"nom_plat", "1"}, {"Dop_p5", QString::number(stage)}});
    const qint64 approval = master.insert(
        "Soglas_tab", {{"DOG_ID", c}, {"name_sog", "Петров"}, {"Dop6", QString::number(stage)}, {"USER_ID", masterUser}});
    master.insert("Files", {{"DOG_ID", c}, {"file", "договор.pdf"}, {"is_sog", QString::number(approval)},
                            {"Dopf2", QByteArray("тело файла")}});
    master.insert("TASKS", {{"USE_TASK", "Договор"}, {"ID_DOC_TASK", c}, {"NOMER_TASK", "Подписать"}});
    // A second contract with a stage of the same name: matched within its own contract.
    const qint64 other = master.insert("Dogovor", {{"Noner_doc", "Д-2"}, {"DOG_ID", c}, {"Summa", "200"}});
    master.insert("Plateg", {{"DOG_ID", other}, {"Dop2", "Этап 1"}});
    const qint64 letter = master.insert("Letters", {{"NOMER", "П-1"}, {"DOG_ID", c}, {"OTP_ID", agent}});
    // Letters' and court cases' files name their owner by its number.
    master.insert("FILES_OTHE", {{"IS_FILES", "2"}, {"KOD_OBJ", "П-1"}, {"NAME_FILES", "письмо.pdf"},
                                 {"FILE", QByteArray("письмо")}});
    // A file that names the letter by its key, not by its number: it finds no owner and must stay
    // behind.
    master.insert("FILES_OTHE", {{"IS_FILES", "2"}, {"KOD_OBJ", QString::number(letter)}, {"NAME_FILES", "чужой.pdf"}});
    // A claim of the contract naming a court case that is copied after it.
    const qint64 claim = master.insert("pretenz", {{"DOG_ID", c}, {"PREDMET", "Неустойка"}, {"TO_ID", agent}});
    // The claim and the case point at each other, so whichever is copied first holds a link to a
    // row that has no new key yet. The update after both inserts closes the circle here.
    const qint64 court = master.insert("sud_del", {{"NOMER", "СД-1"}, {"DOG_ID", c}, {"PRETENZ_ID", claim}});
    master.exec("UPDATE pretenz SET SUD_DELO_ID = ? WHERE \"Код\" = ?", {court, claim});
    master.insert("FILES_OTHE", {{"IS_FILES", "1"}, {"KOD_OBJ", "СД-1"}, {"NAME_FILES", "иск.pdf"}, {"FILE", QByteArray("иск")}});
    // A main document: copied by the loading from a local database only.
    const qint64 doc = master.insert("DOC", {{"NOMER_DOC", "ВД-1"}, {"DOG_ID", c}});
    // Files of a main document name it by key, unlike those of letters and court cases, so KOD_OBJ
    // itself has to be translated.
    master.insert("FILES_OTHE", {{"IS_FILES", "4"}, {"KOD_OBJ", QString::number(doc)}, {"NAME_FILES", "приказ.pdf"},
                                 {"FILE", QByteArray("приказ")}});
    master.insert("TASKS", {{"USE_TASK", "Документ"}, {"ID_DOC_TASK", doc}, {"NOMER_TASK", "Ознакомить"}});
  }
  int rows(const db::Database& d, const char* table) const {
    // A table name cannot be a bound value, so it goes into the text quoted.
    return d.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(db::quoteName(QString::fromLatin1(table)))).toInt();
  }
  // Reads a key or link from the subordinate as a number, so links stored as text compare with
  // integer keys.
  qint64 key(const char* sql, const QVariantList& binds = {}) const { return sub.scalar(QString::fromUtf8(sql), binds).toLongLong(); }
};

}  // namespace

// Each test builds a fixture of its own, because a synchronisation changes the subordinate for
// good.
class TestSync : public QObject {
  Q_OBJECT
 private slots:
  void twiceWithEveryKeyRemapped() {
    SyncFixture f;
    const maintenance::SyncResult first = maintenance::synchronise(f.session, f.master, f.sub);
    QVERIFY(first.added > 0);
    QVERIFY(first.log.contains("Добавлен договор Д-1"));
    QVERIFY(first.log.contains("Изменен договор Д-2"));
    QVERIFY(first.log.contains("Добавлен Этап 1 - этап для договора Д-1"));  // the parent by its number
    const qint64 c = f.key("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = 'Д-1'");
    // In the master this contract has key 1. Keeping that key would have overwritten the
    // subordinate's own contract, whose number and sum are compared next.
    QVERIFY(c != 1);  // key 1 is the subordinate's own Свой-1, left as it was
    QCOMPARE(f.sub.scalar("SELECT Noner_doc || '/' || Summa FROM Dogovor WHERE \"Код\" = 1").toString(), QString("Свой-1/7"));
    QCOMPARE(f.sub.scalar("SELECT Summa FROM Dogovor WHERE Noner_doc = 'Д-2'").toString(), QString("200"));
    const qint64 child = f.key("SELECT \"Код\" FROM Papki WHERE name_papka = 'Подпапка'");
    const qint64 parent = f.key("SELECT \"Код\" FROM Papki WHERE name_papka = 'Папка'");
    const qint64 agent = f.key("SELECT \"Код\" FROM ContrAgent WHERE name_agent = 'ООО Ромашка'");
    QCOMPARE(f.key("SELECT IS_PARENT FROM Papki WHERE \"Код\" = ?", {child}), parent);
    // The folder was found by its name: the row keeps the subordinate's own in_user, and the
    // copied child hangs under it, with no second folder of that name.
    QCOMPARE(f.sub.scalar("SELECT in_user FROM Papki WHERE \"Код\" = ?", {parent}).toString(), QString("Сидоров"));
    QCOMPARE(f.sub.scalar("SELECT COUNT(*) FROM Papki WHERE name_papka = 'Папка'").toInt(), 1);
    const qint64 stage = f.key("SELECT \"Код\" FROM Plateg WHERE DOG_ID = ?", {c});
    const qint64 claim = f.key("SELECT \"Код\" FROM pretenz WHERE DOG_ID = ?", {c});
    const qint64 court = f.key("SELECT KOD FROM sud_del WHERE NOMER = 'СД-1'");
    const qint64 letter = f.key("SELECT KOD FROM Letters WHERE NOMER = 'П-1'");
    // Each link a copied row holds, against the row it must name in the subordinate.
    const struct {
      // A query with a question mark gets the new key of contract Д-1 bound to it; the text serves
      // as the failure message as well.
      const char* sql;
      qint64 expected;
    } links[] = {
        {"SELECT PAPK_ID FROM Dogovor WHERE Noner_doc = 'Д-1'", child},
        {"SELECT DOG_ID FROM Dogovor WHERE Noner_doc = 'Д-2'", c},
        {"SELECT AGENT_ID FROM Spisok_agent WHERE Name_ag = 'ООО Ромашка'", agent},
        {"SELECT Dop_p5 FROM Grafic_Plat WHERE nom_plat = '1'", stage},
        {"SELECT Dop6 FROM Soglas_tab WHERE name_sog = 'Петров'", stage},
        {"SELECT USER_ID FROM Soglas_tab WHERE name_sog = 'Петров'", f.subUser},
        {"SELECT is_sog FROM Files WHERE file = 'договор.pdf'", f.key("SELECT \"Код\" FROM Soglas_tab WHERE name_sog = 'Петров'")},
        {"SELECT DOG_ID FROM Files WHERE file = 'договор.pdf'", c},
        {"SELECT ID_DOC_TASK FROM TASKS WHERE NOMER_TASK = 'Подписать'", c},
        {"SELECT DOG_ID FROM Letters WHERE NOMER = 'П-1'", c},
        {"SELECT OTP_ID FROM Letters WHERE NOMER = 'П-1'", agent},
        {"SELECT TO_ID FROM pretenz WHERE PREDMET = 'Неустойка'", agent},
        {"SELECT SUD_DELO_ID FROM pretenz WHERE PREDMET = 'Неустойка'", court},  // copied after the claim
        {"SELECT PRETENZ_ID FROM sud_del WHERE NOMER = 'СД-1'", claim},
        {"SELECT COALESCE(ACT_ID, 0) FROM Plateg WHERE DOG_ID = ?", 0},  // acts are not copied: emptied
    };
    // A value is bound only where the query has a place for it, so the numbers of values and
    // places agree.
    for (const auto& l : links) QVERIFY2(f.key(l.sql, QString(l.sql).contains('?') ? QVariantList{c} : QVariantList{}) == l.expected, l.sql);
    // Bodies with their rows; object files by kind and by their owner's number.
    QCOMPARE(f.sub.scalar("SELECT Dopf2 FROM Files WHERE DOG_ID = ?", {c}).toByteArray(), QByteArray("тело файла"));
    QCOMPARE(f.sub.scalar("SELECT FILE FROM FILES_OTHE WHERE IS_FILES = '2' AND KOD_OBJ = 'П-1'").toByteArray(), QByteArray("письмо"));
    QCOMPARE(f.sub.scalar("SELECT FILE FROM FILES_OTHE WHERE IS_FILES = '1' AND KOD_OBJ = 'СД-1'").toByteArray(), QByteArray("иск"));
    // Neither the file whose owner was not found nor the one of a main document may arrive in a
    // plain synchronisation.
    QCOMPARE(f.sub.scalar("SELECT COUNT(*) FROM FILES_OTHE WHERE NAME_FILES IN ('чужой.pdf', 'приказ.pdf')").toInt(), 0);
    QCOMPARE(f.rows(f.sub, "DOC"), 0);  // documents go with the loading only
    // Five blank rows from the fixture and two copied stages. Both stages are called Этап 1, so a
    // match by name alone would have made them one.
    QCOMPARE(f.rows(f.sub, "Plateg"), 5 + 2);  // each contract's stage of the same name
    QCOMPARE(f.sub.scalar("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc = 'Д-1'").toInt(), 1);  // no snapshot
    QCOMPARE(f.sub.scalar("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc = 'Д-2'").toInt(), 1);
    // The result names a copy made for safety, and that file must still be there after a
    // successful run.
    QVERIFY(QFile::exists(first.safetyCopy));
    QVERIFY(f.journal().last().startsWith("Синхронизация: Результат синхронизации : "));

    const char* tables[] = {"ContrAgent", "Papki", "Dogovor", "Spisok_agent", "Plateg", "Grafic_Plat", "Soglas_tab", "Files",
                            "TASKS", "Letters", "FILES_OTHE", "pretenz", "sud_del", "USERS"};
    QStringList before;
    // Row counts are compared besides the reported number, so a duplicate that the result failed
    // to count would show as well.
    for (const char* t : tables) before << QString::number(f.rows(f.sub, t));
    const maintenance::SyncResult second = maintenance::synchronise(f.session, f.master, f.sub);
    QCOMPARE(second.added, 0);
    // Rows found again are written again: the second run adds nothing but still reports changes.
    QVERIFY(second.changed > 0);
    QStringList after;
    for (const char* t : tables) after << QString::number(f.rows(f.sub, t));
    QCOMPARE(after, before);
    // The rewriting must not bring the master's keys back, so the links are checked once more
    // against the same expected values.
    for (const auto& l : links) QVERIFY2(f.key(l.sql, QString(l.sql).contains('?') ? QVariantList{c} : QVariantList{}) == l.expected, l.sql);
  }

  void loadingAlsoCopiesDocuments() {
    SyncFixture f;
    maintenance::synchronise(f.session, f.master, f.sub, {}, maintenance::SyncKind::LoadLocal);
    const qint64 doc = f.key("SELECT KOD FROM DOC WHERE NOMER_DOC = 'ВД-1'");
    QVERIFY(doc > 0);
    // The document's contract is looked up by number on the subordinate's side, as neither key
    // need equal the master's.
    QCOMPARE(f.key("SELECT DOG_ID FROM DOC WHERE KOD = ?", {doc}), f.key("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = 'Д-1'"));
    QCOMPARE(f.key("SELECT ID_DOC_TASK FROM TASKS WHERE NOMER_TASK = 'Ознакомить'"), doc);
    // The file's owner is the document's new key written as text, not the key it had in the
    // master.
    QCOMPARE(f.sub.scalar("SELECT FILE FROM FILES_OTHE WHERE IS_FILES = '4' AND KOD_OBJ = ?", {QString::number(doc)}).toByteArray(),
             QByteArray("приказ"));
    const int docs = f.rows(f.sub, "DOC");
    QCOMPARE(maintenance::synchronise(f.session, f.master, f.sub, {}, maintenance::SyncKind::LoadLocal).added, 0);
    QCOMPARE(f.rows(f.sub, "DOC"), docs);
  }

  void failureLeavesTheSubordinateWithItsCause() {
    SyncFixture f;
    // SQLite's ABORT undoes the failing statement alone and keeps the transaction open. Whatever
    // was copied before it disappears only if the whole run is rolled back, which the two counts
    // show.
    f.sub.exec("CREATE TRIGGER stop BEFORE INSERT ON Files BEGIN SELECT RAISE(ABORT, 'диск полон'); END");
    const int contracts = f.rows(f.sub, "Dogovor"), agents = f.rows(f.sub, "ContrAgent");
    QString cause;
    try {
      maintenance::synchronise(f.session, f.master, f.sub);
    } catch (const Refusal& e) {
      // If nothing is thrown, the cause stays empty and the next check fails. The full text is
      // used because it must carry the database's own message.
      cause = e.fullText();
    }
    QVERIFY2(cause.contains("диск полон"), qPrintable(cause));
    QCOMPARE(f.rows(f.sub, "Dogovor"), contracts);
    QCOMPARE(f.rows(f.sub, "ContrAgent"), agents);
    // A run that failed leaves no line about a result in the journal.
    QVERIFY(f.journal().isEmpty());
  }

  void window() {
    SyncFixture f;
    ui::TSINFORM w(f.session);
    // The helper returns a list of what does not fit, so an empty list means the window suits a
    // screen of 1024 by 768.
    QCOMPARE(kvtest::tooLargeFor(&w, {1024, 768}), QStringList());
    w.masterEditor()->setText(f.master.path());
    w.subordinateEditor()->setText(f.sub.path());
    // The answer has to be laid in before run(), which puts the question and waits for no user
    // here.
    f.dialogs.answer(ui::kYes);
    w.run();
    QCOMPARE(f.dialogs.calls().last().text, QString("Синхронизация завершена"));
    QVERIFY(w.log()->count() > 0);
    // REG5 is changed in the master alone, so the two files no longer agree on their version and
    // the next run must stop with a message.
    kvtest::execRaw(f.master.path(), {"UPDATE REG SET REG5 = '1'"});
    w.run();
    QCOMPARE(f.dialogs.calls().last().text, QString("Версии баз данных отличаются! Синхронизация остановлена!!!"));
  }

  // The loading: the chosen file into the working database, on the session's own connection.
  void loadingWindow() {
    SyncFixture f;
    ui::TSINFORM w(f.session, nullptr, maintenance::SyncKind::LoadLocal);
    QCOMPARE(w.windowTitle(), QString("Загрузка данных из локальной БД"));
    QCOMPARE(kvtest::tooLargeFor(&w, {1024, 768}), QStringList());
    // The target is the session's working database, not the fixture's subordinate file, and the
    // user can neither type nor choose another.
    QCOMPARE(w.subordinateEditor()->text(), f.db.path());
    QVERIFY(w.subordinateEditor()->isReadOnly());
    // The button is found by its object name, so renaming it breaks the test. isHidden() is asked
    // because the window is not shown, and isVisible() would be false for its other widgets too.
    QVERIFY(w.findChild<QPushButton*>("editSubordinateChoose")->isHidden());
    auto* go = w.findChild<QPushButton*>("btnSync");
    QCOMPARE(go->text(), QString("Загрузить"));
    // No master has been chosen yet, so the run ends with a request to choose one.
    w.run();
    QCOMPARE(f.dialogs.calls().last().text, QString("Выберите локальную базу данных."));
    for (const QChar ch : f.master.path())  // typed: keyClicks knows no Cyrillic
      QTest::sendKeyEvent(QTest::Click, w.masterEditor(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // Confirms that the typed path arrived whole before the button makes use of it.
    QCOMPARE(w.masterEditor()->text(), f.master.path());
    f.dialogs.answer(ui::kNo);
    go->click();
    QCOMPARE(f.rows(f.db, "DOC"), 0);  // the question refused: nothing copied
    // The same path and the same button as before, so the different outcome is owed to the answer.
    f.dialogs.answer(ui::kYes);
    go->click();
    QCOMPARE(f.dialogs.calls().last().text, QString("Загрузка данных завершена"));
    // Exactly one line for the document: a repeated pass over it would show up in the log.
    QVERIFY(w.log()->findItems("Добавлен документы ВД-1", Qt::MatchExactly).size() == 1);
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc = 'Д-1'").toInt(), 1);
    // The working database had no documents after the refusal, so this one came with the loading.
    QCOMPARE(f.rows(f.db, "DOC"), 1);
    QVERIFY(f.journal().last().startsWith("Синхронизация: Результат синхронизации : "));
    f.restrict();
    f.dialogs.answer(ui::kYes);
    // After restrict() the same click with the same answer must no longer end in the message of
    // completion.
    go->click();
    QVERIFY(f.dialogs.calls().last().text != QString("Загрузка данных завершена"));
  }
};

KV_TEST(TestSync)
#include "test_sync.moc"
