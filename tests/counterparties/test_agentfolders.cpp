/*
 * Checks the counterparty folder tree twice: as plain in-memory trees given as id, parent and
 * name, and as rows in a fixture database reached through a session. The first class drives the
 * walks, counts and edits of the counterparty folder table; the second covers the lists of
 * admitted users and then runs the same folder functions over a contract table described by hand.
 * A tree read earlier does not follow later writes, so the tests re-read rows after an edit. Two
 * conventions run through it: a refused edit throws and leaves the rows as they were, and
 * sub-folders of "Все" store an empty parent, not the id of "Все".
 */
#include <QTest>

#include "counterparties/agentfolders.h"
#include "counterparties/folderaccess.h"
#include "listfixture.h"
#include "testregistry.h"

using namespace kv::counterparties;
using namespace kv::shapes;

namespace {

// The table description that the counterparty tests hand to the folder functions; the contract
// test below builds its own instead.
const FolderTable& T() { return agentFolders(); }

}  // namespace

class AgentFolderTest : public QObject {
  Q_OBJECT
 private slots:
  void walksStopOnCycles();
  void countsCoverSubtrees();
  void rootIsMadeOnce();
  void addStandsAtTopUnderAll();
  void moveRefusals_data();
  void moveRefusals();
  void moveWritesOnlyWhenAllowed();
  void systemFoldersStay();
  void deletionMovesChildrenUp();
  void editingNeedsTheRight();
};

// Walks over damaged data must end and still give a usable answer, since stored parents can form a
// loop or point nowhere.
void AgentFolderTest::walksStopOnCycles() {
  // A(1) > B(2) > C(3); D(4) and E(5) are each other's parents (left by an older program).
  FolderTree t({{1, 0, "A"}, {2, 1, "B"}, {3, 2, "C"}, {4, 5, "D"}, {5, 4, "E"}, {6, 99, "Сирота"}});
  // The starting folder belongs to its own subtree and comes first.
  QCOMPARE(t.subtreeIds(1), (QList<qint64>{1, 2, 3}));
  // From 4 the walk reaches its child 5, whose child is 4 again; having met 4 already, it stops
  // with two ids.
  QCOMPARE(t.subtreeIds(4), (QList<qint64>{4, 5}));
  QCOMPARE(t.path(3), QStringLiteral("A\\B\\C"));
  QCOMPARE(t.path(1), QStringLiteral("A"));
  // The path climbs from D to its parent E and ends there, because E's parent is D once more.
  // Names are put outermost first, hence E before D.
  QCOMPARE(t.path(4), QStringLiteral("E\\D"));
  // Parent 99 is not in the tree, so the climb ends at once and the folder's own name is the whole
  // path.
  QCOMPARE(t.path(6), QStringLiteral("Сирота"));
  // An id that is not in the tree gives an empty path, not an error.
  QVERIFY(t.path(42).isEmpty());
}

// A folder's count takes in the members of its sub-folders, not just its own.
void AgentFolderTest::countsCoverSubtrees() {
  kvtest::ListFixture f;
  const qint64 a = f.folder("Поставщики"), b = f.folder("Москва", a), c = f.folder("Покупатели");
  f.agent("ООО «Ромашка»", {{"PAPKA", a}});
  f.agent("ООО «Лютик»", {{"PAPKA", b}});
  f.agent("ООО «Василёк»", {{"PAPKA", b}});
  f.agent("Без папки");
  const FolderTree t = readFolderTree(f.db, T());
  // One member of its own plus two in the sub-folder b make 3.
  QCOMPARE(t.find(a)->count, 3);
  QCOMPARE(t.find(b)->count, 2);
  QCOMPARE(t.find(c)->count, 0);
  // "Все" counts the counterparty without a folder too: three below a and one with no PAPKA make
  // 4.
  QCOMPARE(t.find(f.rootFolder())->count, 4);
  // Counted for the session that reads the tree: the shared rows are not written.
  QVERIFY(f.value("SELECT COUNTS FROM PAPKI_AGENT WHERE ID = ?", {a}).isNull());
  // A cycle in the stored tree neither hangs the counts nor counts a member twice.
  f.db.exec("UPDATE PAPKI_AGENT SET PARENT = ? WHERE ID = ?", {b, a});
  // Now a and b are each other's parents. The count of a must still be its own 1 plus the 2 of b,
  // each folder added once.
  QCOMPARE(readFolderTree(f.db, T()).find(a)->count, 3);
}

