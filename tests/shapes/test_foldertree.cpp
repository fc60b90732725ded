#include <QTest>

#include "core/db/database.h"
#include "core/rights.h"
#include "core/shapes/foldertree.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv::shapes;

namespace {

// Two folder tables of the two column families: the document folders of one document kind
// (ID / NAMEPAPKA / PARENT, several trees in one table) and the letter folders (KOD / NAME_PAPKA
// / IS_PARENT).
FolderTable documentFolders() {
  FolderTable t{QStringLiteral("PAPKI_DOC"), QStringLiteral("ID"), QStringLiteral("NAMEPAPKA"), QStringLiteral("PARENT")};
  t.scopeColumn = QStringLiteral("TYPES");
  t.scopeValue = 2;
  t.newFolderValues = {{QStringLiteral("IMAGEINDEX"), 0}};
  t.members(QStringLiteral("ACT"), QStringLiteral("ID"), QStringLiteral("PAPKADOC"));
  t.countCondition = QStringLiteral("TYPE_ACT = 2");
  t.editRight = QStringLiteral("IS_DOC");
  return t;
}

FolderTable letterFolders() {
  FolderTable t{QStringLiteral("PAPKI_LETER"), QStringLiteral("KOD"), QStringLiteral("NAME_PAPKA"), QStringLiteral("IS_PARENT")};
  t.members(QStringLiteral("Letters"), QStringLiteral("KOD"), QStringLiteral("PAPKA"));
  t.editRight = QStringLiteral("IS_LET");
  t.collapseFlag = QStringLiteral("CLOSE_LETTER_FOLDER");
  return t;
}

FolderTable family(const QString& name) { return name == QLatin1String("documents") ? documentFolders() : letterFolders(); }

struct FolderTreeFixture : kvtest::SessionDb {
  FolderTable t;
  qint64 root = 0;
  explicit FolderTreeFixture(const QString& name) : t(family(name)) { root = ensureRootFolder(db, t); }

  qint64 folder(const QString& name, qint64 parent = 0) {
    QVariantMap v{{t.nameColumn, name}, {t.parentColumn, parent}};
    if (!t.scopeColumn.isEmpty()) v.insert(t.scopeColumn, t.scopeValue);
    return db.insert(t.table, v);
  }
  qint64 member(qint64 folderKey) {
    QVariantMap v{{t.memberColumn, folderKey}};
    if (t.table == QLatin1String("PAPKI_DOC")) v.insert(QStringLiteral("TYPE_ACT"), 2);
    return db.insert(t.memberTable, v);
  }
  qint64 parentOf(qint64 key) const {
    return value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(t.parentColumn, t.table, t.keyColumn), {key}).toLongLong();
  }
  QVariant folderOf(qint64 member) const {
    return value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(t.memberColumn, t.memberTable, t.memberKey), {member});
  }
  // The tree's own folders (the table may hold other kinds' trees).
  int folders() const {
    if (t.scopeColumn.isEmpty()) return count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.table));
    return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(t.table, t.scopeColumn), {t.scopeValue});
  }
};

}  // namespace

class FolderTreeTest : public QObject {
  Q_OBJECT
 private slots:
  void families_data();
  void movesRefuseCycles_data() { families_data(); }
  void movesRefuseCycles();
  void deletionMovesEverythingUp_data() { families_data(); }
  void deletionMovesEverythingUp();
  void systemFoldersStay_data() { families_data(); }
  void systemFoldersStay();
  void countsBelongToTheSession_data() { families_data(); }
  void countsBelongToTheSession();
  void theRightIsCheckedByTheLogic_data() { families_data(); }
  void theRightIsCheckedByTheLogic();
  void shownTreeTakesEachFolderOnce();
  void ownRootAboveStoredFolders();
  void rootAndDeletionVariants_data();
  void rootAndDeletionVariants();
  void topAndSubfolderCommandsJournal();
  void cardFolderOfAMissingFolder();
};

void FolderTreeTest::families_data() {
  QTest::addColumn<QString>("family");
  QTest::newRow("ID / NAMEPAPKA / PARENT") << "documents";
  QTest::newRow("KOD / NAME_PAPKA / IS_PARENT") << "letters";
}

