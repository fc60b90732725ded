#include <QFile>
#include <QLineEdit>
#include <QListWidget>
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

struct SyncFixture : kvtest::SessionDb {
  QTemporaryDir files;
  db::Database master, sub;
  SyncFixture() {
    master.open(kvtest::makeMainDatabase(files, "Главная.BKV"));
    sub.open(kvtest::makeMainDatabase(files, "Подчинённая.BKV"));
    // The subordinate's own rows come first: no key of the master is free there.
    for (int i = 0; i < 5; ++i)
      for (const char* t : {"ContrAgent", "Papki", "Plateg", "Soglas_tab", "Letters", "FILES_OTHE", "Files"})
        sub.insert(QString::fromLatin1(t));
    sub.insert("ContrAgent", {{"name_agent", "ООО Своя"}});
    sub.insert("Papki", {{"name_papka", "Папка"}, {"in_user", "Сидоров"}});  // there already: never changed
    sub.insert("Dogovor", {{"Noner_doc", "Свой-1"}});

    const qint64 agent = master.insert("ContrAgent", {{"name_agent", "ООО Ромашка"}});
    // A folder listed before its parent.
    const qint64 child = master.insert("Papki", {{"name_papka", "Подпапка"}});
    const qint64 parent = master.insert("Papki", {{"name_papka", "Папка"}});
    master.exec("UPDATE Papki SET IS_PARENT = ? WHERE \"Код\" = ?", {parent, child});
    const qint64 c = master.insert("Dogovor", {{"Noner_doc", "Д-1"}, {"PAPK_ID", child}, {"Summa", "100"}});
    master.insert("Dogovor", {{"Noner_doc", "Д-1"}, {"ORIGIN_ID", c}});  // a snapshot: not a contract of its own
    master.insert("Spisok_agent", {{"DOG_ID", c}, {"Name_ag", "ООО Ромашка"}, {"AGENT_ID", agent}});
    const qint64 stage = master.insert("Plateg", {{"DOG_ID", c}, {"Dop2", "Этап 1"}});
    master.insert("Grafic_Plat", {{"DOG_ID", c}, {"nom_plat", "1"}, {"Dop_p5", QString::number(stage)}});
    const qint64 approval = master.insert("Soglas_tab", {{"DOG_ID", c}, {"name_sog", "Петров"}, {"Dop6", QString::number(stage)}});
    master.insert("Files", {{"DOG_ID", c}, {"file", "договор.pdf"}, {"is_sog", QString::number(approval)},
                            {"Dopf2", QByteArray("тело файла")}});
    master.insert("TASKS", {{"USE_TASK", "Договор"}, {"ID_DOC_TASK", c}, {"NOMER_TASK", "Подписать"}});
    // A second contract with a stage of the same name: matched within its own contract.
    const qint64 other = master.insert("Dogovor", {{"Noner_doc", "Д-2"}, {"DOG_ID", c}});
    master.insert("Plateg", {{"DOG_ID", other}, {"Dop2", "Этап 1"}});
    const qint64 letter = master.insert("Letters", {{"NOMER", "П-1"}, {"DOG_ID", c}});
    master.insert("FILES_OTHE", {{"IS_FILES", "2"}, {"KOD_OBJ", QString::number(letter)}, {"NAME_FILES", "письмо.pdf"},
                                 {"FILE", QByteArray("письмо")}});
  }
  int rows(const db::Database& d, const char* table) const {
    return d.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(db::quoteName(QString::fromLatin1(table)))).toInt();
  }
  qint64 key(const char* sql, const QVariantList& binds = {}) const { return sub.scalar(QString::fromUtf8(sql), binds).toLongLong(); }
};

}  // namespace