// Asking for the root creates it in an empty table and finds it afterwards, so repeated calls
// cannot leave two roots.
void AgentFolderTest::rootIsMadeOnce() {
  kvtest::ListFixture f;
  f.db.exec("DELETE FROM PAPKI_AGENT");
  const qint64 root = ensureRootFolder(f.db, T());
  // An id of 0 would be mistaken for the top-level mark kept in PARENT.
  QVERIFY(root > 0);
  // The second call must return the id made by the first; the row count below proves nothing was
  // inserted again.
  QCOMPARE(ensureRootFolder(f.db, T()), root);
  QCOMPARE(f.count("SELECT COUNT(*) FROM PAPKI_AGENT"), 1);
  QCOMPARE(f.count("SELECT COUNT(*) FROM PAPKI_AGENT WHERE NAMEPAPKA = 'Все' AND PARENT = 0"), 1);
}

// "Все" is the visible top but not the stored parent: a folder added under it gets PARENT 0, while
// one added under an ordinary folder gets that folder's id.
void AgentFolderTest::addStandsAtTopUnderAll() {
  kvtest::ListFixture f;
  // The blanks around the name are there on purpose; they must be gone from the stored row.
  const qint64 top = addFolder(f.session, T(), f.rootFolder(), "  Поставщики ");
  QCOMPARE(f.value("SELECT PARENT FROM PAPKI_AGENT WHERE ID = ?", {top}).toLongLong(), 0);
  QCOMPARE(f.value("SELECT NAMEPAPKA FROM PAPKI_AGENT WHERE ID = ?", {top}).toString(), QStringLiteral("Поставщики"));
  const qint64 sub = addFolder(f.session, T(), top, "Москва");
  QCOMPARE(f.value("SELECT PARENT FROM PAPKI_AGENT WHERE ID = ?", {sub}).toLongLong(), top);
  // Three names are refused: one that is empty once trimmed, and the two names reserved for system
  // folders.
  for (const QString& bad : {QString("   "), QString("Все"), QString("Удалённые")})
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, addFolder(f.session, T(), top, bad));
  // The parent has to exist at the time of writing, or the new folder would hang under an id that
  // no row has.
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, addFolder(f.session, T(), 999, "Ниже удалённой"));
}

// Cases for the move rule on a fixed tree of six folders, each with the folder, its target and
// whether the move may go ahead.
void AgentFolderTest::moveRefusals_data() {
  QTest::addColumn<int>("folder");
  QTest::addColumn<int>("target");
  QTest::addColumn<bool>("allowed");
  // 1 Все, 2 Удалённые, 3 A > 4 B > 5 C, 6 D
  QTest::newRow("into a sibling") << 5 << 6 << true;
  // C goes from B up to A. An ancestor is a valid target; the rule forbids descendants.
  QTest::newRow("up to a grandparent") << 5 << 3 << true;
  // A folder put into itself or into its own subtree would form a loop cut off from the top; these
  // three rows cover the depths 0, 1 and 2.
  QTest::newRow("into itself") << 3 << 3 << false;
  QTest::newRow("into its child") << 3 << 4 << false;
  QTest::newRow("into its grandchild") << 3 << 5 << false;
  QTest::newRow("Все moved") << 1 << 6 << false;
  QTest::newRow("Удалённые moved") << 2 << 6 << false;
  // System folders can be neither moved nor used as a target, even though D already stands at the
  // top under "Все".
  QTest::newRow("onto Все") << 6 << 1 << false;
  QTest::newRow("onto Удалённые") << 6 << 2 << false;
  QTest::newRow("missing target") << 6 << 42 << false;
}

// The rule needs just the tree and two ids, so no database is opened. It answers with the refusal
// text, and an empty text means the move is allowed.
void AgentFolderTest::moveRefusals() {
  QFETCH(int, folder);
  QFETCH(int, target);
  QFETCH(bool, allowed);
  const FolderTree t(
      {{1, 0, "Все"}, {2, 0, "Удалённые"}, {3, 0, "A"}, {4, 3, "B"}, {5, 4, "C"}, {6, 0, "D"}});
  QCOMPARE(folderMoveRefusal(t, folder, target).isEmpty(), allowed);
}

