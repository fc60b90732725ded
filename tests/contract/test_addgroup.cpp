#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "commandtests.h"
#include "contract/addgroup.h"
#include "contract/numbers.h"
#include "contract/ui/addgroupwindow.h"
#include "core/db/sqldialect.h"
#include "core/dialogs.h"
#include "counterparties/folderaccess.h"
#include "counterparties/ui/bulkwidgets.h"
#include "core/rights.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/ui/contractcommandsui.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace addgrouptest {

using kvtest::column;
using kvtest::refusal;
using kvtest::u;

// The register's fixture and a folder of the computer to make contracts from.
struct GroupDb : kvtest::RegisterDb {
  QTemporaryDir disk;
  // `dir/name` under the disk folder, with some content.
  QString file(const QString& dir, const QString& name) {
    QDir(disk.path()).mkpath(dir);
    const QString p = disk.path() + u("/") + dir + u("/") + name;
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) f.write(name.toUtf8());
    return p;
  }
  QString dir(const QString& name) const { return QDir::cleanPath(disk.path() + u("/") + name); }
  BulkFile row(const QString& d, const QString& name) { return BulkFile{dir(d), file(d, name)}; }
  GroupOptions options(GroupNumbering n = GroupNumbering::Random) const {
    GroupOptions o;
    o.numbering = n;
    o.folderId = a;
    return o;
  }
  int contractCount() const { return count(u("SELECT COUNT(*) FROM Dogovor")); }
  int filesOf(qint64 id) const { return count(u("SELECT COUNT(*) FROM Files WHERE DOG_ID = ?"), {id}); }
  int fileCount() const { return count(u("SELECT COUNT(*) FROM Files")); }
  qint64 byNumber(const QString& n) const {
    return value(u("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = ? AND ORIGIN_ID IS NULL"), {n}).toLongLong();
  }
  QStringList newNumbers(qint64 after) const {
    QSqlQuery q = db.exec(u("SELECT Noner_doc FROM Dogovor WHERE \"Код\" > ? ORDER BY \"Код\""), {after});
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
  }
  qint64 lastKey() const { return value(u("SELECT COALESCE(MAX(\"Код\"), 0) FROM Dogovor")).toLongLong(); }
  void refuseRepeats() {
    RepeatFlags flags;
    flags.refused[0] = true;
    writeRepeatFlags(db, flags);
  }
  qint64 type(const QString& name, const QString& prefix, int counter) {
    return db.insert(u("TYPE_DOG"), {{u("TYPE_NAME"), name}, {u("NOMER_SH"), prefix}, {u("NOMER_PP"), counter}});
  }
};

// Draws from a fixed list, then from its last value.
std::function<int()> drawing(QList<int> values) {
  auto at = std::make_shared<int>(0);
  return [values, at] { return values.at(std::min<int>((*at)++, int(values.size()) - 1)); };
}

