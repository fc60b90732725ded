#include <QDir>
#include <QMenu>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "core/dialogs.h"
#include "core/ui/files/fileexportwindow.h"
#include "core/ui/shapes/listform.h"
#include "modal.h"
#include "contractregister/ui/contractcommandsui.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;

namespace registerexporttest {

// Runs the export in the window the command shows, into `root`.
void exportInto(const QString& root) {
  kvtest::onModal([root](QWidget* top) {
    auto* w = qobject_cast<ui::TDogExportFolder*>(top);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Выгрузка файлов по договорам"));
    w->setRootPath(root);
    QVERIFY(w->selectPath(root));
    w->runExport();
  });
}

QSet<QString> folderNames(const QString& root) {
  const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  return QSet<QString>(names.begin(), names.end());
}

}  // namespace registerexporttest

class TestRegisterExport : public QObject {
  Q_OBJECT
 private slots:
  // The list's own rows only: never a snapshot, a deleted contract or one the user may not see.
  void exportsWhatTheListShows() {
    kvtest::RegisterDb f;
    f.fillVisibility();
    QSqlQuery q = f.db.exec(QStringLiteral("SELECT \"Код\" FROM Dogovor"));
    while (q.next())
      f.db.insert(QStringLiteral("Files"), {{QStringLiteral("DOG_ID"), q.value(0)}, {QStringLiteral("file"), QStringLiteral("f.txt")},
                                            {QStringLiteral("Dopf2"), QByteArray("x")}});
    f.restrict();
    ContractRegisterWindow w(f.session);
    w.list()->reload();
    QSet<QString> shown;
    for (int row = 0; row < w.list()->rowCount(); ++row) shown.insert(w.list()->value(row, QStringLiteral("Noner_doc")).toString());
    QVERIFY(shown.contains(QStringLiteral("inA")));
    for (const char* hidden : {"snapshot", "inDeleted", "inDenied", "othersOnly"}) QVERIFY(!shown.contains(QString::fromLatin1(hidden)));

    QTemporaryDir all;
    registerexporttest::exportInto(all.path());
    w.commands()->exportFiles(1);
    QCOMPARE(registerexporttest::folderNames(all.path()), shown);
    QCOMPARE(f.dialogs.calls().last().text, QStringLiteral("Экспорт завершен!"));

    // The focused contract alone, also from the grid's menu.
    QVERIFY(w.list()->selectKey(f.value(QStringLiteral("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = 'inB'")).toLongLong()));
    QTemporaryDir one;
    registerexporttest::exportInto(one.path());
    std::unique_ptr<QMenu> menu(w.commands()->contextMenu());
    QAction* item = menu->findChild<QAction*>(QStringLiteral("actExportFilesMenu"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Выгрузить файлы"));
    item->trigger();
    QCOMPARE(registerexporttest::folderNames(one.path()), QSet<QString>{QStringLiteral("inB")});
    QVERIFY(QFileInfo::exists(QDir(one.path()).filePath(QStringLiteral("inB/f.txt"))));
  }
};

KV_TEST(TestRegisterExport)
#include "test_registerexport.moc"