// The same rule at the level of writes: a refused move throws before the row changes, an allowed
// one stores the new parent.
void AgentFolderTest::moveWritesOnlyWhenAllowed() {
  kvtest::ListFixture f;
  const qint64 a = f.folder("A"), b = f.folder("B", a), d = f.folder("D");
  // B lies inside A, so this would close a loop; the next check shows A still at the top.
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, moveFolder(f.session, T(), a, b));
  QCOMPARE(f.value("SELECT PARENT FROM PAPKI_AGENT WHERE ID = ?", {a}).toLongLong(), 0);
  moveFolder(f.session, T(), b, d);
  QCOMPARE(f.value("SELECT PARENT FROM PAPKI_AGENT WHERE ID = ?", {b}).toLongLong(), d);
  // Counterparties may go into any existing folder, "Все" included, but not into a missing one.
  const qint64 x = f.agent("ООО «Ромашка»", {{"PAPKA", a}});
  // Unlike the parent of a folder, the folder of a counterparty does hold the real id of "Все".
  moveMembersToFolder(f.session, T(), {x}, f.rootFolder());
  QCOMPARE(f.value("SELECT PAPKA FROM ContrAgent WHERE \"Код\" = ?", {x}).toLongLong(), f.rootFolder());
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, moveMembersToFolder(f.session, T(), {x}, 999));
  // The refused move to 999 must leave the value of the last good move in place.
  QCOMPARE(f.value("SELECT PAPKA FROM ContrAgent WHERE \"Код\" = ?", {x}).toLongLong(), f.rootFolder());
  const FolderTree t = readFolderTree(f.db, T(), false);
  // The check for a drop is stricter than the write: moveMembersToFolder accepted this very target
  // a few lines above. The two rules are separate, and changing one must not change the other.
  QVERIFY(!memberDropRefusal(T(), t, f.rootFolder()).isEmpty());  // a drag onto "Все" is refused
  QVERIFY(memberDropRefusal(T(), t, d).isEmpty());
}

// "Все" and "Удалённые" can be neither renamed nor deleted, and no other folder may take their
// names.
void AgentFolderTest::systemFoldersStay() {
  kvtest::ListFixture f;
  // This test adds "Удалённые" itself, while "Все" comes with the fixture.
  const qint64 deleted = f.folder("Удалённые");
  for (qint64 id : {f.rootFolder(), deleted}) {
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, renameFolder(f.session, T(), id, "Другое"));
    QVERIFY_THROWS_EXCEPTION(kv::db::DbError, deleteFolder(f.session, T(), id));
  }
  // Both rows still carry their names, so the four refusals wrote nothing.
  QCOMPARE(f.count("SELECT COUNT(*) FROM PAPKI_AGENT WHERE NAMEPAPKA IN ('Все', 'Удалённые')"), 2);
  const qint64 a = f.folder("A");
  // Renaming into a reserved name would give the tree a second "Все".
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, renameFolder(f.session, T(), a, "Все"));
  // A quote, a semicolon and a percent sign must be stored unchanged, which holds as long as the
  // name reaches SQL as a bound value and not as part of the statement text.
  renameFolder(f.session, T(), a, "Б;'\"%");
  QCOMPARE(f.value("SELECT NAMEPAPKA FROM PAPKI_AGENT WHERE ID = ?", {a}).toString(), QStringLiteral("Б;'\"%"));
}

// Deleting a folder never deletes what it holds: the direct contents go one level up, and deeper
// levels stay where they are.
void AgentFolderTest::deletionMovesChildrenUp() {
  kvtest::ListFixture f;
  const qint64 a = f.folder("A"), b = f.folder("B", a), c = f.folder("C", b);
  const qint64 inB = f.agent("В B", {{"PAPKA", b}}), inC = f.agent("В C", {{"PAPKA", c}});
  // The plan describes the effect without writing it, so that it can be shown before the deletion.
  const FolderDeletion plan = planFolderDeletion(f.db, T(), b);
  QCOMPARE(plan.newParent, a);
  QCOMPARE(plan.targetName, QStringLiteral("A"));
  // Just the direct contents are counted: C is the one sub-folder and "В B" the one member. "В C"
  // stays in C and is left out.
  QCOMPARE(plan.subfolders, 1);
  QCOMPARE(plan.members, 1);
  deleteFolder(f.session, T(), b);
  QCOMPARE(f.value("SELECT PARENT FROM PAPKI_AGENT WHERE ID = ?", {c}).toLongLong(), a);
  QCOMPARE(f.value("SELECT PAPKA FROM ContrAgent WHERE \"Код\" = ?", {inB}).toLongLong(), a);
  // C itself was moved, so its member needs no change and keeps its folder.
  QCOMPARE(f.value("SELECT PAPKA FROM ContrAgent WHERE \"Код\" = ?", {inC}).toLongLong(), c);
  // A top-level folder: its sub-folders go to the top, its counterparties to "Все".
  deleteFolder(f.session, T(), a);
  // At the top the two kinds part ways: C gets PARENT 0, whereas the counterparty gets the id of
  // "Все".
  QCOMPARE(f.value("SELECT PARENT FROM PAPKI_AGENT WHERE ID = ?", {c}).toLongLong(), 0);
  QCOMPARE(f.value("SELECT PAPKA FROM ContrAgent WHERE \"Код\" = ?", {inB}).toLongLong(), f.rootFolder());
  // No folder is left pointing at a deleted parent, no counterparty at a deleted folder.
  QCOMPARE(f.count("SELECT COUNT(*) FROM PAPKI_AGENT p WHERE PARENT <> 0 AND NOT EXISTS "
                   "(SELECT 1 FROM PAPKI_AGENT q WHERE q.ID = p.PARENT)"),
           0);
  // A null PAPKA means no folder at all and is allowed, so such rows are left out of the check.
  QCOMPARE(f.count("SELECT COUNT(*) FROM ContrAgent WHERE PAPKA IS NOT NULL AND PAPKA NOT IN "
                   "(SELECT ID FROM PAPKI_AGENT)"),
           0);
}

