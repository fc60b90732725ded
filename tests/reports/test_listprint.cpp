#include <poppler-qt6.h>

#include <QLabel>
#include <QProgressDialog>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/dialogs.h"
#include "core/ui/shapes/gridexport.h"
#include "templates/report/exports.h"
#include "templates/report/layout.h"
#include "templates/report/listreport.h"
#include "templates/ui/listprint.h"
#include "templates/ui/reportview.h"
#include "testregistry.h"

using namespace kv::report;

namespace {

// A grid of `columns` columns ("Столбец 1" ...) and `rows` rows; column 2 is hidden, column 3
// holds sums shown right-aligned.
struct PrintedGrid {
  QStandardItemModel model;
  QTableView view;
  PrintedGrid(int columns, int rows) : model(rows, columns) {
    for (int c = 0; c < columns; ++c) {
      model.setHeaderData(c, Qt::Horizontal, QStringLiteral("Столбец %1").arg(c + 1));
      for (int r = 0; r < rows; ++r) {
        auto* item = new QStandardItem(c == 0 ? QStringLiteral("Строка %1").arg(r + 1) : QStringLiteral("значение %1-%2").arg(r).arg(c));
        if (c == 2) {
          item->setText(QStringLiteral("%1,50").arg(r));
          item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        model.setItem(r, c, item);
      }
    }
    view.setModel(&model);
    view.setColumnHidden(1, true);
  }
};

// Acts on the preview window once it shows (polling: the print opens it from its own loop), then
// closes it.
void onPreview(std::function<void(PreviewWindow*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<PreviewWindow*>(w); p && p->isVisible()) {
        timer->stop();
        timer->deleteLater();
        act(p);
        p->close();
        return;
      }
  });
  timer->start();
}

QString itemTexts(const PreparedPage& page) {
  QString all(QLatin1Char('|'));
  for (const DisplayItem& i : page.items) all += i.text + QLatin1Char('|');
  return all;
}

}  // namespace

class ListPrintTest : public QObject {
  Q_OBJECT
 private slots:
  void wideListIsScaledToThePageWidth_data();
  void wideListIsScaledToThePageWidth();
  void manyColumnsAskBeforeThePreview();
  void previewOpensAtTheFirstPage();
  void cancel();
  void unwired();
};

void ListPrintTest::wideListIsScaledToThePageWidth_data() {
  QTest::addColumn<int>("columns");
  QTest::addColumn<bool>("scaled");
  QTest::newRow("a few columns: as they are") << 4 << false;
  QTest::newRow("forty columns: smaller, none cut") << 40 << true;
}

void ListPrintTest::wideListIsScaledToThePageWidth() {
  QFETCH(int, columns);
  QFETCH(bool, scaled);
  PrintedGrid g(columns, 5);
  const kv::ui::GridTable t = kv::ui::readGridTable(&g.view);
  QCOMPARE(t.columns.size(), columns - 1);  // the hidden one is left out
  QCOMPARE(t.numeric.value(1), true);       // "Столбец 3", shown right-aligned
  DataSet rows;
  rows.name = kListDataSet;
  QList<ListPrintColumn> cols;
  for (int i = 0; i < t.columns.size(); ++i) {
    rows.columns << listColumnName(i);
    cols << ListPrintColumn{t.header[i], t.numeric[i]};
  }
  for (const QModelIndex& r : t.rows) {
    QVariantList values;
    for (int c : t.columns) values << kv::ui::gridCellText(r, c);
    rows.rows.push_back(values);
  }
  const ListLayout layout = listTemplate(QStringLiteral("Реестр"), cols, rows);
  QCOMPARE(layout.scale < 1, scaled);
  const auto report = prepareReport(layout.tpl, {rows});
  for (const DisplayItem& i : report->pages.front().items)
    QVERIFY2(i.x + i.width <= layout.tpl.page.width - layout.tpl.page.right + 1, qPrintable(i.text));
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
  QVERIFY(writePdf(*report, pdf));
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
  QVERIFY(doc && doc->numPages() >= 1);
  const QString text = doc->page(0)->text(QRectF());
  QVERIFY(text.contains(QStringLiteral("Реестр")));
  for (int c : {1, columns}) QVERIFY2(text.contains(QStringLiteral("Столбец %1").arg(c)), qPrintable(text.left(300)));
  QVERIFY(!text.contains(QStringLiteral("Столбец 2 ")));  // hidden
  QVERIFY(text.contains(QStringLiteral("Строка 5")));
}