class TestAddGroup : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    contractreg::setContractNumberAsker({});
    contractreg::setAddGroupOpener({});
  }

  // The count is the number of runs of one key; a key that comes back makes a contract again.
  void plannedCount_data() {
    QTest::addColumn<QStringList>("dirs");   // one row a file: its folder
    QTest::addColumn<QStringList>("names");  // and its name
    QTest::addColumn<int>("perFolder");
    QTest::addColumn<int>("perFile");
    QTest::newRow("empty") << QStringList() << QStringList() << 0 << 0;
    QTest::newRow("three folders of two") << QStringList{u("A"), u("A"), u("B"), u("B"), u("C"), u("C")}
                                          << QStringList{u("1"), u("2"), u("1"), u("2"), u("1"), u("2")} << 3 << 6;
    QTest::newRow("folder comes back") << QStringList{u("A"), u("B"), u("A")} << QStringList{u("1"), u("1"), u("2")} << 3
                                       << 3;
    QTest::newRow("one file twice in a row") << QStringList{u("A"), u("A")} << QStringList{u("1"), u("1")} << 1 << 1;
  }
  void plannedCount() {
    QFETCH(QStringList, dirs);
    QFETCH(QStringList, names);
    QFETCH(int, perFolder);
    QFETCH(int, perFile);
    QList<BulkFile> rows;
    for (int i = 0; i < dirs.size(); ++i) rows << BulkFile{u("/d/") + dirs[i], u("/d/") + dirs[i] + u("/") + names[i]};
    QCOMPARE(plannedGroupText(rows, BulkVariant::PerFolder), u("Будет создано документов: %1").arg(perFolder));
    QCOMPARE(plannedGroupText(rows, BulkVariant::PerFile), u("Будет создано документов: %1").arg(perFile));
    QCOMPARE(int(groupRuns(rows, BulkVariant::PerFolder).size()), perFolder);
  }

  // The number a folder gives is its last path part, whichever separator the path uses.
  void folderNumber_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("number");
    QTest::newRow("slashes") << u("/home/ivanov/Договоры/2024-15") << u("2024-15");
    QTest::newRow("backslashes") << u("C:\\Dogs\\2024-15") << u("2024-15");
    QTest::newRow("no separator") << u("2024-15") << u("2024-15");
  }
  void folderNumber() {
    QFETCH(QString, key);
    QFETCH(QString, number);
    QCOMPARE(folderNameNumber(key), number);
  }

  // One contract per folder, numbered by the folder's name, in the register's folder, with its
  // two files, its own ordinal number and ID_DOC, and one journal entry.
  void folderPerContract() {
    GroupDb f;
    for (const char* d : {"2024-15", "Б-7", "C"}) {
      f.file(u(d), u("акт.pdf"));
      f.file(u(d), u("договор.docx"));
    }
    const QList<BulkFile> rows = counterparties::filesOfSubfolders(f.disk.path());
    QCOMPARE(plannedGroupText(rows, BulkVariant::PerFolder), u("Будет создано документов: 3"));
    GroupOptions o = f.options(GroupNumbering::FolderName);
    o.typeName = u("Поставка");
    QList<int> seen;
    const GroupResult r = createContractsFromFiles(f.session, rows, o, [&](int done, int total) {
      QCOMPARE(total, 6);
      QVERIFY(!db::inTransaction(f.db));  // the window's events never run inside a contract's write
      seen << done;
    });
    QCOMPARE(seen, (QList<int>{2, 4, 6}));
    QCOMPARE(r.created, 3);
    QCOMPARE(r.attached, 6);
    QCOMPARE(r.message(), u("Документы добавлены!\nСоздано документов: 3."));
    QSet<QString> ordinals, stamps;
    for (const char* n : {"2024-15", "Б-7", "C"}) {
      const qint64 id = f.byNumber(u(n));
      QVERIFY2(id > 0, n);
      QCOMPARE(f.filesOf(id), 2);
      QCOMPARE(column(f, id, "PAPK_ID").toLongLong(), f.a);
      QCOMPARE(column(f, id, "Papka"), u("A"));
      QCOMPARE(column(f, id, "TYPE_DOG"), u("Поставка"));
      QCOMPARE(column(f, id, "Sost"), u("Открыт"));
      QVERIFY(!column(f, id, "Data_z").isEmpty());
      QCOMPARE(column(f, id, "Data_z"), column(f, id, "Data_s"));
      ordinals << column(f, id, "N_PP");
      stamps << column(f, id, "ID_DOC");
    }
    QCOMPARE(ordinals, (QSet<QString>{u("1"), u("2"), u("3")}));
    QCOMPARE(stamps.size(), 3);
    const QStringList journal = f.journal();
    QCOMPARE(journal.filter(u("Добавление договора")).size(), 3);
    QVERIFY(journal.contains(u("Добавление договора: Добавлен договор № '2024-15'")));
    QCOMPARE(journal.filter(u("Добавление файла")).size(), 6);
  }

  // Runs of one key: a folder that comes back makes a second contract; one file listed twice
  // in a row (one contract per file) makes one contract with the file twice.
  void runsOfOneKey() {
    GroupDb f;
    const QList<BulkFile> back{f.row(u("A"), u("1.txt")), f.row(u("B"), u("1.txt")), f.row(u("A"), u("2.txt"))};
    GroupResult r = createContractsFromFiles(f.session, back, f.options());
    QCOMPARE(r.created, 3);
    QCOMPARE(f.contractCount(), 3);
    QCOMPARE(f.fileCount(), 3);

    const qint64 before = f.lastKey();
    const BulkFile same = f.row(u("C"), u("x.pdf"));
    GroupOptions o = f.options();
    o.variant = BulkVariant::PerFile;
    r = createContractsFromFiles(f.session, {same, same}, o);
    QCOMPARE(r.created, 1);
    QCOMPARE(f.newNumbers(before).size(), 1);
    QCOMPARE(f.filesOf(f.lastKey()), 2);
  }

  // "Не загружать": a number that a current contract has (also one the user cannot see) makes
  // nothing and attaches nothing, to it or anyone; a number only a snapshot copy has is made.
  void skipExisting_data() {
    QTest::addColumn<QString>("holder");  // "current", "hidden", "snapshot"
    QTest::addColumn<bool>("made");
    QTest::newRow("current contract") << u("current") << false;
    QTest::newRow("contract hidden from the user") << u("hidden") << false;
    QTest::newRow("snapshot copy only") << u("snapshot") << true;
  }
  void skipExisting() {
    QFETCH(QString, holder);
    QFETCH(bool, made);
    GroupDb f;
    const qint64 other = f.contract(u("Другой"), f.a);
    qint64 existing = 0;
    if (holder == u("current")) existing = f.contract(u("2024-15"), f.a);
    if (holder == u("hidden")) existing = f.contract(u("2024-15"), f.denied);
    if (holder == u("snapshot")) existing = f.contract(u("2024-15"), f.a, {{u("ORIGIN_ID"), other}});
    f.restrict();
    const QList<BulkFile> rows{f.row(u("2024-15"), u("1.pdf")), f.row(u("2024-15"), u("2.pdf")), f.row(u("Новый"), u("3.pdf"))};
    GroupOptions o = f.options(GroupNumbering::FolderName);
    o.skipExisting = true;
    const GroupResult r = createContractsFromFiles(f.session, rows, o);
    QCOMPARE(f.filesOf(existing), 0);
    QCOMPARE(r.skipped, made ? 0 : 1);
    QCOMPARE(r.created, made ? 2 : 1);
    QCOMPARE(f.fileCount(), made ? 3 : 1);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc = '2024-15'")), made ? 2 : 1);
    QCOMPARE(r.message().contains(u("Не созданы, так как документ с таким номером уже есть в базе: 1.")), !made);
  }

  // Numbers by type come from the type's counter inside each contract's transaction: a number
  // the rule refuses is passed over; under "Не загружать" a taken one still moves the counter.
  void numbersByType() {
    GroupDb f;
    const qint64 type = f.type(u("Аренда"), u("Д-"), 4);
    f.contract(u("Д-6"), f.a);
    f.refuseRepeats();
    const QList<BulkFile> rows{f.row(u("A"), u("1")), f.row(u("B"), u("1")), f.row(u("C"), u("1"))};
    GroupOptions o = f.options(GroupNumbering::ByType);
    o.typeName = u("Аренда");
    qint64 before = f.lastKey();
    QCOMPARE(createContractsFromFiles(f.session, rows, o).created, 3);
    QCOMPARE(f.newNumbers(before), (QStringList{u("Д-5"), u("Д-7"), u("Д-8")}));
    QCOMPARE(f.value(u("SELECT NOMER_PP FROM TYPE_DOG WHERE KOD = ?"), {type}).toInt(), 8);

    writeRepeatFlags(f.db, RepeatFlags{});
    f.db.exec(u("UPDATE TYPE_DOG SET NOMER_PP = 5 WHERE KOD = ?"), {type});
    o.skipExisting = true;
    before = f.lastKey();
    const GroupResult r = createContractsFromFiles(f.session, rows, o);
    QCOMPARE(r.skipped, 3);  // Д-6, Д-7, Д-8 all exist
    QCOMPARE(f.newNumbers(before), QStringList());
    QCOMPARE(f.value(u("SELECT NOMER_PP FROM TYPE_DOG WHERE KOD = ?"), {type}).toInt(), 8);
  }

  // Random numbers are drawn again while the rule refuses them, and under "Не загружать" while a
  // contract has them, so no folder is left out for a draw.
  void randomNumbersAvoidTaken() {
    GroupDb f;
    f.contract(u("1"), f.a);
    f.refuseRepeats();
    const QList<BulkFile> rows{f.row(u("A"), u("1")), f.row(u("B"), u("1"))};
    GroupOptions o = f.options();
    o.draw = drawing({1, 2, 1, 2, 3});
    qint64 before = f.lastKey();
    QCOMPARE(createContractsFromFiles(f.session, rows, o).created, 2);
    QCOMPARE(f.newNumbers(before), (QStringList{u("2"), u("3")}));

    writeRepeatFlags(f.db, RepeatFlags{});
    o.skipExisting = true;
    o.draw = drawing({3, 4});
    before = f.lastKey();
    const GroupResult r = createContractsFromFiles(f.session, {rows.first()}, o);
    QCOMPARE(r.skipped, 0);
    QCOMPARE(f.newNumbers(before), QStringList{u("4")});
  }

  // A folder name the rule refuses as a number makes nothing and is named at the end; the
  // others are made.
  void folderNumberRefused() {
    GroupDb f;
    const qint64 taken = f.contract(u("2024-15"), f.a);
    f.refuseRepeats();
    const QList<BulkFile> rows{f.row(u("2024-15"), u("1")), f.row(u("2024-16"), u("1"))};
    const GroupResult r = createContractsFromFiles(f.session, rows, f.options(GroupNumbering::FolderName));
    QCOMPARE(r.created, 1);
    QCOMPARE(r.refused, QStringList{u("2024-15")});
    QCOMPARE(f.filesOf(taken), 0);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc = '2024-15'")), 1);
    QVERIFY(f.byNumber(u("2024-16")) > 0);
    QVERIFY2(r.message().endsWith(u("Не созданы, так как повторение номера договора запрещено: 2024-15.")),
             qPrintable(r.message()));
  }

  // The refusals before anything is made.
  void refusals_data() {
    QTest::addColumn<int>("numbering");
    QTest::addColumn<bool>("perFile");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QStringList>("bans");
    QTest::addColumn<bool>("deniedFolder");
    QTest::addColumn<QString>("message");
    const int byType = int(GroupNumbering::ByType), byFolder = int(GroupNumbering::FolderName),
              random = int(GroupNumbering::Random);
    QTest::newRow("no type") << byType << false << QString() << QStringList() << false << kGroupNoTypeMessage;
    QTest::newRow("unknown type") << byType << false << u("Нет такого") << QStringList() << false << kGroupTypeGoneMessage;
    QTest::newRow("folder names per file") << byFolder << true << QString() << QStringList() << false
                                           << kGroupFolderNumberingMessage;
    QTest::newRow("no contract edits") << random << false << QString() << QStringList{u("IS_DOG")} << false << kNoRightMessage;
    QTest::newRow("no contract files") << random << false << QString() << QStringList{u("IS_DOG_FILE")} << false
                                       << kNoRightMessage;
    QTest::newRow("folder closed to the user") << random << false << QString() << QStringList() << true
                                              << counterparties::kNoFolderAccessMessage;
  }
  void refusals() {
    QFETCH(int, numbering);
    QFETCH(bool, perFile);
    QFETCH(QString, typeName);
    QFETCH(QStringList, bans);
    QFETCH(bool, deniedFolder);
    QFETCH(QString, message);
    GroupDb f;
    f.restrict(bans);
    GroupOptions o = f.options(GroupNumbering(numbering));
    o.variant = perFile ? BulkVariant::PerFile : BulkVariant::PerFolder;
    o.typeName = typeName;
    // A folder whose access list leaves the user out.
    if (deniedFolder) f.db.exec(u("UPDATE Papki SET in_user = '12,31' WHERE \"Код\" = ?"), {f.a});
    const QList<BulkFile> rows{f.row(u("A"), u("1"))};
    QCOMPARE(refusal([&] { createContractsFromFiles(f.session, rows, o); }), message);
    QCOMPARE(f.contractCount(), 0);
    QCOMPARE(f.fileCount(), 0);
    QVERIFY(f.journal().isEmpty());
  }

  // An empty list makes nothing and says so.
  void emptyList() {
    GroupDb f;
    const GroupResult r = createContractsFromFiles(f.session, {}, f.options());
    QCOMPARE(r.message(), u("Документы добавлены!\nСоздано документов: 0."));
    QCOMPARE(f.contractCount(), 0);
  }

  // A file gone since it was listed stops the run at its folder: that contract is not left half
  // made, those before it stay, and the message says how many.
  void failureStopsAtRow() {
    GroupDb f;
    const QList<BulkFile> rows{f.row(u("A"), u("1")), f.row(u("B"), u("1")), f.row(u("B"), u("2")), f.row(u("C"), u("1"))};
    QVERIFY(QFile::remove(rows[2].file));
    GroupOptions o = f.options(GroupNumbering::FolderName);
    try {
      createContractsFromFiles(f.session, rows, o);
      QFAIL("no failure");
    } catch (const GroupRunError& e) {
      QVERIFY2(e.message().contains(u("Создано документов до ошибки: 1.")), qPrintable(e.message()));
      QVERIFY2(e.message().contains(QDir::toNativeSeparators(f.dir(u("B")))), qPrintable(e.message()));
      QCOMPARE(e.done.created, 1);
    }
    QCOMPARE(f.newNumbers(0), QStringList{u("A")});
    QCOMPARE(f.fileCount(), 1);
    QCOMPARE(f.journal().filter(u("Добавление договора")).size(), 1);
  }

  // The window: the list from the browser, the count following the variant, the run, its message.
  void windowRun() {
    GroupDb f;
    for (const char* d : {"A", "B", "C"}) {
      f.file(u(d), u("1.txt"));
      f.file(u(d), u("2.txt"));
    }
    f.file(QString(), u("лист.txt"));
    TFormAddGroupDoc w(f.session);
    w.setTargetFolder(f.b);
    ui::setFileTextSettings(false, false);
    w.show();
    QVERIFY(w.slowHint()->isHidden());
    w.browse(f.disk.path());
    QCOMPARE(w.browser()->entries()->count(), 4);  // three folders and a file
    w.addSubfolders();
    QCOMPARE(w.countLabel()->text(), u("Будет создано документов: 3"));
    w.variantButton(BulkVariant::PerFile)->setChecked(true);
    QCOMPARE(w.countLabel()->text(), u("Будет создано документов: 6"));
    w.variantButton(BulkVariant::PerFolder)->setChecked(true);
    QCOMPARE(w.countLabel()->text(), u("Будет создано документов: 3"));
    w.addFiles();
    QCOMPARE(w.grid()->rowCount(), 7);
    QCOMPARE(w.countLabel()->text(), u("Будет создано документов: 4"));
    w.grid()->setCurrentCell(6, 0);
    w.removeCurrent();
    QCOMPARE(w.countLabel()->text(), u("Будет создано документов: 3"));

    // Folder names as numbers with one contract per file: refused, nothing made.
    w.numberingButton(GroupNumbering::FolderName)->setChecked(true);
    w.variantButton(BulkVariant::PerFile)->setChecked(true);
    w.findChild<QAction*>(u("actCreate"))->trigger();
    QCOMPARE(f.dialogs.calls().last().text, kGroupFolderNumberingMessage);
    QCOMPARE(f.contractCount(), 0);

    w.variantButton(BulkVariant::PerFolder)->setChecked(true);
    w.findChild<QAction*>(u("actCreate"))->trigger();
    QCOMPARE(f.dialogs.calls().last().text, u("Документы добавлены!\nСоздано документов: 3."));
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE PAPK_ID = ?"), {f.b}), 3);
    QCOMPARE(f.fileCount(), 6);
    QCOMPARE(w.rows().size(), 6);  // the list stays

    // A file gone since: the run stops there and says how many it made; the window is usable again.
    QVERIFY(QFile::remove(w.rows()[3].file));
    w.numberingButton(GroupNumbering::Random)->setChecked(true);
    w.findChild<QAction*>(u("actCreate"))->trigger();
    QVERIFY2(f.dialogs.calls().last().text.contains(u("Создано документов до ошибки: 1.")),
             qPrintable(f.dialogs.calls().last().text));
    QCOMPARE(w.result().created, 1);
    QCOMPARE(f.contractCount(), 4);
    QVERIFY(w.grid()->isEnabled());

    // The next show starts with an empty list and the hint as the settings now are; the
    // choices stay.
    w.hide();
    ui::setFileTextSettings(true, false);
    w.show();
    QVERIFY(w.rows().isEmpty());
    QCOMPARE(w.countLabel()->text(), u("Будет создано документов: 0"));
    QVERIFY(!w.slowHint()->isHidden());
    QVERIFY(w.numberingButton(GroupNumbering::Random)->isChecked());
    ui::setFileTextSettings(false, false);
  }

  // The register's "Добавить" offers "Добавить группу" for the folder chosen in the tree, and
  // not to a user without the right to add contracts.
  void registerDropDown() {
    GroupDb f;
    contractreg::setContractNumberAsker([](Session&, QWidget*) { return std::nullopt; });
    QList<qint64> folders;
    contractreg::setAddGroupOpener([&](Session&, qint64 folder, QWidget*) { folders << folder; });
    {
      contractreg::ContractRegisterWindow w(f.session);
      w.list()->setFolder(f.a);
      QAction* add = w.commands()->addAction();
      QVERIFY(add && add->menu());
      QAction* group = add->menu()->findChild<QAction*>(u("actAddGroup"));
      QVERIFY(group);
      QCOMPARE(group->text(), u("Добавить группу"));
      group->trigger();
      QCOMPARE(folders, QList<qint64>{f.a});
    }
    f.restrict({u("IS_DOG")});
    contractreg::ContractRegisterWindow w(f.session);
    w.commands()->addGroup();
    QCOMPARE(folders.size(), 1);
  }
};

}  // namespace addgrouptest

using addgrouptest::TestAddGroup;
KV_TEST(TestAddGroup)
#include "test_addgroup.moc"
