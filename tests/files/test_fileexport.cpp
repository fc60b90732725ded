/*
 * Checks the export of stored files into folders on disk, first through the export function and
 * then through the window that starts it. Fx gives a test its own database and output directory;
 * the test inserts rows, exports them with run() and compares the whole result as sorted lines
 * from tree() and folders(). The cases cover folder names, clashing names, links, rows without a
 * body and a folder that cannot be made. The window tests answer dialogs from a script, which
 * init() installs before each test and cleanup() takes away after it.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "core/dialogs.h"
#include "core/files/fileexport.h"
#include "core/files/objectfiles.h"
#include "core/ui/files/fileexportwindow.h"
#include "filestorefixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::files;

namespace fileexporttest {

// Every file under `root` as "folder/name: body", sorted.
QStringList tree(const QString& root) {
  QStringList out;
  // Hidden files are listed as well, so a leftover of that kind would fail a comparison. The
  // iterator promises no order, which is why the lines are sorted at the end.
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // An empty file gives a line that ends in ": ", as the "B: " expected in
    // folderThatCannotBeMadeStops().
    out << QDir(root).relativeFilePath(path) + QStringLiteral(": ") + QString::fromUtf8(f.readAll());
  }
  out.sort();
  return out;
}

// Sorts with the same string order as tree() and folders(), so an expected list can be written in
// any order.
QStringList sorted(QStringList list) {
  list.sort();
  return list;
}

// Lists empty folders too, which tree() cannot show.
QStringList folders(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

// Each instance has its own temporary output directory, removed with it. The store is Blob unless
// a test asks for another.
struct Fx : kvtest::FilesFixture {
  QTemporaryDir out;
  explicit Fx(kvtest::Store store = kvtest::Store::Blob) : FilesFixture(store) {}

  // Returns the new row's key, which the tests then use as the owner's key in related tables.
  qint64 ins(const char* table, const QVariantMap& values) { return main.db.insert(QString::fromUtf8(table), values); }
  // Writes the row directly instead of through AddContractFile(), so a test can also make a link
  // or, with a null body, a row whose content is lost.
  qint64 contractFile(qint64 dog, const QString& name, const QVariant& body, bool link = false) {
    return ins("Files", {{"DOG_ID", dog}, {"file", name}, {"Dopf2", body}, {"IS_LINK", link ? 1 : 0}});
  }
  // The owner is the pair of kind and object key. The same key under another kind is another
  // object, which otherObjects() relies on.
  qint64 objectFile(const QString& kind, const QString& obj, const QString& name, const QVariant& body,
                    bool link = false) {
    return ins("FILES_OTHE",
               {{"IS_FILES", kind}, {"KOD_OBJ", obj}, {"NAME_FILES", name}, {"FILE", body}, {"IS_LINK", link ? 1 : 0}});
  }
  // Writes into the fixture's one output directory, so a second run in the same test adds to what
  // the first one left.
  FolderExportResult run(ExportMode mode, const QList<qint64>& keys, const OtherExportKind* other = nullptr) {
    return exportFilesToFolders(session, mode, keys, out.path(), {}, other);
  }
};

}  // namespace fileexporttest

using fileexporttest::Fx;

class FileExportTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this before each test function. Clearing the record lets a test count its
  // dialogs from zero.
  void init() {
    dialogs_.clear();
    ui::setDialogs(&dialogs_);
  }
  void cleanup() { ui::setDialogs(nullptr); }
  void contractTreeWithItsGroups();
  void folderNames_data();
  void folderNames();
  void namesStayInsideTheRoot();
  void clashingNamesAreAllKept();
  void counterpartiesOfAList();
  void otherObjects();
  void storeBodiesAndMissingOnes();
  void folderThatCannotBeMadeStops();
  void windowExportsAndMakesFolders();
  void windowStartsAtHomeAndGoesUp();

 private:
  // Records each dialog shown and gives the scripted answers. It lives as long as the test object,
  // while the pointer to it is installed just for the length of one test.
  ui::ScriptedDialogs dialogs_;
};

// Gives one contract files in several related tables and checks which folder each goes to. The
// slash drops out of the number, so 12/3 becomes the folder 123.
void FileExportTest::contractTreeWithItsGroups() {
  Fx fx;
  const qint64 dog = fx.ins("Dogovor", {{"Noner_doc", "12/3"}});
  const qint64 other = fx.ins("Dogovor", {{"Noner_doc", "другой"}});
  fx.contractFile(dog, "договор.pdf", QByteArray("D"));
  // A link has no body to write, but it does not count as missing either: the result below expects
  // 0 missing.
  fx.contractFile(dog, "http://example.ru/x", QVariant(), true);
  fx.contractFile(other, "чужой.pdf", QByteArray("X"));
  fx.ins("tab_dop", {{"DOG_ID", dog}, {"pole3", "Счёт на оплату"}, {"FILE_DATA", QByteArray("T")}});
  // A generated document is named by its bytes: a package is a .docx.
  fx.ins("tab_dop", {{"DOG_ID", dog}, {"pole3", "Акт сверки"}, {"FILE_DATA", QByteArray("PK\x03\x04W")}});

  const qint64 doc = fx.ins("DOC", {{"DOG_ID", dog}});
  fx.objectFile("4", QString::number(doc), "служебка.docx", "I");
  fx.objectFile("4", QString::number(doc), "ссылка", QVariant(), true);
  // Court files are tied to the case number, while the files of an internal document above are
  // tied to the key of its row.
  fx.ins("sud_del", {{"DOG_ID", dog}, {"NOMER", "А40-1"}});
  fx.objectFile("1", "А40-1", "иск.pdf", "S");
  // Adds an act of the given type and returns its key as text, ready for KOD_OBJ.
  const auto act = [&](const QVariant& type) { return QString::number(fx.ins("ACT", {{"DOC_ID", dog}, {"TYPE_ACT", type}})); };
  fx.objectFile("34", act(2), "счёт.pdf", "B");
  // Kind 34 goes to the folder for type 2 only. The files of types 11 and 12 are neither written
  // nor counted as missing.
  fx.objectFile("34", act(11), "упд.pdf", "U");
  fx.objectFile("34", act(12), "торг.pdf", "G");
  fx.objectFile("30", act(QVariant()), "акт.pdf", "A");
  fx.objectFile("33", act(1), "кс2.xlsx", "K");
  fx.objectFile("33", act(10), "кс3.xlsx", "L");
  fx.ins("SHET", {{"DOC_ID", dog}});  // no files: no folder
  fx.ins("DOVER", {{"DOG_ID", dog}});
  const qint64 goodsList = fx.ins("DOC_SPECIF", {{"DOG_ID", dog}});
  fx.objectFile("36", QString::number(goodsList), "перечень.pdf", "P");

  const FolderExportResult r = fx.run(ExportMode::Contract, {dog});
  QCOMPARE(r.objects, 1);
  // One contract file, two generated documents and seven files of related objects.
  QCOMPARE(r.written, 10);
  QCOMPARE(r.missing, 0);
  QCOMPARE(fileexporttest::tree(fx.out.path()),
           fileexporttest::sorted({"123/Акт сверки.docx: PK\x03\x04W", "123/КС/кс2.xlsx: K", "123/КС/кс3.xlsx: L", "123/Акты/акт.pdf: A",
                                   "123/Внутренние документы/служебка.docx: I", "123/Спецификации/перечень.pdf: P",
                                   "123/Счёт на оплату.doc: T", "123/Счета/счёт.pdf: B",
                                   "123/Судебные дела/иск.pdf: S", "123/договор.pdf: D"}));
  // The whole list is compared, so a row without files, such as the one in DOVER, must not leave
  // an empty folder behind.
  QCOMPARE(fileexporttest::folders(fx.out.path()),
           fileexporttest::sorted({"123", "123/КС", "123/Акты", "123/Внутренние документы", "123/Спецификации",
                                   "123/Счета", "123/Судебные дела"}));

  // A contract without files still gets its folder.
  const qint64 empty = fx.ins("Dogovor", {{"Noner_doc", "ООО \"Ромашка\" 5"}});
  QCOMPARE(fx.run(ExportMode::Contract, {empty}).written, 0);
  QVERIFY(QFileInfo(QDir(fx.out.path()).filePath("ООО Ромашка 5")).isDir());
}

// Each row gives a text, the folder name the export makes of it and whether makeExportFolder()
// accepts the text unchanged. The two follow different rules: the export repairs a name, the other
// function refuses it.
void FileExportTest::folderNames_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<bool>("newFolder");  // makeExportFolder takes it as it is
  QTest::newRow("slash") << "12/3" << "123" << false;
  // Quotes are dropped from an export folder's name but allowed in a folder the user names.
  QTest::newRow("quotes") << "ООО \"Лютик\"" << "ООО Лютик" << true;
  QTest::newRow("backslash and bar") << "a\\b|c" << "abc" << false;
  // exportFolderName() keeps outer blanks. The trimmed names in counterpartiesOfAList() and
  // otherObjects() are therefore trimmed before or outside it.
  QTest::newRow("blanks kept") << " 7 " << " 7 " << true;
  QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << "ab" << false;
  // A name that would mean the parent folder, the folder itself or nothing at all becomes "_", so
  // an object always gets a folder of its own below the root.
  QTest::newRow("dot dot") << ".." << "_" << false;
  QTest::newRow("dot") << "." << "_" << false;
  QTest::newRow("only separators") << "/\\|\"" << "_" << false;
  QTest::newRow("empty") << "" << "_" << false;
  // Without its slash "../.." is four dots, an ordinary name that leads nowhere, so it is not
  // replaced by "_".
  QTest::newRow("dots kept inside") << "../.." << "...." << false;
}

void FileExportTest::folderNames() {
  QFETCH(QString, text);
  QFETCH(QString, folder);
  QFETCH(bool, newFolder);
  QCOMPARE(exportFolderName(text), folder);
  if (text.isEmpty()) return;  // a blank name is never asked for
  QTemporaryDir parent;
  if (newFolder) {
    QCOMPARE(makeExportFolder(parent.path(), text), QDir(parent.path()).filePath(text));
    QVERIFY(QFileInfo(QDir(parent.path()).filePath(text)).isDir());
  } else {
    QVERIFY_THROWS_EXCEPTION(FileReadError, makeExportFolder(parent.path(), text));
    // A refused name must leave nothing behind, not even part of a path.
    QVERIFY(QDir(parent.path()).isEmpty());
  }
}

void FileExportTest::namesStayInsideTheRoot() {
  Fx fx;
  // The export root lies one level below the output directory. From the folder "_", the path
  // ../../x.txt would end beside the root, where the tree() call below would still list it.
  const QString root = QDir(fx.out.path()).filePath("корень");
  QDir().mkpath(root);
  const qint64 dog = fx.ins("Dogovor", {{"Noner_doc", ".."}});
  fx.contractFile(dog, "../../x.txt", QByteArray("1"));
  fx.contractFile(dog, "..\\y.txt", QByteArray("2"));
  fx.ins("tab_dop", {{"DOG_ID", dog}, {"pole3", "../../z"}, {"FILE_DATA", QByteArray("3")}});
  QCOMPARE(exportFilesToFolders(fx.session, ExportMode::Contract, {dog}, root).written, 3);
  // A file name keeps only what follows its last separator, in either style of slash. A folder
  // name instead loses the separators and keeps the rest.
  QCOMPARE(fileexporttest::tree(fx.out.path()), fileexporttest::sorted({"корень/_/x.txt: 1", "корень/_/y.txt: 2", "корень/_/z.doc: 3"}));
}

void FileExportTest::clashingNamesAreAllKept() {
  Fx fx;
  const qint64 dog = fx.ins("Dogovor", {{"Noner_doc", "7"}});
  // A file the user already had there stays as it was.
  QDir().mkpath(QDir(fx.out.path()).filePath("7"));
  QFile old(QDir(fx.out.path()).filePath("7/скан.pdf"));
  QVERIFY(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  // The plain name is already taken on disk, so all three files need a number in front.
  for (const char* body : {"1", "2", "3"}) fx.contractFile(dog, "скан.pdf", QByteArray(body));
  // A generated document gets .doc added, so these two become скан.pdf.doc and clash with each
  // other, not with the contract files.
  fx.ins("tab_dop", {{"DOG_ID", dog}, {"pole3", "скан.pdf"}, {"FILE_DATA", QByteArray("t")}});
  fx.ins("tab_dop", {{"DOG_ID", dog}, {"pole3", "скан.pdf"}, {"FILE_DATA", QByteArray("u")}});
  QCOMPARE(fx.run(ExportMode::Contract, {dog}).written, 5);

  const QStringList got = fileexporttest::tree(QDir(fx.out.path()).filePath("7"));
  // The old file and the five written ones.
  QCOMPARE(got.size(), 6);
  QVERIFY(got.contains("скан.pdf: old"));
  QStringList bodies;
  for (const QString& line : got) {
    if (line == QStringLiteral("скан.pdf: old")) continue;
    // Contract files: "NNNNN_ name"; generated documents: the number right before the name.
    const bool contractForm = QRegularExpression("^\\d{1,5}_ скан\\.pdf: [123]$").match(line).hasMatch();
    const bool templateForm = QRegularExpression("^(\\d{1,5})?скан\\.pdf\\.doc: [tu]$").match(line).hasMatch();
    QVERIFY2(contractForm || templateForm, qPrintable(line));
    // The last character of a line is the body. Sorted, the five must be exactly those inserted,
    // so no file has overwritten another.
    bodies << line.right(1);
  }
  bodies.sort();
  QCOMPARE(bodies, (QStringList{"1", "2", "3", "t", "u"}));
}

void FileExportTest::counterpartiesOfAList() {
  Fx fx;
  // The folder is the trimmed name without its quotes, a blank and the INN: "ООО Ромашка
  // 7701234567". Where the INN is empty, as for the next row, no blank is left at the end.
  const qint64 a = fx.ins("ContrAgent", {{"name_agent", "  ООО \"Ромашка\" "}, {"INN", "7701234567"}});
  const qint64 b = fx.ins("ContrAgent", {{"name_agent", "Лютик"}, {"INN", ""}});
  const qint64 c = fx.ins("ContrAgent", {{"name_agent", "Без файлов"}});
  // For this kind the object key is three underscores and the row's key; the bare key used further
  // down does not match.
  fx.objectFile("9", "___" + QString::number(a), "устав.pdf", "R");
  fx.objectFile("9", "___" + QString::number(a), "сайт", QVariant(), true);
  fx.objectFile("9", "___" + QString::number(b), "выписка.pdf", "L");
  fx.objectFile("9", QString::number(b), "не его.pdf", "N");  // another kind's key form
  fx.objectFile("9", "___" + QString::number(b), "", "E");     // no name: skipped

  const FolderExportResult r = fx.run(ExportMode::Counterparty, {a, b, c});
  // A counterparty without files counts as an object too and gets its folder.
  QCOMPARE(r.objects, 3);
  QCOMPARE(fileexporttest::tree(fx.out.path()),
           fileexporttest::sorted({"ООО Ромашка 7701234567/устав.pdf: R", "Лютик/выписка.pdf: L"}));
  QVERIFY(QFileInfo(QDir(fx.out.path()).filePath("Без файлов")).isDir());
}

void FileExportTest::otherObjects() {
  Fx fx;
  // The blanks around the number are trimmed and the slash dropped, which gives the folder Д-12.
  const qint64 d = fx.ins("DOVER", {{"NOMER", " Д-1/2 "}});
  fx.objectFile("7", QString::number(d), "доверенность.pdf", "P");
  fx.objectFile("4", QString::number(d), "чужой вид.pdf", "X");
  QCOMPARE(fx.run(ExportMode::Other, {d}, &powerOfAttorneyExportKind()).written, 1);
  QCOMPARE(fileexporttest::tree(fx.out.path()), QStringList{"Д-12/доверенность.pdf: P"});

  // A description that does not fit the schema is refused before any SQL is built from it.
  OtherExportKind bad = powerOfAttorneyExportKind();
  // Only this field differs from the description that worked above, so the refusal can come from
  // nothing else.
  bad.nameColumn = QStringLiteral("NOMER\" FROM DOVER; --");
  QVERIFY_THROWS_EXCEPTION(FileReadError, fx.run(ExportMode::Other, {d}, &bad));
}

void FileExportTest::storeBodiesAndMissingOnes() {
  // The same case runs over both stores, with a new database each time. Blob comes first, so its
  // checks are done before a skip for the second store ends the function.
  for (const kvtest::Store store : {kvtest::Store::Blob, kvtest::Store::Embedded}) {
    Fx fx(store);
    if (!fx.ready()) QSKIP(qPrintable(fx.error));
    const qint64 dog = fx.ins("Dogovor", {{"Noner_doc", "1"}});
    // Goes through AddContractFile(), so the body lands wherever the store under test keeps it,
    // and the export has to fetch it from there.
    const std::optional<qint64> stored = AddContractFile(fx.session, dog, fx.writeFile("хранится.txt", "S"));
    QVERIFY(stored);
    fx.contractFile(dog, "пропал.txt", QVariant());  // the row without its body
    const qint64 docKey = fx.ins("DOC", {{"DOG_ID", dog}});
    const ObjectOwner owner{"4", QString::number(docKey), {}};
    AddObjectFile(fx.session, owner, fx.writeFile("док.txt", "O"));
    fx.objectFile("4", QString::number(docKey), "нет тела.txt", QVariant());

    const FolderExportResult r = fx.run(ExportMode::Contract, {dog});
    QCOMPARE(r.written, 2);
    // The two rows without a body are counted and passed over; they do not stop the export.
    QCOMPARE(r.missing, 2);
    QCOMPARE(fileexporttest::tree(fx.out.path()), fileexporttest::sorted({"1/Внутренние документы/док.txt: O", "1/хранится.txt: S"}));
    QVERIFY(exportDoneMessage(r).startsWith("Экспорт завершен!"));
    QVERIFY(exportDoneMessage(r).contains(": 2."));
    // With nothing missing, the message is the first sentence alone.
    QCOMPARE(exportDoneMessage({1, 2, 0}), QString("Экспорт завершен!"));
  }
}

void FileExportTest::folderThatCannotBeMadeStops() {
  Fx fx;
  const qint64 first = fx.ins("Dogovor", {{"Noner_doc", "A"}});
  const qint64 blocked = fx.ins("Dogovor", {{"Noner_doc", "B"}});
  const qint64 last = fx.ins("Dogovor", {{"Noner_doc", "C"}});
  fx.contractFile(first, "a.txt", QByteArray("a"));
  fx.contractFile(last, "c.txt", QByteArray("c"));
  // An existing plain file keeps a folder of the same name from being made, which works on any
  // platform and needs no access rights.
  QFile plain(QDir(fx.out.path()).filePath("B"));  // a file where the folder should go
  QVERIFY(plain.open(QIODevice::WriteOnly));
  plain.close();
  try {
    fx.run(ExportMode::Contract, {first, blocked, last});
    QFAIL("the export went on");
  } catch (const FileReadError& e) {
    QVERIFY2(e.message().contains(QDir(fx.out.path()).filePath("B")), qPrintable(e.message()));
  }
  // What was written before the stop stays, the blocking file is unchanged and contract C is not
  // reached.
  QCOMPARE(fileexporttest::tree(fx.out.path()), (QStringList{"A/a.txt: a", "B: "}));
}

void FileExportTest::windowExportsAndMakesFolders() {
  Fx fx;
  const qint64 a = fx.ins("ContrAgent", {{"name_agent", "Ромашка"}, {"INN", "77"}});
  fx.objectFile("9", "___" + QString::number(a), "устав.pdf", "R");
  ui::TDogExportFolder w(fx.session);
  // Moves the tree from the home folder, where the window starts, to the test's own directory.
  w.setRootPath(fx.out.path());
  w.prepare(ExportMode::Counterparty, {a});
  w.show();
  QCOMPARE(w.windowTitle(), QString("Выгрузка файлов по контрагентам"));

  // Nothing chosen, or a folder that is not there: said, and nothing is written.
  w.folderTree()->setCurrentIndex({});
  // Taking away the choice in the tree also empties the path field, so the export has no target.
  QVERIFY(w.pathEdit()->text().isEmpty());
  QTest::mouseClick(w.exportButton(), Qt::LeftButton);
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls()[0].text, QString("Выберите папку для выгрузки."));
  w.pathEdit()->setText(QDir(fx.out.path()).filePath("нет такой"));
  w.runExport();
  QCOMPARE(dialogs_.calls().size(), 2);
  QVERIFY(dialogs_.calls()[1].text.endsWith("нет. Выберите папку для выгрузки."));
  QVERIFY(QDir(fx.out.path()).isEmpty());
  dialogs_.clear();

  // A name that would leave the chosen folder is refused; a plain one is made and chosen.
  QVERIFY(w.selectPath(fx.out.path()));
  // The answer is set before createFolder() asks for it. Two dialogs follow: the question for the
  // name, then the refusal.
  dialogs_.answerInput(true, QStringLiteral("../вне"));
  w.createFolder();
  QCOMPARE(dialogs_.calls().size(), 2);
  QCOMPARE(dialogs_.calls()[0].caption, QString("Задайте название новой папки"));
  QCOMPARE(dialogs_.calls()[0].text, QString("Название новой папки"));
  QVERIFY(dialogs_.calls()[1].text.startsWith("Название папки не может"));
  QVERIFY(!QFileInfo::exists(QDir(fx.out.path()).filePath("../вне")));
  dialogs_.answerInput(true, QStringLiteral("выгрузка"));
  w.createFolder();
  const QString target = QDir(fx.out.path()).filePath("выгрузка");
  // The new folder becomes the chosen one, so the export below writes into it and not into the
  // folder above.
  QCOMPARE(w.selectedPath(), target);

  QTest::mouseClick(w.exportButton(), Qt::LeftButton);
  QCOMPARE(dialogs_.calls().last().text, QString("Экспорт завершен!"));
  QCOMPARE(fileexporttest::tree(target), QStringList{"Ромашка 77/устав.pdf: R"});
  // After the export the window is ready for another: the button works again and the progress text
  // is gone.
  QVERIFY(w.exportButton()->isEnabled());
  QVERIFY(w.groupLabel()->text().isEmpty());

  // Closing clears the mode: "Выгрузить" then does nothing until the window is prepared again.
  QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
  QVERIFY(!w.mode());
  // The record still holds the earlier dialogs, so the count is compared with itself and not with
  // zero.
  const int calls = int(dialogs_.calls().size());
  w.runExport();
  QCOMPARE(int(dialogs_.calls().size()), calls);
}

void FileExportTest::windowStartsAtHomeAndGoesUp() {
  Fx fx;
  ui::TDogExportFolder w(fx.session);
  QCOMPARE(w.rootPath(), QDir::cleanPath(QDir::homePath()));
  QCOMPARE(w.selectedPath(), QDir::cleanPath(QDir::homePath()));

  // A folder typed into the path field and Enter: chosen and shown in the tree, which then starts
  // at its parent.
  const QString base = QDir(fx.out.path()).filePath("база");
  QVERIFY(QDir().mkpath(QDir(base).filePath("архив/2026")));
  w.show();
  const QString deep = QDir(base).filePath("архив/2026");
  w.pathEdit()->setText(QDir::toNativeSeparators(deep));
  QTest::keyClick(w.pathEdit(), Qt::Key_Return);
  QCOMPARE(w.selectedPath(), deep);
  QCOMPARE(w.rootPath(), QDir(base).filePath("архив"));
  QCOMPARE(w.folderTree()->currentIndex().data().toString(), QString("2026"));

  // Typing marks the typed folder in the tree when it shows it, and nothing otherwise.
  w.pathEdit()->setText(QDir::toNativeSeparators(deep));
  // Moves the cursor to the end without selecting, so Backspace takes off just the last digit.
  // That leaves "202", a folder that does not exist, and the tree's choice goes.
  w.pathEdit()->end(false);
  QTest::keyClick(w.pathEdit(), Qt::Key_Backspace);
  QVERIFY(!w.folderTree()->currentIndex().isValid());
  QTest::keyClick(w.pathEdit(), Qt::Key_6);
  QCOMPARE(w.folderTree()->currentIndex().data().toString(), QString("2026"));
  QCOMPARE(w.pathEdit()->text(), QDir::toNativeSeparators(deep));

  // The way up: the tree shows the folder above with the one it showed chosen, up to the top.
  QTest::mouseClick(w.upButton(), Qt::LeftButton);
  QCOMPARE(w.rootPath(), base);
  QCOMPARE(w.selectedPath(), QDir(base).filePath("архив"));
  // A row chosen in the tree goes into the field.
  w.folderTree()->setCurrentIndex(static_cast<QFileSystemModel*>(w.folderTree()->model())->index(deep));
  QCOMPARE(w.selectedPath(), deep);
  // Climbs until the button is disabled. The limit of 64 steps ends the loop even if that never
  // happens, and the checks below then fail instead of the test hanging.
  for (int i = 0; i < 64 && w.upButton()->isEnabled(); ++i) w.goUp();
  QVERIFY(QDir(w.rootPath()).isRoot());
  QVERIFY(!w.upButton()->isEnabled());
}

KV_TEST(FileExportTest)
#include "test_fileexport.moc"
