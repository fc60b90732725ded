#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "core/ui/files/fileexportwindow.h"
#include "core/ui/shapes/listform.h"
#include "counterparties/ui/counterpartylistwindow.h"
#include "listfixture.h"
#include "modal.h"
#include "testregistry.h"

using namespace kv;

class TestCounterpartyExport : public QObject {
  Q_OBJECT
 private slots:
  // "Выгрузка файлов текущего списка" takes the rows the list holds as it is filtered now.
  void exportsTheFilteredList() {
    kvtest::ListFixture f;
    const qint64 a = f.agent(QStringLiteral("Ромашка"), {{QStringLiteral("INN"), QStringLiteral("7701")}});
    const qint64 b = f.agent(QStringLiteral("Ромашка-2"));
    const qint64 c = f.agent(QStringLiteral("Лютик"));
    for (const qint64 id : {a, b, c})
      f.db.insert(QStringLiteral("FILES_OTHE"), {{QStringLiteral("IS_FILES"), QStringLiteral("9")},
                                                 {QStringLiteral("KOD_OBJ"), QStringLiteral("___") + QString::number(id)},
                                                 {QStringLiteral("NAME_FILES"), QStringLiteral("устав.pdf")},
                                                 {QStringLiteral("FILE"), QByteArray("x")}});
    counterparties::CounterpartyListWindow w(f.session, {});
    w.list()->setColumnFilter(QStringLiteral("name_agent"), QStringLiteral("%Ромашка"));
    w.list()->reload();
    QCOMPARE(w.list()->rowCount(), 2);

    QTemporaryDir out;
    QString caption;
    kvtest::onModal([&](QWidget* top) {
      auto* dlg = qobject_cast<ui::TDogExportFolder*>(top);
      QVERIFY(dlg);
      caption = dlg->windowTitle();
      dlg->setRootPath(out.path());
      QVERIFY(dlg->selectPath(out.path()));
      dlg->runExport();
    });
    w.exportFiles(1);
    QCOMPARE(caption, QStringLiteral("Выгрузка файлов по контрагентам"));
    const QStringList made = QDir(out.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(QSet<QString>(made.begin(), made.end()),
             (QSet<QString>{QStringLiteral("Ромашка 7701"), QStringLiteral("Ромашка-2")}));
    QCOMPARE(f.dialogs.calls().last().text, QStringLiteral("Экспорт завершен!"));
  }
};

KV_TEST(TestCounterpartyExport)
#include "test_counterpartyexport.moc"
