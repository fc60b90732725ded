#include <poppler-qt6.h>

#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "core/db/database.h"
#include "core/services.h"
#include "sessionfixture.h"
#include "templates/report/builtinforms.h"
#include "templates/report/exports.h"
#include "templates/report/templatefile.h"
#include "templates/report/printforms.h"
#include "templates/ui/printdoc.h"
#include "templates/ui/reportview.h"
#include "testregistry.h"

using namespace kv::report;

// "Печать документов" over the shipped forms.
class PrintDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void firstFormRuns();
  void failedRunKeepsPages();
  void missingFile();
  void actions();
  void exportKeepsPage();
  void printLayer();
};

namespace {

struct DialogDb : kvtest::SessionDb {
  DialogDb() {
    createPrintFormsFile(QDir(dir.path()).filePath(kPrintFormsFile));
    session.dbFolder = dir.path() + '/';
    exec("INSERT INTO Dogovor (\"Код\", Noner_doc, Data_z, Summa) VALUES (7, 'Д-7/2026', '2026-03-01', 1500.5)");
    exec("INSERT INTO ContrAgent (\"Код\", name_agent, INN) VALUES (3, 'ООО «Ромашка»', '7701000001'), (4, 'АО Лютик', '7702')");
    exec("INSERT INTO Spisok_agent (DOG_ID, AGENT_ID, Name_ag, rol_contr, PRINT_ROLE_ID) VALUES (7, 3, 'ООО «Ромашка»', 'Заказчик', 1),"
         " (7, 4, 'АО Лютик', 'Исполнитель', 2)");
    exec("INSERT INTO DopParam (ID, Name, TypeParam, POS) VALUES (5, 'Объект', 'TEXT', 1)");
    exec("INSERT INTO DopParamVal (DOG_ID, dopparam_id, dopparam_val) VALUES (7, 5, 'Склад №2')");
  }
  QString pageText(const PreparedReport& r) {
    QTemporaryDir d;
    const QString pdf = d.filePath("p.pdf");
    writePdf(r, pdf);
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
    QString t;
    for (int i = 0; doc && i < doc->numPages(); ++i) t += doc->page(i)->text(QRectF());
    return t;
  }
};

QStringList treeNames(QTreeWidget* t) {
  QStringList out;
  for (QTreeWidgetItemIterator it(t); *it; ++it) out << (*it)->text(0);
  return out;
}

}  // namespace

void PrintDialogTest::firstFormRuns() {
  DialogDb f;
  TPRINTDOC dlg(f.session);
  kv::PrintRequest r;
  r.kind = 27;
  r.objectId = 7;
  QVERIFY(dlg.prepare(r));
  QVERIFY(dlg.running());
  QVERIFY(!dlg.tree()->isEnabled() && !dlg.toolBar()->isEnabled() && !dlg.loadingLabel()->isHidden());
  dlg.waitForRun();
  QVERIFY(dlg.tree()->isEnabled() && dlg.toolBar()->isEnabled() && dlg.loadingLabel()->isHidden());
  QCOMPARE(treeNames(dlg.tree()), (QStringList{"Основные", "Договор", "Пользовательские"}));
  QVERIFY(dlg.preview()->report());
  const QString text = f.pageText(*dlg.preview()->report());
  // The contract, its parties in their slots and its user parameters.
  for (const char* s : {"ДОГОВОР № Д-7/2026", "01.03.2026", "1 500,50", "ООО «Ромашка»", "АО Лютик", "7701000001", "Склад №2"})
    QVERIFY2(text.contains(QString::fromUtf8(s)), s);
  QCOMPARE(f.dialogs.calls().size(), 0);
}

void PrintDialogTest::failedRunKeepsPages() {
  DialogDb f;
  kv::db::Database forms;
  openPrintForms(forms, f.session.dbFolder);
  forms.insert("PRINT_FORMS", {{"TYPEID", 27}, {"STATICKEY", 99}, {"SORTS", 9}, {"NAMEFORM", "Сломанная"}, {"USERFORM", 0},
                               {"DATAFORM", writeTemplate(blankTemplate("x"))}, {"QUERY1", "DELETE FROM Dogovor"}, {"NAMEPARAM1", "Д"}});
  TPRINTDOC dlg(f.session);
  QVERIFY(dlg.prepare({27, 7, 0, {}}));
  dlg.waitForRun();
  const auto good = dlg.preview()->report();
  QVERIFY(good);
  dlg.tree()->setCurrentItem(dlg.tree()->findItems("Сломанная", Qt::MatchRecursive).first());
  dlg.runNode(*dlg.currentNode());
  dlg.waitForRun();
  QCOMPARE(f.dialogs.calls().size(), 1);
  QVERIFY2(f.dialogs.calls()[0].text.contains("«Сломанная», набор данных «Д»"), qPrintable(f.dialogs.calls()[0].text));
  QCOMPARE(dlg.preview()->report(), good);
  QVERIFY(dlg.tree()->isEnabled() && dlg.toolBar()->isEnabled() && dlg.loadingLabel()->isHidden());
  QVERIFY(f.db.hasRows("SELECT 1 FROM Dogovor"));
  // A group node runs nothing and leaves the preview as it was.
  dlg.runNode({NodeKind::Group, kUserGroup});
  QVERIFY(!dlg.running());
  QCOMPARE(dlg.preview()->report(), good);
}

void PrintDialogTest::missingFile() {
  kvtest::SessionDb f;
  f.session.dbFolder = f.dir.path() + '/';
  TPRINTDOC dlg(f.session);
  QVERIFY(!dlg.prepare({11, 1, 0, {}}));
  QCOMPARE(f.dialogs.calls().size(), 1);
  QVERIFY(f.dialogs.calls()[0].text.contains("«data.print»"));
}