void FolderTreeTest::movesRefuseCycles() {
  QFETCH(QString, family);
  FolderTreeFixture f(family);
  const qint64 a = f.folder("A"), b = f.folder("B", a), c = f.folder("C", b), d = f.folder("D");
  for (qint64 target : {a, b, c}) {
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, moveFolder(f.session, f.t, a, target));
    QCOMPARE(f.parentOf(a), 0);
  }
  QVERIFY(!folderMoveRefusal(readFolderTree(f.db, f.t), a, c).isEmpty());
  moveFolder(f.session, f.t, c, d);
  QCOMPARE(f.parentOf(c), d);
  moveFolder(f.session, f.t, d, a);  // D (with C) under A: no loop
  QCOMPARE(f.parentOf(d), a);
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, moveFolder(f.session, f.t, a, c));
  // A loop left in the table by an older program (A under C): the walks end, and a move is
  // refused only where it would close another loop.
  f.db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(f.t.table, f.t.parentColumn, f.t.keyColumn), {c, a});
  const FolderTree looped = readFolderTree(f.db, f.t);
  QCOMPARE(looped.subtreeIds(a).size(), 4);
  QVERIFY(folderMoveRefusal(looped, b, d).isEmpty());
  QVERIFY(!folderMoveRefusal(looped, d, b).isEmpty());
}

void FolderTreeTest::deletionMovesEverythingUp() {
  QFETCH(QString, family);
  FolderTreeFixture f(family);
  const qint64 a = f.folder("A"), b = f.folder("B", a), c = f.folder("C", b);
  const qint64 inB = f.member(b), inC = f.member(c), inA = f.member(a);
  const FolderDeletion plan = planFolderDeletion(f.db, f.t, b);
  QCOMPARE(plan.newParent, a);
  QCOMPARE(plan.targetName, QStringLiteral("A"));
  QCOMPARE(plan.subfolders, 1);
  QCOMPARE(plan.members, 1);
  deleteFolder(f.session, f.t, b);
  QCOMPARE(f.parentOf(c), a);
  QCOMPARE(f.folderOf(inB).toLongLong(), a);
  QCOMPARE(f.folderOf(inC).toLongLong(), c);
  // A top-level folder: its sub-folders go to the top, its records to "Все".
  deleteFolder(f.session, f.t, a);
  QCOMPARE(f.parentOf(c), 0);
  QCOMPARE(f.folderOf(inA).toLongLong(), f.root);
  QCOMPARE(f.folderOf(inB).toLongLong(), f.root);
  QCOMPARE(f.folders(), 2);  // "Все" and C
  // A folder gone meanwhile: refused with the message, nothing else touched.
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, deleteFolder(f.session, f.t, b));
}

void FolderTreeTest::systemFoldersStay() {
  QFETCH(QString, family);
  FolderTreeFixture f(family);
  const qint64 deleted = f.folder("Удалённые"), a = f.folder("A");
  QCOMPARE(ensureRootFolder(f.db, f.t), f.root);  // made once
  for (qint64 id : {f.root, deleted}) {
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, renameFolder(f.session, f.t, id, "Другое"));
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, deleteFolder(f.session, f.t, id));
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, moveFolder(f.session, f.t, id, a));
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, moveFolder(f.session, f.t, a, id));
  }
  const FolderTree tree = readFolderTree(f.db, f.t);
  QVERIFY(!memberDropRefusal(f.t, tree, f.root).isEmpty());
  QVERIFY(!memberDropRefusal(f.t, tree, deleted).isEmpty());
  QVERIFY(memberDropRefusal(f.t, tree, a).isEmpty());
  for (const QString& bad : {QString("   "), QString(" Все "), QString("Удалённые")})
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, addFolder(f.session, f.t, a, bad));
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, addFolder(f.session, f.t, a, QString(256, QChar(u'я'))));
  // Typed names are values, never SQL; a folder added with "Все" chosen stands at the top.
  const qint64 odd = addFolder(f.session, f.t, f.root, "  Б;'\"%  ");
  QCOMPARE(f.value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(f.t.nameColumn, f.t.table, f.t.keyColumn), {odd})
               .toString(),
           QStringLiteral("Б;'\"%"));
  QCOMPARE(f.parentOf(odd), 0);
  QCOMPARE(f.parentOf(addFolder(f.session, f.t, odd, "Ниже")), odd);
  const QString scope = f.t.scopeColumn.isEmpty() ? QString() : QStringLiteral(" AND %1 = 2").arg(f.t.scopeColumn);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN ('Все', 'Удалённые')%3").arg(f.t.table, f.t.nameColumn, scope)),
           2);
}

