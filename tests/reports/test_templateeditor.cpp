#include <poppler-qt6.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "reportfixture.h"
#include "sessionfixture.h"
#include "templates/report/builtinforms.h"
#include "templates/report/exports.h"
#include "templates/report/printforms.h"
#include "templates/report/templatefile.h"
#include "templates/ui/printdoc.h"
#include "templates/ui/templateeditor.h"
#include "testregistry.h"

using namespace kv::report;

// The template editor: bands and fields over live data, mouse and millimetres, undo, and a form
// edited from the print dialog printing what was added.
class TemplateEditorTest : public QObject {
  Q_OBJECT
 private slots:
  void bandsFieldsAndUndo();
  void mouseMovesAndSizes();
  void editedFormPrintsField();
};

namespace {

QTreeWidgetItem* fieldItem(QTreeWidget* tree, const QString& set, const QString& alias) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->parent() && (*it)->parent()->text(0) == set && (*it)->text(0) == alias) return *it;
  return nullptr;
}

QStringList texts(const PreparedReport& r) {
  QStringList out;
  for (const PreparedPage& p : r.pages)
    for (const DisplayItem& i : p.items)
      if (i.kind == DisplayItem::Kind::Text) out << i.text;
  return out;
}

}  // namespace

void TemplateEditorTest::bandsFieldsAndUndo() {
  TemplateEditor ed(blankTemplate("Отчёт"), {kvtest::rowsSet(4)});
  ed.show();
  QCOMPARE(ed.currentTemplate().bands.size(), size_t(1));
  // A double click on a field with no band chosen makes a data band of its set and puts the field there.
  ed.select(-1);
  QTreeWidgetItem* name = fieldItem(ed.dataTree(), "Строки", "Наименование");
  QVERIFY(name);
  emit ed.dataTree()->itemDoubleClicked(name, 0);
  const auto& bands = ed.currentTemplate().bands;
  QCOMPARE(bands.size(), size_t(2));
  QCOMPARE(bands[1].kind, Band::Kind::Data);
  QCOMPARE(bands[1].dataSet, QString("Строки"));
  QCOMPARE(bands[1].objects.size(), size_t(1));
  QCOMPARE(bands[1].objects[0].text.front().field, (FieldRef{"Строки", "Наименование", "NAME"}));
  // The next field goes on the same row, after the first.
  emit ed.dataTree()->itemDoubleClicked(fieldItem(ed.dataTree(), "Строки", "Сумма"), 0);
  QCOMPARE(bands[1].objects[1].x, bands[1].objects[0].x + bands[1].objects[0].width);
  QCOMPARE(bands[1].objects[1].y, bands[1].objects[0].y);
  // Millimetres in the panel; text typed with a sum; a summary band after the data.
  ed.findChild<QDoubleSpinBox*>("propWidth")->setValue(45.5);
  QCOMPARE(bands[1].objects[1].width, 455);
  ed.addBand(Band::Kind::Summary);
  QCOMPARE(ed.currentBand(), 2);
  ed.addObject(ReportObject::Kind::Text);
  auto* text = ed.findChild<QLineEdit*>("propText");
  text->setText("Итого: [SUM(Строки.Сумма)] на [[1]");
  // Enter in a field ends the typing: no button of the window is pressed by it.
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Return);
  QCOMPARE(ed.currentTemplate().bands.size(), size_t(3));
  emit text->editingFinished();
  const ReportObject& total = bands[2].objects[0];
  ed.findChild<QDoubleSpinBox*>("propWidth")->setValue(100);
  QCOMPARE(total.text.size(), size_t(3));
  QCOMPARE(total.text[1], Segment::sumOf({"Строки", "Сумма", "SUMMA"}));
  QCOMPARE(total.text[2].text, QString(" на [1]"));
  // The preview runs over the live rows.
  const QStringList shown = texts(*ed.preparePreview());
  QVERIFY2(shown.contains("Строка 4") && shown.contains("Итого: 11,00 на [1]"), qPrintable(shown.join('|')));
  // Bands reorder and go; undo and redo walk back and forth; a spin box's steps are one undo step.
  ed.select(1);
  ed.moveCurrentBand(-1);
  QCOMPARE(bands[0].kind, Band::Kind::Data);
  ed.removeCurrentBand();
  QCOMPARE(bands.size(), size_t(2));
  ed.undo();
  ed.undo();
  QCOMPARE(bands[1].kind, Band::Kind::Data);
  QCOMPARE(bands[1].objects.size(), size_t(2));
  ed.redo();
  QCOMPARE(bands[0].kind, Band::Kind::Data);
  while (ed.canUndo()) ed.undo();
  QVERIFY(!ed.modified());
  QCOMPARE(ed.bandList()->count(), 1);
  // What is written reads back whole.
  ed.redo();
  QCOMPARE(*readTemplate(writeTemplate(ed.currentTemplate())), ed.currentTemplate());
}

