#include "templates/ui/reportview.h"

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/dialogs.h"
#include "core/installsettings.h"
#include "templates/report/exports.h"
#include "templates/report/paint.h"
#include "core/ui/filedialogs.h"

namespace kv::report {

namespace {
constexpr int kGap = 16;  // screen pixels around the page
}

ReportView::ReportView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("reportView"));
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  setMinimumSize(200, 200);
}

void ReportView::setReport(std::shared_ptr<const PreparedReport> report, bool keepPage) {
  const int was = page_;
  report_ = std::move(report);
  page_ = keepPage && report_ && was < pageCount() ? was : 0;
  updateBars();
  viewport()->update();
  emit pageChanged(page_);
}

int ReportView::pageCount() const { return report_ ? int(report_->pages.size()) : 0; }

void ReportView::setCurrentPage(int page) {
  page = qBound(0, page, qMax(0, pageCount() - 1));
  if (page == page_) return;
  page_ = page;
  verticalScrollBar()->setValue(0);
  viewport()->update();
  emit pageChanged(page_);
}

void ReportView::setZoom(double zoom) {
  zoom_ = zoom;
  updateBars();
  viewport()->update();
}

double ReportView::scale() const {
  if (!report_) return 1;
  if (zoom_ > 0) return zoom_ * logicalDpiX() / kUnitsPerInch;
  return qMax(0.05, double(viewport()->width() - 2 * kGap) / qMax(1, report_->page.width));
}

void ReportView::updateBars() {
  if (!report_) {
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    return;
  }
  const double s = scale();
  const int w = int(report_->page.width * s) + 2 * kGap, h = int(report_->page.height * s) + 2 * kGap;
  horizontalScrollBar()->setRange(0, qMax(0, w - viewport()->width()));
  verticalScrollBar()->setRange(0, qMax(0, h - viewport()->height()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(40);
}

void ReportView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  if (!report_ || report_->pages.empty()) return;
  const double s = scale();
  const QRectF page(0, 0, report_->page.width * s, report_->page.height * s);
  const double x = qMax(double(kGap), (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
  const double y = kGap - verticalScrollBar()->value();
  p.translate(x, y);
  p.fillRect(page.translated(3, 3), QColor(0, 0, 0, 60));
  p.fillRect(page, Qt::white);
  p.setClipRect(page);
  PagePainter(*report_).paint(p, page_, s * kUnitsPerInch);
}

void ReportView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  updateBars();
}

void ReportView::mouseDoubleClickEvent(QMouseEvent*) { emit doubleClicked(); }

void ReportView::wheelEvent(QWheelEvent* e) {
  QScrollBar* v = verticalScrollBar();
  const bool down = e->angleDelta().y() < 0;
  if (e->modifiers() & Qt::ControlModifier) {
    const double now = zoom_ > 0 ? zoom_ : scale() * kUnitsPerInch / logicalDpiX();
    setZoom(qBound(0.2, now * (down ? 0.9 : 1.1), 5.0));
    return;
  }
  // Past the page's end the next page comes.
  if (down && v->value() >= v->maximum() && page_ + 1 < pageCount()) {
    setCurrentPage(page_ + 1);
    return;
  }
  if (!down && v->value() <= v->minimum() && page_ > 0) {
    setCurrentPage(page_ - 1);
    v->setValue(v->maximum());
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
}

void ReportView::scrollContentsBy(int, int) { viewport()->update(); }

// ---------------------------------------------------------------- commands

std::function<QString(QWidget*, ReportCommands::Export, const QString&)>& ReportCommands::choosePath() {
  static std::function<QString(QWidget*, Export, const QString&)> chooser = [](QWidget* parent, Export kind,
                                                                               const QString& suggested) {
    // The Word export writes RTF, which Word and every office suite open: the dialog says so.
    static const char* filters[] = {"PDF (*.pdf)", "Документ RTF для MS Word (*.rtf)", "Книга Excel (*.xlsx)",
                                    "Рисунок JPEG (*.jpg)"};
    static const char* captions[] = {"Экспорт в PDF", "Экспорт в формате RTF (открывается в MS Word)",
                                     "Экспорт в книгу MS Excel", "Экспорт страниц в рисунки JPEG"};
    return kv::ui::saveFileName(parent, QString::fromUtf8(captions[int(kind)]), QDir(reportFolder()).filePath(suggested),
                                QString::fromUtf8(filters[int(kind)]));
  };
  return chooser;
}

namespace {

// Work over the pages off the window's thread, under a progress window of the pages with
// "Отмена": the window keeps answering while a long report is printed or written. The work is
// told the pages done and asked whether to go on; false when the user cancelled.
bool offThread(QWidget* parent, const QString& label, int pages, const std::function<bool(const ExportProgress&)>& work,
               bool* cancelled) {
  std::atomic_int done{0};
  std::atomic_bool stop{false};
  QProgressDialog progress(label, QStringLiteral("Отмена"), 0, qMax(1, pages), parent);
  progress.setWindowTitle(QStringLiteral("Печать"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(400);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  QFuture<bool> future = QtConcurrent::run([&] {
    return work([&](int n) {
      done.store(n);
      return !stop.load();
    });
  });
  QFutureWatcher<bool> watcher;
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    progress.setValue(done.load());
    if (progress.wasCanceled()) stop.store(true);
  });
  watcher.setFuture(future);
  tick.start(100);
  if (!future.isFinished()) loop.exec();
  if (cancelled) *cancelled = stop.load();
  return future.result();
}

}  // namespace

bool ReportCommands::print(const PreparedReport& report, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  setPageOf(printer, report.page);
  printer.setFromTo(1, int(report.pages.size()));
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Печать"));
  if (dialog.exec() != QDialog::Accepted) return false;
  int first = 0, last = int(report.pages.size()) - 1;
  if (printer.printRange() == QPrinter::PageRange) {
    first = printer.fromPage() - 1;
    last = printer.toPage() - 1;
  }
  bool cancelled = false;
  const bool ok = offThread(
      parent, QStringLiteral("Печать страниц..."), last - first + 1,
      [&](const ExportProgress& progress) { return paintPages(printer, report, first, last, progress); }, &cancelled);
  if (!ok && !cancelled) {
    ui::ShowInfo(QStringLiteral("Не удалось напечатать документ."));
    return false;
  }
  return ok;
}

bool ReportCommands::exportTo(const PreparedReport& report, Export kind, const QString& baseName, QWidget* parent) {
  static const char* extensions[] = {"pdf", "rtf", "xlsx", "jpg"};
  const QString ext = QLatin1String(extensions[int(kind)]);
  QString safe = baseName;
  for (QChar& c : safe)
    if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 32) c = QLatin1Char('_');
  QString path = choosePath()(parent, kind, (safe.isEmpty() ? QStringLiteral("Документ") : safe) + QLatin1Char('.') + ext);
  if (path.isEmpty()) return false;
  path = exportFileName(path, ext);
  QString error;
  bool cancelled = false;
  const bool ok = offThread(
      parent, QStringLiteral("Экспорт страниц..."), int(report.pages.size()),
      [&](const ExportProgress& progress) {
        switch (kind) {
          case Export::Pdf: return writePdf(report, path, &error, progress);
          case Export::Word: return writeRtf(report, path, &error, progress);
          case Export::Excel: return writeXlsx(report, path, &error, progress);
          case Export::Picture: return !writeJpegs(report, path, kDefaultPictureDpi, &error, progress).isEmpty();
        }
        return false;
      },
      &cancelled);
  if (!ok && !cancelled && !error.isEmpty()) ui::ShowInfo(error);
  return ok;
}

void ReportCommands::addExportMenu(QToolBar* bar, QWidget* owner, std::function<std::shared_ptr<const PreparedReport>()> pages,
                                   std::function<QString()> baseName, std::function<void()> after) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QStringLiteral("btnExport"));
  button->setText(QStringLiteral("Экспорт"));
  button->setPopupMode(QToolButton::InstantPopup);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* menu = new QMenu(button);
  const std::pair<const char*, Export> items[] = {
      {"PDF", Export::Pdf}, {"MS Word", Export::Word}, {"MS Excel", Export::Excel}, {"Картинка", Export::Picture}};
  static const char* names[] = {"actExportPdf", "actExportWord", "actExportExcel", "actExportPicture"};
  for (const auto& [text, kind] : items) {
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setObjectName(QLatin1String(names[int(kind)]));
    QObject::connect(a, &QAction::triggered, owner, [=, kind = kind] {
      const std::shared_ptr<const PreparedReport> r = pages();
      if (!r || r->pages.empty()) return;
      exportTo(*r, kind, baseName(), owner);
      if (after) after();
    });
  }
  button->setMenu(menu);
  bar->addWidget(button);
}