void FolderTreeTest::countsBelongToTheSession() {
  QFETCH(QString, family);
  FolderTreeFixture f(family);
  const qint64 a = f.folder("A"), b = f.folder("B", a), c = f.folder("C");
  f.member(a);
  f.member(b);
  f.member(b);
  f.member(0);
  const FolderTree t = readFolderTree(f.db, f.t);
  QCOMPARE(t.find(a)->count, 3);
  QCOMPARE(t.find(b)->count, 2);
  QCOMPARE(t.find(c)->count, 0);
  QCOMPARE(t.find(f.root)->count, 4);
  if (f.db.columns(f.t.table).contains(QStringLiteral("COUNTS")))
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE COUNTS IS NOT NULL").arg(f.t.table)), 0);
  // A loop of parents neither hangs the counts nor counts a record twice.
  f.db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(f.t.table, f.t.parentColumn, f.t.keyColumn), {b, a});
  QCOMPARE(readFolderTree(f.db, f.t).find(a)->count, 3);
  if (!f.t.scopeColumn.isEmpty()) {
    // Another kind's folders and records are another tree.
    f.db.exec("INSERT INTO PAPKI_DOC (NAMEPAPKA, PARENT, TYPES) VALUES ('Чужая', 0, 3)");
    f.db.exec("INSERT INTO ACT (PAPKADOC, TYPE_ACT) VALUES (0, 3)");
    const FolderTree again = readFolderTree(f.db, f.t);
    QCOMPARE(again.folders().size(), 4);
    QCOMPARE(again.find(f.root)->count, 4);
  }
}

void FolderTreeTest::theRightIsCheckedByTheLogic() {
  QFETCH(QString, family);
  FolderTreeFixture f(family);
  const qint64 a = f.folder("A"), d = f.folder("D");
  const qint64 x = f.member(a);
  f.restrict({f.t.editRight});
  QVERIFY_THROWS_EXCEPTION(kv::RightError, addFolder(f.session, f.t, a, "Новая"));
  QVERIFY_THROWS_EXCEPTION(kv::RightError, renameFolder(f.session, f.t, a, "Новая"));
  QVERIFY_THROWS_EXCEPTION(kv::RightError, moveFolder(f.session, f.t, a, d));
  QVERIFY_THROWS_EXCEPTION(kv::RightError, deleteFolder(f.session, f.t, a));
  QVERIFY_THROWS_EXCEPTION(kv::RightError, moveMembersToFolder(f.session, f.t, {x}, d));
  QCOMPARE(f.folders(), 3);
  QCOMPARE(f.parentOf(a), 0);
  QCOMPARE(f.folderOf(x).toLongLong(), a);
  // Another user's ban does not stop this one.
  f.restrict({QStringLiteral("IS_SPR_KONTR")});
  moveMembersToFolder(f.session, f.t, {x}, d);
  QCOMPARE(f.folderOf(x).toLongLong(), d);
}