// The editing right is tested inside the folder functions themselves, so a caller that forgets to
// ask is refused as well.
void AgentFolderTest::editingNeedsTheRight() {
  kvtest::ListFixture f;
  const qint64 a = f.folder("A"), d = f.folder("D");
  const qint64 x = f.agent("ООО «Ромашка»");
  // The ban comes after the set-up and before the five edits, which have valid arguments and could
  // fail for no other reason.
  f.banEditing();
  QVERIFY_THROWS_EXCEPTION(kv::RightError, addFolder(f.session, T(), a, "Новая"));
  QVERIFY_THROWS_EXCEPTION(kv::RightError, renameFolder(f.session, T(), a, "Новая"));
  QVERIFY_THROWS_EXCEPTION(kv::RightError, moveFolder(f.session, T(), a, d));
  QVERIFY_THROWS_EXCEPTION(kv::RightError, deleteFolder(f.session, T(), a));
  QVERIFY_THROWS_EXCEPTION(kv::RightError, moveMembersToFolder(f.session, T(), {x}, a));
  // "Все", A and D make 3: nothing was added or deleted. The two checks below show that neither
  // the folder nor the counterparty was moved.
  QCOMPARE(f.count("SELECT COUNT(*) FROM PAPKI_AGENT"), 3);
  QCOMPARE(f.count("SELECT COUNT(*) FROM PAPKI_AGENT WHERE PARENT <> 0"), 0);
  QVERIFY(f.value("SELECT PAPKA FROM ContrAgent WHERE \"Код\" = ?", {x}).isNull());
}

// Folders may name the users they admit. The tests go from reading such a list, through one
// contract folder, to the shared folder functions that enforce it by a hook.
class FolderAccessTest : public QObject {
  Q_OBJECT
 private slots:
  void wholeIds_data();
  void wholeIds();
  void contractFolder();
  void contractTreeOverTheModel();
};

// A list is compared by whole ids; a search for the digits as text would let user 3 in through
// "13" or "31".
void FolderAccessTest::wholeIds_data() {
  QTest::addColumn<QString>("inUser");
  QTest::addColumn<int>("user");
  QTest::addColumn<bool>("admitted");
  QTest::newRow("listed last") << "1,3" << 3 << true;
  QTest::newRow("listed first") << "1,3" << 1 << true;
  QTest::newRow("13 is not 1 or 3") << "1,3" << 13 << false;
  QTest::newRow("3 is not 13") << "13" << 3 << false;
  QTest::newRow("31 is not 3") << "31,5" << 3 << false;
  QTest::newRow("not listed") << "1,3" << 2 << false;
  // A semicolon separates ids as a comma does, and blanks around an id are ignored.
  QTest::newRow("blanks and semicolons") << " 1 ; 3 " << 3 << true;
  QTest::newRow("empty list admits all") << "" << 2 << true;
  QTest::newRow("blank list admits all") << "  " << 2 << true;
  // A blank list means no restriction, but a lone comma is a list that names nobody, so it shuts
  // everybody out instead of opening the folder.
  QTest::newRow("no id in it admits none") << "," << 1 << false;
}

void FolderAccessTest::wholeIds() {
  QFETCH(QString, inUser);
  QFETCH(int, user);
  QFETCH(bool, admitted);
  QCOMPARE(accessListAdmits(inUser, user), admitted);
}