void TemplateEditorTest::mouseMovesAndSizes() {
  ReportTemplate t = blankTemplate({});
  t.bands.push_back(kvtest::band(Band::Kind::Data, 200, {kvtest::textObject(100, 20, 300, 50, {Segment::literal("А")})}, "Строки"));
  TemplateEditor ed(t, {kvtest::rowsSet(1)});
  ed.show();
  TemplateCanvas* c = ed.canvas();
  const auto px = [](int units) { return int(units * TemplateCanvas::kScale); };
  // Dragged by its middle 10 mm right and 5 mm down (snapped to half millimetres).
  const QPoint mid = c->toCanvas(1, {250, 45});
  QTest::mousePress(c, Qt::LeftButton, {}, mid);
  QMouseEvent move(QEvent::MouseMove, QPointF(mid + QPoint(px(100), px(50))), c->mapToGlobal(QPointF(mid + QPoint(px(100), px(50)))),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(c, &move);
  QTest::mouseRelease(c, Qt::LeftButton, {}, mid + QPoint(px(100), px(50)));
  // Undo replaces the template: the object is looked up anew each time.
  const auto obj = [&ed]() -> const ReportObject& { return ed.currentTemplate().bands[1].objects[0]; };
  QCOMPARE(ed.currentObject(), 0);
  QCOMPARE(QPoint(obj().x, obj().y), QPoint(200, 70));
  QCOMPARE(ed.findChild<QDoubleSpinBox*>("propX")->value(), 20.0);
  // Sized by its corner.
  const QPoint corner = c->toCanvas(1, {obj().x + obj().width, obj().y + obj().height}) - QPoint(2, 2);
  QTest::mousePress(c, Qt::LeftButton, {}, corner);
  QMouseEvent grow(QEvent::MouseMove, QPointF(corner + QPoint(px(200), px(100))), c->mapToGlobal(QPointF(corner + QPoint(px(200), px(100)))),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(c, &grow);
  QTest::mouseRelease(c, Qt::LeftButton, {}, corner + QPoint(px(200), px(100)));
  QCOMPARE(QSize(obj().width, obj().height), QSize(500, 150));
  QCOMPARE(ed.currentTemplate().bands[1].height, 220);  // the band grew to hold it
  // A field dragged out of the data tree lands where it is dropped, snapped to half millimetres.
  QMimeData* mime = ed.dataTree()->model()->mimeData({ed.dataTree()->indexFromItem(fieldItem(ed.dataTree(), "Строки", "Сумма"))});
  QVERIFY(mime && mime->hasFormat(FieldTree::kMime));
  const QPoint at = c->toCanvas(1, {602, 101});
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, {});
  // Straight to the canvas: the application hands drops only to a drag under way.
  static_cast<QObject*>(c)->event(&drop);
  QVERIFY(drop.isAccepted());
  QCOMPARE(drop.dropAction(), Qt::CopyAction);  // the field stays in the data tree
  delete mime;
  const ReportObject& dropped = ed.currentTemplate().bands[1].objects.back();
  QCOMPARE(dropped.text.front().field, (FieldRef{"Строки", "Сумма", "SUMMA"}));
  QVERIFY2(std::abs(dropped.x - 600) <= 5 && std::abs(dropped.y - 100) <= 5, qPrintable(QString("%1,%2").arg(dropped.x).arg(dropped.y)));
  QCOMPARE(dropped.x % 5, 0);
  ed.undo();
  // Each drag is one undo step.
  ed.undo();
  QCOMPARE(QSize(obj().width, obj().height), QSize(300, 50));
  ed.undo();
  QCOMPARE(QPoint(obj().x, obj().y), QPoint(100, 20));
  QVERIFY(!ed.modified());
}

void TemplateEditorTest::editedFormPrintsField() {
  kvtest::SessionDb f;
  createPrintFormsFile(QDir(f.dir.path()).filePath(kPrintFormsFile));
  f.session.dbFolder = f.dir.path() + '/';
  f.exec("INSERT INTO ContrAgent (\"Код\", name_agent, INN) VALUES (3, 'ООО «Ромашка»', '7701000001')");
  TPRINTDOC dlg(f.session);
  QVERIFY(dlg.prepare({11, 3, 0, {}}));
  dlg.waitForRun();
  dlg.tree()->setCurrentItem(dlg.tree()->findItems("Конверт", Qt::MatchRecursive).first());
  f.dialogs.answerInput(true, "Мой конверт");
  dlg.createFromCurrent();
  dlg.waitForRun();
  const qint64 made = f.value("SELECT ID FROM PRINT_FORMS_USER WHERE NAMEFORM = 'Мой конверт'").toLongLong();
  dlg.select({NodeKind::User, made});
  dlg.runNode({NodeKind::User, made});
  dlg.waitForRun();
  // The real editor, worked by hand once it shows: a summary band with a field of the live data.
  TPRINTDOC::templateEditor() = &TemplateEditor::edit;
  bool worked = false;
  QTimer::singleShot(0, [&] {
    auto* ed = qobject_cast<TemplateEditor*>(QApplication::activeModalWidget());
    if (!ed) return;
    ed->select(-1);
    ed->addBand(Band::Kind::Summary);
    ed->addObject(ReportObject::Kind::Text);
    auto* text = ed->findChild<QLineEdit*>("propText");
    text->setText("Проверка ИНН [Контрагент.ИНН]");
    emit text->editingFinished();
    ed->findChild<QDoubleSpinBox*>("propWidth")->setValue(150);
    worked = true;
    ed->findChild<QAction*>("actClose")->trigger();
  });
  f.dialogs.answer(1);
  dlg.editCurrent();
  dlg.waitForRun();
  TPRINTDOC::templateEditor() = {};
  QVERIFY(worked);
  QCOMPARE(f.dialogs.calls().last().text, QString("Сохранить измененную печатную форму ?"));
  const QStringList shown = texts(*dlg.preview()->report());
  QVERIFY2(shown.contains("Проверка ИНН 7701000001"), qPrintable(shown.join('|')));
  // Stored in the user's form, not in the built-in one.
  const auto stored = readTemplate(f.value("SELECT DATAFORM FROM PRINT_FORMS_USER WHERE ID = ?", {made}).toByteArray());
  QVERIFY(stored && stored->bands.back().kind == Band::Kind::Summary);
}

KV_TEST(TemplateEditorTest)
#include "test_templateeditor.moc"
