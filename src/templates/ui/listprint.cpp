#include "templates/ui/listprint.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>

#include "core/dialogs.h"
#include "core/ui/shapes/gridexport.h"
#include "templates/report/layout.h"
#include "templates/report/listreport.h"
#include "templates/ui/reportview.h"

namespace kv::report {

namespace {

// Text smaller than this share of its size is hard to read: the user is asked before printing.
constexpr double kSmallestPrintScale = 0.5;
// The window's thread takes the grid's rows for this long at a time, then lets events run.
constexpr int kSliceMs = 12;

// Waits for `future` with the events running.
template <class T>
T awaited(QFuture<T> future) {
  QFutureWatcher<T> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  if (!future.isFinished()) loop.exec();
  return future.result();
}

}  // namespace

bool printList(QAbstractItemView* view, const QString& title, QWidget* parent) {
  if (!view || !view->model()) return false;
  QAbstractItemModel* model = view->model();
  const ui::GridTable table = ui::readGridTable(view);
  const int rows = int(table.rows.size());

  QProgressDialog progress(QStringLiteral("Подготовка печати: строки списка..."), QStringLiteral("Отмена"), 0,
                           qMax(1, 2 * rows), parent);
  progress.setWindowTitle(QStringLiteral("Печать"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  progress.setAutoClose(false);
  progress.setAutoReset(false);

  // The rows as shown, a slice at a time; a list that changes meanwhile (a reload) is printed
  // from scratch by the next "Печать", not from rows that are gone.
  bool changed = false;
  QList<QMetaObject::Connection> watch;
  auto mark = [&changed] { changed = true; };
  watch << QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, &progress, mark);
  watch << QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, &progress, mark);
  watch << QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, &progress, mark);
  auto unwatch = qScopeGuard([&] {
    for (const QMetaObject::Connection& c : watch) QObject::disconnect(c);
  });
  auto set = std::make_shared<DataSets>(1);
  DataSet& data = set->front();
  data.name = kListDataSet;
  QList<ListPrintColumn> columns;
  for (int i = 0; i < table.columns.size(); ++i) {
    data.columns << listColumnName(i);
    columns << ListPrintColumn{table.header.at(i), table.numeric.value(i)};
  }
  data.rows.reserve(size_t(rows));
  int row = 0;
  while (row < rows) {
    QElapsedTimer slice;
    slice.start();
    while (row < rows && slice.elapsed() < kSliceMs) {
      QVariantList values;
      values.reserve(table.columns.size());
      for (int c : table.columns) values << ui::gridCellText(table.rows.at(row), c);
      data.rows.push_back(std::move(values));
      ++row;
    }
    progress.setValue(row);
    QCoreApplication::processEvents();
    if (progress.wasCanceled()) return false;
    if (changed) {
      ui::ShowInfo(QStringLiteral("Список изменился во время подготовки печати. Повторите печать."));
      return false;
    }
  }
  unwatch.dismiss();
  for (const QMetaObject::Connection& c : watch) QObject::disconnect(c);

  // Widths and the template, then the question when the text would come out too small.
  const std::shared_ptr<const ListLayout> layout = awaited(QtConcurrent::run([title, columns, set] {
    return std::make_shared<const ListLayout>(listTemplate(title, columns, set->front()));
  }));
  if (progress.wasCanceled()) return false;
  if (layout->scale < kSmallestPrintScale) {
    progress.hide();
    const QString question =
        QStringLiteral("Столбцов для печати: %1. Чтобы они уместились по ширине листа, текст будет уменьшен "
                       "до %2% от обычного размера. Лишние столбцы можно скрыть в таблице. Продолжить печать?")
            .arg(columns.size())
            .arg(qRound(layout->scale * 100));
    if (ui::AskYesNo(question) != ui::kYes) return false;
    progress.show();
  }

  // The pages, made off the window's thread; each complete page goes to the preview, which
  // opens at the first.
  progress.setLabelText(QStringLiteral("Подготовка печати: страницы..."));
  auto stop = std::make_shared<std::atomic_bool>(false);
  auto lines = std::make_shared<std::atomic_int>(0);
  auto shown = std::make_shared<PreparedReport>();
  QPointer<PreviewWindow> preview;
  bool firstPage = false;
  QObject receiver;  // the pages' hand-over; what it holds dies with it
  PrepareOptions options;
  options.stop = stop.get();
  options.linesDone = lines.get();
  options.pageDone = [&receiver, shown, stop, &preview, &firstPage](const PreparedReport& made, int page) {
    if (stop->load()) return;
    PreparedPage copy = pageWhileMaking(made, page);
    std::vector<ItemStyle> styles = page == 0 ? made.styles : std::vector<ItemStyle>();
    PageSetup setup = made.page;
    QMetaObject::invokeMethod(
        &receiver,
        [shown, copy = std::move(copy), styles = std::move(styles), setup, &preview, &firstPage]() mutable {
          if (shown->pages.empty()) {
            shown->page = setup;
            shown->styles = std::move(styles);
          }
          shown->pages.push_back(std::move(copy));
          firstPage = true;
          if (preview) preview->view()->setReport(shown, true);
        },
        Qt::QueuedConnection);
  };
  QFuture<std::shared_ptr<PreparedReport>> pages = QtConcurrent::run(
      [layout, set, options] { return prepareReport(layout->tpl, *set, options); });
  QFutureWatcher<std::shared_ptr<PreparedReport>> watcher;
  QEventLoop wait;
  QTimer tick;
  tick.setInterval(100);
  QObject::connect(&tick, &QTimer::timeout, &wait, [&] {
    progress.setValue(rows + lines->load());
    if (progress.wasCanceled()) stop->store(true);
    if (firstPage || stop->load() || pages.isFinished()) wait.quit();
  });
  QObject::connect(&watcher, &QFutureWatcher<std::shared_ptr<PreparedReport>>::finished, &wait, &QEventLoop::quit);
  watcher.setFuture(pages);
  tick.start();
  wait.exec();
  tick.stop();
  // Events that came meanwhile: the first page is in once it was made.
  QCoreApplication::sendPostedEvents(&receiver);
  // Hidden, not closed: closing it counts as "Отмена".
  progress.hide();
  if (stop->load()) {
    pages.waitForFinished();
    return false;
  }

  PreviewWindow window(shown, title, parent);
  preview = &window;
  const bool making = !pages.isFinished() || shown->pages.empty();
  window.setMaking(making);
  QObject::connect(&watcher, &QFutureWatcher<std::shared_ptr<PreparedReport>>::finished, &window, [&] {
    std::shared_ptr<PreparedReport> whole = pages.result();
    if (!stop->load() && whole) window.view()->setReport(whole, true);
    window.setMaking(false);
  });
  if (!making) window.view()->setReport(pages.result(), true);
  window.exec();
  // Closed before the last page: the rest is not made.
  stop->store(true);
  preview = nullptr;
  pages.waitForFinished();
  return true;
}

}  // namespace kv::report
