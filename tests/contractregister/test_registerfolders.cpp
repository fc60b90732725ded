#include <QTest>

#include "core/db/database.h"
#include "core/rights.h"
#include "core/shapes/foldertree.h"
#include "contractregister/contractlist.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;

class TestRegisterFolders : public QObject {
  Q_OBJECT
 private slots:
  void newFolders() {
    kvtest::RegisterDb f;
    const shapes::FolderTable& t = contractFolders();
    // Under "Все" or "Удалённые" a new folder is top-level.
    const qint64 top = shapes::addFolder(f.session, t, f.all, QStringLiteral("Новая"));
    QVERIFY(f.value(QStringLiteral("SELECT IS_PARENT FROM Papki WHERE \"Код\" = ?"), {top}).isNull());
    const qint64 top2 = shapes::addFolder(f.session, t, f.deleted, QStringLiteral("Ещё"));
    QVERIFY(f.value(QStringLiteral("SELECT IS_PARENT FROM Papki WHERE \"Код\" = ?"), {top2}).isNull());
    // Under a user folder it inherits that folder's denials.
    const qint64 sub = shapes::addFolder(f.session, t, f.denied, QStringLiteral("Вложенная"));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SETPAPK WHERE IDPAPK = ? AND USER_ID = 7"), {sub}), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT NAME_STR FROM Papki WHERE \"Код\" = ?"), {sub}).toString(), QStringLiteral("Вложенная"));
    QVERIFY(f.journal().contains(QStringLiteral("Добавление папки: Добавлена папка ' Вложенная '")));
    // The system names in any case and with "е" are refused; a longer name is accepted.
    for (const char* name : {"удалённые", "УДАЛЕННЫЕ", "все"}) {
      try {
        shapes::addFolder(f.session, t, f.all, QString::fromUtf8(name));
        QFAIL(name);
      } catch (const db::DbError& e) {
        QCOMPARE(e.message(), QStringLiteral("Папка с таким наименованием уже существует!"));
      }
    }
    QVERIFY(shapes::addFolder(f.session, t, f.all, QStringLiteral("Все договоры 2026")) > 0);
    // IS_PAPK forbids it.
    f.restrict({QStringLiteral("IS_PAPK")});
    QVERIFY_THROWS_EXCEPTION(RightError, shapes::addFolder(f.session, t, f.all, QStringLiteral("Нельзя")));
  }

  // A rename rewrites the folder name of the folder's own contracts, not of its sub-folders'.
  void rename() {
    kvtest::RegisterDb f;
    const qint64 inA = f.contract(QStringLiteral("1"), f.a);
    const qint64 inB = f.contract(QStringLiteral("2"), f.b);
    shapes::renameFolder(f.session, contractFolders(), f.a, QStringLiteral("A2"));
    QCOMPARE(f.value(QStringLiteral("SELECT Papka FROM Dogovor WHERE \"Код\" = ?"), {inA}).toString(), QStringLiteral("A2"));
    QCOMPARE(f.value(QStringLiteral("SELECT Papka FROM Dogovor WHERE \"Код\" = ?"), {inB}).toString(), QStringLiteral("B"));
    QVERIFY(f.journal().contains(QStringLiteral("Изменение папки: Папка изменена с ' A ' на ' A2 '")));
    try {
      shapes::renameFolder(f.session, contractFolders(), f.deleted, QStringLiteral("X"));
      QFAIL("system folder renamed");
    } catch (const db::DbError& e) {
      QCOMPARE(e.message(), QStringLiteral("Данная папка является системной и её нельзя изменить"));
    }
    // The allowed-user list of a folder keeps others out.
    f.db.exec(QStringLiteral("UPDATE Papki SET in_user = '3,12' WHERE \"Код\" = ?"), {f.b});
    f.restrict();
    QVERIFY_THROWS_EXCEPTION(RightError, shapes::renameFolder(f.session, contractFolders(), f.b, QStringLiteral("B2")));
  }

  // A folder with sub-folders stays; one without them goes with its contracts moved to
  // "Удалённые" and closed, its denials removed, all in one transaction.
  void deletion() {
    kvtest::RegisterDb f;
    const qint64 inA = f.contract(QStringLiteral("1"), f.a);
    const qint64 inD = f.contract(QStringLiteral("2"), f.denied);
    try {
      shapes::deleteFolder(f.session, contractFolders(), f.a);
      QFAIL("folder with sub-folders deleted");
    } catch (const db::DbError& e) {
      QCOMPARE(e.message(), QStringLiteral("У данной папки существуют вложенные папки. Необходимо удалить сначала вложенные папки!"));
    }
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Papki WHERE \"Код\" = ?"), {f.a}), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT PAPK_ID FROM Dogovor WHERE \"Код\" = ?"), {inA}).toLongLong(), f.a);

    shapes::deleteFolder(f.session, contractFolders(), f.denied);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Papki WHERE \"Код\" = ?"), {f.denied}), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SETPAPK WHERE IDPAPK = ?"), {f.denied}), 0);
    QCOMPARE(f.value(QStringLiteral("SELECT Papka || '|' || PAPK_ID || '|' || Sost FROM Dogovor WHERE \"Код\" = ?"), {inD}).toString(),
             QStringLiteral("Удалённые|%1|Закрыт").arg(f.deleted));
    QCOMPARE(f.value(QStringLiteral("SELECT Sost FROM Dogovor WHERE \"Код\" = ?"), {inA}).toString(), QStringLiteral("Открыт"));
    QVERIFY(f.journal().contains(QStringLiteral("Удаление папки: Удалена папка ' D '")));
    // Each contract the deletion closed has its own entry, bound to it.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Jurnal WHERE DOG_ID = ? AND VALUE_ADD = ?"),
                     {inD, QStringLiteral("Договор № '2' помещен в папку 'Удалённые' и закрыт: удалена папка 'D'")}),
             1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Jurnal WHERE DOG_ID = ?"), {inA}), 0);
    try {
      shapes::deleteFolder(f.session, contractFolders(), f.all);
      QFAIL("root deleted");
    } catch (const db::DbError& e) {
      QCOMPARE(e.message(), QStringLiteral("Данная папка является системной и её нельзя удалить"));
    }
  }

  // Moves: never into the folder's own subtree or a system folder; contracts take the folder's
  // key and name together.
  void moves() {
    kvtest::RegisterDb f;
    const shapes::FolderTable& t = contractFolders();
    const shapes::FolderTree tree = shapes::readFolderTree(f.db, t, false);
    QVERIFY(!shapes::folderMoveRefusal(tree, f.a, f.b).isEmpty());
    QVERIFY(!shapes::folderMoveRefusal(tree, f.a, f.a).isEmpty());
    QVERIFY(!shapes::folderMoveRefusal(tree, f.a, f.deleted).isEmpty());
    QVERIFY(!shapes::folderMoveRefusal(tree, f.all, f.a).isEmpty());
    QVERIFY_THROWS_EXCEPTION(db::DbError, shapes::moveFolder(f.session, t, f.a, f.b));
    QCOMPARE(f.value(QStringLiteral("SELECT IS_PARENT FROM Papki WHERE \"Код\" = ?"), {f.b}).toLongLong(), f.a);
    shapes::moveFolder(f.session, t, f.b, f.denied);
    QCOMPARE(f.value(QStringLiteral("SELECT IS_PARENT FROM Papki WHERE \"Код\" = ?"), {f.b}).toLongLong(), f.denied);

    const qint64 c1 = f.contract(QStringLiteral("1"), f.a);
    const qint64 c2 = f.contract(QStringLiteral("2"), f.a);
    QVERIFY(!shapes::memberDropRefusal(t, tree, f.all).isEmpty());
    QVERIFY(!shapes::memberDropRefusal(t, tree, f.deleted).isEmpty());
    shapes::moveMembersToFolder(f.session, t, {c1, c2}, f.b);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Dogovor WHERE PAPK_ID = ? AND Papka = 'B'"), {f.b}), 2);
  }
};

KV_TEST(TestRegisterFolders)
#include "test_registerfolders.moc"