void ListPrintTest::manyColumnsAskBeforeThePreview() {
  kv::ui::ScriptedDialogs dialogs;
  kv::ui::setDialogs(&dialogs);
  PrintedGrid wide(60, 3);
  dialogs.answer(kv::ui::kNo);
  QVERIFY(!printList(&wide.view, QStringLiteral("Реестр"), nullptr));
  QCOMPARE(dialogs.calls().size(), 1);
  QVERIFY2(dialogs.calls().at(0).text.startsWith(QStringLiteral("Столбцов для печати: 59.")),
           qPrintable(dialogs.calls().at(0).text));
  // A list that fits opens the preview without a question.
  PrintedGrid narrow(4, 3);
  bool previewed = false;
  onPreview([&](PreviewWindow* w) { previewed = w->windowTitle() == QStringLiteral("Реестр"); });
  QVERIFY(printList(&narrow.view, QStringLiteral("Реестр"), nullptr));
  QVERIFY(previewed);
  QCOMPARE(dialogs.calls().size(), 1);
  kv::ui::setDialogs(nullptr);
}

void ListPrintTest::previewOpensAtTheFirstPage() {
  // Enough rows for many pages: the preview opens with the first page, the others come while it
  // is open, and in the end every row is there once, under the column header of its page.
  PrintedGrid g(5, 12000);
  int firstCount = -1, pages = 0;
  QString firstPage, label;
  QStringList seen;
  QString lastFooter;
  bool headers = true;
  onPreview([&](PreviewWindow* w) {
    firstCount = w->view()->pageCount();
    firstPage = itemTexts(w->view()->report()->pages.front());
    QTRY_VERIFY_WITH_TIMEOUT(!w->making(), 20000);
    const auto report = w->view()->report();
    pages = int(report->pages.size());
    for (const PreparedPage& p : report->pages) {
      const QString all = itemTexts(p);
      headers = headers && all.contains(QStringLiteral("|Столбец 1|Столбец 3|"));
      for (const DisplayItem& i : p.items)
        if (i.text.startsWith(QStringLiteral("Строка "))) seen << i.text;
    }
    for (const DisplayItem& i : report->pages.back().items)
      if (i.text.startsWith(QStringLiteral("Страница "))) lastFooter = i.text;
    label = w->findChild<QLabel*>(QStringLiteral("pageLabel"))->text();
  });
  QVERIFY(printList(&g.view, QStringLiteral("Список"), nullptr));
  QVERIFY(firstCount >= 1);
  QVERIFY2(firstPage.contains(QStringLiteral("|Столбец 1|")) && firstPage.contains(QStringLiteral("|Строка 1|")),
           qPrintable(firstPage.left(300)));
  QVERIFY(pages > 30);
  QVERIFY(headers);
  QCOMPARE(seen.size(), 12000);
  QCOMPARE(seen.first(), QStringLiteral("Строка 1"));
  QCOMPARE(seen.last(), QStringLiteral("Строка 12000"));
  QCOMPARE(label.trimmed(), QStringLiteral("Страница 1 из %1").arg(pages));
  QCOMPARE(lastFooter, QStringLiteral("Страница %1 из %1").arg(pages));
}

void ListPrintTest::cancel() {
  // "Отмена" while the rows are taken (the progress window may not show yet): nothing is printed
  // and no preview opens.
  PrintedGrid g(6, 20000);
  bool cancelled = false, previewed = false;
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* p = qobject_cast<QProgressDialog*>(w); p && !cancelled) {
        cancelled = true;
        p->cancel();
      }
      if (qobject_cast<PreviewWindow*>(w) && w->isVisible()) {
        previewed = true;
        w->close();
      }
    }
  });
  timer->start();
  QVERIFY(!printList(&g.view, QStringLiteral("Список"), nullptr));
  delete timer;
  QVERIFY(cancelled);
  QVERIFY(!previewed);
}

void ListPrintTest::unwired() {
  // Without the print layer the command says so and prints nothing.
  kv::ui::ScriptedDialogs dialogs;
  kv::ui::setDialogs(&dialogs);
  kv::ui::setGridPrinter({});
  PrintedGrid g(3, 2);
  QVERIFY(!kv::ui::PrintGrid(&g.view, QStringLiteral("Список")));
  QCOMPARE(dialogs.calls().size(), 1);
  kv::ui::setGridPrinter(&printList);
  kv::ui::setDialogs(nullptr);
}

KV_TEST(ListPrintTest)
#include "test_listprint.moc"