void PrintDialogTest::actions() {
  DialogDb f;
  TPRINTDOC dlg(f.session);
  QVERIFY(dlg.prepare({11, 3, 0, {}}));
  dlg.waitForRun();
  QCOMPARE(treeNames(dlg.tree()), (QStringList{"Основные", "Конверт", "Карточка контрагента", "Пользовательские"}));
  // On a group: the message, nothing made.
  dlg.select({NodeKind::Group, kBuiltinGroup});
  dlg.createFromCurrent();
  QCOMPARE(f.dialogs.calls().last().text, QString("Необходимо выбрать печатную форму из списка!"));
  dlg.tree()->setCurrentItem(dlg.tree()->findItems("Карточка контрагента", Qt::MatchRecursive).first());
  f.dialogs.answerInput(true, "Моя карточка");
  dlg.createFromCurrent();
  dlg.waitForRun();
  const qint64 made = f.value("SELECT ID FROM PRINT_FORMS_USER WHERE NAMEFORM = 'Моя карточка'").toLongLong();
  QVERIFY(made > 0);
  QCOMPARE(f.value("SELECT STATICKEY FROM PRINT_FORMS_USER WHERE ID = ?", {made}).toInt(), 1102);
  QVERIFY(*dlg.currentNode() == (NodeKey{NodeKind::User, made}));
  // Built-in forms refuse rename and delete.
  dlg.tree()->setCurrentItem(dlg.tree()->findItems("Конверт", Qt::MatchRecursive).first());
  dlg.renameCurrent();
  QCOMPARE(f.dialogs.calls().last().text, QString("Основные печатные формы нельзя переименовать!"));
  dlg.deleteCurrent();
  QCOMPARE(f.dialogs.calls().last().text, QString("Основные печатные формы нельзя удалить!"));
  // Editing a built-in form under the template ban is refused before the editor opens.
  int opened = 0;
  TPRINTDOC::templateEditor() = [&](QWidget*, const QByteArray& t, const DataSets& live) -> std::optional<QByteArray> {
    ++opened;
    if (live.empty()) return std::nullopt;
    return t;
  };
  f.restrict({"IS_SH"});
  dlg.editCurrent();
  QCOMPARE(opened, 0);
  QCOMPARE(f.dialogs.calls().last().text, QString("Вам запрещено редактирование шаблонов."));
  // A user form is edited over the live data sets, then the question.
  dlg.select({NodeKind::User, made});
  f.dialogs.answer(1);
  dlg.editCurrent();
  dlg.waitForRun();
  QCOMPARE(opened, 1);
  QCOMPARE(f.dialogs.calls().last().text, QString("Сохранить измененную печатную форму ?"));
  TPRINTDOC::templateEditor() = {};
  f.dialogs.answer(1);
  dlg.deleteCurrent();
  QCOMPARE(f.dialogs.calls().last().text, QString("Удалить печатную форму?"));
  QVERIFY(!f.db.hasRows("SELECT 1 FROM PRINT_FORMS_USER"));
}

void PrintDialogTest::exportKeepsPage() {
  DialogDb f;
  for (int i = 0; i < 80; ++i)
    f.db.exec("INSERT INTO Spisok_agent (DOG_ID, AGENT_ID, Name_ag, rol_contr) VALUES (7, 3, ?, 'Поручитель')", {QString("Сторона %1").arg(i)});
  TPRINTDOC dlg(f.session);
  QVERIFY(dlg.prepare({27, 7, 0, {}}));
  dlg.waitForRun();
  QVERIFY(dlg.preview()->pageCount() >= 2);
  dlg.preview()->setCurrentPage(1);
  QTemporaryDir out;
  QStringList asked;
  ReportCommands::choosePath() = [&](QWidget*, ReportCommands::Export, const QString& suggested) {
    asked << suggested;
    return out.filePath("договор");
  };
  dlg.findChild<QAction*>("actExportPdf")->trigger();
  dlg.findChild<QAction*>("actExportPicture")->trigger();
  QCOMPARE(asked, (QStringList{"Договор.pdf", "Договор.jpg"}));
  QVERIFY(QFileInfo(out.filePath("договор.pdf")).size() > 1000);
  QVERIFY(QFileInfo::exists(out.filePath("договор-2.jpg")));
  QCOMPARE(dlg.preview()->currentPage(), 1);
  ReportCommands::choosePath() = [](QWidget*, ReportCommands::Export, const QString&) { return QString(); };
}

void PrintDialogTest::printLayer() {
  DialogDb f;
  kv::setPrintLayer({});
  registerPrintLayer();
  QVERIFY(kv::printLayerWired());
  QVERIFY(TPRINTDOC::templateEditor());
  kv::setPrintLayer({});
  TPRINTDOC::templateEditor() = {};
  // A power of attorney prints its form through the declared print kind.
  f.exec("INSERT INTO DOVER (KOD, NOMER, VIDAN) VALUES (12, 'ДВ-12', 'Петров')");
  TPRINTDOC dlg(f.session);
  QVERIFY(dlg.prepare({16, 12, 0, {}}));
  dlg.waitForRun();
  QVERIFY(dlg.preview()->report());
  const QString text = f.pageText(*dlg.preview()->report());
  QVERIFY2(text.contains("ДВ-12") && text.contains("Петров"), qPrintable(text.left(400)));
}

KV_TEST(PrintDialogTest)
#include "test_printdialog.moc"
