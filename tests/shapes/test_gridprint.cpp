/*
 * Checks grid printing by its results. One test prints to a PDF and reads the first page back with
 * Poppler, looking for the title and the outermost captions; the other calls PrintGrid and checks
 * when a question comes before the preview. Both use PrintedGrid, whose hidden second column must
 * be missing from the page and from the count of columns.
 */
#include <poppler-qt6.h>

#include <QPrinter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "core/dialogs.h"
#include "core/ui/shapes/gridexport.h"
#include "modal.h"
#include "testregistry.h"

namespace {

// A grid of `columns` columns ("Столбец 1" ...) and a few rows; column 2 is hidden.
struct PrintedGrid {
  QStandardItemModel model;
  QTableView view;
  explicit PrintedGrid(int columns) : model(5, columns) {
    for (int c = 0; c < columns; ++c) {
      model.setHeaderData(c, Qt::Horizontal, QStringLiteral("Столбец %1").arg(c + 1));
      for (int r = 0; r < 5; ++r) model.setItem(r, c, new QStandardItem(QStringLiteral("значение %1-%2").arg(r).arg(c)));
    }
    view.setModel(&model);
    // Must follow setModel: before that the header has no sections to hide.
    view.setColumnHidden(1, true);
  }
};

// The text of the PDF's first page that lies on the page.
QString pdfFirstPageText(const QString& path) {
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
  // A file that can't be read gives an empty text, so the caller fails at its search for the
  // title.
  if (!doc || doc->numPages() < 1) return {};
  std::unique_ptr<Poppler::Page> page = doc->page(0);
  // The rectangle leaves out text drawn past the page edge, which is how a cut column shows up as
  // a missing caption.
  return page->text(QRectF(QPointF(0, 0), page->pageSizeF()));
}

}  // namespace

class GridPrintTest : public QObject {
  Q_OBJECT
 private slots:
  void wideGridIsScaledToThePageWidth_data();
  void wideGridIsScaledToThePageWidth();
  void manyColumnsAskBeforeThePreview();
};

void GridPrintTest::wideGridIsScaledToThePageWidth_data() {
  QTest::addColumn<int>("columns");
  QTest::addColumn<bool>("scaled");
  QTest::newRow("a few columns: as they are") << 4 << false;
  QTest::newRow("forty columns: smaller, none cut") << 40 << true;
}

void GridPrintTest::wideGridIsScaledToThePageWidth() {
  QFETCH(int, columns);
  QFETCH(bool, scaled);
  PrintedGrid g(columns);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setPageOrientation(QPageLayout::Landscape);
  const double scale = kv::ui::printGridTo(&g.view, QStringLiteral("Реестр"), &printer);
  QCOMPARE(scale < 1, scaled);
  const QString text = pdfFirstPageText(pdf);
  QVERIFY(text.contains(QStringLiteral("Реестр")));
  // The first and the last caption mark both ends of the grid, so finding both means that its
  // whole width is on the page.
  for (int c : {1, columns}) QVERIFY2(text.contains(QStringLiteral("Столбец %1").arg(c)), qPrintable(text.left(300)));
  // The space after the 2 keeps "Столбец 20" and its like from matching in the forty-column case.
  QVERIFY(!text.contains(QStringLiteral("Столбец 2 ")));  // hidden
}

void GridPrintTest::manyColumnsAskBeforeThePreview() {
  kv::ui::ScriptedDialogs dialogs;
  kv::ui::setDialogs(&dialogs);
  PrintedGrid wide(60);
  // Queued beforehand, because PrintGrid asks while it runs. The answer No must make it return
  // false.
  dialogs.answer(kv::ui::kNo);
  QVERIFY(!kv::ui::PrintGrid(&wide.view, QStringLiteral("Реестр")));
  QCOMPARE(dialogs.calls().size(), 1);
  // 60 columns less the hidden one.
  QVERIFY2(dialogs.calls().at(0).text.startsWith(QStringLiteral("Столбцов для печати: 59.")),
           qPrintable(dialogs.calls().at(0).text));
  // A grid that fits opens the preview without a question.
  PrintedGrid narrow(4);
  bool previewed = false;
  // Set before the call, since the preview is modal and PrintGrid returns only after it closes.
  kvtest::onModal([&](QWidget* w) { previewed = w->windowTitle() == QStringLiteral("Предварительный просмотр"); });
  QVERIFY(kv::ui::PrintGrid(&narrow.view, QStringLiteral("Реестр")));
  QVERIFY(previewed);
  // Still the one call from the wide grid, so the narrow one asked nothing.
  QCOMPARE(dialogs.calls().size(), 1);
  // dialogs is local, so it must be unset before it goes out of scope.
  kv::ui::setDialogs(nullptr);
}

KV_TEST(GridPrintTest)
#include "test_gridprint.moc"