class TestSync : public QObject {
  Q_OBJECT
 private slots:
  void twiceWithEveryKeyRemapped() {
    SyncFixture f;
    const maintenance::SyncResult first = maintenance::synchronise(f.session, f.master, f.sub);
    QVERIFY(first.added > 0);
    QVERIFY(first.log.contains("Добавлен договор Д-1"));
    const qint64 c = f.key("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = 'Д-1'");
    const qint64 child = f.key("SELECT \"Код\" FROM Papki WHERE name_papka = 'Подпапка'");
    const qint64 parent = f.key("SELECT \"Код\" FROM Papki WHERE name_papka = 'Папка'");
    QCOMPARE(f.key("SELECT IS_PARENT FROM Papki WHERE \"Код\" = ?", {child}), parent);
    QCOMPARE(f.sub.scalar("SELECT in_user FROM Papki WHERE \"Код\" = ?", {parent}).toString(), QString("Сидоров"));
    QCOMPARE(f.sub.scalar("SELECT COUNT(*) FROM Papki WHERE name_papka = 'Папка'").toInt(), 1);
    QCOMPARE(f.key("SELECT PAPK_ID FROM Dogovor WHERE \"Код\" = ?", {c}), child);
    QCOMPARE(f.key("SELECT DOG_ID FROM Dogovor WHERE Noner_doc = 'Д-2'"), c);
    QCOMPARE(f.key("SELECT AGENT_ID FROM Spisok_agent WHERE DOG_ID = ?", {c}),
             f.key("SELECT \"Код\" FROM ContrAgent WHERE name_agent = 'ООО Ромашка'"));
    const qint64 stage = f.key("SELECT \"Код\" FROM Plateg WHERE DOG_ID = ?", {c});
    QCOMPARE(f.key("SELECT Dop_p5 FROM Grafic_Plat WHERE DOG_ID = ?", {c}), stage);
    QCOMPARE(f.key("SELECT Dop6 FROM Soglas_tab WHERE DOG_ID = ?", {c}), stage);
    QCOMPARE(f.key("SELECT is_sog FROM Files WHERE DOG_ID = ?", {c}), f.key("SELECT \"Код\" FROM Soglas_tab WHERE DOG_ID = ?", {c}));
    QCOMPARE(f.sub.scalar("SELECT Dopf2 FROM Files WHERE DOG_ID = ?", {c}).toByteArray(), QByteArray("тело файла"));
    QCOMPARE(f.key("SELECT ID_DOC_TASK FROM TASKS WHERE NOMER_TASK = 'Подписать'"), c);
    const qint64 letter = f.key("SELECT KOD FROM Letters WHERE NOMER = 'П-1'");
    QCOMPARE(f.key("SELECT DOG_ID FROM Letters WHERE KOD = ?", {letter}), c);
    QCOMPARE(f.sub.scalar("SELECT FILE FROM FILES_OTHE WHERE IS_FILES = '2' AND KOD_OBJ = ?", {QString::number(letter)})
                 .toByteArray(),
             QByteArray("письмо"));
    QCOMPARE(f.rows(f.sub, "Plateg"), 5 + 2);  // each contract's stage of the same name
    QCOMPARE(f.sub.scalar("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc = 'Д-1'").toInt(), 1);  // no snapshot
    QVERIFY(QFile::exists(first.safetyCopy));
    QVERIFY(f.journal().last().startsWith("Синхронизация: Результат синхронизации : "));

    QStringList before;
    for (const char* t : {"ContrAgent", "Papki", "Dogovor", "Spisok_agent", "Plateg", "Grafic_Plat", "Soglas_tab", "Files",
                          "TASKS", "Letters", "FILES_OTHE"})
      before << QString::number(f.rows(f.sub, t));
    const maintenance::SyncResult second = maintenance::synchronise(f.session, f.master, f.sub);
    QCOMPARE(second.added, 0);
    QVERIFY(second.changed > 0);
    QStringList after;
    for (const char* t : {"ContrAgent", "Papki", "Dogovor", "Spisok_agent", "Plateg", "Grafic_Plat", "Soglas_tab", "Files",
                          "TASKS", "Letters", "FILES_OTHE"})
      after << QString::number(f.rows(f.sub, t));
    QCOMPARE(after, before);
    QCOMPARE(f.key("SELECT Dop_p5 FROM Grafic_Plat WHERE DOG_ID = ?", {c}), stage);
  }

  void failureLeavesTheSubordinateWithItsCause() {
    SyncFixture f;
    f.sub.exec("CREATE TRIGGER stop BEFORE INSERT ON Files BEGIN SELECT RAISE(ABORT, 'диск полон'); END");
    const int contracts = f.rows(f.sub, "Dogovor"), agents = f.rows(f.sub, "ContrAgent");
    QString cause;
    try {
      maintenance::synchronise(f.session, f.master, f.sub);
    } catch (const Refusal& e) {
      cause = e.fullText();
    }
    QVERIFY2(cause.contains("диск полон"), qPrintable(cause));
    QCOMPARE(f.rows(f.sub, "Dogovor"), contracts);
    QCOMPARE(f.rows(f.sub, "ContrAgent"), agents);
    QVERIFY(f.journal().isEmpty());
  }

  void window() {
    SyncFixture f;
    ui::TSINFORM w(f.session);
    QCOMPARE(kvtest::tooLargeFor(&w, {1024, 768}), QStringList());
    w.masterEditor()->setText(f.master.path());
    w.subordinateEditor()->setText(f.sub.path());
    f.dialogs.answer(ui::kYes);
    w.run();
    QCOMPARE(f.dialogs.calls().last().text, QString("Синхронизация завершена"));
    QVERIFY(w.log()->count() > 0);
    kvtest::execRaw(f.master.path(), {"UPDATE REG SET REG5 = '1'"});
    w.run();
    QCOMPARE(f.dialogs.calls().last().text, QString("Версии баз данных отличаются! Синхронизация остановлена!!!"));
  }
};

KV_TEST(TestSync)
#include "test_sync.moc"