// ---------------------------------------------------------------- preview window

PreviewWindow::PreviewWindow(std::shared_ptr<const PreparedReport> report, const QString& title, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("previewWindow"));
  setWindowTitle(title.isEmpty() ? QStringLiteral("Предварительный просмотр") : title);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("previewToolBar"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  view_ = new ReportView(this);
  view_->setReport(report);
  print_ = bar->addAction(QStringLiteral("Печать"), this, [this] {
    if (view_->report() && !making_) ReportCommands::print(*view_->report(), this);
  });
  print_->setObjectName(QStringLiteral("actPrint"));
  ReportCommands::addExportMenu(bar, this, [this] { return making_ ? nullptr : view_->report(); },
                                [this] { return windowTitle(); });
  export_ = bar->findChild<QToolButton*>(QStringLiteral("btnExport"));
  bar->addSeparator();
  bar->addAction(QStringLiteral("◀"), this, [this] { view_->setCurrentPage(view_->currentPage() - 1); })
      ->setObjectName(QStringLiteral("actPrevPage"));
  pageLabel_ = new QLabel(bar);
  pageLabel_->setObjectName(QStringLiteral("pageLabel"));
  bar->addWidget(pageLabel_);
  bar->addAction(QStringLiteral("▶"), this, [this] { view_->setCurrentPage(view_->currentPage() + 1); })
      ->setObjectName(QStringLiteral("actNextPage"));
  bar->addSeparator();
  bar->addAction(QStringLiteral("По ширине"), this, [this] { view_->setZoom(0); });
  bar->addAction(QStringLiteral("100%"), this, [this] { view_->setZoom(1); });
  bar->addAction(QStringLiteral("Закрыть"), this, &QDialog::accept)->setObjectName(QStringLiteral("actClose"));
  lay->addWidget(bar);
  lay->addWidget(view_, 1);
  connect(view_, &ReportView::pageChanged, this, &PreviewWindow::showPage);
  showPage(0);
  resize(900, 1000);
}

void PreviewWindow::showPage(int page) {
  pageLabel_->setText(QStringLiteral(" Страница %1 из %2%3 ")
                          .arg(view_->pageCount() ? page + 1 : 0)
                          .arg(view_->pageCount())
                          .arg(making_ ? QStringLiteral("… (готовятся остальные)") : QString()));
}

void PreviewWindow::setMaking(bool making) {
  making_ = making;
  print_->setEnabled(!making);
  if (export_) export_->setEnabled(!making);
  showPage(view_->currentPage());
}

}  // namespace kv::report
