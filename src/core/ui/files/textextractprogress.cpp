// The progress window of a text extraction: the work runs in the thread pool while this window
// keeps the program responsive and offers "Отмена".
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/files/textextract.h"
#include "core/dialogs.h"
#include "core/ui/dialogwindows.h"

namespace kv::files {

namespace {

// A file read in less than this never shows the window.
constexpr int kQuietMs = 300;

class TextExtractProgress : public QDialog {
 public:
  TextExtractProgress(const QString& path, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TextExtractProgress"));
    setWindowTitle(QStringLiteral("Извлечение текста"));
    setWindowModality(Qt::ApplicationModal);
    auto* label = new QLabel(QStringLiteral("Сохраняется текст файла «%1»...").arg(QFileInfo(path).fileName()), this);
    label->setObjectName(QStringLiteral("labelFile"));
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setRange(0, 0);  // how long an outside program takes is not known
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    v->addWidget(label);
    v->addWidget(bar);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(cancel);
    v->addLayout(h);
    setMinimumWidth(380);
  }
};

}  // namespace

namespace {

// A reader that failed on the file, or text cut at a bound, is told; the file is added all the same.
FileText told(FileText r) {
  if (r.warnUser && !r.warning.isEmpty() && !r.cancelled) ui::ShowInfo(r.warning);
  return r;
}

}  // namespace

FileText extractFileTextWithProgress(const QString& path, const ExtractGates& gates, QWidget* parent) {
  if (!willExtractText(path, gates)) return {};
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  QFuture<FileText> future =
      QtConcurrent::run([path, gates, cancel] { return extractFileText(path, gates, cancel.get()); });

  QElapsedTimer quiet;
  quiet.start();
  while (!future.isFinished() && quiet.elapsed() < kQuietMs) QThread::msleep(10);
  if (future.isFinished()) return told(future.result());

  TextExtractProgress window(path, parent);
  QFutureWatcher<FileText> watcher;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &window, &QDialog::accept);
  watcher.setFuture(future);
  ui::applyUiFont(&window);
  window.adjustSize();
  ui::centreOnMainWindow(&window);
  if (window.exec() == QDialog::Accepted) return told(future.result());

  // Closed or "Отмена": the running program is killed, which ends the work at once.
  cancel->store(true);
  future.waitForFinished();
  FileText stopped;
  stopped.cancelled = true;
  return stopped;
}

}  // namespace kv::files
