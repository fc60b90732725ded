#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include "core/shapes/foldertree.h"
#include "core/ui/shapes/folderpane.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;

namespace {

// A tree with "Папка" and "Подпапка", no sort box and no counts, as a register may declare it.
shapes::FolderTable twoCommandFolders() {
  shapes::FolderTable t{QStringLiteral("PAPKI_DOVER"), QStringLiteral("KOD"), QStringLiteral("NAME_PAPKA"),
                        QStringLiteral("IS_PARENT")};
  t.members(QStringLiteral("DOVER"), QStringLiteral("KOD"), QStringLiteral("PAPKA"));
  t.objectName = QStringLiteral("treeFolders");
  t.rules.rootName = QStringLiteral(" Все");
  t.rules.sortBox = false;
  t.rules.countColumn = false;
  t.texts.addCommand = QStringLiteral("Папка");
  t.texts.addSubCommand = QStringLiteral("Подпапка");
  t.texts.systemAddRefusal = QStringLiteral("Папка \"Все\" является системной и не может быть изменена!");
  return t;
}

qint64 parentOf(const kvtest::SessionDb& f, qint64 id) {
  return f.value(QStringLiteral("SELECT IS_PARENT FROM PAPKI_DOVER WHERE KOD = ?"), {id}).toLongLong();
}

}  // namespace

class FolderPaneTest : public QObject {
  Q_OBJECT
 private slots:
  void declaredCommandsAndColumns();
  void renameOffersTheCurrentName();
  void dropOntoOwnSubfolderIsTakenToSayWhy();
};

void FolderPaneTest::declaredCommandsAndColumns() {
  kvtest::SessionDb f;
  ui::FolderPane pane(f.session, twoCommandFolders());
  QVERIFY(pane.findChild<QAction*>(QStringLiteral("actFolderAddSub")));
  QCOMPARE(pane.findChild<QAction*>(QStringLiteral("actFolderAdd"))->text(), QStringLiteral("Папка"));
  QVERIFY(!pane.findChild<QCheckBox*>(QStringLiteral("checkSortFolders")));
  QCOMPARE(pane.model()->columnCount(), 1);
  const qint64 root = pane.tree().rootId();
  QVERIFY(root != 0);

  // "Папка" adds at the top, whatever is chosen.
  f.dialogs.answerInput(true, QStringLiteral("A"));
  pane.addFolder();
  const qint64 a = f.value(QStringLiteral("SELECT KOD FROM PAPKI_DOVER WHERE NAME_PAPKA = 'A'")).toLongLong();
  QCOMPARE(parentOf(f, a), 0);
  QCOMPARE(f.dialogs.calls().last().caption, QStringLiteral("Задайте название новой папки"));
  pane.select(a);
  f.dialogs.answerInput(true, QStringLiteral("B"));
  pane.addFolder();
  QCOMPARE(parentOf(f, f.value(QStringLiteral("SELECT KOD FROM PAPKI_DOVER WHERE NAME_PAPKA = 'B'")).toLongLong()), 0);

  // "Подпапка": refused on the root before a name is asked for; under a folder, in it.
  pane.select(root);
  f.dialogs.clear();
  pane.addSubfolder();
  QCOMPARE(f.dialogs.calls().size(), 1);
  QCOMPARE(f.dialogs.calls().first().text, QStringLiteral("Папка \"Все\" является системной и не может быть изменена!"));
  pane.select(a);
  f.dialogs.answerInput(true, QStringLiteral("A1"));
  pane.addSubfolder();
  QCOMPARE(f.dialogs.calls().last().caption, QStringLiteral("Задайте название новой подпапки"));
  QCOMPARE(parentOf(f, f.value(QStringLiteral("SELECT KOD FROM PAPKI_DOVER WHERE NAME_PAPKA = 'A1'")).toLongLong()), a);
}

void FolderPaneTest::renameOffersTheCurrentName() {
  kvtest::SessionDb f;
  const shapes::FolderTable t = twoCommandFolders();
  shapes::ensureRootFolder(f.db, t);
  const qint64 a = shapes::addFolder(f.session, t, 0, QStringLiteral("Старое"));
  ui::FolderPane pane(f.session, t);
  pane.select(a);
  f.dialogs.answerInput(true, QStringLiteral("Новое"));
  pane.renameFolder();
  QCOMPARE(f.dialogs.calls().last().initial, QStringLiteral("Старое"));
  QCOMPARE(f.value(QStringLiteral("SELECT NAME_PAPKA FROM PAPKI_DOVER WHERE KOD = ?"), {a}).toString(), QStringLiteral("Новое"));
}

// A folder dragged over its own sub-folder: the drop is taken, so the pane can say why it refuses
// it; over the folder itself nothing is taken.
void FolderPaneTest::dropOntoOwnSubfolderIsTakenToSayWhy() {
  kvtest::SessionDb f;
  const shapes::FolderTable t = twoCommandFolders();
  shapes::ensureRootFolder(f.db, t);
  const qint64 a = shapes::addFolder(f.session, t, 0, QStringLiteral("A"));
  const qint64 b = shapes::addSubfolder(f.session, t, a, QStringLiteral("B"));
  ui::FolderPane pane(f.session, t);
  pane.resize(300, 300);
  pane.show();
  pane.view()->expandAll();
  QVERIFY(QTest::qWaitForWindowExposed(&pane));
  QMimeData mime;
  mime.setData(QStringLiteral("application/x-kalvero-folder"), QByteArray::number(a));
  const auto takes = [&](qint64 over) {
    const QModelIndexList hit = pane.model()->match(pane.model()->index(0, 0), Qt::UserRole, over, 1, Qt::MatchRecursive);
    const QPoint at = pane.view()->visualRect(hit.first()).center();
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.view()->viewport(), &enter);
    QDragMoveEvent e(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.view()->viewport(), &e);
    return e.isAccepted();
  };
  QVERIFY(takes(b));
  QVERIFY(!takes(a));
  f.dialogs.clear();
  QVERIFY(!pane.dropFolder(a, b));
  QCOMPARE(f.dialogs.calls().size(), 1);
  QCOMPARE(f.dialogs.calls().first().text, QStringLiteral("Папку нельзя переместить в неё саму или в её вложенную папку."));
}

KV_TEST(FolderPaneTest)
#include "test_folderpane.moc"