void FolderTreeTest::shownTreeTakesEachFolderOnce() {
  // Все(1), Яблоко(2) > груша(3); 4 and 5 each other's parents; 6 its own; 7 under a missing one.
  const FolderTree t({{1, 0, "Все"},
                      {2, 0, "Яблоко"},
                      {3, 2, "груша"},
                      {4, 5, "Круг Б"},
                      {5, 4, "Круг А"},
                      {6, 6, "Сама"},
                      {7, 99, "Сирота"},
                      {8, 0, "Удалённые"}});
  QList<qint64> seen;
  std::function<void(qint64)> walk = [&](qint64 id) {
    seen << id;
    for (qint64 c : t.shownChildren(id, false)) walk(c);
  };
  for (qint64 id : t.shownTop(false)) walk(id);
  std::sort(seen.begin(), seen.end());
  QCOMPARE(seen, (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
  QCOMPARE(t.shownTop(false), (QList<qint64>{1, 2, 6, 7, 8, 4}));
  QCOMPARE(t.shownChildren(4, false), QList<qint64>{5});
  QCOMPARE(t.shownTop(true), (QList<qint64>{1, 8, 4, 6, 7, 2}));
  QCOMPARE(t.path(3), QStringLiteral("Яблоко\\груша"));
  QCOMPARE(t.path(5), QStringLiteral("Круг Б\\Круг А"));
  QCOMPARE(t.rootId(), 1);
  QVERIFY(t.isSystem(1) && t.isSystem(8) && !t.isSystem(2));
}

void FolderTreeTest::ownRootAboveStoredFolders() {
  kvtest::SessionDb f;
  FolderTable t = letterFolders();
  t.rules.storedRoot = false;
  f.db.exec("INSERT INTO PAPKI_LETER (KOD, NAME_PAPKA, IS_PARENT) VALUES (1, 'Входящие', NULL), (2, 'Архив', 1)");
  f.db.exec("INSERT INTO Letters (PAPKA) VALUES (2), (NULL)");
  QCOMPARE(ensureRootFolder(f.db, t), 0);
  QCOMPARE(f.count("SELECT COUNT(*) FROM PAPKI_LETER"), 2);  // nothing made
  const FolderTree tree = readFolderTree(f.db, t);
  QCOMPARE(tree.shownTop(false), QList<qint64>{0});
  QCOMPARE(tree.shownChildren(0, false), QList<qint64>{1});
  QCOMPARE(tree.find(0)->name, QStringLiteral("Все"));
  QCOMPARE(tree.find(0)->count, 2);
  QCOMPARE(tree.find(1)->count, 1);
  QVERIFY(folderCondition(t, tree, 0, QStringLiteral("q.PAPKA")).isEmpty());
  const kv::db::SqlPiece inbox = folderCondition(t, tree, 1, QStringLiteral("q.PAPKA"));
  QCOMPARE(inbox.binds, (QVariantList{1, 2}));
  // Deleting a top folder: its sub-folders to the top, its records to no folder.
  f.db.exec("INSERT INTO Letters (KOD, PAPKA) VALUES (10, 1)");
  deleteFolder(f.session, t, 1);
  QCOMPARE(f.value("SELECT IS_PARENT FROM PAPKI_LETER WHERE KOD = 2").toLongLong(), 0);
  QVERIFY(f.value("SELECT PAPKA FROM Letters WHERE KOD = 10").isNull());
}

// The variants a register declares: the root's stored name, drops onto the root, and where a
// deleted folder's records go. Tree: root > A > B, a record in B.
void FolderTreeTest::rootAndDeletionVariants_data() {
  QTest::addColumn<QString>("rootName");
  QTest::addColumn<bool>("dropsOnRoot");
  QTest::addColumn<int>("deleted");      // FolderTable::DeletedMembers
  QTest::addColumn<QString>("recordTo");  // "A", "root" or "B" (the deleted key kept)
  using M = FolderTable::DeletedMembers;
  QTest::newRow("\"Все\", no drops on it, records one level up") << "Все" << false << int(M::MoveUp) << "A";
  QTest::newRow("\" Все\" with its blank, drops on it, records keep the key") << " Все" << true << int(M::Keep) << "B";
  QTest::newRow("\"Все\", records to the root") << "Все" << false << int(M::ToRoot) << "root";
}

void FolderTreeTest::rootAndDeletionVariants() {
  QFETCH(QString, rootName);
  QFETCH(bool, dropsOnRoot);
  QFETCH(int, deleted);
  QFETCH(QString, recordTo);
  kvtest::SessionDb f;
  FolderTable t = letterFolders();
  t.rules.rootName = rootName;
  t.rules.dropsOnRoot = dropsOnRoot;
  t.rules.deletedMembers = FolderTable::DeletedMembers(deleted);
  const qint64 root = ensureRootFolder(f.db, t);
  QCOMPARE(ensureRootFolder(f.db, t), root);  // made once
  QCOMPARE(f.count("SELECT COUNT(*) FROM PAPKI_LETER"), 1);
  QCOMPARE(f.value("SELECT NAME_PAPKA FROM PAPKI_LETER").toString(), rootName);
  const qint64 a = addFolder(f.session, t, 0, "A");
  const qint64 b = addSubfolder(f.session, t, a, "B");
  f.db.exec("INSERT INTO Letters (KOD, PAPKA) VALUES (10, ?)", {b});
  const FolderTree tree = readFolderTree(f.db, t);
  QCOMPARE(tree.rootId(), root);
  QVERIFY(tree.isSystem(root));
  QVERIFY(folderCondition(t, tree, root, QStringLiteral("q.PAPKA")).isEmpty());  // the root lists every record
  QCOMPARE(memberDropRefusal(t, tree, root).isEmpty(), dropsOnRoot);
  QVERIFY(!subfolderRefusal(t, tree, root).isEmpty());  // no sub-folder of the root

  const FolderDeletion plan = planFolderDeletion(f.db, t, b);
  QCOMPARE(plan.keepsMembers, recordTo == QLatin1String("B"));
  deleteFolder(f.session, t, b);
  const qint64 expected = recordTo == QLatin1String("A") ? a : recordTo == QLatin1String("root") ? root : b;
  QCOMPARE(f.value("SELECT PAPKA FROM Letters WHERE KOD = 10").toLongLong(), expected);
  QVERIFY(!readFolderTree(f.db, t).find(b));
  if (dropsOnRoot) {
    moveMembersToFolder(f.session, t, {10}, root);
    QCOMPARE(f.value("SELECT PAPKA FROM Letters WHERE KOD = 10").toLongLong(), root);
  }
}

// A tree with "Папка" and "Подпапка": each journalled in its own words, a sub-folder refused
// without a folder chosen; the rename and deletion entries name the folder.
void FolderTreeTest::topAndSubfolderCommandsJournal() {
  kvtest::SessionDb f;
  FolderTable t = letterFolders();
  t.texts.addSubCommand = QStringLiteral("Подпапка");
  t.texts.noFolderChosen = QStringLiteral("Не выбран раздел!!!");
  t.texts.added = {QStringLiteral("Добавление папки"), QStringLiteral("Добавлена папка ' %1 '")};
  t.texts.addedSub = {QStringLiteral("Добавление папки"), QStringLiteral("Добавлена подпапка ' %1 '")};
  t.texts.renamed = {QStringLiteral("Изменение папки"), QStringLiteral("Изменена папка с '%1' на' %2 '")};
  t.texts.deleted = {QStringLiteral("Удаление папка"), QStringLiteral("Удален папки '%1'")};
  ensureRootFolder(f.db, t);
  const qint64 a = addFolder(f.session, t, 0, "A");
  const qint64 b = addSubfolder(f.session, t, a, "B");
  try {
    addSubfolder(f.session, t, 999, "C");
    QFAIL("a sub-folder of no folder");
  } catch (const kv::db::DbError& e) {
    QCOMPARE(e.message(), QStringLiteral("Не выбран раздел!!!"));
  }
  renameFolder(f.session, t, b, "B2");
  deleteFolder(f.session, t, b);
  QCOMPARE(f.journal(), (QStringList{"Добавление папки: Добавлена папка ' A '", "Добавление папки: Добавлена подпапка ' B '",
                                     "Изменение папки: Изменена папка с 'B' на' B2 '", "Удаление папка: Удален папки 'B2'"}));
}

// A card shows the record's folder; one the tree lacks by the kept name (the default) or as the
// register's hook says.
void FolderTreeTest::cardFolderOfAMissingFolder() {
  kvtest::SessionDb f;
  FolderTable t = letterFolders();
  const qint64 root = ensureRootFolder(f.db, t);
  const qint64 a = addFolder(f.session, t, 0, "A");
  const FolderTree tree = readFolderTree(f.db, t, false);
  QCOMPARE(cardFolder(t, tree, a, {}), std::optional<qint64>(a));
  QCOMPARE(cardFolder(t, tree, 999, QStringLiteral("A")), std::optional<qint64>(a));
  QCOMPARE(cardFolder(t, tree, 0, {}), std::nullopt);
  t.hooks.missingFolder = rootForMissingFolder;
  QCOMPARE(cardFolder(t, tree, 0, {}), std::optional<qint64>(root));
  QCOMPARE(cardFolder(t, tree, 999, {}), std::optional<qint64>(root));
  QStringList shown;
  for (const FolderChoice& c : folderChoices(tree)) shown << QString(c.depth, u'.') + c.name;
  QCOMPARE(shown, (QStringList{"Все", "A"}));
}

KV_TEST(FolderTreeTest)
#include "test_foldertree.moc"