// Looks the list up by folder id, first as a yes or no answer and then as a demand that throws.
void FolderAccessTest::contractFolder() {
  kvtest::ListFixture f;
  f.db.exec("INSERT INTO Papki (\"Код\", name_papka, in_user) VALUES (50, 'Закрытая', '1,3'), (51, 'Открытая', NULL)");
  QVERIFY(mayAccessContractFolder(f.db, 50, 3));
  QVERIFY(!mayAccessContractFolder(f.db, 50, 13));
  // A null list counts as an empty one and admits user 13.
  QVERIFY(mayAccessContractFolder(f.db, 51, 13));
  // A missing folder has no list either, yet it is refused; it must not be taken for an
  // unrestricted one.
  QVERIFY(!mayAccessContractFolder(f.db, 999, 3));
  f.session.userId = 13;
  // The exception is caught by hand because its message is compared too; QFAIL covers the case
  // where nothing is thrown.
  try {
    requireContractFolderAccess(f.session, 50);
    QFAIL("user 13 was admitted to a folder of users 1 and 3");
  } catch (const kv::RightError& e) {
    QCOMPARE(e.message(), QStringLiteral("У Вас нет прав доступа к данной папке"));
  }
}

// Shows that the folder functions depend on the table description alone: other column names, null
// at the top, a second name column and an access list need no code of their own.
void FolderAccessTest::contractTreeOverTheModel() {
  kvtest::ListFixture f;
  // The contract folders (key "Код", name_papka, IS_PARENT empty at the top, the name shown in
  // NAME_STR, the allowed users in in_user) declared over the shared folder tree.
  FolderTable t{"Papki", "Код", "name_papka", "IS_PARENT"};
  // Top-level folders store null here, where the counterparty table stores 0.
  t.topIsNull = true;
  // The listed columns repeat the name, so adding and renaming must write them together with
  // name_papka.
  t.nameCopies = {"NAME_STR"};
  t.members("Dogovor", "Код", "PAPK_ID");
  t.editRight = "IS_PAPK";
  t.collapseFlag = "CLOSE_DOG_FOLDER";
  t.accessColumn = "in_user";
  // The hook is asked before a folder is changed; without it the in_user list would have no effect
  // on renaming or deleting.
  t.hooks.requireAccess = requireListedFolderAccess;
  const qint64 root = ensureRootFolder(f.db, t);
  QCOMPARE(root, f.value("SELECT \"Код\" FROM Papki WHERE name_papka = 'Все'").toLongLong());  // the seeded one
  QVERIFY(readFolderTree(f.db, t).isSystem(f.value("SELECT \"Код\" FROM Papki WHERE name_papka = 'Удалённые'").toLongLong()));
  const qint64 closed = addFolder(f.session, t, root, "Закрытая");
  QVERIFY(f.value("SELECT IS_PARENT FROM Papki WHERE \"Код\" = ?", {closed}).isNull());
  QCOMPARE(f.value("SELECT NAME_STR FROM Papki WHERE \"Код\" = ?", {closed}).toString(), QStringLiteral("Закрытая"));
  const qint64 inner = addFolder(f.session, t, closed, "Вложенная");
  QCOMPARE(f.value("SELECT IS_PARENT FROM Papki WHERE \"Код\" = ?", {inner}).toLongLong(), closed);
  f.db.exec("UPDATE Papki SET in_user = '1,3' WHERE \"Код\" = ?", {closed});
  f.db.exec("INSERT INTO Dogovor (PAPK_ID) VALUES (?), (?)", {closed, inner});
  // One contract in the folder and one in its sub-folder make 2, as with counterparties.
  QCOMPARE(readFolderTree(f.db, t).find(closed)->count, 2);
  // An ordinary user not on the folder's list may not change it; one on it may.
  f.session.role = kv::kRoleUser;
  // Users 13 and 3 work under the same rights. Since user 3 succeeds below, it is the folder's
  // list that stops user 13.
  f.session.rights = kv::UserRights::restricted({});
  f.session.userId = 13;
  try {
    renameFolder(f.session, t, closed, "Открытая");
    QFAIL("user 13 renamed a folder of users 1 and 3");
  } catch (const kv::RightError& e) {
    QCOMPARE(e.message(), kNoFolderAccessMessage);
  }
  QVERIFY_THROWS_EXCEPTION(kv::RightError, deleteFolder(f.session, t, closed));
  f.session.userId = 3;
  renameFolder(f.session, t, closed, "Открытая");
  // The rename reaches the copied name as well, not just the main column.
  QCOMPARE(f.value("SELECT NAME_STR FROM Papki WHERE \"Код\" = ?", {closed}).toString(), QStringLiteral("Открытая"));
  deleteFolder(f.session, t, closed);
  // The sub-folder of a deleted top folder goes to the top, which this table marks by null and not
  // by 0.
  QVERIFY(f.value("SELECT IS_PARENT FROM Papki WHERE \"Код\" = ?", {inner}).isNull());
}

KV_TEST(AgentFolderTest)
KV_TEST(FolderAccessTest)
#include "test_agentfolders.moc"
